#include "HostScenarioFixture.h"

#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Engine/Resume/RuntimeStateReconstructor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Testing::SimulatedBroker;
using St = StrategyInstanceStatus;

class HostEndScenarioTests : public HostScenarioFixture {};

// A close that keeps failing hands the set to the user and the close-failure stop parks the
// instance; the user's End (a stop of the parked instance) closes the leg left open, and the set
// ends Closed with both legs' figures and its exit basis, the instance ended.
TEST_F(HostEndScenarioTests, EndOnAParkedInstanceClosesTheSetWithItsFigures) {
    RunBody([&] {
        Start();
        OpenOneSet(1);
        const auto ticketA = Ticket(OrderRole::A);
        for (int i = 0; i < 3; ++i) {
            m_broker.FailNextClose(m_accountA, Abs::CloseOrderStatus::Rejected, "off quotes");
        }
        ProfitQuotes();
        Until([&] { return Status() == St::Paused; });
        ASSERT_EQ(StoredSetStatus(1), "ManualIntervention");
        ASSERT_EQ(StoredOrderStatus(1, "A"), "CloseFailed");
        ASSERT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Open);

        StopThroughHost(StopReason::UserStop);
        Until([&] { return LoopEnded(); });

        EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Closed);
        const auto set = m_sets->GetById(SetId(1)).value();
        EXPECT_EQ(set.Status, "Closed");
        EXPECT_TRUE(set.ClosedAt.has_value());
        EXPECT_TRUE(set.ExitBasisPoints.has_value());
        for (const char* role : {"A", "B"}) {
            SCOPED_TRACE(role);
            const auto order = m_orders->GetById(OrderOf(1, role)).value();
            EXPECT_EQ(order.Status, "Closed");
            EXPECT_TRUE(order.Profit.has_value());
            EXPECT_TRUE(order.ClosePrice.has_value());
        }
        const auto row = m_instances->GetById(m_instanceId).value();
        EXPECT_TRUE(row.EndedAt.has_value());
        EXPECT_NE(row.Status, "Paused");
        EXPECT_EQ(OfKind("execution_set.closed").size(), 1u);
        EXPECT_EQ(OfKind("strategy.stopped").size(), 1u);
    });
}

// The ledger in a file, so a test can end the program and run it again over the same ledger.
struct LedgerFile {
    Norv::Testing::TempDir Dir{"norv-end-restart"};
};

class HostStopRestartScenarioTests : public LedgerFile, public HostScenarioFixture {
protected:
    HostStopRestartScenarioTests() : HostScenarioFixture((Dir.Path() / "state.db").string()) {}

    // The program ends while the instance is stopping: the host goes, and the ledger file is closed
    // as the stop left it (the status row written, the rest of the stop not yet).
    void EndTheProgramWhileStopping(bool windDownRow, const std::string& reason = "UserStop") {
        DisposeHost();
        m_instances->UpdateLayeredState(m_instanceId, "Stopping", m_clock->GetUtcNow(), std::nullopt, std::nullopt,
                                        std::nullopt);
        if (windDownRow) {
            Repos::StrategyEventAppend row;
            row.StrategyInstanceId = m_instanceId;
            row.ExecutionSetId = SetId(1);
            row.OccurredAt = m_clock->GetUtcNow();
            row.Kind = "strategy.winddown_started";
            row.Level = "Information";
            row.PayloadJson = R"({"reason":")" + reason + R"(","openLegs":2})";
            m_events->Append(row);
        }
        CloseLedger();
    }
    // The next run: the same ledger file, the instance rebuilt from it and reattached.
    RecoveryClassification RestartAndReattach() {
        OpenLedger();
        MakeHost();
        std::vector<BrokerOpenOrders> open;
        for (const auto& account : {m_accountA, m_accountB}) {
            open.push_back(BrokerOpenOrders{account, m_broker.Platform(account)->QueryOpenOrders({})});
        }
        const auto reconstructed =
            RuntimeStateReconstructor::Reconstruct(m_sets->ListByInstance(m_instanceId), m_orders->ListByInstance(m_instanceId),
                                                   open, m_config.Execution->IntervalSeconds);
        m_host->Reattach(ReattachHedgingRequest{m_instanceId, m_config, Request().Accounts}, reconstructed);
        return reconstructed.Classification;
    }
};

// The user's stop was under way when the program ended; the restarted instance does not trade on,
// it finishes the stop: with the set still hedged it closes both legs and ends, with the set
// already closed it ends at once.
TEST_F(HostStopRestartScenarioTests, AStopBeforeARestartIsCarriedOnAfterIt) {
    RunBody([&] {
        Start();
        OpenOneSet(1);
        const auto ticketA = Ticket(OrderRole::A);
        const auto ticketB = Ticket(OrderRole::B);
        EndTheProgramWhileStopping(true);

        ASSERT_EQ(RestartAndReattach(), RecoveryClassification::CleanIntact);
        Until([&] { return LoopEnded(); });

        EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Closed);
        EXPECT_EQ(m_broker.FindOrder(m_accountB, ticketB)->State, SimulatedBroker::OrderState::Closed);
        const auto set = m_sets->GetById(SetId(1)).value();
        EXPECT_EQ(set.Status, "Closed");
        EXPECT_TRUE(set.ExitBasisPoints.has_value());
        // Closed at once at the entry quotes: each leg gives up the spread it was opened across.
        EXPECT_EQ(m_orders->GetById(OrderOf(1, "A"))->Profit, D("-1"));
        EXPECT_EQ(m_orders->GetById(OrderOf(1, "B"))->Profit, D("-1"));
        const auto row = m_instances->GetById(m_instanceId).value();
        EXPECT_EQ(row.Status, "Finished");
        EXPECT_TRUE(row.EndedAt.has_value());
        EXPECT_EQ(OnlyPayload("strategy.stopped"), R"({"reason":"UserStop","winddownSuccess":true})");
        EXPECT_EQ(m_sets->ListByInstance(m_instanceId).size(), 1u);
    });
}

// A failure-protection stop keeps its reason across the restart: the instance ends Failed, not as
// though the user had stopped it.
TEST_F(HostStopRestartScenarioTests, AFailureStopBeforeARestartIsCarriedOnWithItsReason) {
    RunBody([&] {
        Start();
        OpenOneSet(1);
        EndTheProgramWhileStopping(true, "CloseFailureStop");

        ASSERT_EQ(RestartAndReattach(), RecoveryClassification::CleanIntact);
        Until([&] { return LoopEnded(); });

        EXPECT_EQ(StoredSetStatus(1), "Closed");
        EXPECT_EQ(StoredInstanceStatus(), "Failed");
        EXPECT_EQ(OnlyPayload("strategy.stopped"), R"({"reason":"CloseFailureStop","winddownSuccess":true})");
    });
}

TEST_F(HostStopRestartScenarioTests, AStopBeforeARestartWhoseSetHadClosedEndsTheInstanceAtOnce) {
    RunBody([&] {
        Start();
        OpenOneSet(1);
        ProfitQuotes();
        Until([&] { return Status() == StrategyInstanceStatus::Cooldown; });
        ASSERT_EQ(StoredSetStatus(1), "Closed");
        EndTheProgramWhileStopping(false);

        ASSERT_EQ(RestartAndReattach(), RecoveryClassification::CleanFlat);
        Until([&] { return LoopEnded(); });

        const auto row = m_instances->GetById(m_instanceId).value();
        EXPECT_EQ(row.Status, "Finished");
        EXPECT_TRUE(row.EndedAt.has_value());
        EXPECT_EQ(OnlyPayload("strategy.stopped"), R"({"reason":"UserStop"})");
        EXPECT_EQ(m_sets->ListByInstance(m_instanceId).size(), 1u);
    });
}

} // namespace
