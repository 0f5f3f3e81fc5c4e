#include "HedgingScenarioFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::Decimal;
using Norv::Testing::SimulatedBroker;

// The close-with-retry loop on the real loop against the simulated broker: what it books is
// what the broker realised.
class HedgingCloseLoopScenarioTests : public HedgingScenarioFixture {
protected:
    std::size_t Kinds(std::string_view kind) { return m_events->OfKind(kind).size(); }
};

// The close rule closes both legs; B's broker takes only 0.04 of its 0.10 and then refuses the
// rest until the set is left to the user. The user's stop closes the rest at another price. The
// leg's row then holds both parts: its profit is what the broker realised over both closes.
TEST_F(HedgingCloseLoopScenarioTests, APartialCloseThenRefusedClosesThenStopAddsUpBothParts) {
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{2, FailureAction::Ignore, std::nullopt};
    Start();
    OpenOneSet(1);
    const auto ticketB = *Ticket(OrderRole::B);
    m_broker.PartiallyCloseNext(m_accountB, D("0.04"));
    m_broker.FailNextClose(m_accountB, Abs::CloseOrderStatus::Rejected, "off quotes");
    KeepQuoting();
    Quotes("2001.00", "2001.10", "2000.40", "2000.50");
    Until([&] { return m_hedging->RuntimeState()->ActiveSet->Status == ExecutionSetStatus::ManualIntervention; });
    const auto firstPart = m_broker.FindOrder(m_accountB, ticketB)->RealisedProfit;
    auto b = m_orders->GetById("SI-1-set-1-B");
    ASSERT_EQ(b->Status, "CloseFailed");
    EXPECT_EQ(b->Profit, firstPart);

    // The rest closes at a price 20 points lower: its part differs from the first.
    Quotes("2001.00", "2001.10", "2000.20", "2000.30");
    Settle([&] { m_hedging->Stop(StopReason::UserStop); });
    Until([&] { return m_orders->GetById("SI-1-set-1-B")->Status == "Closed"; });
    const auto atBroker = *m_broker.FindOrder(m_accountB, ticketB);
    ASSERT_EQ(atBroker.State, SimulatedBroker::OrderState::Closed);
    ASSERT_NE(atBroker.RealisedProfit, firstPart * Decimal(2));  // the parts are not alike
    b = m_orders->GetById("SI-1-set-1-B");
    EXPECT_EQ(b->Profit, atBroker.RealisedProfit);
    const auto closes = m_broker.Platform(m_accountB)->CloseRequests();
    ASSERT_EQ(closes.size(), 3u);
    EXPECT_EQ(closes.back().Volume, D("0.06"));  // only the rest is asked for
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
}

// As above, but the rest is closed at B's broker while B's account is away, and no report of it
// ever comes: the reconcile on B's return finds the order gone and reads the broker's record of
// its closes, so the row holds both parts' figures, not the first part's as the whole order's.
TEST_F(HedgingCloseLoopScenarioTests, APartialCloseThenTheRestClosedWhileAwayAddsUpBothPartsOnTheReturn) {
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{2, FailureAction::Ignore, std::nullopt};
    Start();
    OpenOneSet(1);
    const auto ticketB = *Ticket(OrderRole::B);
    m_broker.PartiallyCloseNext(m_accountB, D("0.04"));
    m_broker.FailNextClose(m_accountB, Abs::CloseOrderStatus::Rejected, "off quotes");
    KeepQuoting();
    Quotes("2001.00", "2001.10", "2000.40", "2000.50");
    Until([&] { return m_hedging->RuntimeState()->ActiveSet->Status == ExecutionSetStatus::ManualIntervention; });
    const auto firstPart = m_broker.FindOrder(m_accountB, ticketB)->RealisedProfit;
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-B")->Profit, firstPart);

    Quotes("2001.00", "2001.10", "2000.20", "2000.30");
    Settle([&] { m_broker.DropConnection(m_accountB); });
    m_broker.CloseByBroker(m_accountB, ticketB, Abs::OrderCloseReason::Broker);
    Settle([&] { m_broker.RegainConnection(m_accountB); });
    Until([&] { return m_orders->GetById("SI-1-set-1-B")->Status == "Closed"; });
    const auto atBroker = *m_broker.FindOrder(m_accountB, ticketB);
    ASSERT_EQ(atBroker.State, SimulatedBroker::OrderState::Closed);
    ASSERT_NE(atBroker.RealisedProfit, firstPart);
    const auto b = m_orders->GetById("SI-1-set-1-B");
    EXPECT_EQ(b->Profit, atBroker.RealisedProfit) << *b;
    EXPECT_EQ(b->ClosedVolume, D("0.10")) << *b;
}

// B's close is carried out but its answer comes too late (a time-out): the loop reads B's
// account, finds the order gone and books it closed at once, without a refused attempt or a
// second close; the broker's report of the close brings its figures.
TEST_F(HedgingCloseLoopScenarioTests, ACloseTimeOutIsReadBack) {
    Start();
    OpenOneSet(1);
    const auto ticketB = *Ticket(OrderRole::B);
    m_broker.SetRaiseEventsForClientCloses(true);
    m_broker.LoseNextCloseReply(m_accountB);
    KeepQuoting();
    Quotes("2001.00", "2001.10", "2000.40", "2000.50");
    Until([&] {
        const auto b = m_orders->GetById("SI-1-set-1-B");
        return b->Status == "Closed" && b->Profit.has_value();
    });
    EXPECT_EQ(m_broker.Platform(m_accountB)->CloseRequests().size(), 1u);
    EXPECT_EQ(Kinds("order.close_failed"), 0u);
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Profit, m_broker.FindOrder(m_accountB, ticketB)->RealisedProfit);
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
}

// The close rule closes A, then B, the set's last leg; B's close is carried out but its answer is
// lost. Whether or not B's broker reports the close, B's row gets the figures the broker realised:
// from the report, or else from the broker's record of the closed order, read at once.
class HedgingLostAnswerCloseTests : public HedgingCloseLoopScenarioTests,
                                    public ::testing::WithParamInterface<bool> {};

TEST_P(HedgingLostAnswerCloseTests, ALostAnswerCloseAsTheSetsLastLegGetsItsFigures) {
    const bool reported = GetParam();
    Start();
    OpenOneSet(1);
    const auto ticketB = *Ticket(OrderRole::B);
    m_broker.SetRaiseEventsForClientCloses(reported);
    m_broker.LoseNextCloseReply(m_accountB);
    KeepQuoting();
    Quotes("2001.00", "2001.10", "2000.40", "2000.50");
    Until([&] { return m_sets->GetById("SI-1-set-1")->Status == "Closed"; });
    const auto b = m_orders->GetById("SI-1-set-1-B");
    const auto atBroker = *m_broker.FindOrder(m_accountB, ticketB);
    EXPECT_EQ(b->Status, "Closed");
    EXPECT_EQ(b->Profit, atBroker.RealisedProfit);
    EXPECT_EQ(b->ClosePrice, atBroker.ClosePrice);
    EXPECT_EQ(b->ClosedVolume, D("0.10"));
    EXPECT_EQ(m_broker.Platform(m_accountB)->CloseRequests().size(), 1u);
    EXPECT_EQ(m_broker.Platform(m_accountB)->CallCount(Norv::Testing::FakePlatformOperation::QueryClosedOrder), 1u);
    EXPECT_EQ(Kinds("order.close_failed"), 0u);
}

INSTANTIATE_TEST_SUITE_P(ReportOrNone, HedgingLostAnswerCloseTests, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Reported" : "Unreported";
                         });

} // namespace
