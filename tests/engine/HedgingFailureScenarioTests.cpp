/*
 * Runs a two-leg set through the loss and return of one account's connection, against a simulated
 * broker that keeps changing orders while the engine gets no events from the lost account. Each
 * test drops an account, lets the broker act, checks that the instance stays Paused, then regains
 * the connection and checks that runtime state and stored rows catch up with the broker.
 */
#include "HedgingScenarioFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;

using HedgingFailureScenarioTests = HedgingScenarioFixture;

TEST_F(HedgingFailureScenarioTests, ATicketClosedWhileTheAccountWasAwayIsFoundOnItsReturn) {
    Start();
    OpenOneSet(1);
    const auto ticketA = *Ticket(OrderRole::A);
    const auto ticketB = *Ticket(OrderRole::B);
    // Taken before the drop, so KindsFrom(mark) below begins with account.disconnected and leaves
    // out the rows written while the set opened.
    auto mark = m_events->Rows().size();

    Settle([&] { m_broker.DropConnection(m_accountA); });
    ASSERT_EQ(Status(), StrategyInstanceStatus::Paused);
    // The stop-loss hits while the account is away: its event never arrives.
    m_broker.CloseByBroker(m_accountA, ticketA, Abs::OrderCloseReason::StopLoss);
    // Time passing does not reveal the close: leg A still reads Opened in memory although the
    // broker has closed it, and only the reconnect corrects that.
    Settle([&] { m_clock->Advance(TimeSpan::FromMilliseconds(250)); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(m_hedging->RuntimeState()->ActiveSet->A->Status, OrderStatus::Opened);

    Settle([&] { m_broker.RegainConnection(m_accountA); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"account.disconnected", "reconnect.reconcile.broker_closed_detected",
                                                         "survivor.modify_tpsl", "account.reconnected"}));
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Opened");
    // The survivor's levels reached the broker, measured from its fill at 2000.50.
    const auto survivor = m_broker.FindOrder(m_accountB, ticketB);
    ASSERT_TRUE(survivor);
    EXPECT_EQ(survivor->State, SimulatedBroker::OrderState::Open);
    // B is short, so its take-profit lies below the fill and its stop-loss above: 2000.50 - 1.50 =
    // 1999.00 and 2000.50 + 0.60 = 2001.10.
    EXPECT_EQ(survivor->TakeProfit, D("1999.00"));
    EXPECT_EQ(survivor->StopLoss, D("2001.10"));

    // The survivor's own close at the broker ends the set and the cycle moves on.
    mark = m_events->Rows().size();
    Settle([&] { m_broker.CloseByBroker(m_accountB, ticketB, Abs::OrderCloseReason::TakeProfit); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Cooldown);
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_TRUE(m_hedging->IsRunning());
}

TEST_F(HedgingFailureScenarioTests, AFillArrivingWhileParkedFromOpeningCompletesTheSetAfterTheReturn) {
    Start();
    Quotes("1999.90", "2000.00", "2000.50", "2000.60");
    ASSERT_EQ(Status(), StrategyInstanceStatus::Opening);
    Settle([&] { m_broker.DropConnection(m_accountB); });
    ASSERT_EQ(Status(), StrategyInstanceStatus::Paused);
    // A's fill arrives while parked; B's fill happens at the broker while B is away.
    m_broker.FillPending();
    // Waits on the leg itself because the instance status stays Paused and so cannot show that the
    // fill was handled.
    Until([&] { return m_hedging->RuntimeState()->ActiveSet->A->Status == OrderStatus::Opened; });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Paused);
    EXPECT_TRUE(m_hedging->IsRunning());

    Settle([&] { m_broker.RegainConnection(m_accountB); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(m_hedging->RuntimeState()->ActiveSet->Status, ExecutionSetStatus::Hedging);
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Opened");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Hedging");
}

} // namespace
