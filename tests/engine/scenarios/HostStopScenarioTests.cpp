#include "HostScenarioFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::Decimal;
using St = StrategyInstanceStatus;

// What the user presses while B's last refused close is being answered.
enum class UserAct { Stop, Detach };

class HostStopScenarioTests : public HostScenarioFixture, public ::testing::WithParamInterface<UserAct> {};

// The close rule closes both legs. B's broker fills 0.04 of its 0.10 and then keeps refusing, "Trade
// context busy"; the user acts while the last of the close loop's tries is refused, so the user's
// command is read with the close-failure stop that the given-up close queues. Either way the host's
// call returns, and the loop has ended: a stop hands B to the user, its row CloseFailed with the part
// the broker filled, the set ManualIntervention and the instance's row parked for the restart to
// offer its close; a detach leaves the instance as it stood.
TEST_P(HostStopScenarioTests, APartialCloseThenRefusedClosesThenTheUsersCommandReturns) {
    const UserAct act = GetParam();
    RunBody([&] {
        Start();
        OpenOneSet(1);
        const Decimal partProfit = D("-0.40");
        const Decimal partCommission = D("-0.28");
        std::atomic<int> closesB{0};
        std::atomic<bool> returned{false};
        std::optional<StopOutcome> outcome;
        std::optional<std::thread> user;
        m_broker.Platform(m_accountB)->SetCloseHandler([&](const Abs::CloseOrderRequest&) {
            const int call = ++closesB;
            if (call == 1) {
                return Abs::CloseOrderResult::PartiallyClosed(D("0.04"), D("2000.50"), partProfit, m_clock->GetUtcNow(),
                                                              partCommission, D("0"));
            }
            if (call == 3) {
                user.emplace([&] {
                    if (act == UserAct::Stop) {
                        outcome = m_host->Stop(StopReason::UserStop);
                    } else {
                        m_host->Detach();
                    }
                    returned.store(true);
                });
                while (QueuedCommands() == 0) std::this_thread::yield();
            }
            return Abs::CloseOrderResult::Rejected("Trade context busy", m_clock->GetUtcNow());
        });

        ProfitQuotes();
        // Once the loop has ended the call returns by itself; one still waiting on a loop that runs
        // on is let go by the host's disposal, so the test fails instead of hanging.
        Until([&] { return LoopEnded(); });
        const bool ended = LoopEnded();
        if (!ended) m_host->Dispose();
        user->join();
        ASSERT_TRUE(ended) << "the loop runs on, parked, and the user's call waits on it";

        EXPECT_TRUE(LoopEnded());
        EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
        EXPECT_FALSE(m_host->IsRunning());
        EXPECT_EQ(StoredOrderStatus(1, "A"), "Closed");
        const auto b = m_orders->GetById(OrderOf(1, "B")).value();
        EXPECT_TRUE(b.Status == "CloseFailed" || b.Status == "Closing") << b.Status;  // open, with the user
        EXPECT_EQ(b.ClosedVolume, D("0.04"));
        EXPECT_EQ(b.Profit, partProfit);
        EXPECT_EQ(b.Commission, partCommission);
        const auto row = m_instances->GetById(m_instanceId).value();
        EXPECT_FALSE(row.EndedAt.has_value());
        if (act == UserAct::Stop) {
            EXPECT_EQ(outcome, StopOutcome::LeftToUser);  // the caller is told a leg stays open
            EXPECT_EQ(b.Status, "CloseFailed");
            EXPECT_EQ(StoredSetStatus(1), "ManualIntervention");
            EXPECT_EQ(row.Status, "Paused");
            EXPECT_EQ(OfKind("strategy.stop_parked").size(), 1u);
            EXPECT_TRUE(OfKind("strategy.stopped").empty());
            // The user's stop took the given-up close up once more, and gave up after its own tries.
            EXPECT_GT(closesB.load(), 3);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Acts, HostStopScenarioTests, ::testing::Values(UserAct::Stop, UserAct::Detach),
                         [](const ::testing::TestParamInfo<UserAct>& param) {
                             return param.param == UserAct::Stop ? "Stop" : "Detach";
                         });

} // namespace
