/*
 * Checks the way from the HTTP backend's desktop settings to a live WebSocket session. The test
 * signs a session in on the HTTP side, fetches the settings, applies them to the runtime
 * configuration and starts a session client with the same access token. The order matters: the
 * WebSocket address has to be published before the settings are fetched, and applied before the
 * client starts.
 */
#include "BackendTestSupport.h"

#include "Norv/Vorerev/Auth/Ws/ClientWebSocketTransport.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsRuntimeConfig.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Testing {
namespace {

using State::ConnectionState;

class DesktopWsRecoveryConfigTest : public BackendFixture {};

// The desktop settings of the local backend lead the live session to the backend's WebSocket
// side, which lets in the HTTP side's signed-in sessions only.
TEST_F(DesktopWsRecoveryConfigTest, TheDesktopSettingsPointTheSessionAtTheWebSocketSide) {
    // Declared before the session client so that it outlives it.
    Tools::Backend::LocalWsBackend live(Clock);
    ASSERT_TRUE(live.Listen(0));
    live.SetTokenValidator([this](const std::string& token) { return Server.IsAccessTokenValid(token); });
    Server.SetWsBaseUrl(live.Url());
    const auto session = Server.IssueSession("device-3");
    Bearer->Token = session.AccessToken;

    const auto config = Await(Client->GetDesktopConfigAsync({}));
    ASSERT_TRUE(config.Ws);
    ASSERT_TRUE(config.Ws->BaseUrl);
    EXPECT_EQ(*config.Ws->BaseUrl, live.Url());
    // Two different ports, so a client that stayed on the HTTP address could not pass by accident.
    EXPECT_NE(live.Port(), Server.Port());

    auto options = std::make_shared<AuthOptions>();
    options->PublicApiBaseUri = Core::AbsoluteUri::Parse(Server.BaseUrl());
    // Deliberately starts out at the HTTP side's address. Only Apply can replace it with the live
    // one, which the check after it confirms.
    options->WsBaseUri = Core::AbsoluteUri::Parse(Server.BaseUrl() + "ws/desktop");
    auto runtime = std::make_shared<Ws::DesktopWsRuntimeConfig>(*options);
    runtime->Apply(config.Ws->BaseUrl, config.Ws->HeartbeatIntervalSeconds, config.Ws->MissedPongCloseAfter,
                   config.Ws->ReconnectMinDelayMs, config.Ws->ReconnectMaxDelayMs);
    EXPECT_EQ(runtime->WsBaseUri().ToString(), live.Url());

    Ws::DesktopWsClient client(std::make_shared<Ws::ClientWebSocketTransportFactory>(), runtime, options, Clock);
    Identity::TokenSet tokens;
    tokens.AccessToken = session.AccessToken;
    tokens.AccessExpiresAt = session.AccessExpiresAt;
    tokens.SessionSubjectId = session.SessionId;
    tokens.DeviceSubjectId = session.DeviceSubjectId;
    Await(client.StartAsync(tokens, {}));
    EXPECT_EQ(client.CurrentState(), ConnectionState::Online);
    ASSERT_EQ(live.Upgrades().size(), 1U);
    EXPECT_EQ(live.Upgrades()[0].Header("X-Session-Subject-Id"), QByteArray::fromStdString(session.SessionId));
    // Ends the session while the local server still exists.
    Await(client.DisposeAsync());
}

} // namespace
} // namespace Norv::Vorerev::Auth::Testing
