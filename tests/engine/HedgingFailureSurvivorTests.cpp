/*
 * Checks what happens to the leg left open when the broker closes the other leg of a hedging set.
 * A close event is handed straight to the strategy, which applies the configured survivor rule;
 * the tests then compare event rows, requests seen by the fake platforms, stored set rows and the
 * final status. One test walks a table of rules, the other makes the platform refuse the level
 * change. The set must be open and filled before a leg is closed, since the event carries that
 * leg's ticket.
 */
#include "HedgingStrategyTestsFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Abs::OrderEventKind;
namespace Core = Norv::Vorerev::Core;

// One leg of a hedging set closed at the broker; the rule decides what happens to the other.
// The set opens A long at 2000.00 and B short at 2000.50, point 0.01.
class HedgingFailureSurvivorTests : public HedgingStrategyFixture {
protected:
    // The price 1995 is the same for either leg; the survivor's expected levels are measured from
    // its own fill, so this value does not enter them. A nullopt reason stands for a close that
    // came without one.
    void CloseAtBroker(OrderRole role, std::optional<Abs::OrderCloseReason> reason) {
        auto evt = Event(role == OrderRole::A ? AccountA : AccountB, TicketOf(role), OrderEventKind::Closed, D("1995"));
        evt.Event.Reason = reason;
        m_strategy->OnOrderEvent(evt, {});
    }
    // Gives marker text for a missing row or payload, so a failed comparison shows which of the
    // two was absent. Only the first row of the kind is read.
    std::string Payload(std::string_view kind) {
        const auto rows = m_events->OfKind(kind);
        return rows.empty() ? "<missing>" : rows[0].PayloadJson.value_or("<none>");
    }
};

TEST_F(HedgingFailureSurvivorTests, TheSurvivorGetsWhatItsRuleSays) {
    using Mode = SurvivorMode;
    struct Case {
        const char* Name;
        SurvivorRuleConfig Rule;
        OrderRole Closed;
        std::optional<Abs::OrderCloseReason> Reason;
        std::vector<std::string> Kinds;  // rows after the close's own row
        // Both empty means that no modify request may be sent at all; one empty means the request
        // goes out with that level unset.
        std::optional<Norv::Base::Decimal> TakeProfit, StopLoss;  // of a modify request, if one is sent
        StrategyInstanceStatus Status;
    };
    const FixedTakeProfitConfig tp100{true, D("100")};
    const FixedStopLossConfig sl60{true, D("60")};
    const FixedStopLossConfig slOff{false, D("60")};
    // With point 0.01, 100 points are 1.00 and 60 points are 0.60. The short leg gets 2000.50 -
    // 1.00 = 1999.50 and 2000.50 + 0.60 = 2001.10, the long leg 2000.00 + 1.00 = 2001.00.
    const std::vector<Case> cases{
        {"manual", {Mode::Manual, tp100, sl60}, OrderRole::A, Abs::OrderCloseReason::StopLoss, {"survivor.manual"},
         std::nullopt, std::nullopt, StrategyInstanceStatus::Hedging},
        // Levels from the fill price: a short survivor B filled at 2000.50.
        {"modify, short survivor", {Mode::ModifyOrderTpSl, tp100, sl60}, OrderRole::A, Abs::OrderCloseReason::TakeProfit,
         {"survivor.modify_tpsl"}, D("1999.50"), D("2001.10"), StrategyInstanceStatus::Hedging},
        // A long survivor A filled at 2000.00, stop-loss off.
        {"modify, long survivor, take-profit only", {Mode::ModifyOrderTpSl, tp100, slOff}, OrderRole::B,
         Abs::OrderCloseReason::StopLoss, {"survivor.modify_tpsl"}, D("2001.00"), std::nullopt,
         StrategyInstanceStatus::Hedging},
        // The survivor is closed at once; the fake broker confirms and the cycle advances.
        {"immediate close", {Mode::ImmediateClose, tp100, sl60}, OrderRole::A, Abs::OrderCloseReason::StopLoss,
         {"survivor.close_immediate", "execution_set.closing", "execution_set.closed"}, std::nullopt, std::nullopt,
         StrategyInstanceStatus::Cooldown},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        m_config.SurvivorRule = c.Rule;
        // A new id for each case, SI-S1 to SI-S4, keeps their stored rows apart, as the set and
        // order ids are built from it.
        const std::string id = "SI-S" + std::to_string(++n);
        auto& strategy = Started(id);
        OpenAndFill();
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
        const OrderRole survivor = c.Closed == OrderRole::A ? OrderRole::B : OrderRole::A;
        const auto& platform = survivor == OrderRole::A ? m_a : m_b;
        // Counted before the close so that only requests caused by it are compared, whatever was
        // sent earlier.
        const auto modifiesBefore = platform->ModifyRequests().size();
        const auto closesBefore = platform->CloseRequests().size();
        const auto survivorTicket = TicketOf(survivor);
        // Drops the opening rows; row 0 is then the close and row 1 the survivor decision read
        // below.
        m_events->Clear();

        CloseAtBroker(c.Closed, c.Reason);

        auto expected = std::vector<std::string>{"order.closed"};
        expected.insert(expected.end(), c.Kinds.begin(), c.Kinds.end());
        EXPECT_EQ(m_events->Kinds(), expected);
        const auto decisionRow = m_events->Rows().at(1);
        EXPECT_EQ(decisionRow.OrderId, id + "-set-1-" + ToString(survivor));
        // The reason is dereferenced, so a case in this table must carry one; a close without a
        // reason is covered by the other test.
        EXPECT_EQ(decisionRow.PayloadJson, R"({"closedLeg":")" + ToString(c.Closed) + R"(","survivorLeg":")" +
                                               ToString(survivor) + R"(","closedReason":")" +
                                               Core::EnumToString(*c.Reason) + R"("})");
        const auto modifies = platform->ModifyRequests();
        if (c.TakeProfit || c.StopLoss) {
            ASSERT_EQ(modifies.size(), modifiesBefore + 1);
            EXPECT_EQ(modifies.back().OrderId.ToString(), survivorTicket);
            EXPECT_EQ(modifies.back().TakeProfit, c.TakeProfit);
            EXPECT_EQ(modifies.back().StopLoss, c.StopLoss);
        } else {
            EXPECT_EQ(modifies.size(), modifiesBefore);
        }
        const bool closes = c.Rule.Mode == Mode::ImmediateClose;
        EXPECT_EQ(platform->CloseRequests().size(), closesBefore + (closes ? 1 : 0));
        if (closes) {
            // The role is fixed as B, which holds because the one immediate-close case closes A.
            EXPECT_EQ(Payload("execution_set.closing"),
                      R"({"setId":")" + id + R"(-set-1","targetRoles":"B","trigger":"survivor_immediate_close"})");
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Closed");
        } else {
            EXPECT_EQ(Set().Status, ExecutionSetStatus::Hedging);
        }
        EXPECT_EQ(strategy.Status(), c.Status);
    }
}

// A refused take-profit and stop-loss change is recorded, not retried; the set keeps hedging.
TEST_F(HedgingFailureSurvivorTests, ARefusedTakeProfitAndStopLossIsOnlyReported) {
    {
        auto& strategy = Started("SI-F1");
        OpenAndFill();
        Abs::ModifyOrderTpSlResult refused;
        refused.Status = Abs::ModifyOrderTpSlStatus::StopsLevelViolated;
        refused.Message = "too \"close\"";
        // Queued before the close, since the strategy sends the modify request in response to that
        // event.
        m_b->EnqueueModifyResult(refused);
        m_events->Clear();
        CloseAtBroker(OrderRole::A, std::nullopt);
        EXPECT_EQ(m_events->Kinds(),
                  (std::vector<std::string>{"order.closed", "survivor.modify_tpsl", "order.modify_tpsl_failed"}));
        EXPECT_EQ(m_events->OfKind("survivor.modify_tpsl").at(0).PayloadJson,
                  R"({"closedLeg":"A","survivorLeg":"B","closedReason":""})");
        const auto failed = m_events->OfKind("order.modify_tpsl_failed").at(0);
        EXPECT_EQ(failed.PayloadJson, R"({"survivorLeg":"B","status":"StopsLevelViolated","message":"too \"close\""})");
        EXPECT_EQ(failed.OrderId, "SI-F1-set-1-B");
        EXPECT_EQ(m_b->ModifyRequests().size(), 1u);
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
        EXPECT_EQ(Set().B->Status, OrderStatus::Opened);

        // Its later close at the broker completes the set.
        CloseAtBroker(OrderRole::B, Abs::OrderCloseReason::TakeProfit);
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
        EXPECT_EQ(m_sets->GetById("SI-F1-set-1")->Status, "Closed");
    }
}

} // namespace
