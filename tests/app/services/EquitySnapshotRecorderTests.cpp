/*
 * Runs the equity snapshot recorder against an in-memory state database, fake platforms and a
 * manual clock. The recorder follows connection changes of the session's accounts and writes them
 * as intervals, while two clock-driven loops take samples and purge old history. Tests change a
 * platform or move the clock, then read the rows back through the repository. Changes published
 * while the recorder runs are waited for with Eventually, whereas loop work is awaited by counting
 * the waiters on the clock. A second fixture puts a repository that can refuse operations in
 * between to check logging and recovery.
 */
#include "FakeAccountsSession.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Vorerev/App/Services/Equity/EquitySnapshotRecorder.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/State/Repositories/EquityHistoryRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Svc = Norv::Vorerev::App::Services;
namespace Abs = Norv::Vorerev::Platforms::Abstractions;
namespace Repos = Norv::Vorerev::State::Repositories;
using Abs::PlatformConnectionState;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::SessionTesting::FakeAccountsSession;
using Norv::Testing::FakePlatform;
using Norv::Testing::FakePlatformOperation;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::Money;
using Repos::ConnectionIntervalState;

// The manual clock starts here, and expected times are written as offsets from it.
const Instant T0 = Instant::FromUtc(2026, 3, 2, 9);

// Polls in real time, since the manual clock does not move by itself. The 60 seconds only bound a
// failing test; a condition that holds returns at once.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        // One last look after the deadline, so a condition met while this thread was descheduled
        // still counts.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::yield();
    }
    return true;
}

Decimal D(const char* text) { return Decimal::Parse(text); }

// An empty profit stands for an order whose platform gives no profit figure.
Abs::PlatformOrderSnapshot Order(std::optional<Decimal> profit) {
    Abs::PlatformOrderSnapshot order;
    order.Profit = profit;
    return order;
}

class EquitySnapshotRecorderTest : public ::testing::Test {
protected:
    // The clock, session and logger have member initializers and so exist before this body runs;
    // the database, repository and recorder are built here in the order they depend on each other.
    EquitySnapshotRecorderTest() {
        Norv::Vorerev::State::StateDbEnvironment environment;
        environment.Clock = clock;
        // An in-memory database gives each test an empty store.
        db = std::make_shared<Norv::Vorerev::State::StateDb>(Norv::Vorerev::State::StateOptions{},
                                                             std::string(":memory:"), nullptr, std::move(environment));
        repo = std::make_shared<Repos::EquityHistoryRepository>(db);
        recorder = std::make_shared<Svc::EquitySnapshotRecorder>(session, repo, clock, logger);
    }
    // Stops the recorder while the clock, session and repository it works with are still alive.
    // Tests that already disposed it rely on a repeated call being harmless.
    ~EquitySnapshotRecorderTest() override { recorder->Dispose(); }

    // The balance is always 10 below the equity, so the default gives 1000 and 990. Margin and
    // free margin stay fixed whatever the equity, which lets a test tell the four stored columns
    // apart.
    std::shared_ptr<FakePlatform> Platform(const char* id, PlatformConnectionState state, int equity = 1000) {
        auto platform = std::make_shared<FakePlatform>(AccountId(std::string(id)), state, clock);
        Abs::BrokerAccountInfo info;
        info.AccountId = AccountId(std::string(id));
        info.Equity = Money(Decimal(equity), "USD");
        info.Balance = Money(Decimal(equity - 10), "USD");
        info.Margin = Money(D("12.50"), "USD");
        info.FreeMargin = Money(D("977.50"), "USD");
        platform->SetAccountInfo(info);
        return platform;
    }

    std::vector<Repos::ConnectionInterval> Intervals(const std::string& account) {
        // Sixty days on either side cover the oldest seeded interval, which starts 32 days before
        // T0 less one hour in the purge test.
        return repo->QueryRange(account, T0 - TimeSpan::FromDays(60), T0 + TimeSpan::FromDays(60)).Intervals;
    }
    std::size_t OpenCount(const std::string& account) {
        const auto all = Intervals(account);
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [](const auto& i) { return !i.EndedAt.has_value(); }));
    }
    // Raw samples of the first hour after T0.
    std::vector<Repos::EquitySnapshotPoint> Samples(const std::string& account) {
        return repo->QueryRange(account, T0, T0 + TimeSpan::FromHours(1)).Snapshots;
    }
    // Moves the clock once both loops wait on it, and returns once they wait again.
    void AdvanceLoops(TimeSpan delta) {
        // Moving the clock before a loop has begun its wait would make that wait count from the
        // later time, and the expected pass would not come due.
        clock->WaitForWaiters(2);
        clock->Advance(delta);
        // Once both loops wait again, the pass just triggered has finished writing, so tests can
        // read its rows without polling.
        clock->WaitForWaiters(2);
    }
    // Writes straight to the repository, as an earlier run of the recorder would have. The row is
    // always opened first and closed in a second step if an end is given.
    void Seed(const std::string& account, const std::string& id, Instant startedAt,
              std::optional<Instant> endedAt = std::nullopt) {
        repo->OpenInterval(Repos::ConnectionInterval{id, account, startedAt, std::nullopt,
                                                     ConnectionIntervalState::Connected, std::nullopt});
        if (endedAt) repo->CloseInterval(id, *endedAt);
    }
    void SeedSample(const std::string& account, Instant at) {
        // Only the account and the instant matter to the tests that use this; the amounts are
        // fillers.
        repo->InsertSnapshot(Repos::EquitySnapshot{account, at, D("1"), D("1"), D("0"), D("1"), D("0")});
    }

    // Shared by the database, the fake platforms and the recorder, so the times they produce can
    // be compared exactly.
    std::shared_ptr<Norv::Base::ManualTimeProvider> clock = std::make_shared<Norv::Base::ManualTimeProvider>(T0);
    std::shared_ptr<FakeAccountsSession> session = std::make_shared<FakeAccountsSession>();
    std::shared_ptr<Norv::Testing::CapturingLogger> logger = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<Norv::Vorerev::State::StateDb> db;
    std::shared_ptr<Repos::EquityHistoryRepository> repo;
    std::shared_ptr<Svc::EquitySnapshotRecorder> recorder;
};

TEST_F(EquitySnapshotRecorderTest, NamesTheFirstMissingCollaborator) {
    // Returns the parameter name carried by the exception, or "none" if construction succeeded.
    const auto name = [](const std::function<void()>& make) {
        try {
            make();
        } catch (const Norv::Base::ArgumentNullException& e) {
            return e.ParamName();
        }
        return std::string("none");
    };
    // Each call supplies one argument more than the last, so the reported name also shows the
    // order in which the arguments are checked.
    EXPECT_EQ("session", name([&] { Svc::EquitySnapshotRecorder(nullptr, nullptr, nullptr, nullptr); }));
    EXPECT_EQ("repo", name([&] { Svc::EquitySnapshotRecorder(session, nullptr, nullptr, nullptr); }));
    EXPECT_EQ("timeProvider", name([&] { Svc::EquitySnapshotRecorder(session, repo, nullptr, nullptr); }));
    EXPECT_EQ("logger", name([&] { Svc::EquitySnapshotRecorder(session, repo, clock, nullptr); }));
}

TEST_F(EquitySnapshotRecorderTest, StartRepairsIntervalsAnEarlierRunLeftOpen) {
    // a: sampled after its interval began -> ends at the last sample.
    Seed("a", "a-old", T0 - TimeSpan::FromHours(2));
    SeedSample("a", T0 - TimeSpan::FromHours(1));
    // b: two open intervals and no sample -> only the later one closes, at its own start.
    Seed("b", "b-older", T0 - TimeSpan::FromHours(3));
    Seed("b", "b-old", T0 - TimeSpan::FromHours(2));
    // d: its last sample predates the interval -> ends at its own start.
    SeedSample("d", T0 - TimeSpan::FromHours(3));
    Seed("d", "d-old", T0 - TimeSpan::FromHours(2));
    // c: not held by the session -> untouched.
    Seed("c", "c-old", T0 - TimeSpan::FromHours(2));
    // Connecting accounts get their repair but no fresh interval, so what is read below is the
    // repair alone.
    for (const char* id : {"a", "b", "d"}) session->Hold(Platform(id, PlatformConnectionState::Connecting));

    // The repair happens inside Start itself, which is why the results are read without waiting.
    recorder->Start();

    const auto endOf = [&](const std::string& account, const std::string& id) -> std::optional<Instant> {
        for (const auto& i : Intervals(account))
            if (i.Id == id) return i.EndedAt;
        ADD_FAILURE() << id;
        return std::nullopt;
    };
    EXPECT_EQ(T0 - TimeSpan::FromHours(1), endOf("a", "a-old"));
    // With two intervals open, only the latest is found and closed; the one started three hours
    // back stays as it was.
    EXPECT_EQ(T0 - TimeSpan::FromHours(2), endOf("b", "b-old"));
    EXPECT_EQ(std::nullopt, endOf("b", "b-older"));
    EXPECT_EQ(T0 - TimeSpan::FromHours(2), endOf("d", "d-old"));
    EXPECT_EQ(std::nullopt, endOf("c", "c-old"));
    // Connecting accounts get no new interval.
    EXPECT_EQ(1u, Intervals("a").size());

    // An account added later gets no repair.
    Seed("late", "late-old", T0 - TimeSpan::FromHours(2));
    auto late = Platform("late", PlatformConnectionState::Connected);
    session->Add(late);
    ASSERT_TRUE(Eventually([&] { return Intervals("late").size() == 2; }));
    // Both the seeded interval and the newly opened one are open, which shows that the seeded one
    // was left alone.
    EXPECT_EQ(2u, OpenCount("late"));

    // A restart repeats the repair for what is open again.
    recorder->Stop();
    // Starts after the account's only sample, taken an hour before T0, so the repair has to fall
    // back to the interval's own start.
    Seed("a", "a-crash", T0 + TimeSpan::FromMinutes(5));
    recorder->Start();
    EXPECT_EQ(T0 + TimeSpan::FromMinutes(5), endOf("a", "a-crash"));
}

TEST_F(EquitySnapshotRecorderTest, IntervalsFollowTheConnectionAndMeetExactly) {
    auto platform = Platform("a", PlatformConnectionState::Reconnecting);
    session->Hold(platform);
    recorder->Start();
    // Reconnecting at start is a passing state and opens nothing; the first row comes with the
    // first Connected or Disconnected.
    EXPECT_TRUE(Intervals("a").empty());

    const std::vector<PlatformConnectionState> sequence{
        PlatformConnectionState::Disconnected, PlatformConnectionState::Connecting,
        PlatformConnectionState::Connected,    PlatformConnectionState::Reconnecting,
        PlatformConnectionState::Connected,    PlatformConnectionState::Disconnected};
    // Counts the rows due so far: 1, 1, 2, 2, 3, 4 over the six states, as Connecting and
    // Reconnecting add none.
    std::size_t expected = 0;
    for (const auto state : sequence) {
        // Places the changes at 7, 14, 21, 28, 35 and 42 seconds after T0, so each boundary can be
        // told from the others.
        clock->Advance(TimeSpan::FromSeconds(7));
        platform->SetState(state);
        if (state == PlatformConnectionState::Connected || state == PlatformConnectionState::Disconnected) ++expected;
        // Waiting before the next clock step matters: a change handled late would be stamped with
        // a later time.
        ASSERT_TRUE(Eventually([&] { return Intervals("a").size() == expected; })) << state;
    }
    const auto all = Intervals("a");
    // The rows run 7 to 21, 21 to 35, 35 to 42, and from 42 on. Connected at 35 starts a new
    // interval although the one before it was connected too.
    ASSERT_EQ(4u, all.size());
    const std::vector<ConnectionIntervalState> states{ConnectionIntervalState::Disconnected,
                                                      ConnectionIntervalState::Connected,
                                                      ConnectionIntervalState::Connected,
                                                      ConnectionIntervalState::Disconnected};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(states[i], all[i].State);
        EXPECT_EQ(32u, all[i].Id.size());
        EXPECT_FALSE(all[i].Reason.has_value());
        if (i + 1 < all.size()) {
            // Each interval ends at the very instant the next begins, leaving neither gap nor
            // overlap.
            EXPECT_EQ(all[i + 1].StartedAt, all[i].EndedAt);
        }
    }
    EXPECT_EQ(T0 + TimeSpan::FromSeconds(7), all[0].StartedAt);
    // The reconnecting stretch stays inside the first connected interval.
    EXPECT_EQ(T0 + TimeSpan::FromSeconds(35), all[2].StartedAt);
    EXPECT_FALSE(all[3].EndedAt.has_value());
}

TEST_F(EquitySnapshotRecorderTest, AddingAndRemovingAccountsWhileRunning) {
    recorder->Start();
    auto platform = Platform("a", PlatformConnectionState::Connected);
    session->Add(platform);
    ASSERT_TRUE(Eventually([&] { return Intervals("a").size() == 1; }));
    // The account is already followed, so a second announcement must not open another interval;
    // the count of one below checks this.
    session->AnnounceAdded(platform);
    // Separates the end from the start, so the removal time can be recognised in the row.
    clock->Advance(TimeSpan::FromSeconds(3));
    session->Remove(AccountId(std::string("a")));
    ASSERT_TRUE(Eventually([&] { return OpenCount("a") == 0; }));
    const auto all = Intervals("a");
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(T0 + TimeSpan::FromSeconds(3), all[0].EndedAt);
    // No longer followed.
    platform->SetState(PlatformConnectionState::Disconnected);
    // The recorder has to drop its subscription when an account leaves, or the platform would keep
    // calling it.
    EXPECT_EQ(0u, platform->ConnectionStateObserverCount());
}

TEST_F(EquitySnapshotRecorderTest, SamplesConnectedAccountsEveryTenSecondsAtOneInstantPerPass) {
    auto a = Platform("a", PlatformConnectionState::Connected, 1000);
    // The floating profit is the sum over the open orders, with a missing profit adding nothing:
    // 12.25 - 2.05 = 10.20.
    a->SetOpenOrders({Order(D("12.25")), Order(std::nullopt), Order(D("-2.05"))});
    auto b = Platform("b", PlatformConnectionState::Connected, 2000);
    auto off = Platform("off", PlatformConnectionState::Disconnected);
    auto broken = Platform("broken", PlatformConnectionState::Connected);
    // Only one failure is queued, so the first pass fails for this account and the second
    // succeeds.
    broken->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Norv::Vorerev::Core::PlatformException("orders"));
    for (const auto& p : {a, b, off, broken}) session->Hold(p);
    recorder->Start();

    // Nine seconds are one short of the sampling period; the single second after that completes
    // it.
    AdvanceLoops(TimeSpan::FromSeconds(9));
    EXPECT_TRUE(Samples("a").empty());
    AdvanceLoops(TimeSpan::FromSeconds(1));

    const auto sa = Samples("a");
    const auto sb = Samples("b");
    ASSERT_EQ(1u, sa.size());
    ASSERT_EQ(1u, sb.size());
    EXPECT_EQ(T0 + TimeSpan::FromSeconds(10), sa[0].BucketAt);
    // The instant is taken once per pass, so samples of different accounts line up.
    EXPECT_EQ(sa[0].BucketAt, sb[0].BucketAt);
    EXPECT_EQ(D("1000"), sa[0].Equity);
    EXPECT_EQ(D("990"), sa[0].Balance);
    EXPECT_EQ(D("12.50"), sa[0].Margin);
    EXPECT_EQ(D("977.50"), sa[0].FreeMargin);
    EXPECT_EQ(D("10.20"), sa[0].FloatingPnl);
    // No orders were set for this account, and an empty list is a true zero, unlike a query that
    // failed.
    EXPECT_EQ(D("0"), sb[0].FloatingPnl);
    EXPECT_TRUE(Samples("off").empty());
    // An unreadable floating profit is not stored as zero: no row, one warning.
    EXPECT_TRUE(Samples("broken").empty());
    const auto failures = logger->ByEventId(9410);
    ASSERT_EQ(1u, failures.size());
    EXPECT_EQ("Equity snapshot recorder: failed to take a sample for account broken.", failures[0].Message);
    EXPECT_TRUE(failures[0].Exception);

    // The next pass samples it again.
    AdvanceLoops(TimeSpan::FromSeconds(10));
    // One row against two for the healthy account: the failed pass is neither repeated nor filled
    // in later.
    EXPECT_EQ(1u, Samples("broken").size());
    EXPECT_EQ(2u, Samples("a").size());
}

TEST_F(EquitySnapshotRecorderTest, PurgesAnHourAfterStartWithThirtyDaysKept) {
    // The limit counts back 30 days from the moment of the purge, not from the start, hence the
    // added hour.
    const Instant cutoff = T0 + TimeSpan::FromHours(1) - TimeSpan::FromDays(30);
    SeedSample("x", cutoff - TimeSpan::FromSeconds(1));
    // A sample exactly at the limit is kept; the one a second earlier is deleted.
    SeedSample("x", cutoff);
    // Three cases for intervals: ended before the limit is deleted, while one that crosses it and
    // one still open are kept with their start moved up to it.
    Seed("x", "ended-before", cutoff - TimeSpan::FromDays(2), cutoff - TimeSpan::FromSeconds(1));
    Seed("x", "straddles", cutoff - TimeSpan::FromDays(1), cutoff + TimeSpan::FromHours(1));
    Seed("x", "open", cutoff - TimeSpan::FromHours(2));
    recorder->Start();

    AdvanceLoops(TimeSpan::FromMinutes(59));
    // One minute before the hour nothing has been purged, so all three seeded intervals are still
    // there.
    EXPECT_EQ(3u, Intervals("x").size());
    AdvanceLoops(TimeSpan::FromMinutes(1));

    const auto all = Intervals("x");
    ASSERT_EQ(2u, all.size());
    // The starts were a day and two hours before the limit; both now sit exactly on it.
    for (const auto& interval : all) EXPECT_EQ(cutoff, interval.StartedAt) << interval;
    // The window reaches back past the sample one second before the limit, so its absence means
    // that it was deleted and not just out of range.
    const auto left = repo->QueryRange("x", cutoff - TimeSpan::FromMinutes(30), cutoff + TimeSpan::FromMinutes(30));
    ASSERT_EQ(1u, left.Snapshots.size());
    EXPECT_EQ(cutoff, left.Snapshots[0].BucketAt);
}

TEST_F(EquitySnapshotRecorderTest, StopClosesEveryIntervalAtOneInstantAndWritesNothingAfter) {
    auto a = Platform("a", PlatformConnectionState::Connected);
    auto b = Platform("b", PlatformConnectionState::Disconnected);
    session->Hold(a);
    session->Hold(b);
    recorder->Stop();  // before any start: nothing
    recorder->Start();
    recorder->Start();  // once
    // One interval after two starts: the second call changes nothing while the recorder runs.
    ASSERT_EQ(1u, Intervals("a").size());
    clock->Advance(TimeSpan::FromSeconds(4));
    recorder->Stop();
    // One stop time is used for both accounts, whatever their state.
    const Instant stopAt = T0 + TimeSpan::FromSeconds(4);
    for (const char* id : {"a", "b"}) {
        const auto all = Intervals(id);
        ASSERT_EQ(1u, all.size());
        EXPECT_EQ(stopAt, all[0].EndedAt);
    }
    EXPECT_EQ(0u, a->ConnectionStateObserverCount());

    a->SetState(PlatformConnectionState::Disconnected);
    session->Add(Platform("c", PlatformConnectionState::Connected));
    // Long enough for two sampling passes. Only four seconds passed while the recorder ran, so a
    // sample found below could only come from after the stop.
    clock->Advance(TimeSpan::FromSeconds(20));
    EXPECT_EQ(1u, Intervals("a").size());
    EXPECT_TRUE(Intervals("c").empty());
    EXPECT_TRUE(Samples("a").empty());

    // Repeated stops and disposals have to be harmless; the fixture's destructor adds one more
    // disposal.
    recorder->Stop();
    recorder->Dispose();
    recorder->Dispose();
}

// State changes published from several threads at once, then a stop in the middle of a burst:
// an account never has two open intervals, and none is open or opened after the stop.
TEST_F(EquitySnapshotRecorderTest, ConcurrentStateChangesKeepOneOpenIntervalAndStopEndsThemAll) {
    auto platform = Platform("a", PlatformConnectionState::Connected);
    session->Hold(platform);
    recorder->Start();

    std::vector<std::thread> publishers;
    for (int t = 0; t < 4; ++t) {
        publishers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Threads 0 and 2 begin with Disconnected, 1 and 3 with Connected, so the states
                // the recorder receives are mixed and often repeat.
                platform->PublishState((i + t) % 2 == 0 ? PlatformConnectionState::Disconnected
                                                        : PlatformConnectionState::Connected);
            }
        });
    }
    for (auto& p : publishers) p.join();
    // Four threads with 25 changes each, plus the interval opened at start, make 101. A change to
    // the state already held counts too, as it also closes one interval and opens the next.
    ASSERT_TRUE(Eventually([&] { return Intervals("a").size() == 101; }));
    EXPECT_EQ(1u, OpenCount("a"));

    // How many of these changes come before the stop depends on scheduling, so the checks below do
    // not expect a certain number of rows.
    std::thread burst([&] {
        for (int i = 0; i < 50; ++i) platform->PublishState(PlatformConnectionState::Connected);
    });
    recorder->Stop();
    // Joined before reading, so no change is still being published when the row count is taken as
    // the reference.
    burst.join();
    const auto afterStop = Intervals("a");
    EXPECT_EQ(0u, OpenCount("a"));
    for (const auto& interval : afterStop) EXPECT_TRUE(interval.EndedAt.has_value());
    platform->PublishState(PlatformConnectionState::Disconnected);
    EXPECT_EQ(afterStop.size(), Intervals("a").size());
}

} // namespace

namespace {

// The real repository, with failures switched on per operation.
class FailingRepository final : public Repos::IEquityHistoryRepository {
public:
    explicit FailingRepository(std::shared_ptr<Repos::IEquityHistoryRepository> inner) : m_inner(std::move(inner)) {}

    // Atomic because a test switches these flags while the recorder may be calling the repository
    // from its own threads.
    std::atomic<bool> FailOpen{false};
    std::atomic<bool> FailClose{false};
    std::atomic<bool> FailGetOpen{false};
    std::atomic<bool> FailPurge{false};
    // Counts attempts, including those that are refused.
    std::atomic<int> Purges{0};

    void InsertSnapshot(const Repos::EquitySnapshot& s, std::stop_token t) override { m_inner->InsertSnapshot(s, t); }
    void OpenInterval(const Repos::ConnectionInterval& i, std::stop_token t) override {
        // Thrown before the inner repository is reached, so a refused write leaves no trace in the
        // database.
        if (FailOpen) throw std::runtime_error("open refused");
        m_inner->OpenInterval(i, t);
    }
    void CloseInterval(std::string_view id, Instant at, std::stop_token t) override {
        if (FailClose) throw std::runtime_error("close refused");
        m_inner->CloseInterval(id, at, t);
    }
    std::optional<Repos::ConnectionInterval> GetOpenInterval(std::string_view a, std::stop_token t) override {
        // Fails for account "b" alone, so that a start can break down after one account has been
        // handled and before the next.
        if (FailGetOpen && a == "b") throw std::runtime_error("read refused");
        return m_inner->GetOpenInterval(a, t);
    }
    std::optional<Instant> GetLastSampleTime(std::string_view a, std::stop_token t) override {
        return m_inner->GetLastSampleTime(a, t);
    }
    Repos::EquityHistorySeries QueryRange(std::string_view a, Instant f, Instant to, std::stop_token t) override {
        return m_inner->QueryRange(a, f, to, t);
    }
    void PurgeOlderThan(Instant cutoff, std::stop_token t) override {
        // Raised ahead of the refusal, so a failed purge is counted as well.
        ++Purges;
        if (FailPurge) throw std::runtime_error("purge refused");
        m_inner->PurgeOlderThan(cutoff, t);
    }

private:
    std::shared_ptr<Repos::IEquityHistoryRepository> m_inner;
};

// Adds the refusing repository to the base fixture. Tests still read through the plain repository,
// so the switches do not affect their own checks.
class EquitySnapshotRecorderFailureTest : public EquitySnapshotRecorderTest {
protected:
    EquitySnapshotRecorderFailureTest() {
        failing = std::make_shared<FailingRepository>(repo);
        // Replaces the recorder made by the base constructor, which was not started yet. The base
        // destructor then disposes this one.
        recorder = std::make_shared<Svc::EquitySnapshotRecorder>(session, failing, clock, logger);
    }
    std::shared_ptr<FailingRepository> failing;
};

TEST_F(EquitySnapshotRecorderFailureTest, AFailedStartPropagatesAndStopStillClosesWhatItOpened) {
    session->Hold(Platform("a", PlatformConnectionState::Connected));
    session->Hold(Platform("b", PlatformConnectionState::Connected));
    session->Hold(Platform("c", PlatformConnectionState::Connected));
    failing->FailGetOpen = true;
    // The accounts are taken in the order they were added: "a" gets its interval, reading "b"
    // throws, and "c" is not reached.
    EXPECT_THROW(recorder->Start(), std::runtime_error);
    EXPECT_EQ(1u, OpenCount("a"));
    EXPECT_TRUE(Intervals("c").empty());
    // Running without loops: nothing waits on the clock.
    EXPECT_EQ(0u, clock->WaitersCount());
    clock->Advance(TimeSpan::FromSeconds(2));
    // After a failed start the recorder still counts as running, so Stop does its work and closes
    // the interval of "a" at the current time.
    recorder->Stop();
    EXPECT_EQ(0u, OpenCount("a"));
    EXPECT_EQ(T0 + TimeSpan::FromSeconds(2), Intervals("a").at(0).EndedAt);
}

TEST_F(EquitySnapshotRecorderFailureTest, IntervalWriteFailuresAreLoggedAndTheNextChangeStartsAfresh) {
    auto platform = Platform("a", PlatformConnectionState::Connected);
    session->Hold(platform);
    recorder->Start();
    ASSERT_EQ(1u, OpenCount("a"));

    // The close of the previous interval fails: logged, and the next one is opened all the same.
    failing->FailClose = true;
    platform->SetState(PlatformConnectionState::Disconnected);
    ASSERT_TRUE(Eventually([&] { return Intervals("a").size() == 2; }));
    // Read without waiting, since the failed close is tried and logged before the next interval is
    // opened.
    ASSERT_EQ(1u, logger->ByEventId(9412).size());
    EXPECT_EQ("Equity snapshot recorder: failed to close a connection interval for account a.",
              logger->ByEventId(9412).at(0).Message);
    failing->FailClose = false;

    // The open fails: logged, and the recorder knows no open interval until the next change.
    failing->FailOpen = true;
    platform->SetState(PlatformConnectionState::Connected);
    ASSERT_TRUE(Eventually([&] { return logger->ByEventId(9411).size() == 1; }));
    // Still two rows: the second was closed by this change, but its successor was refused.
    EXPECT_EQ(2u, Intervals("a").size());
    failing->FailOpen = false;
    platform->SetState(PlatformConnectionState::Disconnected);
    // With no interval known to be open there is nothing to close, and the change simply opens the
    // third row.
    ASSERT_TRUE(Eventually([&] { return Intervals("a").size() == 3; }));

    recorder->Stop();
    // The interval whose close failed stays open for the next start's repair; the rest are closed.
    EXPECT_EQ(1u, OpenCount("a"));
    EXPECT_EQ(ConnectionIntervalState::Connected, Intervals("a").at(0).State);
    EXPECT_FALSE(Intervals("a").at(0).EndedAt.has_value());
}

TEST_F(EquitySnapshotRecorderFailureTest, AFailedPurgeIsLoggedAndTriedAgainAnHourLater) {
    recorder->Start();
    failing->FailPurge = true;
    // The first purge comes due after an hour and is refused; the loop has to survive this and
    // wait for another hour.
    AdvanceLoops(TimeSpan::FromHours(1));
    ASSERT_EQ(1u, logger->ByEventId(9417).size());
    EXPECT_EQ("Equity snapshot recorder: retention purge failed.", logger->ByEventId(9417).at(0).Message);
    failing->FailPurge = false;
    AdvanceLoops(TimeSpan::FromHours(1));
    EXPECT_EQ(2, failing->Purges.load());
    // Still the one warning from the first attempt, so the second purge went through without an
    // error.
    EXPECT_EQ(1u, logger->ByEventId(9417).size());
}

} // namespace
