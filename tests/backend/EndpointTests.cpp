/*
 * Calls the public API client against the local backend and compares both the request the server
 * received and the answer the client read. The first test walks a whole sign-in, and its steps
 * build on one another: pairing code, refresh token, then an access token until logout revokes it.
 * Shorter tests cover query escaping, argument errors and the backend's device-login outcomes. The
 * shared fixture supplies client, server, clock and bearer handler; tokens and pairings run out
 * only when a test moves the clock.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Http/DeviceLoginException.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace Norv::Vorerev::Auth::Http {
namespace {

using Dtos::DeviceLoginCreateRequest;
using Norv::Base::TimeSpan;
using Tools::Backend::ScriptedReply;

class EndpointTest : public Testing::BackendFixture {};

TEST_F(EndpointTest, DeviceSignInRefreshAndBearerCallsSendTheirExactRequests) {
    // Version check: anonymous, literal parts as written.
    const auto version = Testing::Await(Client->CheckVersionAsync("WIN", "X64", "0.1.0", {}));
    auto request = LastRequest();
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Target, "/v1/desktop/version/check?os=WIN&arch=X64&current=0.1.0");
    EXPECT_FALSE(request.Header("Authorization"));
    EXPECT_EQ(version.Latest, "0.1.0");
    EXPECT_FALSE(version.MustUpgrade);

    // The bearer stage has a token from here on; anonymous calls must still go without it.
    Bearer->Token = "stale-token";

    // Device-login create: anonymous, JSON body in declared order.
    const DeviceLoginCreateRequest body{"0f8fad5b-d9cb-469f-a165-70867728950e", std::string(64, 'a'), std::nullopt,
                                        "WIN", "X64", "Linux 6.1", "0.1.0"};
    const auto created = Testing::Await(Client->CreateDeviceLoginAsync(body, {}));
    request = LastRequest();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, "/v1/device-login/create");
    EXPECT_FALSE(request.Header("Authorization"));
    EXPECT_EQ(request.Header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // Compared as text, so member order and spacing count, not only the values.
    EXPECT_EQ(request.Body.toStdString(), Auth::AuthJsonContext::Serialize(body));
    ASSERT_TRUE(created.PairingCode);
    EXPECT_EQ(created.ExpiresAt, Clock->GetUtcNow() + TimeSpan::FromMinutes(10));
    // The parts are joined without a slash, so BaseUrl() has to end in one.
    EXPECT_EQ(created.ApproveUrl, Server.BaseUrl() + "device/approve?pairingCode=" + *created.PairingCode);

    // Status poll: pending, then approved with the new session.
    auto pending = Testing::Await(Client->PollDeviceLoginStatusAsync(*created.PairingCode, *body.InstallId, {}));
    request = LastRequest();
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Target.toStdString(), "/v1/device-login/status?pairingCode=" + *created.PairingCode);
    EXPECT_EQ(request.Header("X-Install-Id"), QByteArray::fromStdString(*body.InstallId));
    EXPECT_FALSE(request.Header("Authorization"));
    EXPECT_EQ(pending.Status, "PENDING");
    EXPECT_FALSE(pending.AccessToken);

    ASSERT_TRUE(Server.ApprovePairing(*created.PairingCode));
    const auto approved = Testing::Await(Client->PollDeviceLoginStatusAsync(*created.PairingCode, *body.InstallId, {}));
    EXPECT_EQ(approved.Status, "APPROVED");
    // The optionals are checked in one fatal assertion, because the lines below dereference them.
    ASSERT_TRUE(approved.AccessToken && approved.RefreshToken && approved.Session);
    EXPECT_EQ(approved.AccessExpiresIn, 900);
    const auto session = Server.FindSession(*approved.Session->SubjectId);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->AccessToken, *approved.AccessToken);

    // Refresh: anonymous, body with the one member.
    const auto rotated = Testing::Await(Client->RefreshAsync(*approved.RefreshToken, {}));
    request = LastRequest();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, "/v1/auth/refresh");
    EXPECT_FALSE(request.Header("Authorization"));
    EXPECT_EQ(request.Body.toStdString(), R"({"refreshToken":")" + *approved.RefreshToken + R"("})");
    ASSERT_TRUE(rotated.AccessToken);
    // Refreshing gives a new access token but keeps the session, so the token must differ while
    // the session id must not.
    EXPECT_NE(rotated.AccessToken, approved.AccessToken);
    EXPECT_EQ(rotated.SessionId, approved.Session->SubjectId);
    // Refresh answers with an absolute time, while the status answer gave a lifetime: 900 seconds
    // there and 15 minutes here are the same span.
    EXPECT_EQ(rotated.AccessExpiresAt, Clock->GetUtcNow() + TimeSpan::FromMinutes(15));

    // Bearer calls with the rotated token.
    Bearer->Token = *rotated.AccessToken;
    const auto validated = Testing::Await(Client->ValidateSessionAsync({}));
    request = LastRequest();
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Target, "/v1/desktop/session/validate");
    EXPECT_EQ(request.Header("Authorization"), QByteArray::fromStdString("Bearer " + *rotated.AccessToken));
    EXPECT_EQ(validated.SessionId, rotated.SessionId);
    EXPECT_EQ(validated.Status, "ACTIVE");

    const auto me = Testing::Await(Client->GetMeAsync({}));
    EXPECT_EQ(LastRequest().Target, "/v1/me");
    EXPECT_EQ(me.SubjectId, session->UserSubjectId);
    ASSERT_TRUE(me.Wallets);
    ASSERT_EQ(me.Wallets->size(), 1U);
    EXPECT_TRUE((*me.Wallets)[0].Primary);
    ASSERT_TRUE(me.Entitlements);
    EXPECT_EQ(me.Entitlements->Credits, "100.00");

    const auto config = Testing::Await(Client->GetDesktopConfigAsync({}));
    EXPECT_EQ(LastRequest().Target, "/v1/desktop/config");
    ASSERT_TRUE(config.Ws);
    EXPECT_EQ(config.Ws->HeartbeatIntervalSeconds, 15);
    EXPECT_EQ(config.Ws->BaseUrl, "ws://127.0.0.1:" + std::to_string(Server.Port()) + "/ws/desktop");

    // Logout: no content, bearer token, 204 completes without a body.
    Testing::Await(Client->LogoutAsync({}));
    request = LastRequest();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, "/v1/auth/logout");
    EXPECT_TRUE(request.Body.isEmpty());
    // The header may be absent or say 0; both mean an empty body, so an absent one is read as 0.
    EXPECT_EQ(request.Header("Content-Length").value_or("0"), QByteArray("0"));
    EXPECT_EQ(request.Header("Authorization"), QByteArray::fromStdString("Bearer " + *rotated.AccessToken));

    // The session is gone; the answer maps to a session failure that needs a new sign-in.
    try {
        // The clock has not moved, so the token has not run out; the refusal comes from the
        // logout. FAIL() returns from the test rather than throwing, so the catch below does not
        // see it.
        Testing::Await(Client->GetMeAsync({}));
        FAIL() << "a revoked session was accepted";
    } catch (const AuthSessionException& error) {
        EXPECT_TRUE(error.RequiresLogin());
        EXPECT_EQ(error.ErrorCode(), "auth.session-revoked");
    }

    // The pipeline saw the anonymous flag exactly on the anonymous operations.
    const std::vector<std::optional<bool>> expectedFlags{true, true, true, true, true, std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, std::nullopt};
    // Ten calls were made: version check, create, two polls and refresh carry true, then validate,
    // me, config, logout and the second me carry no flag at all rather than false. The list is in
    // call order, so a call added to this test needs its own entry.
    EXPECT_EQ(Bearer->SkipFlags, expectedFlags);
}

TEST_F(EndpointTest, QueryValuesAreEscapedAsUriData) {
    struct Case {
        std::string PairingCode;
        std::string Expected;
    };
    // Letters, digits and - . _ ~ stay as they are; other characters are written byte by byte from
    // UTF-8, so the two bytes C3 A9 become %C3%A9. A space becomes %20, and a plus becomes %2B
    // because many servers read a bare plus in a query as a space.
    const Case cases[] = {
        {"ABCD-2345", "/v1/device-login/status?pairingCode=ABCD-2345"},
        {"AB/CD", "/v1/device-login/status?pairingCode=AB%2FCD"},
        {"a+b c&d=e?#", "/v1/device-login/status?pairingCode=a%2Bb%20c%26d%3De%3F%23"},
        {"\xC3\xA9~._", "/v1/device-login/status?pairingCode=%C3%A9~._"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.PairingCode);
        // The backend did not issue these codes, so a scripted answer lets the poll succeed and
        // only the request target is examined.
        Server.Script("GET", "/v1/device-login/status", ScriptedReply::Json(200, R"({"status":"PENDING"})"));
        Testing::Await(Client->PollDeviceLoginStatusAsync(c.PairingCode, "install-1", {}));
        EXPECT_EQ(LastRequest().Target.toStdString(), c.Expected);
    }
    Testing::Await(Client->CheckVersionAsync("WIN", "X64", "1.0.0+build 5", {}));
    EXPECT_EQ(LastRequest().Target, "/v1/desktop/version/check?os=WIN&arch=X64&current=1.0.0%2Bbuild%205");
}

TEST_F(EndpointTest, ArgumentErrorsNameTheArgumentAndSendNothing) {
    struct Case {
        const char* Param;
        std::function<QCoro::Task<void>()> Call;
    };
    // With a local copy, [=] captures the shared pointer itself; naming the member would capture
    // this instead.
    auto client = Client;
    // The calls return tasks of different types; this wraps each as Task<void> so the rows can
    // share one field. The task is taken by value, so it lives in the wrapper's frame until it
    // finishes.
    const auto ignore = [](auto task) -> QCoro::Task<void> { co_await task; };
    // Blank counts as missing: spaces, a tab and the no-break space (C2 A0 in UTF-8) are refused.
    // The install id is sent as a header, so one with a line break is refused as well, since it
    // would start a new header line.
    const Case cases[] = {
        {"body", [=] { return ignore(client->CreateDeviceLoginAsync(std::nullopt, {})); }},
        {"pairingCode", [=] { return ignore(client->PollDeviceLoginStatusAsync(" \t", "install", {})); }},
        {"installId", [=] { return ignore(client->PollDeviceLoginStatusAsync("CODE", "   ", {})); }},
        {"installId", [=] { return ignore(client->PollDeviceLoginStatusAsync("CODE", "id\r\nX-Evil: 1", {})); }},
        {"refreshToken", [=] { return ignore(client->RefreshAsync("", {})); }},
        {"os", [=] { return ignore(client->CheckVersionAsync("", "X64", "0.1.0", {})); }},
        {"arch", [=] { return ignore(client->CheckVersionAsync("WIN", "\xC2\xA0", "0.1.0", {})); }},
        {"current", [=] { return ignore(client->CheckVersionAsync("WIN", "X64", " ", {})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Param);
        QCoro::Task<void> task = c.Call();  // the call itself does not throw
        try {
            Testing::Await(task);
            FAIL() << "no argument error";
        } catch (const Norv::Base::ArgumentException& error) {
            EXPECT_EQ(error.ParamName(), c.Param);
        }
    }
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(EndpointTest, LocalBackendAnswersTheDeviceLoginOutcomes) {
    const DeviceLoginCreateRequest body{"install-7", "ff", "pc", "WIN", "X64", std::nullopt, "0.1.0"};
    const auto first = Testing::Await(Client->CreateDeviceLoginAsync(body, {}));
    const auto second = Testing::Await(Client->CreateDeviceLoginAsync(body, {}));
    // One pairing is cancelled and the other left pending, so the same install id later shows both
    // outcomes.
    ASSERT_TRUE(Server.CancelPairing(*second.PairingCode));

    EXPECT_EQ(Testing::Await(Client->PollDeviceLoginStatusAsync(*second.PairingCode, "install-7", {})).Status,
              "CANCELLED");
    // The pairing lives ten minutes, so this lands exactly on its expiry, which already counts as
    // expired.
    Clock->Advance(TimeSpan::FromMinutes(10));
    EXPECT_EQ(Testing::Await(Client->PollDeviceLoginStatusAsync(*first.PairingCode, "install-7", {})).Status, "EXPIRED");
    // Another device's install id does not see the pairing.
    EXPECT_THROW(Testing::Await(Client->PollDeviceLoginStatusAsync(*first.PairingCode, "install-8", {})),
                 DeviceLoginException);
    // A create without the identity is refused with a device-login code.
    EXPECT_THROW(Testing::Await(Client->CreateDeviceLoginAsync(
                     DeviceLoginCreateRequest{std::nullopt, std::nullopt, std::nullopt, "WIN", "X64", std::nullopt,
                                              "0.1.0"},
                     {})),
                 DeviceLoginException);
    // An expired access token is refused with the code the refresh stage acts on.
    const auto issued = Server.IssueSession();
    Bearer->Token = issued.AccessToken;
    // Access tokens live 15 minutes (900 seconds); at exactly that moment the token is refused.
    Clock->Advance(TimeSpan::FromMinutes(15));
    try {
        Testing::Await(Client->GetMeAsync({}));
        FAIL() << "an expired token was accepted";
    } catch (const AuthSessionException& error) {
        EXPECT_TRUE(error.IsTokenExpired());
    }
    // The wrapped form of successful answers reads the same.
    Server.SetWrapInEnvelope(true);
    // A new session is needed, because the clock has reached the end of the earlier token.
    const auto fresh = Server.IssueSession();
    Bearer->Token = fresh.AccessToken;
    EXPECT_EQ(Testing::Await(Client->GetMeAsync({})).SubjectId, fresh.UserSubjectId);
}

} // namespace
} // namespace Norv::Vorerev::Auth::Http
