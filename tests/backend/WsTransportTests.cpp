/*
 * Drives a client WebSocket transport against a server object held in the same fixture, so
 * handshake, framing and closing run over an actual connection. A test calls Connect, makes the
 * server send, close, drop or refuse, and then checks what the next awaited call on the transport
 * returns or throws. The order matters: the header is set before connecting, and the server's
 * greeting is read off before the exchange under test starts.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/Auth/Ws/ClientWebSocketTransport.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/WebSocketException.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Ws {
namespace {

using Auth::Testing::Await;
using Auth::Testing::PumpUntil;

class WsTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 conventionally asks the system for a free port, so the tests take the address
        // from Server.Url(). A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(Server.Listen(0));
        Transport.SetRequestHeader("X-App-Version", "9.9.9");
    }

    // Connected, with CONNECTION_ACCEPTED read and the session marked open on the server.
    void Connect() {
        Await(Transport.ConnectAsync(Core::AbsoluteUri::Parse(Server.Url()), {}));
        // Takes the greeting off the stream. Left unread, it would be what the first ReceiveAsync
        // of a test returns.
        const auto first = Await(Transport.ReceiveAsync(DesktopWsClient::ReceiveBufferBytes, {}));
        ASSERT_TRUE(first.EndOfMessage);
        ASSERT_TRUE(first.Data.contains("CONNECTION_ACCEPTED"));
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    // Built from Clock, so it must stay declared after it; members are initialised in declaration
    // order.
    Tools::Backend::LocalWsBackend Server{Clock};
    ClientWebSocketTransport Transport;
};

TEST_F(WsTransportTest, HeadersGoOutWithTheUpgradeAndAreFixedOnceConnecting) {
    Connect();
    EXPECT_EQ(Server.Upgrades().at(0).Header("X-App-Version"), "9.9.9");
    EXPECT_TRUE(Transport.IsOpen());
    EXPECT_THROW(Transport.SetRequestHeader("X-Late", "1"), Norv::Base::InvalidOperationException);
    Transport.Dispose();
    // A second Dispose must be harmless. Disposal also changes the error for a late header from
    // InvalidOperationException to ObjectDisposedException.
    Transport.Dispose();
    EXPECT_FALSE(Transport.IsOpen());
    EXPECT_THROW(Transport.SetRequestHeader("X-Late", "1"), Norv::Base::ObjectDisposedException);
}

TEST_F(WsTransportTest, FramesAreHandedOutInReadsOfTheAskedSize) {
    Connect();
    ASSERT_TRUE(Server.SendText(std::string(25, 'a') + std::string(25, 'b'), 25));
    std::vector<std::pair<std::string, bool>> reads;
    do {
        const auto read = Await(Transport.ReceiveAsync(10, {}));
        ASSERT_EQ(read.MessageType, WebSocketMessageType::Text);
        reads.emplace_back(read.Data.toStdString(), read.EndOfMessage);
    } while (!reads.back().second);
    // Fifty characters go out in fragments of 25, and each fragment is read in pieces of at most
    // 10: 10, 10, 5. A read doesn't join the last 5 'a's with the first 'b's, and EndOfMessage is
    // set just on the final piece of the second fragment.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"aaaaaaaaaa", false}, {"aaaaaaaaaa", false}, {"aaaaa", false},
        {"bbbbbbbbbb", false}, {"bbbbbbbbbb", false}, {"bbbbb", true}};
    EXPECT_EQ(reads, expected);
}

TEST_F(WsTransportTest, ThePeersCloseFrameIsReadWithItsCodeAndDescription) {
    Connect();
    ASSERT_TRUE(Server.CloseSession(4012, "replaced by another device"));
    const auto read = Await(Transport.ReceiveAsync(100, {}));
    EXPECT_EQ(read.MessageType, WebSocketMessageType::Close);
    EXPECT_EQ(Transport.CloseStatus(), 4012);
    EXPECT_EQ(Transport.CloseStatusDescription(), "replaced by another device");
    EXPECT_FALSE(Transport.IsOpen());
}

TEST_F(WsTransportTest, ALostConnectionHasNoCloseStatusAndFailsTheRead) {
    Connect();
    ASSERT_TRUE(Server.DropSession());
    // With no close frame to report, the read throws instead of returning a Close result, and
    // CloseStatus stays empty.
    EXPECT_THROW(Await(Transport.ReceiveAsync(100, {})), WebSocketException);
    EXPECT_FALSE(Transport.CloseStatus());
    EXPECT_FALSE(Transport.IsOpen());
}

TEST_F(WsTransportTest, ARefusedUpgradeNamesItsStatus) {
    // Has to come before ConnectAsync; the Connect helper is not used because the handshake itself
    // must fail.
    Server.RejectUpgrades(1, 401);
    try {
        Await(Transport.ConnectAsync(Core::AbsoluteUri::Parse(Server.Url()), {}));
        FAIL() << "no failure";
    } catch (const WebSocketException& error) {
        EXPECT_EQ(error.HttpStatus(), 401) << error.Message();
        // std::current_exception yields this error just while the handler is running.
        EXPECT_TRUE(DesktopWsClient::IsUnauthorizedHandshakeFailure(std::current_exception())) << error.Message();
    }
}

TEST_F(WsTransportTest, OurCloseSendsTheCodeAndDescription) {
    Connect();
    Await(Transport.CloseAsync(4011, "client.idle-timeout", {}));
    EXPECT_EQ(Transport.CloseStatus(), 4011);
    // The server notices the close in its own time, so the test pumps until it is recorded; the
    // index 0 below relies on that.
    ASSERT_TRUE(PumpUntil([&] { return !Server.ClientCloses().empty(); }));
    EXPECT_EQ(Server.ClientCloses()[0].Code, 4011);
    EXPECT_EQ(Server.ClientCloses()[0].Reason, "client.idle-timeout");
}

TEST_F(WsTransportTest, ASingleFrameOverTheCapIsRefusedBeforeItIsBuffered) {
    Connect();
    ASSERT_TRUE(Server.SendText(std::string(ClientWebSocketTransport::MaxFrameBytes + 1, 'x')));
    const auto read = Await(Transport.ReceiveAsync(DesktopWsClient::ReceiveBufferBytes, {}));
    EXPECT_EQ(read.MessageType, WebSocketMessageType::Close);
    EXPECT_EQ(Transport.CloseStatus(), 1009);
}

TEST_F(WsTransportTest, AStoppedTokenEndsAWaitingRead) {
    Connect();
    std::stop_source stop;
    auto read = Transport.ReceiveAsync(100, stop.get_token());
    EXPECT_FALSE(read.isReady());
    stop.request_stop();
    EXPECT_THROW(Await(read), Norv::Base::OperationCanceledException);
    // Cancelling gives up the read, not the connection.
    EXPECT_TRUE(Transport.IsOpen());
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws
