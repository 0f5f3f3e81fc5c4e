/*
 * Checks what becomes of a token refresh when its caller stops, time runs out, the answer is lost
 * or the live session ends. The backend's scripted replies hold, drop or refuse the answer, and a
 * manual clock moves the time-outs and retry waits, so each test chooses the moment of the
 * failure. The outcome is then read from three places: the task, the token store and the number of
 * refresh calls the server saw. The last tests run the same refresher inside a live WebSocket
 * session.
 */
#include "TokenTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Http/HttpRequestException.h"
#include "Norv/Vorerev/Auth/Http/NetworkHttpHandler.h"
#include "Norv/Vorerev/Auth/Http/RetryHttpHandler.h"
#include "Norv/Vorerev/Auth/Ws/ClientWebSocketTransport.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsRuntimeConfig.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"


#include <gtest/gtest.h>

// A refresh spends its refresh token at the server, so once it has left nothing on this side
// may throw its reply away or send it again.
namespace Norv::Vorerev::Auth::Http {
namespace {

using Identity::TokenSet;
using Norv::Base::TimeSpan;
using State::ConnectionState;
using Tools::Backend::ScriptedReply;

// Lets posted work and loopback traffic run for a moment; for checks that nothing happened.
void Settle() {
    // A round returns early when no events are pending, so this gives work a chance to run but
    // promises no fixed delay.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Adds a WebSocket backend and a live client to the token fixture, both on the same manual clock,
// so that one test can watch the refresh endpoint and the connection together.
class RefreshInFlightTest : public Testing::TokenFlowFixture {
protected:
    // The set the backend issued last for this session.
    TokenSet Issued(const TokenSet& before) const {
        // Tokens, expiry times and the session id come from the server's record, while the user
        // and device ids come from the earlier set. Comparing a refreshed set with this one
        // therefore also shows that the refresh kept those two ids.
        const auto session = Server.FindSession(before.SessionSubjectId);
        EXPECT_TRUE(session);
        return TokenSet{session->AccessToken,    session->AccessExpiresAt, session->RefreshToken,
                        session->RefreshExpiresAt, session->SessionId,     before.UserSubjectId,
                        before.DeviceSubjectId};
    }

    // Disposal is asynchronous and needs the event loop, so it is awaited here, while the backends
    // and the recorded state list still exist.
    void TearDown() override {
        if (Live) {
            Testing::Await(Live->DisposeAsync());
        }
    }

    // The live session over the local WebSocket backend, with the real refresher.
    std::unique_ptr<Ws::DesktopWsClient> MakeLiveSession() {
        // Port 0 lets the system pick a free port. The address is known only after listening, so
        // it must go into the options before the runtime configuration is built from them.
        EXPECT_TRUE(WsServer.Listen(0));
        WsOptions->WsBaseUri = Core::AbsoluteUri::Parse(WsServer.Url());
        auto client = std::make_unique<Ws::DesktopWsClient>(
            std::make_shared<Ws::ClientWebSocketTransportFactory>(),
            std::make_shared<Ws::DesktopWsRuntimeConfig>(*WsOptions), WsOptions, Clock, Logger, std::nullopt,
            Reporter, Refresher);
        // A constant jitter makes the back-off the same in each run, so a test can step over it
        // with a fixed advance of the clock.
        client->SetJitterSource([] { return 0.5; });
        Subscriptions.push_back(client->StateChanged().Subscribe(
            [this](const Ws::WsConnectionStateChangedEventArgs& change) { States.push_back(change); }));
        return client;
    }

    Tools::Backend::LocalWsBackend WsServer{Clock};
    std::shared_ptr<AuthOptions> WsOptions = std::make_shared<AuthOptions>();
    // Members are destroyed in reverse order: the client first, then the subscriptions, then this
    // list. A state change during teardown thus still has a list to write to.
    std::vector<Ws::WsConnectionStateChangedEventArgs> States;
    std::vector<Norv::Base::Subscription> Subscriptions;
    std::unique_ptr<Ws::DesktopWsClient> Live;
};

TEST_F(RefreshInFlightTest, ARefreshThatHasLeftOutlivesTheCallersStopAndTheClientTimeOut) {
    struct Case {
        const char* Name;
        bool CallerStops;
        TimeSpan Waited;  // on the clock, before the answer arrives
    };
    const Case cases[] = {
        {"the caller stops", true, TimeSpan::Zero()},
        {"the client's own time-out passes", false, TimeSpan::FromSeconds(30) + TimeSpan::FromSeconds(1)},
        {"both, up to the last tick of the bound", true, PublicApiClient::RefreshReplyBound - TimeSpan::FromTicks(1)},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto stored = SignIn(TimeSpan::FromSeconds(5));
        Server.Script("POST", "/v1/auth/refresh", ScriptedReply::HeldAfterHandling());
        std::stop_source caller;
        auto refresh = Refresher->RefreshAsync(caller.get_token());
        // The stop must come after the server has the request. Stopped any earlier, the refresh
        // might not have left yet, which is a different case.
        ASSERT_TRUE(Testing::PumpUntil([&] { return RefreshCalls() == sent + 1; }));
        if (c.CallerStops) {
            caller.request_stop();
        }
        Clock->Advance(c.Waited);
        Settle();
        EXPECT_FALSE(refresh.isReady()) << "the refresh was given up while its answer was on the way";

        // The server has already rotated the tokens and holds back only the answer. Exactly one
        // held answer also shows that the connection was not dropped meanwhile.
        EXPECT_EQ(Server.ReleaseHeld(), 1);
        const TokenSet rotated = Testing::Await(refresh);
        EXPECT_EQ(rotated, Issued(stored));
        EXPECT_NE(rotated.RefreshToken, stored.RefreshToken);
        EXPECT_EQ(Stored(), rotated);
        // The requests are not cleared between cases, so the expected total grows by one each
        // time: 1, 2, 3.
        EXPECT_EQ(RefreshCalls(), ++sent) << "sent once";
    }
}

TEST_F(RefreshInFlightTest, ANeverAnsweredRefreshEndsAtItsBoundAndLeavesTheStoreAsItWas) {
    const auto stored = SignIn(TimeSpan::FromSeconds(5));
    Server.Script("POST", "/v1/auth/refresh", ScriptedReply::Held());
    auto refresh = Refresher->RefreshAsync({});
    ASSERT_TRUE(Testing::PumpUntil([&] { return RefreshCalls() == 1; }));
    // The clock stops one tick short of the bound, where the refresh must still be waiting; the
    // single tick added below has to end it.
    Clock->Advance(PublicApiClient::RefreshReplyBound - TimeSpan::FromTicks(1));
    Settle();
    EXPECT_FALSE(refresh.isReady());
    Clock->Advance(TimeSpan::FromTicks(1));
    EXPECT_THROW(Testing::Await(refresh), Norv::Base::TimeoutException);
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(RefreshCalls(), 1);
}

TEST_F(RefreshInFlightTest, TheRetryStageNeverSendsARefreshThatReachedTheServerAgain) {
    struct Case {
        const char* Name;
        ScriptedReply Answer;
    };
    // In the first case the old refresh token is already spent when the answer is lost, so a
    // second send could only present a used token.
    const Case cases[] = {
        {"the answer is lost after the rotation", ScriptedReply::DroppedAfterHandling()},
        {"the server answers 503", ScriptedReply::Error(503, std::string("svc.down"))},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SignIn(TimeSpan::FromSeconds(5));
        Server.Script("POST", "/v1/auth/refresh", c.Answer);
        auto refresh = Refresher->RefreshAsync({});
        // Waits for the end without taking the result, since awaiting a failed task throws. The
        // failure is read only after the clock has moved, so a late resend would still be counted.
        ASSERT_TRUE(Testing::PumpUntil([&] { return refresh.isReady(); }));
        // Well past every wait the retry stage would take.
        Clock->Advance(TimeSpan::FromSeconds(10));
        Settle();
        EXPECT_EQ(RefreshCalls(), ++sent);
        EXPECT_ANY_THROW(Testing::Await(refresh));
        EXPECT_TRUE(Stored()) << "a transport or server failure is no refusal";
    }
    EXPECT_TRUE(Reporter->Reports().empty());
}

TEST_F(RefreshInFlightTest, ARefreshThatNeverLeftIsRetriedLikeAnyRequest) {
    // Nothing listens on this port, so the connection is refused and the request never reaches a
    // server.
    const quint16 closedPort = Testing::ClosedLoopbackPort();
    ASSERT_NE(closedPort, 0);
    auto counting = std::make_shared<Testing::CountingHandler>();
    counting->SetInnerHandler(std::make_shared<NetworkHttpHandler>());
    auto retry = std::make_shared<RetryHttpHandler>(Clock, RetryPolicy{}, nullptr, [] { return 0.5; });
    // The counter sits below the retry stage and above the network, so it sees every attempt and
    // not just the caller's one request.
    retry->SetInnerHandler(counting);
    auto http = std::make_shared<BackendHttpClient>(retry, QUrl(QString("http://127.0.0.1:%1/").arg(closedPort)),
                                                    TimeSpan::FromSeconds(30), Clock);
    PublicApiClient client(http);
    auto refresh = client.RefreshAsync("rt_1", {});
    for (int send = 1; send <= 3; ++send) {
        // The second active timer shows that the retry wait has begun. Advancing sooner would move
        // the clock before that timer exists, and the wait would then count from the later time.
        ASSERT_TRUE(Testing::PumpUntil([&] { return counting->Sends == send && Clock->ActiveTimersCount() == 2; }));
        Clock->Advance(TimeSpan::FromSeconds(2));
    }
    EXPECT_THROW(Testing::Await(refresh), HttpRequestException);
    // One first send and three retries, one after each wait; the failure of the fourth send
    // reaches the caller.
    EXPECT_EQ(counting->Sends, 4);
}

TEST_F(RefreshInFlightTest, ALiveSessionStopDoesNotThrowAwayARotationInFlight) {
    Live = MakeLiveSession();
    auto& live = Live;
    // Close to expiry: the session refreshes before it connects.
    const auto stored = SignIn(TimeSpan::FromSeconds(10));
    Server.Script("POST", "/v1/auth/refresh", ScriptedReply::HeldAfterHandling());
    auto start = live->StartAsync(stored, {});
    ASSERT_TRUE(Testing::PumpUntil([&] { return RefreshCalls() == 1; }));

    // Not awaited yet: if the stop waits for the refresh, it cannot finish before the held answer
    // is released below.
    auto stop = live->StopAsync({});
    Settle();
    EXPECT_EQ(Server.ReleaseHeld(), 1) << "the stop cut the refresh off";
    EXPECT_THROW(Testing::Await(start), Norv::Base::OperationCanceledException);
    Testing::Await(stop);
    // The start is cancelled, yet the rotated set is saved. Otherwise the store would keep a
    // refresh token that the server no longer takes.
    EXPECT_EQ(Stored(), Issued(stored));
    EXPECT_EQ(RefreshCalls(), 1);
    EXPECT_EQ(WsServer.UpgradesAccepted(), 0) << "no connection after the stop";
    EXPECT_EQ(live->CurrentState(), ConnectionState::Disconnected);
}

TEST_F(RefreshInFlightTest, ARefusedTokenSetEndsTheLiveSessionInLoginRequiredAndClearsTheStore) {
    Live = MakeLiveSession();
    auto& live = Live;
    // Ten minutes of validity let the session connect without a refresh, so the one call counted
    // at the end belongs to the refused upgrade.
    const auto stored = SignIn(TimeSpan::FromMinutes(10));
    Testing::Await(live->StartAsync(stored, {}));
    ASSERT_EQ(live->CurrentState(), ConnectionState::Online);
    ASSERT_TRUE(Testing::PumpUntil([&] { return WsServer.OpenSessionCount() == 1; }));

    // The server turns the session's token down at the next upgrade and the rotation after it.
    Server.RevokeSession(stored.SessionSubjectId);
    WsServer.RejectUpgrades(1, 401);
    // Closing the socket makes the client reconnect, so both refusals have to be in place before
    // this.
    ASSERT_TRUE(WsServer.DropSession());
    // In the back-off wait: the watchdog's timer and the wait's.
    ASSERT_TRUE(Testing::PumpUntil(
        [&] { return live->CurrentState() == ConnectionState::Connecting && Clock->ActiveTimersCount() == 2; }));
    Clock->Advance(TimeSpan::FromSeconds(1));
    ASSERT_TRUE(Testing::PumpUntil([&] { return live->CurrentState() != ConnectionState::Connecting; }));
    EXPECT_EQ(live->CurrentState(), ConnectionState::LoginRequired);
    ASSERT_FALSE(States.empty());
    // The reason the shell ends its session on, with the dialog and the way back to sign-in.
    EXPECT_EQ(States.back().Reason, "ws.handshake.401.refresh_failed");
    EXPECT_EQ(RefreshCalls(), 1);
    EXPECT_FALSE(Stored());
}

} // namespace
} // namespace Norv::Vorerev::Auth::Http
