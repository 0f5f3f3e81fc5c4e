/*
 * Drives the session client through its life: handshake, refusals, token refresh before
 * connecting, stop and disposal. Tests typically script Server or queue an answer in Refresher,
 * start Client, then compare what the server received with the states, messages, reports and log
 * lines collected on the client side. Deadlines follow the manual Clock and pass only when a test
 * advances it, while the loopback traffic is real and has to be pumped before its effects can be
 * checked. A client that got online must be stopped before it can start again; one whose start
 * failed needs no stop.
 */
#include "DesktopWsFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Ws/WsHandshakeException.h"
#include "Norv/Vorerev/Auth/Ws/WsMessageKinds.h"
#include "Norv/Vorerev/Auth/Ws/WsTransportException.h"
#include "Norv/Vorerev/Auth/Ws/WsUnauthorizedException.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Ws::Testing {
namespace {

using Norv::Base::TimeSpan;
using State::ConnectionState;

// Adds nothing but a suite name. googletest builds a new fixture for every test, so no server,
// client or recorded event carries over.
class DesktopWsStartTest : public DesktopWsFixture {};

// Follows one good start from the upgrade request, through the hello the server received, to the
// events raised on the client, so a failure shows which stage went wrong.
TEST_F(DesktopWsStartTest, TheUpgradeCarriesTheFourHeadersAndTheHandshakeEndsOnline) {
    StartOnline();
    const auto upgrades = Server.Upgrades();
    // Has to be an ASSERT, because the indexing below would read past the end of an empty vector.
    // The other lists in this test get the same guard before they are indexed.
    ASSERT_EQ(upgrades.size(), 1U);
    EXPECT_EQ(upgrades[0].Path, "/ws/desktop");
    EXPECT_EQ(upgrades[0].Header("Authorization"), "Bearer access-1");
    EXPECT_EQ(upgrades[0].Header("X-Device-Subject-Id"), "device-1");
    EXPECT_EQ(upgrades[0].Header("X-Session-Subject-Id"), "session-1");
    EXPECT_EQ(upgrades[0].Header("X-App-Version"), "1.2.3");

    const auto hellos = ServerReceived("DESKTOP_HELLO");
    ASSERT_EQ(hellos.size(), 1U);
    EXPECT_EQ(hellos[0]["version"], 1);
    EXPECT_EQ(hellos[0]["payload"], JsonValue::parse(R"({"appVersion":"1.2.3","capabilities":["events.v1"]})"));

    // Both server messages of the handshake are passed on to subscribers, in the order they were
    // sent, and nothing else is.
    ASSERT_EQ(Messages.size(), 2U);
    EXPECT_EQ(Messages[0].Type, "CONNECTION_ACCEPTED");
    EXPECT_EQ(Messages[1].Type, "HELLO_ACK");
    ASSERT_EQ(States.size(), 2U);
    EXPECT_EQ(States[0], (WsConnectionStateChangedEventArgs{ConnectionState::Connecting, "ws.start"}));
    EXPECT_EQ(States[1], (WsConnectionStateChangedEventArgs{ConnectionState::Online, "ws.online"}));
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws::Testing

namespace Norv::Vorerev::Auth::Ws::Testing {
namespace {

using Norv::Base::TimeSpan;
using State::ConnectionState;
using Tools::Backend::WsHandshakeScript;

// Runs nine broken handshakes through one client. Case.Message does triple duty: it is the
// expected exception text, the expected report detail, and the key that picks the cases where a
// close code is checked.
TEST_F(DesktopWsStartTest, EveryHandshakeDeviationFailsTheStartWithItsOwnText) {
    struct Case {
        const char* Name;
        WsHandshakeScript Script;
        std::string Message;
    };
    WsHandshakeScript closeFirst;
    closeFirst.CloseBeforeAccepted = 1000;
    WsHandshakeScript pingFirst;
    pingFirst.FirstMessage = R"({"id":"srv_x","type":"PING","version":1,"sentAt":"2024-01-01T10:00:00+00:00","payload":{}})";
    WsHandshakeScript nullPayload;
    nullPayload.FirstMessage =
        R"({"id":"srv_x","type":"CONNECTION_ACCEPTED","version":1,"sentAt":"2024-01-01T10:00:00+00:00","payload":null})";
    // A missing payload is a different input from a null one, yet both have to end in the same
    // text.
    WsHandshakeScript noPayload;
    noPayload.FirstMessage = R"({"id":"srv_x","type":"CONNECTION_ACCEPTED","version":1,"sentAt":"2024-01-01T10:00:00+00:00"})";
    WsHandshakeScript notJson;
    notJson.FirstMessage = "{not json";
    // The brackets balance, so the syntax is not what fails: 100000 nested arrays have to be
    // refused as an ordinary parse error, where a parser recursing without a limit could exhaust
    // the stack.
    WsHandshakeScript tooDeep;
    tooDeep.FirstMessage = R"({"id":"srv_x","type":"CONNECTION_ACCEPTED","version":1,"payload":)" +
                           std::string(100000, '[') + std::string(100000, ']') + "}";
    WsHandshakeScript closeBeforeAck;
    closeBeforeAck.CloseBeforeAck = 1000;
    WsHandshakeScript tooDeepAck;
    tooDeepAck.AckMessage = R"({"id":"srv_y","type":"HELLO_ACK","version":1,"payload":)" + std::string(100000, '[') +
                            std::string(100000, ']') + "}";
    WsHandshakeScript pingForAck;
    pingForAck.AckMessage = R"({"id":"srv_y","type":"PING","version":1,"sentAt":"2024-01-01T10:00:00+00:00","payload":{"seq":1}})";
    const Case cases[] = {
        {"close first", closeFirst, "Socket closed before CONNECTION_ACCEPTED."},
        {"other kind first", pingFirst, "Expected CONNECTION_ACCEPTED, got 'PING'."},
        {"null payload", nullPayload, "CONNECTION_ACCEPTED missing payload."},
        {"absent payload", noPayload, "CONNECTION_ACCEPTED missing payload."},
        {"not JSON", notJson, "Could not parse envelope JSON."},
        {"nested far too deep", tooDeep, "Could not parse envelope JSON."},
        {"close before the acknowledgement", closeBeforeAck, "Socket closed before HELLO_ACK."},
        {"other kind for the acknowledgement", pingForAck, "Expected HELLO_ACK, got 'PING'."},
        {"acknowledgement nested far too deep", tooDeepAck, "Could not parse envelope JSON."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server.ScriptHandshake(c.Script);
        // Messages and Reports would otherwise pile up over the cases and spoil the counts below.
        // The server's list of closes is not reset, so its size is taken as a baseline instead.
        Messages.clear();
        Reporter->Reports.clear();
        const auto closesBefore = Server.ClientCloses().size();
        EXPECT_EQ(FailureOf<WsHandshakeException>(Client->StartAsync(Tokens(), {})), c.Message);
        // Holds for three cases: the text that is not JSON and the two nested too deep, whether
        // the bad message stands in for the acceptance or for the acknowledgement. The close may
        // still be on its way when the start fails, hence the wait.
        if (c.Message == std::string("Could not parse envelope JSON.")) {
            // The server is told it broke the protocol before the connection ends.
            ASSERT_TRUE(PumpUntil([&] { return Server.ClientCloses().size() > closesBefore; }));
            // 1007 is the WebSocket close code for message data that does not fit its type.
            EXPECT_EQ(Server.ClientCloses().back().Code, 1007);
        }
        // Nothing of a failed handshake reaches the subscribers, the PING answer included.
        EXPECT_TRUE(Messages.empty());
        // The state stays at Connecting after a failed start and does not fall back to
        // Disconnected, so callers must take the failure from the exception.
        EXPECT_EQ(Client->CurrentState(), ConnectionState::Connecting);
        ASSERT_EQ(Reporter->Reports.size(), 1U);
        EXPECT_EQ(Reporter->Reports[0].Code, "ws.handshake-failed");
        EXPECT_EQ(Reporter->Reports[0].Level, "error");
        EXPECT_EQ(Reporter->Reports[0].Detail, c.Message);
    }
    // A failed start leaves the client ready for the next one.
    StartOnline();
    // Nine failed starts and the good one make ten upgrades, so no case opened a further
    // connection by itself.
    EXPECT_EQ(Server.UpgradesAccepted(), 10);
}

// Checks the deadline from both sides, one tick apart. Server values of 200, 0 and -5 ms are all
// raised to 1000 ms, while 5000 ms is used as given.
TEST_F(DesktopWsStartTest, TheHelloDeadlineIsTheServersValueButNeverUnderOneSecond) {
    struct Case {
        std::int64_t HelloDeadlineMs;
        TimeSpan Deadline;
    };
    const Case cases[] = {{200, TimeSpan::FromMilliseconds(1000)},
                          {0, TimeSpan::FromMilliseconds(1000)},
                          {-5, TimeSpan::FromMilliseconds(1000)},
                          {5000, TimeSpan::FromMilliseconds(5000)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.HelloDeadlineMs);
        Server.SetHelloDeadlineMs(c.HelloDeadlineMs);
        WsHandshakeScript silent;
        silent.SilentBeforeAck = true;
        Server.ScriptHandshake(silent);
        // The server's record includes the earlier cases, so each case waits for one hello more
        // than before. That hello also shows that the client has read the acceptance carrying the
        // deadline; moving the clock sooner would not test the server's value.
        const auto hellosBefore = Server.ReceivedOfType("DESKTOP_HELLO").size();
        auto start = Client->StartAsync(Tokens(), {});
        ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("DESKTOP_HELLO").size() == hellosBefore + 1; }));
        Clock->Advance(c.Deadline - TimeSpan::FromTicks(1));
        Settle();
        EXPECT_FALSE(start.isReady()) << "the deadline passed early";
        Clock->Advance(TimeSpan::FromTicks(1));
        EXPECT_EQ(FailureOf<WsHandshakeException>(std::move(start)), "Handshake exceeded helloDeadlineMs.");
    }
}

// Covers the stretch before the server has named a deadline: without an acceptance there is no
// value to use, so the client's own ConnectDeadline has to end the start.
TEST_F(DesktopWsStartTest, ASilentServerCannotHoldTheStartPastTheConnectDeadline) {
    WsHandshakeScript silent;
    silent.SilentBeforeAccepted = true;
    Server.ScriptHandshake(silent);
    auto start = Client->StartAsync(Tokens(), {});
    // The clock may move only once the server has taken the connection, so that the wait being
    // timed out is the one for the first message.
    ASSERT_TRUE(PumpUntil([&] { return Server.UpgradesAccepted() == 1; }));
    Clock->Advance(DesktopWsClient::ConnectDeadline - TimeSpan::FromTicks(1));
    Settle();
    EXPECT_FALSE(start.isReady());
    Clock->Advance(TimeSpan::FromTicks(1));
    EXPECT_EQ(FailureOf<WsHandshakeException>(std::move(start)), "Handshake exceeded the connect deadline.");
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Connecting);
}

// Of the three failures only the 401 gets its own exception type. The 403 and the closed port
// share one transport text, so callers cannot tell those two apart by message.
TEST_F(DesktopWsStartTest, ARefusedUpgradeIsUnauthorizedAndAnUnreachableServerATransportFailure) {
    Server.RejectUpgrades(1, 401);
    // Caught by hand instead of through FailureOf, because the inner exception is checked as well
    // as the text.
    try {
        Await(Client->StartAsync(Tokens(), {}));
        FAIL() << "no failure";
    } catch (const WsUnauthorizedException& error) {
        EXPECT_EQ(error.Message(), "WebSocket upgrade was rejected with 401 Unauthorized.");
        EXPECT_TRUE(DesktopWsClient::IsUnauthorizedHandshakeFailure(error.InnerException()));
    }
    Server.RejectUpgrades(1, 403);
    EXPECT_EQ(FailureOf<WsTransportException>(Client->StartAsync(Tokens(), {})), "WebSocket connect failed.");
    // Comes last, since no later start in this test could reach the server.
    Server.Close();
    EXPECT_EQ(FailureOf<WsTransportException>(Client->StartAsync(Tokens(), {})), "WebSocket connect failed.");
    // One report for each failed start: the 401, the 403 and the closed port.
    ASSERT_EQ(Reporter->Reports.size(), 3U);
    EXPECT_EQ(Reporter->Reports[0].Detail, "WebSocket upgrade was rejected with 401 Unauthorized.");
}

TEST_F(DesktopWsStartTest, TheBearerTokenIsCheckedOnTheUpgrade) {
    Server.SetTokenValidator([](const std::string& token) { return token == "access-1"; });
    StartOnline();
    // Without this stop the next start would be refused as a second start and would not get as far
    // as the token check.
    Await(Client->StopAsync({}));
    auto other = Tokens();
    other.AccessToken = "someone-else";
    EXPECT_EQ(FailureOf<WsUnauthorizedException>(Client->StartAsync(other, {})),
              "WebSocket upgrade was rejected with 401 Unauthorized.");
}

// The WebSocket side asks the HTTP side about the token at the upgrade. Revoking the session there
// therefore shuts out the same token set that was let in before, although nothing in it has
// changed.
TEST_F(DesktopWsStartTest, TheLiveSessionTakesTheTokensTheBackendIssued) {
    Tools::Backend::LocalBackendServer http(Clock);
    ASSERT_TRUE(http.Listen(0));
    // Holds http by reference, and Server outlives it, so every upgrade has to happen while this
    // test body runs.
    Server.SetTokenValidator([&http](const std::string& token) { return http.IsAccessTokenValid(token); });
    const auto issued = http.IssueSession("device-7");
    auto tokens = Tokens();
    tokens.AccessToken = issued.AccessToken;
    tokens.SessionSubjectId = issued.SessionId;
    Await(Client->StartAsync(tokens, {}));
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Online);
    Await(Client->StopAsync({}));
    http.RevokeSession(issued.SessionId);
    EXPECT_EQ(FailureOf<WsUnauthorizedException>(Client->StartAsync(tokens, {})),
              "WebSocket upgrade was rejected with 401 Unauthorized.");
}

// Pins the edge of the refresh margin: with 60 s left the token is refreshed first, with 61 s left
// it is sent as it is.
TEST_F(DesktopWsStartTest, AnAccessTokenAboutToExpireIsRefreshedBeforeConnecting) {
    auto expiring = Tokens();
    expiring.AccessExpiresAt = Clock->GetUtcNow() + TimeSpan::FromSeconds(60);
    Refresher->Answers.push_back([&] {
        auto fresh = Tokens();
        fresh.AccessToken = "access-2";
        return fresh;
    });
    Await(Client->StartAsync(expiring, {}));
    EXPECT_EQ(Refresher->Calls, 1);
    EXPECT_EQ(Server.Upgrades().back().Header("Authorization"), "Bearer access-2");

    // 61 s left: used as it is.
    Await(Client->StopAsync({}));
    expiring.AccessExpiresAt = Clock->GetUtcNow() + TimeSpan::FromSeconds(61);
    Await(Client->StartAsync(expiring, {}));
    // Still 1 from the first start; a needless refresh would have made it 2. The header then
    // confirms that the token passed in was the one sent.
    EXPECT_EQ(Refresher->Calls, 1);
    EXPECT_EQ(Server.Upgrades().back().Header("Authorization"), "Bearer access-1");
}

// A refresh failure that calls for a new sign-in is turned into the unauthorized exception and the
// LoginRequired state, with the refresher's error code kept in the log line.
TEST_F(DesktopWsStartTest, ARefreshThatNeedsANewSignInEndsInLoginRequired) {
    auto expiring = Tokens();
    expiring.AccessExpiresAt = Clock->GetUtcNow() + TimeSpan::FromSeconds(10);
    Refresher->Answers.push_back([]() -> Identity::TokenSet {
        throw Http::AuthSessionException(std::string("auth.refresh-expired"), 401, "Refresh token expired.");
    });
    EXPECT_EQ(FailureOf<WsUnauthorizedException>(Client->StartAsync(expiring, {})),
              "WebSocket access token expired and refresh failed; user must re-authenticate.");
    EXPECT_EQ(Client->CurrentState(), ConnectionState::LoginRequired);
    EXPECT_EQ(LastReason(), "ws.handshake.401.refresh_failed");
    // The refresh runs before any connection is opened, so its failure must leave the server
    // without a single upgrade.
    EXPECT_TRUE(Server.Upgrades().empty());
    EXPECT_TRUE(Logger->HasMessage(Norv::Base::LogLevel::Information,
                                   "WS proactive token refresh failed with RequiresLogin (auth.refresh-expired); "
                                   "escalating to LoginRequired."));
    // A failed start can be followed by another.
    StartOnline();
}

// The refused call must not disturb the running session: no state change is raised, the client
// stays Online and the server sees no second upgrade.
TEST_F(DesktopWsStartTest, ASecondStartWithoutStopIsRefusedAndChangesNothing) {
    StartOnline();
    const auto states = States.size();
    try {
        Await(Client->StartAsync(Tokens(), {}));
        FAIL() << "no failure";
    } catch (const Norv::Base::InvalidOperationException& error) {
        EXPECT_EQ(error.Message(), "DesktopWsClient.StartAsync called twice without StopAsync.");
    }
    EXPECT_EQ(States.size(), states);
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Online);
    EXPECT_EQ(Server.UpgradesAccepted(), 1);
}

TEST_F(DesktopWsStartTest, StopFailsWaitingRequestsClosesWith1000AndEndsDisconnected) {
    StartOnline();
    // Keeps both requests below unanswered. Their 30 s timeouts cannot run out either, as the
    // clock is not advanced here, which leaves the stop as the only thing that can end them.
    Server.SetRepliesHeld(true);
    auto first = Client->RequestJsonAsync("BROKER_SEARCH_REQUEST", JsonValue::parse(R"({"keyword":"a"})"),
                                          "BROKER_SEARCH_RESPONSE", TimeSpan::FromSeconds(30), {});
    auto second = Client->RequestJsonAsync("BROKER_SEARCH_REQUEST", JsonValue::parse(R"({"keyword":"b"})"),
                                           "BROKER_SEARCH_RESPONSE", TimeSpan::FromSeconds(30), {});
    // Makes sure both requests have really left the client, so that the stop meets requests
    // waiting for a reply.
    ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("BROKER_SEARCH_REQUEST").size() == 2; }));
    Await(Client->StopAsync({}));
    const std::string text = "WebSocket connection stopped before pending requests completed: stop.";
    EXPECT_EQ(FailureOf<WsTransportException>(std::move(first)), text);
    EXPECT_EQ(FailureOf<WsTransportException>(std::move(second)), text);
    EXPECT_EQ(Client->PendingRequestCount(), 0U);
    EXPECT_EQ(States.back(), (WsConnectionStateChangedEventArgs{ConnectionState::Disconnected, "stop"}));
    // The server notices the close in its own time, so it may not be recorded yet when StopAsync
    // completes.
    ASSERT_TRUE(PumpUntil([&] { return !Server.ClientCloses().empty(); }));
    EXPECT_EQ(Server.ClientCloses()[0].Code, 1000);
    EXPECT_EQ(Server.ClientCloses()[0].Reason, "stop");
    // Stopped clients start again.
    StartOnline();
}

// Stopping a client that was never started is quiet, whereas after disposal start, stop and
// requests all throw.
TEST_F(DesktopWsStartTest, StopBeforeAnyStartRaisesNothingAndDisposalIsFinal) {
    Await(Client->StopAsync({}));
    EXPECT_TRUE(States.empty());
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Disconnected);

    StartOnline();
    Await(Client->DisposeAsync());
    EXPECT_EQ(States.back(), (WsConnectionStateChangedEventArgs{ConnectionState::Disconnected, "dispose"}));
    const auto states = States.size();
    // A repeated disposal is accepted and raises no further change. TearDown depends on this, as
    // it disposes the same client once more.
    Await(Client->DisposeAsync());
    EXPECT_EQ(States.size(), states);
    EXPECT_THROW(Await(Client->StartAsync(Tokens(), {})), Norv::Base::ObjectDisposedException);
    EXPECT_THROW(Await(Client->StopAsync({})), Norv::Base::ObjectDisposedException);
    EXPECT_THROW(Await(Client->RequestJsonAsync("X_REQUEST", JsonValue::object(), "X_RESPONSE", TimeSpan::FromSeconds(1), {})),
                 Norv::Base::ObjectDisposedException);
}

// Each step supplies one more argument, so the name reported shows which check comes first among
// those still failing. With all four null it is transportFactory; with only the last one null it
// is timeProvider.
TEST_F(DesktopWsStartTest, RequiredConstructionPartsAreCheckedInOrder) {
    auto factory = std::make_shared<ClientWebSocketTransportFactory>();
    auto name = [](auto make) {
        try {
            make();
        } catch (const Norv::Base::ArgumentNullException& error) {
            return error.ParamName();
        }
        // Spelled out as std::string because both returns of the lambda must deduce the same type.
        return std::string("none");
    };
    EXPECT_EQ(name([&] { DesktopWsClient(nullptr, nullptr, nullptr, nullptr); }), "transportFactory");
    EXPECT_EQ(name([&] { DesktopWsClient(factory, nullptr, nullptr, nullptr); }), "runtimeConfig");
    EXPECT_EQ(name([&] { DesktopWsClient(factory, RuntimeConfig, nullptr, nullptr); }), "authOptions");
    EXPECT_EQ(name([&] { DesktopWsClient(factory, RuntimeConfig, Options, nullptr); }), "timeProvider");
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws::Testing
