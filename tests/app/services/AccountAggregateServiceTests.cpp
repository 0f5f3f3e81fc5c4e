/*
 * Checks a service that watches trading accounts and publishes a snapshot of connection state and
 * figures to subscribers. Fakes stand in for the session and platforms, and a hand-advanced clock
 * supplies the poll ticks, so a test sets up a platform, calls Watch, then changes state, time or
 * figures and reads what a SnapshotLog received. State changes and account events are expected to
 * arrive before the triggering call returns and are asserted directly; query results come from a
 * worker thread and are awaited with Eventually. Blocking a query before Watch fixes the order
 * between the replayed snapshot and the first figures.
 */
#include "FakeAccountsSession.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregateService.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

namespace Svc = Norv::Vorerev::App::Services;
namespace Abs = Norv::Vorerev::Platforms::Abstractions;
using Abs::PlatformConnectionState;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::SessionTesting::FakeAccountsSession;
using Norv::Testing::FakePlatform;
using Norv::Testing::FakePlatformOperation;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::Money;

// The manual clock starts here, so expected LastUpdateAt values are written as T0 plus whatever
// the test has advanced, independent of real time.
const Instant T0 = Instant::FromUtc(2026, 3, 2, 9);

// Waits in real time for work done on other threads; the manual clock does not move here unless
// the condition itself advances it. The 60 seconds are only an upper bound, as the wait ends as
// soon as the condition holds.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        // One last evaluation at the deadline, so a condition that became true after the loop's
        // own check still counts.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::yield();
    }
    return true;
}

AccountId Id(const char* text) { return AccountId(std::string(text)); }

// Equity and balance get the same amount and the other members keep their defaults, so two calls
// with equal arguments compare equal and tests can compare the whole Info.
Abs::BrokerAccountInfo Info(const char* account, int equity) {
    Abs::BrokerAccountInfo info;
    info.AccountId = Id(account);
    info.Equity = Money(Norv::Base::Decimal(equity), "USD");
    info.Balance = Money(Norv::Base::Decimal(equity), "USD");
    return info;
}

// Every snapshot a subscriber received, with the thread it arrived on. The callback shares the
// log's state: a worker's publish that started before the subscription ended may still call it
// after the test's log has gone out of scope.
class SnapshotLog {
public:
    Svc::IAccountAggregateService::SnapshotCallback Callback() {
        return [state = m_state](const Svc::AccountAggregate& snapshot) {
            // Both vectors grow under one lock, so an index refers to the same delivery in
            // Snapshots and Threads.
            std::lock_guard lock(state->Mutex);
            state->Snapshots.push_back(snapshot);
            state->Threads.push_back(std::this_thread::get_id());
        };
    }
    // Returns a copy taken under the lock, so a caller can iterate while a worker is still
    // appending.
    std::vector<Svc::AccountAggregate> All() const {
        std::lock_guard lock(m_state->Mutex);
        return m_state->Snapshots;
    }
    std::size_t Count() const { return All().size(); }
    // Needs at least one snapshot, since back() on an empty vector is undefined. The tests call it
    // after Watch, whose replay supplies the first. Count and Last lock separately, so a newer
    // snapshot may arrive between them.
    Svc::AccountAggregate Last() const { return All().back(); }
    std::thread::id ThreadOf(std::size_t index) const {
        std::lock_guard lock(m_state->Mutex);
        return m_state->Threads.at(index);
    }

private:
    struct State {
        std::mutex Mutex;
        std::vector<Svc::AccountAggregate> Snapshots;
        std::vector<std::thread::id> Threads;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// GoogleTest builds a new fixture for each test, so watchers, log entries and clock time do not
// carry over from one test to the next.
class AccountAggregateServiceTest : public ::testing::Test {
protected:
    // Call this before Watch for the same id: a watcher that starts while the session holds no
    // such platform stays idle.
    std::shared_ptr<FakePlatform> Platform(const char* id, PlatformConnectionState state) {
        auto platform = std::make_shared<FakePlatform>(Id(id), state, clock);
        session->Hold(platform);
        return platform;
    }

    // A connected account's watcher queries as soon as it starts, which Watch does before it
    // subscribes: the first figures could come in the replay instead of after it. Holding the
    // first query until Watch returns makes them always the second snapshot.
    Norv::Base::Subscription WatchAfterFirstQuery(FakePlatform& platform, const AccountId& id, SnapshotLog& log) {
        auto door = platform.Block(FakePlatformOperation::QueryAccount);
        auto subscription = service->Watch(id, log.Callback());
        door->Release();
        return subscription;
    }

    // Members are initialised in declaration order, and the service's initialiser reads the
    // session, clock and logger, so it has to stay last.
    std::shared_ptr<Norv::Base::ManualTimeProvider> clock = std::make_shared<Norv::Base::ManualTimeProvider>(T0);
    std::shared_ptr<FakeAccountsSession> session = std::make_shared<FakeAccountsSession>();
    std::shared_ptr<Norv::Testing::CapturingLogger> logger = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<Svc::AccountAggregateService> service =
        std::make_shared<Svc::AccountAggregateService>(session, clock, logger);
};

TEST_F(AccountAggregateServiceTest, RefusesMissingCollaboratorsAndCallback) {
    EXPECT_THROW(Svc::AccountAggregateService(nullptr, clock, logger), Norv::Base::ArgumentNullException);
    EXPECT_THROW(Svc::AccountAggregateService(session, nullptr, logger), Norv::Base::ArgumentNullException);
    EXPECT_THROW(Svc::AccountAggregateService(session, clock, nullptr), Norv::Base::ArgumentNullException);
    try {
        service->Watch(Id("a"), nullptr);
        // Reached only when Watch accepts the empty callback. A try block is used instead of
        // EXPECT_THROW because the parameter name is checked too.
        FAIL();
    } catch (const Norv::Base::ArgumentNullException& e) {
        EXPECT_EQ("onSnapshot", e.ParamName());
    }
}

TEST_F(AccountAggregateServiceTest, LateSubscriberGetsTheLastSnapshotOnItsOwnThreadBeforeWatchReturns) {
    // Connecting rather than Connected keeps polling out of the test, so the snapshot counts below
    // are exact.
    auto platform = Platform("a", PlatformConnectionState::Connecting);
    SnapshotLog first;
    auto s1 = service->Watch(Id("a"), first.Callback());
    ASSERT_EQ(1u, first.Count());
    EXPECT_EQ(PlatformConnectionState::Connecting, first.Last().Conn);

    platform->SetState(PlatformConnectionState::Reconnecting);
    ASSERT_EQ(2u, first.Count());

    std::size_t countWhenReturned = 0;
    SnapshotLog late;
    // Subscribing from a second thread makes the replay's thread distinguishable from the one that
    // created the watcher and changed the state.
    std::thread other([&] {
        auto s2 = service->Watch(Id("a"), late.Callback());
        // Read straight after Watch returns and before the join, so it proves the replay was
        // delivered inside the call and not some time later.
        countWhenReturned = late.Count();
        EXPECT_EQ(std::this_thread::get_id(), late.ThreadOf(0));
    });
    other.join();
    EXPECT_EQ(1u, countWhenReturned);
    // Whole-value equality: the late subscriber gets the stored snapshot itself, including its
    // LastUpdateAt, not a newly stamped one.
    EXPECT_EQ(first.Last(), late.All().at(0));
    for (const auto& snapshot : first.All()) {
        EXPECT_FALSE(snapshot.PingMs.has_value());
        EXPECT_EQ(Id("a"), snapshot.Id);
    }
}

TEST_F(AccountAggregateServiceTest, AnAccountTheSessionDoesNotHoldStaysDisconnectedUntilItsWatcherIsRemoved) {
    SnapshotLog log;
    auto subscription = service->Watch(Id("ghost"), log.Callback());
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(PlatformConnectionState::Disconnected, log.Last().Conn);
    EXPECT_FALSE(log.Last().Info.has_value());
    EXPECT_EQ(T0, log.Last().LastUpdateAt);

    // Added and connected later: the idle watcher does not notice.
    auto platform = std::make_shared<FakePlatform>(Id("ghost"), PlatformConnectionState::Connecting, clock);
    platform->SetAccountInfo(Info("ghost", 100));
    session->Add(platform);
    platform->SetState(PlatformConnectionState::Connected);
    // Three poll periods pass while the platform is connected, so a watcher that had picked it up
    // would have had time to query.
    clock->Advance(TimeSpan::FromSeconds(3));
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(0u, platform->ConnectionStateObserverCount());

    // After a reset the next Watch makes a fresh watcher that follows the platform.
    service->Reset();
    SnapshotLog fresh;
    auto again = WatchAfterFirstQuery(*platform, Id("ghost"), fresh);
    ASSERT_TRUE(Eventually([&] { return fresh.Count() >= 2 && fresh.Last().Info.has_value(); }));
    EXPECT_EQ(PlatformConnectionState::Connected, fresh.Last().Conn);
    // The subscriber from before the reset still has only its first replay, so the new watcher
    // does not publish to it.
    EXPECT_EQ(1u, log.Count());
}

TEST_F(AccountAggregateServiceTest, PollsEverySecondOnlyWhileConnectedAndAtOnceOnConnect) {
    auto platform = Platform("a", PlatformConnectionState::Connected);
    platform->SetAccountInfo(Info("a", 100));
    SnapshotLog log;
    auto subscription = WatchAfterFirstQuery(*platform, Id("a"), log);

    // Connected at the start: one query at once, none more until a second has passed.
    ASSERT_TRUE(Eventually([&] { return log.Count() >= 2; }));
    EXPECT_EQ(Info("a", 100), log.Last().Info);
    EXPECT_EQ(1u, platform->CallCount(FakePlatformOperation::QueryAccount));

    // New figures make the second query's result distinguishable from the first.
    platform->SetAccountInfo(Info("a", 101));
    // The two advances add up to exactly one period: at 999 ms no tick is due, and the last
    // millisecond reaches 1000 and triggers the query. The resulting snapshot is therefore stamped
    // T0 plus one second.
    clock->Advance(TimeSpan::FromMilliseconds(999));
    EXPECT_EQ(1u, platform->CallCount(FakePlatformOperation::QueryAccount));
    clock->Advance(TimeSpan::FromMilliseconds(1));
    ASSERT_TRUE(Eventually([&] { return log.Last().Info == Info("a", 101); }));
    EXPECT_EQ(2u, platform->CallCount(FakePlatformOperation::QueryAccount));
    EXPECT_EQ(T0 + TimeSpan::FromSeconds(1), log.Last().LastUpdateAt);

    // Not connected: ticks pass without queries.
    for (const auto state : {PlatformConnectionState::Reconnecting, PlatformConnectionState::Connecting,
                             PlatformConnectionState::Disconnected}) {
        // Two ticks pass in each of the three states, six in all, and the query count must still
        // be 2 after the loop.
        platform->SetState(state);
        clock->Advance(TimeSpan::FromSeconds(2));
        EXPECT_EQ(state, log.Last().Conn);
    }
    EXPECT_EQ(2u, platform->CallCount(FakePlatformOperation::QueryAccount));
    // Losing the connection changes Conn but keeps the last known figures, here the 101 from the
    // second query.
    EXPECT_EQ(Info("a", 101), log.Last().Info);

    // Back to Connected: a query at once, without a tick.
    platform->SetAccountInfo(Info("a", 102));
    platform->SetState(PlatformConnectionState::Connected);
    ASSERT_TRUE(Eventually([&] { return log.Last().Info == Info("a", 102); }));
    EXPECT_EQ(PlatformConnectionState::Connected, log.Last().Conn);
    // A tick that was waiting for the worker may have queried too, once Connected again.
    EXPECT_GE(platform->CallCount(FakePlatformOperation::QueryAccount), 3u);
}

TEST_F(AccountAggregateServiceTest, ASlowQuerySkipsTicksInsteadOfQueueingThem) {
    auto platform = Platform("a", PlatformConnectionState::Connected);
    platform->SetAccountInfo(Info("a", 100));
    auto door = platform->Block(FakePlatformOperation::QueryAccount);
    SnapshotLog log;
    auto subscription = service->Watch(Id("a"), log.Callback());
    // Without this wait the clock could advance before the worker is inside the query, and the
    // ticks would not meet a busy worker.
    door->WaitUntilEntered(1);
    // Five ticks fall due while the first query is held. The call count includes the held call, so
    // 1 means that none of them started or queued another.
    clock->Advance(TimeSpan::FromSeconds(5));
    EXPECT_EQ(1u, platform->CallCount(FakePlatformOperation::QueryAccount));
    EXPECT_EQ(1u, door->HeldCount());
    door->Release();
    ASSERT_TRUE(Eventually([&] { return log.Last().Info.has_value(); }));
    // Once the query has ended, ticks query again (the worker may still be finishing the first).
    EXPECT_TRUE(Eventually([&] {
        // Each attempt advances another second, because a tick that finds the worker still busy is
        // skipped and a single advance might never lead to a query.
        clock->Advance(TimeSpan::FromSeconds(1));
        return platform->CallCount(FakePlatformOperation::QueryAccount) >= 2;
    }));
}

TEST_F(AccountAggregateServiceTest, AFailedQueryKeepsTheSnapshotAndLogsAtDebug) {
    auto platform = Platform("a", PlatformConnectionState::Connected);
    platform->SetAccountInfo(Info("a", 100));
    SnapshotLog log;
    auto subscription = WatchAfterFirstQuery(*platform, Id("a"), log);
    // The first query's result has to be in before the failure is queued, so that the failure hits
    // the tick below and the count of 2 is a fixed baseline.
    ASSERT_TRUE(Eventually([&] { return log.Count() == 2; }));

    platform->EnqueueFailure(FakePlatformOperation::QueryAccount, Norv::Vorerev::Core::PlatformException("down"));
    clock->Advance(TimeSpan::FromSeconds(1));
    // Event 11 marks a failed poll. Waiting for the entry shows that the query has failed, and
    // only then does an unchanged snapshot count mean something.
    ASSERT_TRUE(Eventually([&] { return logger->ByEventId(11).size() == 1; }));
    const auto entry = logger->ByEventId(11).at(0);
    EXPECT_EQ(Norv::Base::LogLevel::Debug, entry.Level);
    EXPECT_EQ("AccountAggregateService: QueryAccountAsync failed for account a; will retry on next poll tick.",
              entry.Message);
    EXPECT_TRUE(entry.Exception);
    EXPECT_EQ(2u, log.Count());

    // The next tick tries again.
    clock->Advance(TimeSpan::FromSeconds(1));
    EXPECT_TRUE(Eventually([&] { return log.Count() == 3; }));
}

TEST_F(AccountAggregateServiceTest, AccountUpdateEventsReplaceInfoAndOtherEventsAreIgnored) {
    // A disconnected platform is not polled, so the second snapshot can only come from the
    // published event. The event updates Info without touching Conn.
    auto platform = Platform("a", PlatformConnectionState::Disconnected);
    SnapshotLog log;
    auto subscription = service->Watch(Id("a"), log.Callback());
    // Moves the clock off T0 so that LastUpdateAt shows when the event was handled, not when the
    // watcher was created.
    clock->Advance(TimeSpan::FromSeconds(2));
    platform->PublishAccountUpdate(Info("a", 250));
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ(Info("a", 250), log.Last().Info);
    EXPECT_EQ(PlatformConnectionState::Disconnected, log.Last().Conn);
    EXPECT_EQ(T0 + TimeSpan::FromSeconds(2), log.Last().LastUpdateAt);

    Abs::QuoteTick tick;
    // The quote carries the watched account's id, so it is ignored for its kind and not for
    // belonging to another account.
    platform->PublishEvent(Abs::PlatformEvent::Quote{Id("a"), T0, tick});
    EXPECT_EQ(2u, log.Count());
}

TEST_F(AccountAggregateServiceTest, AThrowingObserverStopsOnlyThatPublish) {
    auto platform = Platform("a", PlatformConnectionState::Connecting);
    bool throwNext = false;
    auto thrower = service->Watch(Id("a"), [&](const Svc::AccountAggregate&) {
        if (throwNext) {
            // Cleared before throwing, so just one publish fails and the later Disconnected one
            // passes through this observer normally.
            throwNext = false;
            throw std::runtime_error("observer");
        }
    });
    SnapshotLog after;
    auto subscription = service->Watch(Id("a"), after.Callback());
    ASSERT_EQ(1u, after.Count());

    // Armed only after both replays, so the exception hits a publish. The thrower subscribed
    // first, and the observer behind it misses Reconnecting.
    throwNext = true;
    platform->SetState(PlatformConnectionState::Reconnecting);
    EXPECT_EQ(1u, after.Count());
    ASSERT_EQ(1u, logger->ByEventId(12).size());
    EXPECT_EQ(Norv::Base::LogLevel::Warning, logger->ByEventId(12).at(0).Level);

    // The missed snapshot was stored: a replay shows it, and the next publish reaches everyone.
    SnapshotLog late;
    auto third = service->Watch(Id("a"), late.Callback());
    EXPECT_EQ(PlatformConnectionState::Reconnecting, late.Last().Conn);
    platform->SetState(PlatformConnectionState::Disconnected);
    // The count goes from 1 to 2, not 3: the missed Reconnecting snapshot is not delivered
    // afterwards, and this observer sees Disconnected next.
    EXPECT_EQ(2u, after.Count());
    EXPECT_EQ(PlatformConnectionState::Disconnected, after.Last().Conn);
}

TEST_F(AccountAggregateServiceTest, AThrowingReplayIsLoggedAndTheSubscriptionKept) {
    auto platform = Platform("a", PlatformConnectionState::Connecting);
    // Creates the watcher without a subscriber, so the callback's first call below is the replay
    // made by Watch.
    service->EnsureWatcher(Id("a"));
    int calls = 0;
    auto subscription = service->Watch(Id("a"), [&](const Svc::AccountAggregate&) {
        if (++calls == 1) throw std::runtime_error("replay");
    });
    EXPECT_EQ(1u, logger->ByEventId(21).size());
    platform->SetState(PlatformConnectionState::Connected);
    // At least 2 rather than exactly 2, because becoming Connected also starts a query whose
    // result may publish again.
    EXPECT_GE(calls, 2);
}

TEST_F(AccountAggregateServiceTest, RemovalDisposesTheWatcherAndAnAdditionCreatesNone) {
    auto platform = Platform("a", PlatformConnectionState::Connecting);
    // Announcing an account creates no watcher; here one appears only when Watch asks for it.
    session->AnnounceAdded(platform);
    EXPECT_EQ(0u, service->WatcherCount());

    SnapshotLog old;
    auto subscription = service->Watch(Id("a"), old.Callback());
    EXPECT_EQ(1u, service->WatcherCount());
    EXPECT_EQ(1u, platform->ConnectionStateObserverCount());
    EXPECT_EQ(1u, platform->EventObserverCount());

    // Removing a different id must leave the watcher of "a" alone.
    session->Remove(Id("b"));
    EXPECT_EQ(1u, service->WatcherCount());
    session->Remove(Id("a"));
    EXPECT_EQ(0u, service->WatcherCount());
    EXPECT_EQ(0u, platform->ConnectionStateObserverCount());
    EXPECT_EQ(0u, platform->EventObserverCount());

    // The old hub's subscribers hear nothing more, even from a new watcher of the same id.
    session->Hold(platform);
    SnapshotLog fresh;
    auto again = service->Watch(Id("a"), fresh.Callback());
    platform->SetState(PlatformConnectionState::Reconnecting);
    // Still only its own replay, although its subscription object is alive and a new watcher for
    // the same id has published.
    EXPECT_EQ(1u, old.Count());
    EXPECT_EQ(PlatformConnectionState::Reconnecting, fresh.Last().Conn);
}

TEST_F(AccountAggregateServiceTest, DisposeEndsEverythingOnceAndStopsFollowingTheSession) {
    auto platform = Platform("a", PlatformConnectionState::Connected);
    SnapshotLog log;
    auto subscription = WatchAfterFirstQuery(*platform, Id("a"), log);
    ASSERT_TRUE(Eventually([&] { return log.Count() >= 2; }));
    service->Dispose();
    // A second Dispose must be harmless.
    service->Dispose();
    EXPECT_EQ(0u, service->WatcherCount());
    EXPECT_EQ(0u, platform->ConnectionStateObserverCount());
    // Taken after Dispose as the baseline: five more seconds and a state change must not add a
    // query.
    const auto queries = platform->CallCount(FakePlatformOperation::QueryAccount);
    clock->Advance(TimeSpan::FromSeconds(5));
    platform->SetState(PlatformConnectionState::Reconnecting);
    EXPECT_EQ(queries, platform->CallCount(FakePlatformOperation::QueryAccount));
}

// A poll that completes while the connection state changes must not bring the old state back:
// whatever the interleaving, every subscriber ends on the platform's current state and the
// newest figures.
TEST_F(AccountAggregateServiceTest, AStateChangeRacingACompletingPollEndsOnTheNewestState) {
    for (int round = 0; round < 200; ++round) {
        // Each round has its own session, platform and service, so a late worker from one round
        // cannot affect the next; only the clock and logger are shared.
        auto racing = std::make_shared<FakeAccountsSession>();
        auto platform = std::make_shared<FakePlatform>(Id("r"), PlatformConnectionState::Connected, clock);
        platform->SetAccountInfo(Info("r", round));
        racing->Hold(platform);
        auto door = platform->Block(FakePlatformOperation::QueryAccount);
        Svc::AccountAggregateService subject(racing, clock, logger);
        SnapshotLog log;
        auto subscription = subject.Watch(Id("r"), log.Callback());
        // The poll is known to be in progress before the race begins, so its completion and the
        // state change really compete.
        door->WaitUntilEntered(1);

        std::thread changer([&] { platform->SetState(PlatformConnectionState::Reconnecting); });
        // Releasing the query while the other thread sets the state lets either one publish first;
        // repeated rounds try different interleavings.
        door->Release();
        changer.join();
        ASSERT_TRUE(Eventually([&] {
            // One copy is judged for both conditions, so the figures and the state must appear
            // together in the same snapshot.
            const auto last = log.Last();
            return last.Info.has_value() && last.Conn == PlatformConnectionState::Reconnecting;
        })) << "round " << round << ": " << log.Last();
        subject.Dispose();
    }
}

} // namespace
