#include "HedgingStrategyTestsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::Decimal;
using Norv::Base::TimeSpan;
using Abs::BrokerOrderSubmitResult;
using Abs::CloseOrderResult;
using Abs::OrderEventKind;
namespace Core = Norv::Vorerev::Core;

// What counts as open, and what it is worth, on the strategy's own paths: the close rule, the
// reconnect's read-back, the stop.
class HedgingOpenLegTests : public HedgingStrategyFixture {
protected:
    void CloseAtBroker(OrderRole role, const char* price, const char* profit) {
        auto evt = Event(role == OrderRole::A ? AccountA : AccountB, TicketOf(role), OrderEventKind::Closed, D(price));
        evt.Event.Profit = D(profit);
        evt.Event.Reason = Abs::OrderCloseReason::StopLoss;
        m_strategy->OnOrderEvent(evt, {});
    }
    void Marks(const char* a, const char* b) {
        m_a->SetProfitCalculator([v = D(a)](const Norv::Testing::ProfitQuery&) { return std::optional<Decimal>(v); });
        m_b->SetProfitCalculator([v = D(b)](const Norv::Testing::ProfitQuery&) { return std::optional<Decimal>(v); });
    }
};

// Leg A was closed by its broker at a loss of 50 and the survivor rule leaves B to the user. The
// close rule (10 of profit over both legs) counts A at its realised 50 down, never at a mark
// worked out from today's quote: B's 5 does not close the set, B's 70 does.
TEST_F(HedgingOpenLegTests, AClosedLegCountsAtItsRealisedProfitInTheCloseRule) {
    m_config.SurvivorRule->Mode = SurvivorMode::Manual;
    m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 1, true, D("10")};
    auto& strategy = Started();
    OpenAndFill();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    CloseAtBroker(OrderRole::A, "1995.00", "-50");
    ASSERT_EQ(Set().A->Status, OrderStatus::Closed);
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);

    Marks("80", "5");  // a mark of A at the quote would be 80: 85 in all, enough to close
    m_clock->Advance(TimeSpan::FromSeconds(2));
    QuotesAgain();
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_TRUE(m_b->CloseRequests().empty());
    EXPECT_EQ(Set().Status, ExecutionSetStatus::Hedging);
    EXPECT_EQ(Set().A->Profit, D("-50"));
    EXPECT_FALSE(Set().A->LiveProfit);  // no market figure is kept for a flat leg
    EXPECT_TRUE(m_strategy->GetCurrentLiveLegProfits()->size() == 1u);  // B's only

    Marks("80", "70");  // -50 + 70 = 20
    m_clock->Advance(TimeSpan::FromSeconds(1));
    QuotesAgain();
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(m_b->CloseRequests().size(), 1u);
    EXPECT_TRUE(m_a->CloseRequests().empty());
}

// A leg whose close was given up is still open at its broker: after its account's link comes
// back, its open orders are read, and a leg no longer listed (the user closed it at the terminal)
// is booked closed.
TEST_F(HedgingOpenLegTests, ACloseFailedLegIsReadBackAfterAReconnect) {
    m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 1, false, D("0")};
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{1, FailureAction::Ignore, std::nullopt};
    auto& strategy = Started();
    OpenAndFill();
    m_a->EnqueueCloseResult(CloseOrderResult::Rejected("busy", T0()));
    m_clock->Advance(TimeSpan::FromSeconds(1));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "CloseFailed");
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Closed");

    LoseLink(AccountA);
    m_a->SetOpenOrders({});
    RestoreLink(AccountA);
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_EQ(m_events->OfKind("reconnect.reconcile.broker_closed_detected").size(), 1u);
}

// The stop asks every order of the instance, not only the active set's: a late order of a send
// called never opened whose close was refused is live, so the stop parks the instance instead
// of ending it with that order open and nobody watching it.
TEST_F(HedgingOpenLegTests, AStopWithALateOrderStillOpenParksInsteadOfEnding) {
    auto& strategy = Started();
    m_b->EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Unknown("timed out", m_clock->GetUtcNow()));
    RunThroughWaits([&] { OpeningQuotes(); });
    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
    const auto b = m_orders->GetById("SI-1-set-1-B");
    ASSERT_EQ(b->Status, "OpenFailed");
    ASSERT_FALSE(State().ActiveSet.has_value());
    m_clock->Advance(TimeSpan::FromSeconds(20));

    m_b->SetCloseHandler(
        [this](const Abs::CloseOrderRequest&) { return CloseOrderResult::Rejected("off quotes", m_clock->GetUtcNow()); });
    Abs::OrderEvent late;
    late.OrderId = Core::OrderId("900001");
    late.Kind = OrderEventKind::Filled;
    late.OccurredAt = m_clock->GetUtcNow();
    late.Symbol = b->Symbol;
    late.Side = b->Side == "Buy" ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    late.Volume = b->RequestedVolume;
    late.FilledVolume = b->RequestedVolume;
    late.Price = D("2000.40");
    RunThroughWaits([&] { strategy.OnOrderEvent(OrderEventReceived{late.OccurredAt, Core::AccountId(AccountB), late}, {}); });
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "CloseFailed");

    m_events->Clear();
    RunThroughWaits([&] { strategy.OnStopping(StopReason::UserStop, {}); });
    EXPECT_EQ(m_events->OfKind("strategy.stopped").size(), 0u);
    ASSERT_EQ(m_events->OfKind("strategy.stop_parked").size(), 1u);
    EXPECT_EQ(m_events->OfKind("strategy.stop_parked")[0].PayloadJson, R"({"reason":"UserStop","openLegs":1})");
    EXPECT_NE(strategy.Status(), StrategyInstanceStatus::Finished);
}

} // namespace
