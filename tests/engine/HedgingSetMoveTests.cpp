#include "HedgingStrategyTestsFixture.h"

#include "Norv/Vorerev/Core/PlatformException.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;
using Abs::BrokerOrderSubmitResult;
using Abs::OrderEventKind;
using Norv::Testing::FakePlatformOperation;
namespace Core = Norv::Vorerev::Core;

// A set's status moves only through its table: every move the strategy needs is declared, and
// one that is not is the strategy's own fault, logged, with the instance parked.
class HedgingSetMoveTests : public HedgingStrategyFixture {
protected:
    // B's send answers no outcome and B's account cannot be read: A filled, the set is left to the
    // user while the instance is still Opening.
    HookedStrategy& LeaveOpeningSetToUser() {
        auto& strategy = Started();
        m_b->EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Unknown("timed out", m_clock->GetUtcNow()));
        for (int i = 0; i < 3; ++i) {
            m_b->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Core::PlatformException("not connected"));
        }
        RunThroughWaits([&] { OpeningQuotes(); });
        strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);
        EXPECT_EQ(Set().Status, ExecutionSetStatus::ManualIntervention);
        EXPECT_EQ(Set().B->Status, OrderStatus::Unknown);
        return strategy;
    }
    // A force close parked from another thread, then picked up by one tick.
    ManualCloseResult ForceClose() {
        while (true) {
            auto waiting = std::async(std::launch::async, [this] { return m_strategy->ForceCloseManual({}); });
            std::stop_source stopped;
            stopped.request_stop();
            try {
                const auto probe = m_strategy->ForceCloseManual(stopped.get_token());
                if (probe.Detail && probe.Detail->find("already_pending") != std::string::npos) {
                    RunThroughWaits([&] { m_strategy->OnTimerTick(m_clock->GetUtcNow(), {}); });
                    return waiting.get();
                }
            } catch (const Norv::Base::OperationCanceledException&) {
                // The probe took the slot; the tick drops it and the request tries again.
            }
            waiting.get();
            m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
        }
    }
};

// B's send answers no outcome and its account cannot be read: the set is left to the user while
// the instance is still Opening. The user's force close is accepted there and reads B back. Listed,
// B is closed with A, and the set ends Closed with the instance advancing its cycle. Never listed,
// B never opened: the set never held both legs, so once A is closed it is undone (Cancelled, not
// counted as a cycle) and the instance waits for the next entry.
TEST_F(HedgingSetMoveTests, AForceCloseInOpeningWithASetLeftToTheUserClosesItsLegs) {
    auto& strategy = LeaveOpeningSetToUser();
    Abs::PlatformOrderSnapshot listed;
    listed.OrderId = Core::OrderId("B-77");
    listed.Symbol = Core::Symbol(Set().B->Symbol);
    listed.Side = Set().B->Side;
    listed.Volume = Set().B->RequestedVolume;
    listed.OpenPrice = D("2000.50");
    listed.OpenedAt = m_clock->GetUtcNow();
    m_b->SetOpenOrders({listed});

    EXPECT_EQ(ForceClose(), ManualCloseResult::Ok());
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Closed");
    ASSERT_FALSE(m_b->CloseRequests().empty());
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId("B-77"));
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Cooldown");
}

TEST_F(HedgingSetMoveTests, AForceCloseOfASetLeftToTheUserWhoseSendNeverOpenedUndoesIt) {
    auto& strategy = LeaveOpeningSetToUser();
    m_b->SetOpenOrders({});

    EXPECT_EQ(ForceClose(), ManualCloseResult::Ok());
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "OpenFailed");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Cancelled");
    EXPECT_TRUE(m_events->OfKind("execution_set.closed").empty());
    EXPECT_EQ(m_events->OfKind("execution_set.cancelled").size(), 1u);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "WaitingEntry");
}

// A set left to the user whose last open leg its broker then closes (the user closed it at the
// terminal) ends Closed, and the instance goes on; it is not left ManualIntervention for good.
TEST_F(HedgingSetMoveTests, ABrokerCloseOfTheLastOpenLegOfASetLeftToTheUserEndsIt) {
    m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 1, false, D("0")};
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{1, FailureAction::Ignore, std::nullopt};
    auto& strategy = Started();
    OpenAndFill();
    m_a->EnqueueCloseResult(Abs::CloseOrderResult::Rejected("busy", T0()));
    m_clock->Advance(TimeSpan::FromSeconds(1));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    ASSERT_EQ(m_sets->GetById("SI-1-set-1")->Status, "ManualIntervention");
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Closing);

    auto closed = Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("1999.00"));
    closed.Event.Profit = D("-10");
    strategy.OnOrderEvent(closed, {});
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Profit, D("-10"));
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(m_events->OfKind("execution_set.closed").size(), 1u);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
}

// A set restored Pending while the instance hedges, both legs then closed by their broker: the
// flat-set rule ends it as a set that never hedged (Cancelled) and the instance goes back to
// waiting for an entry. Nothing throws out of the loop and nothing is parked: no leg is left for
// the user to decide on.
TEST_F(HedgingSetMoveTests, AFlatSetRestoredPendingIsCancelledAndTheInstanceWaitsForAnEntry) {
    Started();
    OpenAndFill();
    auto set = Set();
    m_strategy.reset();
    set.Status = ExecutionSetStatus::Pending;
    ReattachSeed seed;
    seed.TargetStatus = StrategyInstanceStatus::Hedging;
    seed.ActiveSet = set;
    seed.ExecutionSetSequenceSeed = 1;
    seed.ClassificationText = "CleanIntact";
    seed.ActiveExecutionSetId = set.Id;
    auto& strategy = Build("SI-1");
    strategy.SetReattachSeed(seed);
    strategy.OnInit({});
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);

    EXPECT_NO_THROW({
        strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("1999")), {});
        strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Closed, D("1999")), {});
    });
    EXPECT_EQ(m_sets->GetById(set.Id)->Status, "Cancelled");
    EXPECT_TRUE(m_events->OfKind("execution_set.closed").empty());
    EXPECT_EQ(m_events->OfKind("execution_set.cancelled").size(), 1u);
    EXPECT_TRUE(m_logger->ByEventId(19).empty());
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
}

} // namespace
