/*
 * Runs the desktop client over real transports against the fixture's server, on a clock that the
 * tests move by hand, and checks what follows the loss of a connection: growing waits, token
 * refresh, storm reports, a lock, or a return to online. A typical test starts online, makes the
 * server drop or refuse, waits until the client sits in its back-off, advances the clock and pumps
 * until the outcome shows. State changes, log entries, reports and transports gather in shared
 * recorders, so a test that builds several clients has to dispose the old one and clear the
 * records it counts.
 */
#include "DesktopWsFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Ws/WsTransportException.h"
#include "Norv/Vorerev/Auth/Ws/WsUnauthorizedException.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Ws::Testing {
namespace {

using Norv::Base::LogLevel;
using Norv::Base::TimeSpan;
using State::ConnectionState;

// Real transports, each one watched so a test can tell that none outlives the session.
class WatchedTransportFactory : public IWebSocketTransportFactory {
public:
    // The factory keeps only a weak pointer, so watching a transport doesn't lengthen its life;
    // Alive() can then tell whether the client has let go of it.
    std::shared_ptr<IWebSocketTransport> Create() override {
        auto transport = m_inner.Create();
        m_made.push_back(transport);
        return transport;
    }

    // Entries are never removed, so this is the total over all clients of one test, dead
    // transports included.
    std::size_t Made() const { return m_made.size(); }
    std::size_t Alive() const {
        std::size_t alive = 0;
        for (const auto& made : m_made) {
            alive += made.expired() ? 0 : 1;
        }
        return alive;
    }

private:
    ClientWebSocketTransportFactory m_inner;
    std::vector<std::weak_ptr<IWebSocketTransport>> m_made;
};

// States in which the reconnect loop is over. Helpers that wait for an outcome must test for them
// too, or they would pump for an attempt that never comes.
bool EndsSession(ConnectionState state) {
    return state == ConnectionState::Disconnected || state == ConnectionState::LoginRequired ||
           state == ConnectionState::Locked;
}

// Reconnection on the manual clock with the jitter pinned at the middle, so every back-off wait is
// exactly 1 s, 2 s, 4 s ... 30 s.
class DesktopWsRecoveryTest : public DesktopWsFixture {
protected:
    void SetUp() override {
        DesktopWsFixture::SetUp();
        // The fixture's own client is disposed before it is replaced, because its transports don't
        // come from the watched factory and any timer it held would upset the exact timer counts
        // below.
        Await(Client->DisposeAsync());
        Client = MakeWatchedClient();
    }

    // Successive clients share the transports, options, clock, logger and refresher, and each one
    // adds its state changes to the same States list. Tests that compare positions in that list
    // therefore clear it or remember its length first.
    std::unique_ptr<DesktopWsClient> MakeWatchedClient() {
        auto client = std::make_unique<DesktopWsClient>(Transports, RuntimeConfig, Options, Clock, Logger, std::nullopt,
                                                        Reporter, Refresher);
        client->SetJitterSource([] { return 0.5; });
        Subscriptions.push_back(client->StateChanged().Subscribe(
            [this](const WsConnectionStateChangedEventArgs& change) { States.push_back(change); }));
        return client;
    }

    // The reconnect loop is in its back-off wait: the old socket is gone and only the watchdog
    // and the wait's timer run (a connect or a close would hold a socket and a timer of its own).
    bool InBackoff() const {
        // Connecting alone isn't enough, since the state is the same while an attempt is under
        // way. Exactly two timers also means that a second client left undisposed could keep this
        // from ever being true.
        return Client->CurrentState() == ConnectionState::Connecting && Transports->Alive() == 0 &&
               Clock->ActiveTimersCount() == 2;
    }
    // Call this before advancing the clock. If time moved before the wait's timer was set, the
    // wait would start from the later time and the exact checks would be off.
    bool AwaitBackoff() {
        return PumpUntil([&] { return InBackoff(); });
    }

    // Counts from the last Logger->Clear(), not from the last drop, so callers either compare with
    // an earlier value or start from a cleared log.
    std::size_t FailedAttempts() const { return Logger->ByEventId(6004).size(); }

    // Lets the waits pass one by one, with the server as it is, until the session is online
    // again or over. Returns the failed attempts seen; at most `limit` waits.
    std::size_t RunAttempts(std::size_t limit) {
        // The result is a difference, so failures from earlier in the test don't count. It may
        // exceed the number of waits: a refused upgrade followed by a failed refresh logs two
        // failures after a single wait.
        const std::size_t before = FailedAttempts();
        for (std::size_t i = 0; i < limit; ++i) {
            if (!PumpUntil([&] {
                    const auto state = Client->CurrentState();
                    return state == ConnectionState::Online || EndsSession(state) || InBackoff();
                })) {
                ADD_FAILURE() << "the loop neither waits nor settles";
                break;
            }
            const auto state = Client->CurrentState();
            if (state == ConnectionState::Online || EndsSession(state)) {
                break;
            }
            // Read before the clock moves, because the attempt set off by the advance may fail at
            // once and its entry has to count as new.
            const std::size_t failed = FailedAttempts();
            // 30 s is the longest wait, so one step ends whichever wait is running, be it 1 s or
            // 30 s. Exact lengths are left to ExpectAttemptAfter.
            Clock->Advance(TimeSpan::FromSeconds(30));
            if (!PumpUntil([&] {
                    const auto now = Client->CurrentState();
                    return FailedAttempts() > failed || now == ConnectionState::Online || EndsSession(now);
                })) {
                ADD_FAILURE() << "no attempt after the wait";
                break;
            }
        }
        return FailedAttempts() - before;
    }

    // The loop's next attempt comes exactly `wait` after its back-off began; returns once that
    // attempt's upgrade has reached the server.
    void ExpectAttemptAfter(TimeSpan wait) {
        // A failed ASSERT here only returns from this helper. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
        ASSERT_TRUE(AwaitBackoff());
        const auto upgrades = Server.Upgrades().size();
        // The wait is split at its last tick: up to there no upgrade may arrive, and the final
        // tick must bring exactly one. This catches a wait that is too short as well as one that
        // is too long.
        Clock->Advance(wait - TimeSpan::FromTicks(1));
        // Gives an attempt that started too early the chance to reach the server before the count
        // is compared.
        Settle();
        ASSERT_EQ(Server.Upgrades().size(), upgrades) << "an attempt before its wait of " << wait.TotalSeconds() << " s";
        Clock->Advance(TimeSpan::FromTicks(1));
        ASSERT_TRUE(PumpUntil([&] { return Server.Upgrades().size() == upgrades + 1; }));
    }

    // Online long enough for the connection to count as a successful reconnection.
    void StayUp() {
        // Moves the clock by exactly the threshold, which is enough; one tick less leaves the
        // failure count standing, as OnlyAConnectionThatStaysUpStartsTheCountOver shows. The
        // session must already be online.
        Clock->Advance(DesktopWsClient::StableConnectionAfter);
        Settle();
        ASSERT_EQ(Client->CurrentState(), ConnectionState::Online);
    }

    // Collects the details of the storm reports in order and checks the level of each on the way;
    // reports with other codes are passed over.
    std::vector<std::string> StormDetails() const {
        std::vector<std::string> details;
        for (const auto& report : Reporter->Reports) {
            if (report.Code == "ws.reconnect-storm") {
                EXPECT_EQ(report.Level, "warning");
                details.push_back(report.Detail.value_or(""));
            }
        }
        return details;
    }

    // Set by a member initializer, so it already exists when SetUp builds the first client from
    // it.
    std::shared_ptr<WatchedTransportFactory> Transports = std::make_shared<WatchedTransportFactory>();
};

TEST_F(DesktopWsRecoveryTest, AServerRestartIsBridgedWithGrowingWaitsAndEndsOnline) {
    StartOnline();
    // The port is kept so that the server can later come back at the address the client is still
    // trying.
    const auto port = Server.Port();
    // The start has already recorded changes of its own, so the checks below count from this
    // offset.
    const auto started = States.size();
    Server.Close();
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
    EXPECT_EQ(LastReason(), "ws.connection-lost");

    // While the server is away each attempt comes exactly one wait after the last: 1 s, 2 s, 4 s.
    for (std::size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // The shift doubles the wait each round: n = 1 gives 1 s, n = 2 gives 2 s and n = 3 gives
        // 4 s.
        const TimeSpan wait = TimeSpan::FromSeconds(std::int64_t{1} << (n - 1));
        ASSERT_TRUE(AwaitBackoff());
        Clock->Advance(wait - TimeSpan::FromTicks(1));
        Settle();
        // One tick before the wait ends, only the earlier attempts have failed; in round 3 that is
        // two.
        EXPECT_EQ(FailedAttempts(), n - 1);
        Clock->Advance(TimeSpan::FromTicks(1));
        ASSERT_TRUE(PumpUntil([&] { return FailedAttempts() == n; }));
        EXPECT_EQ(Logger->ByEventId(6004).back().Message, "WS reconnect attempt " + std::to_string(n) + " failed.");
        EXPECT_EQ(Logger->ByEventId(6004).back().Level, LogLevel::Information);
        EXPECT_THROW(std::rethrow_exception(Logger->ByEventId(6004).back().Exception), WsTransportException);
    }

    ASSERT_TRUE(Server.Listen(port));
    ASSERT_TRUE(AwaitBackoff());
    // Three failures have gone before, so the fourth wait is 8 s. The server is listening again by
    // then and this attempt succeeds.
    Clock->Advance(TimeSpan::FromSeconds(8));
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Online; }));
    EXPECT_TRUE(PumpUntil([&] { return Server.OpenSessionCount() == 1; }));
    // One change for the drop and one for the return, nothing for the failed attempts.
    ASSERT_EQ(States.size(), started + 2);
    EXPECT_EQ(States[started], (WsConnectionStateChangedEventArgs{ConnectionState::Connecting, "ws.connection-lost"}));
    EXPECT_EQ(States[started + 1], (WsConnectionStateChangedEventArgs{ConnectionState::Online, "ws.online"}));
    EXPECT_TRUE(StormDetails().empty());

    // Back online for good, the count starts over: the next drop is retried after 1 s again.
    StayUp();
    // Even a normal closure, code 1000, counts as a lost connection when the client didn't ask for
    // it: it goes back to Connecting and retries.
    ASSERT_TRUE(Server.CloseSession(1000, "restart"));
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
    EXPECT_EQ(LastReason(), "ws.close.NormalClosure");
    ASSERT_TRUE(AwaitBackoff());
    Clock->Advance(TimeSpan::FromSeconds(1));
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Online; }));

    // A stop during a wait ends the loop: no later attempt, nothing left running.
    const auto upgrades = Server.Upgrades().size();
    ASSERT_TRUE(Server.DropSession());
    ASSERT_TRUE(AwaitBackoff());
    Await(Client->StopAsync({}));
    EXPECT_EQ(States.back(), (WsConnectionStateChangedEventArgs{ConnectionState::Disconnected, "stop"}));
    // Twice the longest wait, so a timer left over from the stopped loop would have fired by now
    // and shown up as an upgrade.
    AdvanceBy(TimeSpan::FromSeconds(60));
    EXPECT_EQ(Server.Upgrades().size(), upgrades);
    // A stop ends the watchdog too. After a lock or a session-ending close, by contrast, one timer
    // is still running until StopAsync.
    EXPECT_EQ(Clock->ActiveTimersCount(), 0U);
    EXPECT_EQ(Transports->Alive(), 0U);
}

// A 401 on the upgrade leads to one token refresh and an immediate second try, without another
// back-off wait: the clock moves by only 1 s in each case before the final state is reached. If
// the second try is refused too, or the refresh is definitely rejected, the client ends in
// LoginRequired.
TEST_F(DesktopWsRecoveryTest, ARefusedUpgradeGetsOneRefreshAndOneMoreTry) {
    struct Case {
        const char* Name;
        int Refusals;                                      // 401s in a row from the drop on
        std::function<Identity::TokenSet()> RefreshAnswer;  // what the refresher gives
        ConnectionState Final;
        std::string Reason;
    };
    // Only the access token differs from the usual set, so the Authorization header of an upgrade
    // tells which set was used.
    const auto fresh = [this] {
        auto tokens = Tokens();
        tokens.AccessToken = "access-2";
        return tokens;
    };
    const Case cases[] = {
        {"refreshed and accepted", 1, fresh, ConnectionState::Online, "ws.online"},
        {"refused again", 2, fresh, ConnectionState::LoginRequired, "ws.handshake.401.refresh_failed"},
        {"refresh needs a new sign-in", 1,
         []() -> Identity::TokenSet {
             // This exception and the AuthApiException of the next case both mean that no refresh
             // can succeed, and both end the loop. A plain error from the refresher is retried
             // instead, as the next test shows.
             throw Http::AuthSessionException(std::string("auth.session-revoked"), 401, "Session revoked.");
         },
         ConnectionState::LoginRequired, "ws.handshake.401.refresh_failed"},
        {"refresh token spent", 1,
         []() -> Identity::TokenSet {
             throw Http::AuthApiException(std::string("auth.refresh-invalid"), 401, "Refresh token invalid.");
         },
         ConnectionState::LoginRequired, "ws.handshake.401.refresh_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The old client goes first. Its watchdog would add to the timer count, and InBackoff
        // would not see the two timers it expects.
        Await(Client->DisposeAsync());
        Client = MakeWatchedClient();
        States.clear();
        Logger->Clear();
        Reporter->Reports.clear();
        Refresher->Calls = 0;
        Refresher->Answers = {c.RefreshAnswer};
        Server.ClearRecords();
        StartOnline();

        // Set before the drop, so that the first reconnect attempt already meets the refusal.
        Server.RejectUpgrades(c.Refusals, 401);
        ASSERT_TRUE(Server.DropSession());
        ASSERT_TRUE(AwaitBackoff());
        Clock->Advance(TimeSpan::FromSeconds(1));
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() != ConnectionState::Connecting; }));
        // Lets a surplus refresh or a late state change come through before the counts are taken.
        Settle();
        EXPECT_EQ(States.back(), (WsConnectionStateChangedEventArgs{c.Final, c.Reason}));
        EXPECT_EQ(Refresher->Calls, 1) << "one refresh, whatever comes of it";
        // Only the first entry is checked, since a case may log further failures after the refused
        // upgrade.
        const auto first = Logger->ByEventId(6004);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first[0].Message, "WS reconnect attempt 1 failed.");
        EXPECT_THROW(std::rethrow_exception(first[0].Exception), WsUnauthorizedException);

        const auto upgrades = Server.Upgrades();
        if (c.Final == ConnectionState::Online) {
            ASSERT_EQ(upgrades.size(), 3U);  // the start, the refused one, the retry
            EXPECT_EQ(upgrades[2].Header("Authorization"), "Bearer access-2");
            EXPECT_TRUE(Reporter->Reports.empty());
            // A success after the refresh that stays up resets the count: the next drop waits 1 s.
            StayUp();
            ASSERT_TRUE(Server.DropSession());
            ASSERT_TRUE(AwaitBackoff());
            Clock->Advance(TimeSpan::FromSeconds(1));
            ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Online; }));
            continue;
        }
        // A lost sign-in gives a single error report, even where the upgrade was refused twice.
        ASSERT_EQ(Reporter->Reports.size(), 1U);
        EXPECT_EQ(Reporter->Reports[0].Code, "ws.handshake-failed");
        EXPECT_EQ(Reporter->Reports[0].Level, "error");
        EXPECT_EQ(Reporter->Reports[0].Detail, "ws.handshake.401.refresh_failed");
        // With two refusals the refresh works and the new token is tried, so there are three
        // upgrades: the start, the refused one and the refused retry. Where the refresh itself
        // fails there is no retry, which leaves two.
        if (c.Refusals == 2) {
            EXPECT_EQ(upgrades.size(), 3U);
            EXPECT_TRUE(Logger->HasMessage(LogLevel::Warning,
                                           "WS handshake 401 persists after token refresh; treating as session lost."));
        } else {
            EXPECT_EQ(upgrades.size(), 2U) << "no connection without a usable token";
        }
        // Name is a plain character pointer; without the std::string the comparison would be
        // between addresses instead of text.
        if (std::string(c.Name) == "refresh needs a new sign-in") {
            EXPECT_TRUE(Logger->HasMessage(
                LogLevel::Information,
                "WS reactive token refresh failed with RequiresLogin (auth.session-revoked); escalating to LoginRequired."));
        }
        // The loop is over: time brings no further attempt, and a new start needs a stop first.
        AdvanceBy(TimeSpan::FromSeconds(120), TimeSpan::FromSeconds(30));
        EXPECT_EQ(Server.Upgrades().size(), upgrades.size());
        EXPECT_EQ(FailureOf<Norv::Base::InvalidOperationException>(Client->StartAsync(Tokens(), {})),
                  "DesktopWsClient.StartAsync called twice without StopAsync.");
        Await(Client->StopAsync({}));
        EXPECT_EQ(Transports->Alive(), 0U);
    }
}

// A refresh that fails without a clear rejection must not cost the user the sign-in. The client
// stays in Connecting, goes back to waiting and tries again with what it has.
TEST_F(DesktopWsRecoveryTest, ATransientRefreshFailureIsRetriedLikeAnyOtherFailure) {
    StartOnline();
    // Nothing queued: the fake refresher fails with a plain error.
    Server.RejectUpgrades(1, 401);
    ASSERT_TRUE(Server.DropSession());
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
    EXPECT_EQ(RunAttempts(1), 2U) << "the refused attempt and the failed refresh";
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Connecting);
    EXPECT_EQ(Refresher->Calls, 1);
    // The server refused just one upgrade, so the next attempt gets through. The helper stops at
    // Online after one wait and uses up none of the other four.
    EXPECT_EQ(RunAttempts(5), 0U);
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Online);
}

// Brackets the limit for refreshing ahead of a reconnect: with 59 s left the token is renewed
// first, with 61 s left it is used as it is. Exactly 60 s is not covered.
TEST_F(DesktopWsRecoveryTest, AnAccessTokenCloseToExpiryIsRefreshedBeforeTheReconnect) {
    struct Case {
        std::int64_t SecondsLeft;  // at the reconnect attempt
        bool Refreshed;
    };
    for (const auto& c : {Case{59, true}, Case{61, false}}) {
        SCOPED_TRACE(c.SecondsLeft);
        Await(Client->DisposeAsync());
        Client = MakeWatchedClient();
        Server.ClearRecords();
        Refresher->Calls = 0;
        Refresher->Answers = {[this] {
            auto tokens = Tokens();
            tokens.AccessToken = "access-2";
            return tokens;
        }};
        Server.SetPingInterval(TimeSpan::FromSeconds(15));
        // The attempt comes 61 s after the start. In the first case the token expires at 61 + 59 =
        // 120 s and so has 59 s left at that moment; in the second it expires at 122 s and has 61
        // s left.
        auto tokens = Tokens();
        // 60 s online, then the drop and a 1 s wait.
        tokens.AccessExpiresAt = Clock->GetUtcNow() + TimeSpan::FromSeconds(61 + c.SecondsLeft);
        Await(Client->StartAsync(tokens, {}));
        AdvanceBy(TimeSpan::FromSeconds(60));
        ASSERT_EQ(Client->CurrentState(), ConnectionState::Online);
        // The refresh belongs to the reconnect: in the first case the token has just 60 s left
        // here, and still nothing is fetched while the connection is up.
        EXPECT_EQ(Refresher->Calls, 0);
        Server.SetPingInterval(TimeSpan::Zero());
        ASSERT_TRUE(Server.DropSession());
        ASSERT_TRUE(AwaitBackoff());
        Clock->Advance(TimeSpan::FromSeconds(1));
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Online; }));
        EXPECT_EQ(Refresher->Calls, c.Refreshed ? 1 : 0);
        EXPECT_EQ(Server.Upgrades().back().Header("Authorization"),
                  c.Refreshed ? "Bearer access-2" : "Bearer access-1");
    }
}

// The lock is decided when an attempt has failed, not by a timer of its own. The waits add up to 1
// + 2 + 4 + 8 + 16 = 31 s and then 30 s each, so the ninth attempt comes at 151 s, still under the
// limit, and the tenth at 181 s.
TEST_F(DesktopWsRecoveryTest, AServerDownForGoodLocksAtTheFirstCycleAfter180Seconds) {
    StartOnline();
    // Read before the server closes. The clock doesn't move until the first wait is advanced, so
    // this is also the time of the drop.
    const auto dropped = Clock->GetUtcNow();
    Server.Close();
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
    // Waits of 1, 2, 4, 8, 16 and then 30 s: the tenth attempt comes 181 s after the drop.
    std::vector<Norv::Base::Instant> attempts;
    // The bound of 20 ends the test with a failed count instead of an endless loop if the lock
    // never comes.
    while (Client->CurrentState() == ConnectionState::Connecting && attempts.size() < 20) {
        ASSERT_TRUE(PumpUntil([&] {
            return Client->CurrentState() == ConnectionState::Locked || InBackoff();
        }));
        if (Client->CurrentState() == ConnectionState::Locked) {
            break;
        }
        // The argument is the number of failures so far, starting at 0 for the 1 s wait. With the
        // jitter pinned, asking again gives the same wait the loop is using; the total of 181 s
        // below checks the values themselves.
        const auto wait = Client->ComputeBackoff(static_cast<int>(attempts.size()));
        Clock->Advance(wait);
        attempts.push_back(Clock->GetUtcNow());
        // The tenth failure and the lock come close together, so either one ends the pumping.
        ASSERT_TRUE(PumpUntil([&] {
            return FailedAttempts() == attempts.size() || Client->CurrentState() == ConnectionState::Locked;
        }));
    }
    ASSERT_EQ(attempts.size(), 10U);
    EXPECT_EQ(attempts.back() - dropped, TimeSpan::FromSeconds(181));
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Locked);
    EXPECT_EQ(LastReason(), "ws.reconnect-threshold");
    // Locked before any further wait, and only the tenth attempt was a storm.
    EXPECT_EQ(Clock->ActiveTimersCount(), 1U) << "only the watchdog";
    EXPECT_EQ(StormDetails(), (std::vector<std::string>{"attempt=10 ex=WsTransportException"}));
    EXPECT_EQ(FailedAttempts(), 10U);
}

TEST_F(DesktopWsRecoveryTest, EveryFailedAttemptFromTheTenthOnIsReportedAsAStorm) {
    // With the usual limit the client would lock at the tenth attempt, and there would be no
    // eleventh or twelfth to report. The client made in SetUp was given this same options object.
    Options->LockAfterReconnecting = TimeSpan::FromHours(1);
    StartOnline();
    const auto port = Server.Port();
    Server.Close();
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
    EXPECT_EQ(RunAttempts(12), 12U);
    EXPECT_EQ(StormDetails(), (std::vector<std::string>{"attempt=10 ex=WsTransportException",
                                                        "attempt=11 ex=WsTransportException",
                                                        "attempt=12 ex=WsTransportException"}));
    ASSERT_TRUE(Server.Listen(port));
    EXPECT_EQ(RunAttempts(2), 0U);
    ASSERT_EQ(Client->CurrentState(), ConnectionState::Online);
    // The count starts over after a success that stays up: one more failed attempt is no storm.
    StayUp();
    // Unlike a 401, a 503 is an ordinary failure and needs no refresh. Had the count gone on from
    // 12, this one would have been reported as a fourth storm.
    Server.RejectUpgrades(1, 503);
    ASSERT_TRUE(Server.DropSession());
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
    EXPECT_EQ(RunAttempts(3), 1U);
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Online);
    EXPECT_EQ(StormDetails().size(), 3U);
}

// Reaching Online is not enough to clear the failure count or the time of the drop; otherwise a
// server that accepts and closes at once would be retried every second without end.
TEST_F(DesktopWsRecoveryTest, AServerThatDropsEachConnectionRightAfterTheHandshakeBacksOffAndLocks) {
    StartOnline();
    Tools::Backend::WsHandshakeScript script;
    script.CloseAfterAck = 1000;
    // Twenty scripted handshakes are more than the ten attempts expected, so the script can't run
    // out and let one connection stay up.
    Server.ScriptHandshake(script, 20);
    const auto dropped = Clock->GetUtcNow();
    ASSERT_TRUE(Server.DropSession());
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));

    // Every attempt completes its handshake and is closed at once, which counts as a failure:
    // the waits grow as for a server that is down, 1, 2, 4, 8, 16 and then 30 s, and the
    // lock comes at the first cycle 180 s or more after the drop.
    std::size_t attempts = 0;
    while (attempts < 20) {
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Locked || InBackoff(); }));
        if (Client->CurrentState() == ConnectionState::Locked) {
            break;
        }
        // Written out here and not taken from ComputeBackoff, so the growth is checked
        // independently: attempts = 4 gives 16 s, and attempts = 5 would give 32 s but is capped
        // at 30 s.
        const auto wait = TimeSpan::FromSeconds(std::min<std::int64_t>(std::int64_t{1} << attempts, 30));
        ASSERT_NO_FATAL_FAILURE(ExpectAttemptAfter(wait));
        ++attempts;
        // The failure is logged only once the close has arrived, which is after the upgrade
        // ExpectAttemptAfter waits for.
        ASSERT_TRUE(PumpUntil([&] { return FailedAttempts() == attempts; }));
    }
    EXPECT_EQ(attempts, 10U);
    EXPECT_EQ(Clock->GetUtcNow() - dropped, TimeSpan::FromSeconds(181));
    EXPECT_EQ(States.back(), (WsConnectionStateChangedEventArgs{ConnectionState::Locked, "ws.reconnect-threshold"}));
    const auto failures = Logger->ByEventId(6004);
    ASSERT_EQ(failures.size(), 10U);
    for (std::size_t n = 0; n < failures.size(); ++n) {
        EXPECT_EQ(failures[n].Message, "WS reconnect attempt " + std::to_string(n + 1) + " failed.");
        EXPECT_THROW(std::rethrow_exception(failures[n].Exception), WsTransportException);
    }
    EXPECT_EQ(StormDetails(), (std::vector<std::string>{"attempt=10 ex=WsTransportException"}));
    // Each of them was online, if only for a moment.
    std::size_t online = 0;
    for (const auto& change : States) {
        online += change.State == ConnectionState::Online ? 1 : 0;
    }
    // Ten attempts and the original start.
    EXPECT_EQ(online, 11U);
    EXPECT_EQ(Clock->ActiveTimersCount(), 1U) << "only the watchdog";
    EXPECT_EQ(Transports->Alive(), 0U);
}

// Three connections closed at once bring the waits to 1, 2 and 4 s, and the fourth, after 8 s, is
// left open. If it stays up for the full threshold the next wait is 1 s again; one tick less and
// the series goes on with 16 s.
TEST_F(DesktopWsRecoveryTest, OnlyAConnectionThatStaysUpStartsTheCountOver) {
    struct Case {
        TimeSpan Uptime;   // of the connection after three dropped at once
        TimeSpan NextWait;  // before the attempt after its drop
    };
    const Case cases[] = {
        {DesktopWsClient::StableConnectionAfter, TimeSpan::FromSeconds(1)},
        {DesktopWsClient::StableConnectionAfter - TimeSpan::FromTicks(1), TimeSpan::FromSeconds(16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Uptime.TotalSeconds());
        Await(Client->DisposeAsync());
        Client = MakeWatchedClient();
        Server.ClearRecords();
        Logger->Clear();
        StartOnline();
        Tools::Backend::WsHandshakeScript script;
        script.CloseAfterAck = 1011;
        Server.ScriptHandshake(script, 3);
        ASSERT_TRUE(Server.DropSession());
        for (const std::int64_t seconds : {1, 2, 4}) {
            ASSERT_NO_FATAL_FAILURE(ExpectAttemptAfter(TimeSpan::FromSeconds(seconds)));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectAttemptAfter(TimeSpan::FromSeconds(8)));
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Online; }));
        // The fourth attempt succeeded and adds no failure, yet the count of three still stands
        // until the connection has proved stable.
        EXPECT_EQ(FailedAttempts(), 3U);

        // The clock has not moved since the fourth connection opened, so its uptime is exactly
        // this value.
        Clock->Advance(c.Uptime);
        Settle();
        ASSERT_EQ(Client->CurrentState(), ConnectionState::Online);
        ASSERT_TRUE(Server.DropSession());
        ASSERT_NO_FATAL_FAILURE(ExpectAttemptAfter(c.NextWait));
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Online; }));
    }
}

// These close codes settle the session, each with its own final state. Others, such as 1000, 1001,
// 1011, 4011 and 4999, are followed by a reconnect in the tests around this one.
TEST_F(DesktopWsRecoveryTest, ASessionEndingCloseIsNeverFollowedByAReconnect) {
    struct Case {
        int Code;
        ConnectionState State;
    };
    const Case cases[] = {{4012, ConnectionState::Disconnected},
                          {4001, ConnectionState::LoginRequired},
                          {4014, ConnectionState::LoginRequired},
                          {4015, ConnectionState::LoginRequired},
                          {4002, ConnectionState::Locked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        Await(Client->DisposeAsync());
        Client = MakeWatchedClient();
        Server.ClearRecords();
        StartOnline();
        ASSERT_TRUE(Server.CloseSession(c.Code, "session over"));
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == c.State; }));
        EXPECT_EQ(LastReason(), "ws.close." + std::to_string(c.Code));
        AdvanceBy(TimeSpan::FromSeconds(90), TimeSpan::FromSeconds(15));
        // The one upgrade is the start itself, since the records were cleared at the top of the
        // round.
        EXPECT_EQ(Server.Upgrades().size(), 1U);
        EXPECT_EQ(Client->CurrentState(), c.State);
        EXPECT_EQ(Clock->ActiveTimersCount(), 1U) << "the watchdog only: no back-off wait";
        // Only a stop makes the client startable again.
        EXPECT_EQ(FailureOf<Norv::Base::InvalidOperationException>(Client->StartAsync(Tokens(), {})),
                  "DesktopWsClient.StartAsync called twice without StopAsync.");
        Await(Client->StopAsync({}));
        StartOnline();
    }
    // The log is not cleared between the cases, so this covers all five.
    EXPECT_TRUE(Logger->ByEventId(6004).empty());
}

TEST_F(DesktopWsRecoveryTest, ASetWithoutAnAccessTokenIsRefusedBeforeAnyConnection) {
    Identity::TokenSet none;
    none.DeviceSubjectId = "device-1";
    try {
        Await(Client->StartAsync(none, {}));
        // Leaves the test at once if StartAsync accepted the set; the checks after the catch would
        // mean nothing then.
        FAIL() << "no failure";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "tokens");
    }
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Disconnected);
    EXPECT_TRUE(States.empty());
    EXPECT_TRUE(Server.Upgrades().empty());
    // The tokens are checked before a transport is even created, so a refusal has nothing to clean
    // up.
    EXPECT_EQ(Transports->Made(), 0U);
    // The refusal leaves the client startable.
    StartOnline();
}

// Goes four times through six kinds of drop. Failures are always arranged before the drop, so that
// the first attempt after it meets them.
TEST_F(DesktopWsRecoveryTest, ALongRunOfDropsAlwaysComesBackAndLeavesNothingBehind) {
    // Each round drops the session a different way, some with failed attempts before the
    // return; bounded in rounds and in clock time, and it stops by itself.
    StartOnline();
    const auto started = Clock->GetUtcNow();
    int drops = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        switch (round % 6) {
        case 0: ASSERT_TRUE(Server.DropSession()); break;
        case 1: ASSERT_TRUE(Server.CloseSession(1001, "going away")); break;
        case 2:
            Server.RejectUpgrades(2, 503);
            ASSERT_TRUE(Server.CloseSession(4999, "odd"));
            break;
        case 3: {
            Tools::Backend::WsHandshakeScript script;
            script.CloseBeforeAccepted = 1011;
            Server.ScriptHandshake(script);
            ASSERT_TRUE(Server.CloseSession(1011, "oops"));
            break;
        }
        case 4:
            Server.RejectUpgrades(1, 401);
            // The refresher needs one queued answer for each 401 round; without it the refresh
            // would fail and the round would take a different path.
            Refresher->Answers.push_back([this] { return Tokens(); });
            ASSERT_TRUE(Server.DropSession());
            break;
        case 5: {
            Tools::Backend::WsHandshakeScript script;
            // The handshake is answered with a message of an unexpected type in place of the
            // acknowledgement.
            script.AckMessage = std::string(R"({"id":"srv_x","type":"NOPE"})");
            Server.ScriptHandshake(script);
            ASSERT_TRUE(Server.CloseSession(4011, "idle"));
            break;
        }
        }
        ++drops;
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
        // The number of failures differs from round to round, so the result is ignored. The limit
        // leaves room: two 503s need three waits, two that fail and one that succeeds.
        RunAttempts(6);
        ASSERT_EQ(Client->CurrentState(), ConnectionState::Online);
        ASSERT_TRUE(PumpUntil([&] { return Server.OpenSessionCount() == 1; }));
        // Starts the count over in every round. Without it the eight 503s and four 401s alone
        // would carry the count past ten, and the check for no storm reports at the end would
        // fail.
        StayUp();
        EXPECT_LE(Transports->Alive(), 1U) << "no socket of a past attempt is kept";
    }
    EXPECT_LT(Clock->GetUtcNow() - started, TimeSpan::FromHours(1));

    // Exactly one Connecting per drop (plus the start's) and one Online per return.
    std::size_t connecting = 0;
    std::size_t online = 0;
    for (const auto& change : States) {
        connecting += change.State == ConnectionState::Connecting ? 1 : 0;
        online += change.State == ConnectionState::Online ? 1 : 0;
    }
    // The 24 drops and the start make 25 of each. Failed attempts in between must add none,
    // because the client simply stays in Connecting.
    EXPECT_EQ(connecting, static_cast<std::size_t>(drops) + 1);
    EXPECT_EQ(online, static_cast<std::size_t>(drops) + 1);
    EXPECT_TRUE(StormDetails().empty());
    EXPECT_EQ(Client->PendingRequestCount(), 0U);

    Await(Client->StopAsync({}));
    EXPECT_TRUE(PumpUntil([&] { return Server.OpenSessionCount() == 0; }));
    EXPECT_EQ(Clock->ActiveTimersCount(), 0U);
    EXPECT_EQ(Transports->Alive(), 0U);
    // Shows that the watched factory was really in use: with none created, the check for no
    // transport alive would pass without proving anything.
    EXPECT_GT(Transports->Made(), static_cast<std::size_t>(drops));
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws::Testing
