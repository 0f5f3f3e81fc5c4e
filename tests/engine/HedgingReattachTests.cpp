/*
 * Checks that a hedging strategy given a reattach seed takes up the seed's status, counters,
 * cooldown and open set instead of making a fresh start. Seeds come from plain values or from the
 * rows a first strategy left in the fixture's stores, and they must reach the strategy before its
 * initialisation, which applies them. One test runs the strategy on its own loop; the others call
 * its hooks directly on the test thread. Results are read from the runtime state, the recorded
 * statuses, the event rows and the stored instance, set and order rows. These stores outlive a
 * strategy, so dropping it and building another stands for a process restart.
 */
#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Resume/LedgerDomainMapper.h"
#include "Norv/Vorerev/Engine/Resume/ReattachSeed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Abs::OrderEventKind;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
namespace Core = Norv::Vorerev::Core;

// Adds seed builders and a status recorder to the common fixture. The recorder, m_id and m_ticketA
// are shared by the helpers and the table cases, so a test that loops over cases must refresh them
// for each case.
class HedgingReattachTests : public HedgingStrategyFixture {
protected:
    // The callback writes to m_statuses through this. Members of this class are destroyed before
    // the base fixture's, so the subscription is ended first, and a status sent during teardown
    // cannot reach a dead vector.
    ~HedgingReattachTests() override { m_statusSubscription.Dispose(); }

    // Leaves ActiveSet and ActiveExecutionSetId at their defaults, which is what makes the seed
    // flat. The sequence is the last number used, not the next one: 7 here makes the next set
    // number 8.
    static ReattachSeed FlatSeed(StrategyInstanceStatus target, std::int32_t completed = 0, std::int32_t failed = 0,
                                 std::optional<Instant> cooldown = std::nullopt, std::int32_t sequence = 0) {
        ReattachSeed seed;
        seed.TargetStatus = target;
        seed.CompletedExecutionSets = completed;
        seed.ConsecutiveFailedSets = failed;
        seed.CooldownUntil = cooldown;
        seed.ExecutionSetSequenceSeed = sequence;
        seed.ClassificationText = "CleanFlat";
        return seed;
    }

    // A fresh strategy given the seed and initialised on the hooks; its statuses are recorded.
    HookedStrategy& Reattached(const ReattachSeed& seed, const std::string& instanceId = "SI-1") {
        // Ends the recording of the previous strategy before it is replaced, so that nothing it
        // reports lands in the list cleared below.
        m_statusSubscription.Dispose();
        auto& strategy = Build(instanceId);
        m_statuses.clear();
        // Subscribed before OnInit, so the change from Configuring to the seed's target is
        // recorded.
        m_statusSubscription =
            strategy.StatusChanges().Subscribe([this](const StrategyInstanceStatus& status) { m_statuses.push_back(status); });
        // OnInit applies the seed, so it has to be set first.
        strategy.SetReattachSeed(seed);
        // Drops rows of an earlier run or case. Kinds() and Payload() then see just what happened
        // from OnInit on.
        m_events->Clear();
        strategy.OnInit({});
        return strategy;
    }

    // Runs a first strategy to Hedging, forgets it and builds the seed from what the ledger holds,
    // as the host does after a restart.
    ReattachSeed IntactSeedFromLedger(const std::string& instanceId, std::int32_t completed, std::int32_t failed) {
        Started(instanceId);
        OpenAndFill();
        EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Hedging);
        // With the first strategy gone, the seed below can draw on nothing but the stored rows.
        m_strategy.reset();
        const auto stored = m_sets->GetActiveByInstance(instanceId);
        EXPECT_TRUE(stored.has_value());
        const auto setOrders = m_orders->ListByExecutionSet(stored->Id);
        ReattachSeed seed;
        seed.TargetStatus = StrategyInstanceStatus::Hedging;
        // The set row and its order rows together give back the two legs; the account names tell
        // the mapper which account belongs to A and which to B.
        seed.ActiveSet = LedgerDomainMapper::MapActiveHedgingSet(*stored, setOrders, std::string(AccountA),
                                                                 std::string(AccountB));
        seed.CompletedExecutionSets = completed;
        seed.ConsecutiveFailedSets = failed;
        // The carried-over set keeps its own number, so a stored 1 leads to set 2 as the next one
        // opened.
        seed.ExecutionSetSequenceSeed = stored->SequenceNo;
        seed.ClassificationText = "CleanIntact";
        seed.ActiveExecutionSetId = stored->Id;
        return seed;
    }

    std::string Payload(std::string_view kind, std::size_t index = 0) {
        const auto rows = m_events->OfKind(kind);
        return rows.size() > index ? rows[index].PayloadJson.value_or("<none>") : "<missing>";
    }
    // Parks a force close on another thread, lets the tick pick it up and returns the answer. A
    // probe with a stopped token tells when the other thread's request sits in the slot.
    ManualCloseResult ForceClose() {
        while (true) {
            // The async policy is needed: a deferred call would not run until get(), so the
            // request would never be in the slot when the probe looks.
            auto answer = std::async(std::launch::async, [this] { return m_strategy->ForceCloseManual(); });
            std::stop_source stopped;
            stopped.request_stop();
            try {
                if (m_strategy->ForceCloseManual(stopped.get_token()).Detail == "force_close_already_pending") {
                    // The tick has to come before get(): it is what answers the parked request,
                    // and this thread would otherwise wait for an answer it alone can bring about.
                    m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
                    return answer.get();
                }
            } catch (const Norv::Base::OperationCanceledException&) {
                // The probe took the slot; the tick drops it and the request tries again.
            }
            // This attempt's answer is discarded. Waiting for it first means the request's thread
            // is done before the tick empties the slot and the next attempt starts.
            answer.get();
            m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
        }
    }
    // Moves the clock first, so the tick sees the new time. A zero span ticks again at the current
    // instant.
    void Tick(TimeSpan after) {
        m_clock->Advance(after);
        m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
    }

    std::vector<StrategyInstanceStatus> m_statuses;
    Norv::Base::Subscription m_statusSubscription;
    // Instance id of the current case. The case lambdas are created before the ids are known and
    // read this when they run, so it must be set before End is called.
    std::string m_id;
    // Leg A's ticket as text, taken from the seed, for the payload expected when the broker closes
    // that leg.
    std::string m_ticketA;
};

TEST_F(HedgingReattachTests, AFlatSeedRestoresItsCountersAndStatusAndRecordsTheReattach) {
    struct Case {
        const char* Name;
        ReattachSeed Seed;
        std::vector<std::string> Kinds;
        std::string Reattached;
        std::optional<std::string> Finished;
    };
    // 90'250 ms is 1 min 30.25 s, which the payload must show as 09:01:30.2500000: the fraction is
    // kept and written with seven digits.
    const Instant cooldown = T0() + TimeSpan::FromMilliseconds(90'250);
    auto quoted = FlatSeed(StrategyInstanceStatus::WaitingEntry);
    // Holds one quote and one backslash. Both must be escaped in the payload, or the row would not
    // be valid JSON.
    quoted.ClassificationText = R"(Clean"Fl\at)";
    const std::vector<Case> cases{
        {"waiting, no cooldown", FlatSeed(StrategyInstanceStatus::WaitingEntry, 0, 0),
         {"strategy.reattached"},
         R"({"classification":"CleanFlat","targetStatus":"WaitingEntry","completedExecutionSets":0,"consecutiveOpenFailures":0,"cooldownUntil":null,"activeSetId":""})",
         std::nullopt},
        // A cooldown still ahead is kept as it is, but the status is not Cooldown.
        {"waiting, cooldown ahead", FlatSeed(StrategyInstanceStatus::WaitingEntry, 2, 1, cooldown),
         {"strategy.reattached"},
         R"({"classification":"CleanFlat","targetStatus":"WaitingEntry","completedExecutionSets":2,"consecutiveOpenFailures":1,"cooldownUntil":"2026-03-02T09:01:30.2500000Z","activeSetId":""})",
         std::nullopt},
        {"run already complete", FlatSeed(StrategyInstanceStatus::Finished, 3, 0),
         {"strategy.reattached", "strategy.finished"},
         R"({"classification":"CleanFlat","targetStatus":"Finished","completedExecutionSets":3,"consecutiveOpenFailures":0,"cooldownUntil":null,"activeSetId":""})",
         R"({"reason":"reattach_already_complete","completedExecutionSets":3})"},
        {"classification escaped", quoted,
         {"strategy.reattached"},
         R"({"classification":"Clean\"Fl\\at","targetStatus":"WaitingEntry","completedExecutionSets":0,"consecutiveOpenFailures":0,"cooldownUntil":null,"activeSetId":""})",
         std::nullopt},
    };
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The stores are shared by the cases, so each case gets its own instance row.
        const std::string id = "SI-" + std::to_string(++instance);
        auto& strategy = Reattached(c.Seed, id);

        // Straight from Configuring to the target: none of the fresh start's steps.
        EXPECT_EQ(m_statuses, (std::vector{StrategyInstanceStatus::Configuring, c.Seed.TargetStatus}));
        // Starts from the initial state and overwrites just the seeded fields, so the full
        // comparison below also fails if the reattach changes anything else.
        auto expected = HedgingRuntimeState::Initial(Hedging::HedgingStrategy::BasisHistoryWindow);
        expected.Status = c.Seed.TargetStatus;
        expected.CompletedExecutionSets = c.Seed.CompletedExecutionSets;
        expected.ConsecutiveOpenFailures = c.Seed.ConsecutiveFailedSets;
        expected.CooldownUntil = c.Seed.CooldownUntil;
        const auto actual = strategy.RuntimeState();
        // Must be checked on its own: the next line puts the actual history into the expected
        // state, after which the comparison could no longer reveal leftover samples.
        EXPECT_TRUE(actual->BasisHistory.Samples().empty());
        expected.BasisHistory = actual->BasisHistory;  // compared by identity; its window by value
        EXPECT_EQ(*actual, expected);

        EXPECT_EQ(m_events->Kinds(), c.Kinds);
        EXPECT_EQ(Payload("strategy.reattached"), c.Reattached);
        if (c.Finished) {
            EXPECT_EQ(Payload("strategy.finished"), *c.Finished);
        }
        // A flat seed has no set, so neither the reattach row nor the finish row may point to a
        // set or an order.
        for (const auto& row : m_events->Rows()) {
            EXPECT_EQ(row.Level, "Information");
            EXPECT_FALSE(row.ExecutionSetId);
            EXPECT_FALSE(row.OrderId);
        }
        const auto stored = m_instances->GetById(id);
        EXPECT_EQ(stored->Status, ToString(c.Seed.TargetStatus));
        // Checks both directions: a finished run has an end time, a waiting one has none.
        EXPECT_EQ(stored->EndedAt.has_value(), c.Seed.TargetStatus == StrategyInstanceStatus::Finished);
    }
}

TEST_F(HedgingReattachTests, TheFirstStartSurvivesAPauseAResumeAndAReattach) {
    // Moves off the clock's first instant, so a start time that merely equals the fixture's
    // initial time would not pass.
    m_clock->Advance(TimeSpan::FromSeconds(5));
    const Instant start = m_clock->GetUtcNow();
    auto& strategy = Started();
    m_clock->Advance(TimeSpan::FromMinutes(2));
    strategy.OnUserPause({});
    m_clock->Advance(TimeSpan::FromMinutes(1));
    strategy.OnUserResume({});
    ASSERT_EQ(m_instances->GetById("SI-1")->Status, "WaitingEntry");
    EXPECT_EQ(m_instances->GetById("SI-1")->StartedAt, start);

    // The process ends; a new one reattaches the instance from the ledger minutes later.
    m_strategy.reset();
    // With the two advances above, six minutes separate the start from the reattach. UpdatedAt
    // must follow to the new time while StartedAt stays at the old one.
    m_clock->Advance(TimeSpan::FromMinutes(3));
    Reattached(FlatSeed(StrategyInstanceStatus::WaitingEntry), "SI-1");
    const auto stored = m_instances->GetById("SI-1");
    EXPECT_EQ(stored->Status, "WaitingEntry");
    EXPECT_EQ(stored->UpdatedAt, m_clock->GetUtcNow());
    EXPECT_EQ(stored->StartedAt, start);
}

TEST_F(HedgingReattachTests, TheNextSetFollowsTheSeedsSequenceNumber) {
    // The completed count (1) and the sequence (7) differ on purpose of the check: numbering by
    // the count would give set 2, numbering by the sequence gives set 8.
    auto& strategy = Reattached(FlatSeed(StrategyInstanceStatus::WaitingEntry, 1, 0, std::nullopt, 7));
    OpeningQuotes();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);
    EXPECT_EQ(Set().Id, "SI-1-set-8");
    EXPECT_EQ(Set().SequenceNo, 8);
    EXPECT_EQ(m_sets->GetById("SI-1-set-8")->SequenceNo, 8);
    EXPECT_FALSE(m_sets->GetById("SI-1-set-1"));
}

TEST_F(HedgingReattachTests, AnInvalidConfigurationStopsTheStartAndTheSeedIsNotApplied) {
    // A zero volume fails validation during OnInit. Validation comes before the seed, so the 2
    // completed sets are not taken over and the status stays Configuring.
    m_config.Accounts->A->VolumeLots = D("0");
    auto& strategy = Reattached(FlatSeed(StrategyInstanceStatus::WaitingEntry, 2, 0, std::nullopt, 4));
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"config_invalid"}));
    EXPECT_EQ(strategy.RuntimeState()->CompletedExecutionSets, 0);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Configuring);
}

TEST_F(HedgingReattachTests, OnTheLoopACompleteRunEndsInTheFirstPassAndALateSeedIsRefused) {
    // Built directly rather than through Reattached, which would call OnInit here; Start leaves
    // that to the loop.
    auto& finished = Build("SI-1");
    finished.SetReattachSeed(FlatSeed(StrategyInstanceStatus::Finished, 3));
    std::promise<void> ended;
    // The third callback fires when the status stream completes, which marks the end of the loop.
    // It refers to the local promise, so the subscription is disposed before the promise goes out
    // of scope.
    auto subscription = finished.StatusChanges().Subscribe([](const StrategyInstanceStatus&) {}, {},
                                                           [&ended] { ended.set_value(); });
    finished.Start();
    // The wait is bounded in real time, so a loop that does not end fails the test instead of
    // hanging it.
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(finished.IsRunning());
    EXPECT_EQ(finished.Status(), StrategyInstanceStatus::Finished);
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"strategy.reattached", "strategy.finished"}));
    subscription.Dispose();

    auto& waiting = Build("SI-2");
    waiting.SetReattachSeed(FlatSeed(StrategyInstanceStatus::WaitingEntry));
    waiting.Start();
    EXPECT_THROW(waiting.SetReattachSeed(FlatSeed(StrategyInstanceStatus::Finished)),
                 Norv::Base::InvalidOperationException);
    // Unlike the finished strategy, one waiting for an entry does not end by itself.
    waiting.Dispose();
}

// A carried-over set is handled like the one the strategy opened itself, whatever ends it.
TEST_F(HedgingReattachTests, ACarriedOverSetClosesLikeALiveOne) {
    struct Case {
        const char* Name;
        std::function<void()> End;
        std::vector<std::string> ClosedRoles;  // order rows Closed afterwards
        // False where one leg stays open: the set then lives on and the checks after the close do
        // not apply.
        bool SetClosed;
    };
    const std::vector<Case> cases{
        {"by the close rule",
         [this] {
             // A reports 7 and B reports 3, so the set as a whole stands at 10.
             m_a->SetProfitCalculator([](const Norv::Testing::ProfitQuery&) { return D("7"); });
             m_b->SetProfitCalculator([](const Norv::Testing::ProfitQuery&) { return D("3"); });
             // Advanced before the quotes are sent; in the other order they would be 300 seconds
             // old when the rule looks at them.
             m_clock->Advance(TimeSpan::FromSeconds(300));
             OpeningQuotes();  // the last quotes were reset; the rule needs both again, fresh
             Tick(TimeSpan());
             EXPECT_EQ(Payload("execution_set.closing"), R"({"setId":")" + m_id + R"(-set-1","targetRoles":"A,B"})");
         },
         {"A", "B"}, true},
        {"by the broker closing a leg while its account was away",
         [this] {
             const auto now = m_clock->GetUtcNow();
             // Count before the link is lost. The check below expects one more, so the reconnect
             // reads A's open orders exactly once.
             const auto queries = m_a->CallCount(Norv::Testing::FakePlatformOperation::QueryOpenOrders);
             LoseLink(AccountA);
             EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
             // Leg A is gone at the broker, leg B still listed.
             const auto legB = *m_strategy->RuntimeState()->ActiveSet->B;
             // Copies B's ticket, symbol, side, volume and price from the running state, so the
             // broker's list agrees with the leg the strategy holds.
             Abs::PlatformOrderSnapshot listed;
             listed.OrderId = *legB.PlatformOrderId;
             listed.Symbol = Core::Symbol(legB.Symbol);
             listed.Side = legB.Side;
             listed.Volume = legB.RequestedVolume;
             listed.OpenPrice = *legB.FilledPrice;
             listed.OpenedAt = now;
             // Both lists must be in place before RestoreLink, since the reconciliation runs
             // inside it.
             m_a->SetOpenOrders({});
             m_b->SetOpenOrders({listed});
             RestoreLink(AccountA);
             EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Hedging);
             // The survivor rule has no quote yet: the last quotes went with the restart.
             EXPECT_EQ(m_events->Kinds(),
                       (std::vector<std::string>{"strategy.reattached", "account.disconnected",
                                                 "reconnect.reconcile.broker_closed_detected",
                                                 "survivor.skipped_no_quote", "account.reconnected"}));
             EXPECT_EQ(Payload("reconnect.reconcile.broker_closed_detected"),
                       R"({"account":"hedge_leg_a","role":"A","ticket":")" + m_ticketA +
                           R"(","close_price_known":false,"profit_known":false})");
             EXPECT_EQ(m_orders->GetById(m_id + "-set-1-B")->Status, "Opened");
             EXPECT_EQ(m_a->CallCount(Norv::Testing::FakePlatformOperation::QueryOpenOrders), queries + 1);
             // B's first quote runs the rule the close had to skip (here: B keeps its position
             // with a stop and a target at its broker) instead of leaving B unhedged for good.
             const auto modifies = m_b->CallCount(Norv::Testing::FakePlatformOperation::ModifyOrderTpSl);
             m_strategy->OnQuote(Quote(AccountB, "2000.50", "2000.60"), {});
             EXPECT_EQ(m_events->Kinds().back(), "survivor.modify_tpsl");
             EXPECT_EQ(m_b->CallCount(Norv::Testing::FakePlatformOperation::ModifyOrderTpSl), modifies + 1);
             // Only once: the next quote decides nothing more.
             m_strategy->OnQuote(Quote(AccountB, "2000.50", "2000.60"), {});
             EXPECT_EQ(m_b->CallCount(Norv::Testing::FakePlatformOperation::ModifyOrderTpSl), modifies + 1);
         },
         {"A"}, false},
        {"by a manual force close",
         [this] {
             // ForceClose returns after the tick that served the request, so the rows can be read
             // at once.
             EXPECT_EQ(ForceClose(), ManualCloseResult::Ok());
             EXPECT_EQ(Payload("manual_force_close.requested"),
                       R"({"setId":")" + m_id + R"(-set-1","openRoles":"A,B"})");
         },
         {"A", "B"}, true},
    };
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        m_id = "SI-" + std::to_string(++instance);
        const std::string setId = m_id + "-set-1";
        // The seed says 1 completed set; closing the carried-over one must make it 2.
        const auto seed = IntactSeedFromLedger(m_id, 1, 0);
        m_ticketA = seed.ActiveSet->A->PlatformOrderId->ToString();
        // The platform fake is shared by the cases and keeps earlier requests, so later checks
        // compare against this count.
        const auto closesA = m_a->CloseRequests().size();
        auto& strategy = Reattached(seed, m_id);

        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
        EXPECT_EQ(m_statuses, (std::vector{StrategyInstanceStatus::Configuring, StrategyInstanceStatus::Hedging}));
        // The whole set must come through the reattach unchanged, legs included.
        EXPECT_EQ(Set(), *seed.ActiveSet);
        EXPECT_EQ(Payload("strategy.reattached"),
                  R"({"classification":"CleanIntact","targetStatus":"Hedging","completedExecutionSets":1,"consecutiveOpenFailures":0,"cooldownUntil":null,"activeSetId":")" +
                      setId + R"("})");
        // Unlike with a flat seed, the reattach row carries the id of the set it took over.
        EXPECT_EQ(m_events->Rows().front().ExecutionSetId, setId);
        EXPECT_EQ(m_instances->GetById(m_id)->Status, "Hedging");

        c.End();
        for (const auto& role : c.ClosedRoles) {
            EXPECT_EQ(m_orders->GetById(setId + "-" + role)->Status, "Closed") << role;
        }
        if (!c.SetClosed) {
            continue;
        }
        EXPECT_EQ(m_sets->GetById(setId)->Status, "Closed");
        EXPECT_EQ(strategy.RuntimeState()->CompletedExecutionSets, 2);
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
        // One close request for A: neither the close rule nor the force close may send it twice.
        EXPECT_EQ(m_a->CloseRequests().size(), closesA + 1);
        // After the cooldown the next set takes the number after the carried-over one.
        Tick(TimeSpan::FromSeconds(61));
        OpeningQuotes();
        ASSERT_TRUE(State().ActiveSet);
        EXPECT_EQ(Set().Id, m_id + "-set-2");
    }
}

} // namespace
