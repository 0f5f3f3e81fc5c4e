#include "HedgingScenarioFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;

class HedgingControlScenarioTests : public HedgingScenarioFixture {
    friend void SendThrowingOnB(HedgingControlScenarioTests& test, bool manual);

protected:
    // A force close held at the broker by the tick, a force open parked meanwhile, then the
    // loop told to end: the open is answered when the loop ends.
    void EndTheLoopWithARequestParked(bool detach, const std::string& lastRow);

    std::future<ManualOpenResult> ParkForceOpen() {
        return ParkManualRequest<ManualOpenResult>(
            *m_hedging, [this](std::stop_token t) { return m_hedging->ForceOpenManual(HedgingDirection::ALongBShort, t); });
    }
    std::future<ManualCloseResult> ParkForceClose() {
        return ParkManualRequest<ManualCloseResult>(*m_hedging,
                                                    [this](std::stop_token t) { return m_hedging->ForceCloseManual(t); });
    }
    template<class R>
    static bool Ready(std::future<R>& future) {
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    std::string Payload(std::string_view kind) {
        const auto rows = m_events->OfKind(kind);
        return rows.empty() ? "<missing>" : rows.back().PayloadJson.value_or("<none>");
    }
};

// B's send throws (as a platform does for an account that is not connected); A's goes through.
// The loop lives on, A's ticket is stored, B's leg failed, and the compensation closes A.
void SendThrowingOnB(HedgingControlScenarioTests& test, bool manual);

TEST_F(HedgingControlScenarioTests, ASendThatThrowsFailsOnlyItsLegWhenTheEntryIsAutomatic) {
    SendThrowingOnB(*this, false);
}

TEST_F(HedgingControlScenarioTests, ASendThatThrowsFailsOnlyItsLegWhenTheOpenIsManual) { SendThrowingOnB(*this, true); }

TEST_F(HedgingControlScenarioTests, AnAccountBackDuringAUserPauseResumesTheInstanceRightAfterTheUserResumes) {
    Start();
    OpenOneSet(1);
    Settle([&] { m_broker.DropConnection(m_accountA); });
    ASSERT_EQ(Status(), StrategyInstanceStatus::Paused);
    Settle([&] { m_hedging->Pause(); });
    EXPECT_EQ(Payload("user.paused.deferred"), R"({"status":"Paused"})");

    // The account returns; the loop keeps its event until the user resumes.
    auto mark = m_events->Rows().size();
    m_broker.RegainConnection(m_accountA);  // held, so it does not even wake the loop
    Settle([&] { m_clock->Advance(TimeSpan::FromMilliseconds(250)); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(KindsFrom(mark), std::vector<std::string>{});
    EXPECT_EQ(m_hedging->QueuedConnectionEvents(), 1u);

    Settle([&] { m_hedging->Resume(); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"user.resumed.deferred", "account.reconnected"}));
    EXPECT_EQ(Payload("user.resumed.deferred"), R"({"status":"Paused","stillDisconnected":1})");
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Hedging");
}

TEST_F(HedgingControlScenarioTests, AUserPauseWhileOpeningHoldsTheFillsUntilTheResume) {
    Start();
    Quotes("1999.90", "2000.00", "2000.50", "2000.60");
    ASSERT_EQ(Status(), StrategyInstanceStatus::Opening);
    Settle([&] { m_hedging->Pause(); });
    EXPECT_EQ(Payload("user.paused.deferred"), R"({"status":"Opening"})");

    m_broker.FillPending();
    Settle([&] { m_clock->Advance(TimeSpan::FromMilliseconds(250)); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Opening);
    EXPECT_EQ(m_hedging->QueuedOrderEvents(), 2u);
    EXPECT_EQ(m_hedging->RuntimeState()->ActiveSet->A->Status, OrderStatus::Submitted);

    Settle([&] { m_hedging->Resume(); });
    EXPECT_EQ(Payload("user.resumed.deferred"), R"({"status":"Opening","stillDisconnected":0})");
    EXPECT_EQ(Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Hedging");
}

TEST_F(HedgingControlScenarioTests, AStopDuringAUserPauseWhileOpeningEndsTheInstance) {
    Start();
    Quotes("1999.90", "2000.00", "2000.50", "2000.60");
    Settle([&] { m_hedging->Pause(); });
    m_broker.FillPending();  // the fills stay queued behind the pause
    const auto mark = m_events->Rows().size();
    Settle([&] { m_hedging->Stop(StopReason::UserStop); });
    // The wind-down closes both orders at the broker without waiting for the held fills.
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"strategy.winddown_started", "execution_set.closed",
                                                         "strategy.stopped"}));
    EXPECT_EQ(Status(), StrategyInstanceStatus::Finished);
    EXPECT_TRUE(m_loopEnded.stop_requested());
    for (const auto& account : {m_accountA, m_accountB}) {
        const auto orders = m_broker.Orders(account);
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].State, SimulatedBroker::OrderState::Closed);
    }
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Cancelled");
}

TEST_F(HedgingControlScenarioTests, AStopWindsDownAtTheBrokerAndEndsTheLoop) {
    Start();
    OpenOneSet(1);
    const auto ticketA = *Ticket(OrderRole::A);
    const auto ticketB = *Ticket(OrderRole::B);
    const auto mark = m_events->Rows().size();
    Settle([&] { m_hedging->Stop(StopReason::OpenFailureStop); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Failed);
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"strategy.winddown_started", "execution_set.closed",
                                                         "strategy.stopped"}));
    EXPECT_EQ(Payload("strategy.stopped"), R"({"reason":"OpenFailureStop","winddownSuccess":true})");
    EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Closed);
    EXPECT_EQ(m_broker.FindOrder(m_accountB, ticketB)->State, SimulatedBroker::OrderState::Closed);
    EXPECT_TRUE(m_loopEnded.stop_requested());
    EXPECT_FALSE(m_hedging->IsRunning());
}

void HedgingControlScenarioTests::EndTheLoopWithARequestParked(bool detach, const std::string& lastRow) {
    const auto ended = ManualOpenResult::Rejected(ManualOrderRejectReason::InternalError, "instance_ended");
    const auto closeEnded = ManualCloseResult::Rejected(ManualOrderRejectReason::InternalError, "instance_ended");
    Start();
    OpenOneSet(1);
    // The tick takes a force close and holds in leg A's close at the broker.
    auto door = m_broker.Platform(m_accountA)->Block(Norv::Testing::FakePlatformOperation::CloseOrder);
    auto close = ParkForceClose();
    m_clock->Advance(TimeSpan::FromMilliseconds(250));
    door->WaitUntilEntered(1);

    // Meanwhile a force open parks and the loop is told to end; no tick comes between.
    auto open = ParkManualRequest<ManualOpenResult>(
        *m_hedging, [this](std::stop_token t) { return m_hedging->ForceOpenManual(HedgingDirection::AShortBLong, t); });
    if (detach) {
        m_hedging->Detach();
    } else {
        m_hedging->Stop(StopReason::UserStop);
    }
    door->Release();

    ASSERT_EQ(open.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(open.get(), ended);
    EXPECT_EQ(close.get(), ManualCloseResult::Ok());
    m_hedging->Dispose();
    EXPECT_FALSE(m_hedging->IsRunning());
    EXPECT_EQ(m_events->Kinds().back(), lastRow);
    EXPECT_TRUE(m_events->OfKind("manual_force_open.requested").empty());
    EXPECT_EQ(m_broker.Orders(m_accountA).size(), 1u);  // the force open sent nothing

    // Nothing will pick a request up any more: refused at once.
    EXPECT_EQ(m_hedging->ForceOpenManual(HedgingDirection::AShortBLong), ended);
    EXPECT_EQ(m_hedging->ForceCloseManual(), closeEnded);
}

TEST_F(HedgingControlScenarioTests, AStopWhileAForceOpenIsParkedAnswersIt) {
    EndTheLoopWithARequestParked(false, "strategy.stopped");
}

TEST_F(HedgingControlScenarioTests, ADetachWhileAForceOpenIsParkedAnswersIt) {
    EndTheLoopWithARequestParked(true, "strategy.detached");
}

TEST_F(HedgingControlScenarioTests, ACloseThatKeepsFailingIsLeftToTheUserAndTheForceCloseResolvesIt) {
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{3, FailureAction::Ignore, std::nullopt};
    Start();
    OpenOneSet(1);
    const auto ticketA = *Ticket(OrderRole::A);
    const auto ticketB = *Ticket(OrderRole::B);
    for (int i = 0; i < 3; ++i) {
        m_broker.FailNextClose(m_accountA, Abs::CloseOrderStatus::Rejected, "off quotes");
    }
    auto mark = m_events->Rows().size();
    // 10 of profit on A: the close rule closes both legs; A's close is refused every time.
    KeepQuoting();
    Quotes("2001.00", "2001.10", "2000.40", "2000.50");
    Until([&] { return m_hedging->RuntimeState()->ActiveSet->Status == ExecutionSetStatus::ManualIntervention; });
    StopQuoting();
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"execution_set.closing", "order.close_failed",
                                                         "order.close_failed", "order.close_failed",
                                                         "execution_set.manual_intervention",
                                                         "failure_protection.recorded"}));
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "CloseFailed");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Closed");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "ManualIntervention");
    EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Open);
    EXPECT_EQ(Status(), StrategyInstanceStatus::Closing);

    // The user's force close takes the failed leg up again and completes the set.
    mark = m_events->Rows().size();
    auto close = ParkForceClose();
    Until([&] { return Ready(close); });
    EXPECT_EQ(close.get(), ManualCloseResult::Ok());
    EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Closed);
    EXPECT_EQ(m_broker.FindOrder(m_accountB, ticketB)->State, SimulatedBroker::OrderState::Closed);
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"manual_force_close.requested", "execution_set.closing",
                                                         "execution_set.closed", "manual_force_close.submitted"}));
    EXPECT_EQ(Status(), StrategyInstanceStatus::Cooldown);
    EXPECT_TRUE(m_hedging->IsRunning());
}

void SendThrowingOnB(HedgingControlScenarioTests& test, bool manual) {
    test.Start();
    test.m_broker.Platform(test.m_accountB)
        ->EnqueueFailure(Norv::Testing::FakePlatformOperation::PlaceOrder,
                         Norv::Vorerev::Core::PlatformException("Account is not connected."));
    std::future<ManualOpenResult> open;
    if (manual) {
        test.Quotes("2000.00", "2000.10", "2000.00", "2000.10");  // priced, and outside the band
        open = test.ParkForceOpen();
        // The loop may have taken the open already and wait inside it for longer than a tick.
        test.Step();
    } else {
        test.Quotes("1999.90", "2000.00", "2000.50", "2000.60");
    }
    ASSERT_TRUE(test.m_hedging->IsRunning());
    // B's outcome is unknown until its broker's open orders have been read (three reads, none lists it).
    test.Until([&] {
        const auto stored = test.m_orders->GetById("SI-1-set-1-B");
        return stored && stored->Status == "OpenFailed";
    });
    const auto a = test.m_orders->GetById("SI-1-set-1-A");
    const auto b = test.m_orders->GetById("SI-1-set-1-B");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->PlatformOrderId) << *a;
    EXPECT_EQ(b->Status, "OpenFailed") << *b;
    EXPECT_FALSE(b->PlatformOrderId) << *b;
    const auto submits = test.m_events->OfKind("order.submit.unknown");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_NE(submits[0].PayloadJson.value_or("").find("Account is not connected."), std::string::npos);

    // A fills; the set is flattened again and the instance waits for the next entry.
    test.m_broker.FillPending();
    // The status and the set's rows are written on the loop one after the other: wait for both.
    test.Until([&] {
        return test.Status() == StrategyInstanceStatus::WaitingEntry &&
               test.m_sets->GetById("SI-1-set-1")->Status == "Cancelled" &&
               test.m_orders->GetById("SI-1-set-1-A")->Status == "Closed";
    });
    const auto orders = test.m_broker.Orders(test.m_accountA);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].State, Norv::Testing::SimulatedBroker::OrderState::Closed);
    EXPECT_TRUE(test.m_broker.Orders(test.m_accountB).empty());
    EXPECT_EQ(test.m_sets->GetById("SI-1-set-1")->Status, "Cancelled");
    EXPECT_EQ(test.m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_TRUE(test.m_hedging->IsRunning());
    if (manual) {
        EXPECT_EQ(open.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }
}

} // namespace
