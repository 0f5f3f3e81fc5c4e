/*
 * Checks the strategy around its trading decisions: construction, the user's manual requests, leg
 * snapshots, the failure pause and the wiring to accounts. A manual force open or close is made on
 * the caller's thread, parked in a slot of its kind, and answered by the next timer tick or by the
 * strategy's destruction. Ticks are called by hand here, so a request made without a stopped token
 * blocks its thread until the test ticks. The helpers below park requests without blocking the
 * test itself.
 */
#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Runtime/ActiveInstance.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBuilder.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;

using HedgingStrategyTests = HedgingStrategyFixture;

TEST_F(HedgingStrategyTests, TheConstructorNamesTheFirstMissingArgument) {
    auto config = std::make_shared<HedgingStrategyConfig>();
    config->InstanceId = "SI-1";
    config->Hedging = m_config;
    struct Case {
        const char* missing;
    };
    // Leaves out one argument per round and expects the exception to carry that parameter's name.
    for (const auto* missing :
         {"config", "timeProvider", "logger", "commands", "instances", "events", "executionSets", "orders"}) {
        SCOPED_TRACE(missing);
        const std::string m = missing;
        try {
            Hedging::HedgingStrategy strategy(
                m == "config" ? nullptr : config, m == "commands" ? nullptr : m_executor,
                m == "instances" ? nullptr : m_instances, m == "events" ? nullptr : m_events,
                m == "executionSets" ? nullptr : m_sets, m == "orders" ? nullptr : m_orders,
                m == "timeProvider" ? nullptr : m_clock, m == "logger" ? nullptr : m_logger);
            ADD_FAILURE() << "constructed";
        } catch (const Norv::Base::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), m);
        }
    }
    // The base's checks come first.
    try {
        // Several arguments are missing at once. The time provider is named although the executor
        // and the repositories stand before it in the parameter list, so the order of the checks
        // is not the order of the parameters.
        Hedging::HedgingStrategy strategy(config, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, m_logger);
        ADD_FAILURE() << "constructed";
    } catch (const Norv::Base::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "timeProvider");
    }
}

// Parks a request of its own with a stopped token: it stays parked though nobody waits for it.
template<class F>
void ParkUnwaited(F&& request) {
    // The token is stopped beforehand, so the call parks its request and then gives up waiting at
    // once. A request refused because the slot is taken would return an answer instead of
    // throwing, so the expectation also proves that the slot was free.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(request(stopped.get_token()), Norv::Base::OperationCanceledException);
}

// Starts a waiting force-close on another thread and returns once it is parked.
std::future<ManualCloseResult> ParkWaitingClose(HookedStrategy& strategy) {
    // Two threads race for one slot, and a probe with a stopped token finds out who won. If the
    // probe is told that a close is pending, the other thread holds the slot. If the probe throws,
    // it parked itself first, and the round is undone and repeated. The slot must be empty on
    // entry, or an older request would be mistaken for the other thread's.
    while (true) {
        auto waiting = std::async(std::launch::async, [&] { return strategy.ForceCloseManual(); });
        std::stop_source stopped;
        stopped.request_stop();
        try {
            if (strategy.ForceCloseManual(stopped.get_token()).Detail == "force_close_already_pending") {
                return waiting;  // the other thread's request holds the slot
            }
        } catch (const Norv::Base::OperationCanceledException&) {
            // Ours came first; the other one was answered "already pending". Clear and retry.
        }
        // Collected before the tick, while the probe's request still holds the slot. Were the tick
        // first, a late thread could find the slot empty, park there and leave this get() waiting
        // with no tick to come.
        waiting.get();
        strategy.OnTimerTick(Norv::Base::Instant::FromUtc(2026, 3, 2, 9), {});
    }
}

// Opens and closes have separate slots of one request each, so a parked open does not keep a close
// out.
TEST_F(HedgingStrategyTests, ManualRequestsWaitInTheirSlotsForTheNextTickAndAreNeverQueuedTwice) {
    auto& strategy = Started();
    ParkUnwaited([&](std::stop_token t) { return strategy.ForceOpenManual(HedgingDirection::ALongBShort, t); });
    ParkUnwaited([&](std::stop_token t) { return strategy.ForceCloseManual(t); });
    // Refused for the slot alone: the opposite direction makes no difference. Refused calls return
    // at once, which is why no stopped token is needed here.
    const auto second = strategy.ForceOpenManual(HedgingDirection::AShortBLong);
    EXPECT_FALSE(second.Submitted);
    EXPECT_EQ(second.RejectReason, ManualOrderRejectReason::InternalError);
    EXPECT_EQ(second.Detail, "force_open_already_pending");
    EXPECT_EQ(strategy.ForceCloseManual().Detail, "force_close_already_pending");

    // One tick takes both slots: each kind can be parked again.
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    ParkUnwaited([&](std::stop_token t) { return strategy.ForceOpenManual(HedgingDirection::ALongBShort, t); });
    ParkUnwaited([&](std::stop_token t) { return strategy.ForceCloseManual(t); });
    // Empties both slots again, as ParkWaitingClose needs a free one to start with.
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});

    // A waiting caller gets the answer the tick gives.
    auto waiting = ParkWaitingClose(strategy);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    // No set is open, so the close is refused and the answer names the status that ruled it out.
    EXPECT_EQ(waiting.get().Detail, "strategy_status=WaitingEntry");
}

TEST_F(HedgingStrategyTests, ARequestStillParkedWhenTheInstanceGoesAwayIsAnswered) {
    auto& strategy = Started();
    auto waiting = ParkWaitingClose(strategy);
    // Destroying the strategy has to release the waiting thread. The reference above dangles from
    // here on, so only the future is read.
    m_strategy.reset();
    const auto result = waiting.get();
    EXPECT_FALSE(result.Submitted);
    EXPECT_EQ(result.Detail, "instance_ended");
}

// Uses the static helpers on a hand-made leg. Bid and ask are a whole unit apart, so a price taken
// from the wrong side would show.
TEST_F(HedgingStrategyTests, LegSnapshotsPriceAtTheClosingSideAndNeedAFill) {
    HedgingLeg leg;
    leg.Role = OrderRole::B;
    leg.Side = Abs::OrderSide::Sell;
    leg.FilledVolume = D("0.10");
    leg.FilledPrice = D("2000.50");
    leg.CreatedAt = T0();
    leg.LiveProfit = D("3");
    const Abs::QuoteTick quote{Norv::Vorerev::Core::Symbol("XAUUSD"), D("2001"), D("2002"), T0()};
    auto sell = Hedging::HedgingStrategy::BuildLegSnapshot(leg, quote);
    ASSERT_TRUE(sell);
    EXPECT_EQ(sell->CurrentPrice, D("2002"));  // a seller buys back at the ask
    EXPECT_EQ(sell->OpenedAt, T0());           // no fill time: the creation time
    EXPECT_EQ(sell->CurrentProfit, D("3"));
    leg.Side = Abs::OrderSide::Buy;
    // A buyer closes by selling, hence the bid.
    EXPECT_EQ(Hedging::HedgingStrategy::BuildLegSnapshot(leg, quote)->CurrentPrice, D("2001"));
    leg.FilledPrice.reset();
    EXPECT_FALSE(Hedging::HedgingStrategy::BuildLegSnapshot(leg, quote));

    const Deciders::EntryDecision open = Deciders::EntryDecision::Open{HedgingDirection::ALongBShort, D("1")};
    const Deciders::EntryDecision skip = Deciders::EntryDecision::Skip{Deciders::EntrySkipReason::NoOpportunity};
    EXPECT_EQ(Hedging::HedgingStrategy::DecisionKind(&open), "open");
    EXPECT_EQ(Hedging::HedgingStrategy::DecisionKind(&skip), "skip");
    EXPECT_EQ(Hedging::HedgingStrategy::DecisionKind(nullptr), "unknown");
    EXPECT_EQ(Hedging::HedgingStrategy::QuoteAtSide(std::nullopt, true), std::nullopt);
    EXPECT_TRUE(Started().GetCurrentLiveLegProfits()->empty());
    // Started() builds a new strategy each time, so two different instances are compared; equal
    // results mean that they hand out the same empty map.
    EXPECT_EQ(Started().GetCurrentLiveLegProfits(), Started("SI-2").GetCurrentLiveLegProfits());  // one shared map
}

// While a failure-protection pause runs, the tick decides nothing but answers the user's
// requests (here: no set is left to close); at its end the instance resumes.
TEST_F(HedgingStrategyTests, AFailurePauseHoldsTheTickUntilItHasPassed) {
    // A limit of one rejection, so the first poor entry already starts the pause of 300 seconds.
    m_config.EntryRule->EntryQualityFailureProtection = FailureProtectionConfig{1, FailureAction::Pause, 300};
    auto& strategy = Started();
    // Parked before the entry so that it is still waiting when the pause begins; quotes and fills
    // leave it in its slot, and a tick answers it.
    auto parked = ParkWaitingClose(strategy);
    OpenAndFill("2000.00", "2000.05");  // edge 5 < 15: rejected, unwound, then paused
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(State().FailurePauseUntil, T0() + TimeSpan::FromSeconds(300));
    EXPECT_EQ(m_events->Kinds().back(), "failure_protection.paused");
    EXPECT_EQ(*m_events->Rows().back().PayloadJson, R"({"source":"entry_quality","count":1,"pauseSeconds":300})");
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Paused");

    m_events->Clear();
    // One second short of the end: the tick answers the close but must not write a resume row.
    m_clock->Advance(TimeSpan::FromSeconds(299));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(m_events->Kinds(), std::vector<std::string>{"manual_force_close.rejected"});
    EXPECT_EQ(parked.get().Detail, "strategy_status=Paused");  // answered while the pause runs

    m_events->Clear();
    // 299 + 1 = 300 seconds puts the clock exactly on the stored end, which already counts as
    // passed.
    m_clock->Advance(TimeSpan::FromSeconds(1));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
    EXPECT_FALSE(State().FailurePauseUntil);
    EXPECT_EQ(m_events->Kinds(), std::vector<std::string>{"failure_protection.resumed"});
    EXPECT_EQ(*m_events->Rows()[0].PayloadJson, "{}");
}

// Keeps a copy of each lifecycle event and guard snapshot in order of arrival. Both overloads take
// the same mutex, so publishing from several threads cannot corrupt the vectors; code reading them
// while a strategy may still publish must hold it too.
class RecordingPublisher final : public IStrategyEventPublisher {
public:
    void Publish(const StrategyLifecycleEvent& evt) override {
        std::lock_guard lock(Mutex);
        Events.push_back(evt);
    }
    void Publish(const Deciders::EntryGuardSnapshot& snapshot) override {
        std::lock_guard lock(Mutex);
        Guards.push_back(snapshot);
    }
    std::mutex Mutex;
    std::vector<StrategyLifecycleEvent> Events;
    std::vector<Deciders::EntryGuardSnapshot> Guards;
};

// Follows a build through its whole life: wired, handed to an active instance, disposed, and then
// a second build that fails halfway.
TEST_F(HedgingStrategyTests, BuildingAndWiringGivesAHedgingStrategyOverTheInstancesOwnAccounts) {
    auto publisher = std::make_shared<RecordingPublisher>();
    auto loggers = std::make_shared<Norv::Base::LoggerFactory>();
    StrategyHostServices services{m_instances, m_events, m_sets,  m_orders, publisher,
                                  m_clock,     m_clock,  loggers, m_logger};
    const StaticPlatformRegistry::AccountMap accounts{{Norv::Vorerev::Core::AccountId(AccountA), m_a},
                                                      {Norv::Vorerev::Core::AccountId(AccountB), m_b}};
    auto wired = StrategyBuilder::BuildStrategyAndWire("SI-1", m_config, accounts, services);
    ASSERT_TRUE(wired.Strategy);
    EXPECT_EQ(wired.Strategy->Config().InstanceId, "SI-1");
    EXPECT_EQ(wired.Strategy->WakePeriod(), TimeSpan::FromMilliseconds(250));
    // Status, then per account its connection states, events and one quote symbol.
    EXPECT_EQ(wired.Subscriptions.size(), 7u);
    EXPECT_EQ(m_a->ActiveQuoteSubscriptions(), (std::vector{Norv::Vorerev::Core::Symbol("XAUUSD")}));

    ActiveInstance instance;
    instance.InstanceId = "SI-1";
    instance.Config = m_config;
    instance.Strategy = wired.Strategy;
    instance.Tracker = wired.Tracker;
    // Moved, so the instance is the sole holder of the subscriptions and its Dispose() ends them.
    instance.Subscriptions = std::move(wired.Subscriptions);
    ASSERT_EQ(instance.Hedging(), wired.Strategy);
    instance.Dispose();
    EXPECT_TRUE(m_a->ActiveQuoteSubscriptions().empty());

    // A refused quote subscription fails the build and leaves nothing subscribed.
    m_b->SetState(Abs::PlatformConnectionState::Disconnected);
    EXPECT_THROW(StrategyBuilder::BuildStrategyAndWire("SI-1", m_config, accounts, services),
                 Norv::Vorerev::Core::PlatformException);
    // The counts can be zero only because the first build was disposed above; its observers sat on
    // the same two fakes.
    EXPECT_EQ(m_a->EventObserverCount(), 0u);
    EXPECT_EQ(m_b->ConnectionStateObserverCount(), 0u);
}

} // namespace
