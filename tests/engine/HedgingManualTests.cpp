#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Resume/ReattachSeed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <stop_token>
#include <thread>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Abs::CloseOrderResult;
using Abs::OrderEventKind;
using Norv::Base::TimeSpan;

class HedgingManualTests : public HedgingStrategyFixture {
protected:
    ManualCloseResult ForceClose() {
        auto pending = ParkManualRequest<ManualCloseResult>(*m_strategy, [this](std::stop_token t) { return m_strategy->ForceCloseManual(t); });
        m_events->Clear();
        m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
        return pending.get();
    }
    ManualOpenResult ForceOpen(HedgingDirection direction) {
        auto pending = ParkManualRequest<ManualOpenResult>(
            *m_strategy, [this, direction](std::stop_token t) { return m_strategy->ForceOpenManual(direction, t); });
        m_events->Clear();
        m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
        return pending.get();
    }
    // Quotes on both legs far from any automatic entry (no edge either way).
    void FlatQuotes() {
        m_strategy->OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
        m_strategy->OnQuote(Quote(AccountB, "2000.00", "2000.10"), {});
    }
    std::string Payload(const Repos::StrategyEventRecord& row) { return row.PayloadJson.value_or("<none>"); }
};

TEST_F(HedgingManualTests, RefusalsCarryTheirReasonAndDetailAndWriteOnlyTheRejection) {
    struct Case {
        const char* name;
        bool close;
        int stage;  // 0 started, 1 orders sent, 2 hedging
        ManualOrderRejectReason reason;
        std::string detail;
    };
    const std::vector<Case> cases{
        {"close while waiting", true, 0, ManualOrderRejectReason::StatusNotEligible,
         "strategy_status=WaitingEntry"},
        {"close while opening", true, 1,
         ManualOrderRejectReason::StatusNotEligible, "strategy_status=Opening"},
        {"open while hedging", false, 2,
         ManualOrderRejectReason::StatusNotEligible, "strategy_status=Hedging"},
        {"open while opening", false, 1,
         ManualOrderRejectReason::StatusNotEligible, "strategy_status=Opening"},
    };
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Started("SI-" + std::to_string(++instance));
        if (c.stage == 1) OpeningQuotes();
        if (c.stage == 2) OpenAndFill();
        const auto submitsA = m_a->PlaceOrderRequests().size();
        if (c.close) {
            const auto result = ForceClose();
            EXPECT_EQ(result, ManualCloseResult::Rejected(c.reason, c.detail));
        } else {
            const auto result = ForceOpen(HedgingDirection::AShortBLong);
            EXPECT_EQ(result, ManualOpenResult::Rejected(c.reason, c.detail));
        }
        const auto kind = c.close ? "manual_force_close.rejected" : "manual_force_open.rejected";
        ASSERT_EQ(m_events->Kinds(), (std::vector<std::string>{kind}));
        const std::string prefix = c.close ? "{" : R"({"direction":"AShortBLong",)";
        EXPECT_EQ(Payload(m_events->Rows()[0]),
                  prefix + R"("reason":"StatusNotEligible","detail":")" + c.detail + R"("})");
        EXPECT_EQ(m_events->Rows()[0].Level, "Warning");
        EXPECT_EQ(m_a->PlaceOrderRequests().size(), submitsA);
    }
}

TEST_F(HedgingManualTests, ASecondRequestIsRefusedAtOnceAndACancelledOneIsDroppedSilently) {
    auto& strategy = Started();
    auto parked = ParkManualRequest<ManualOpenResult>(
        strategy, [&](std::stop_token t) { return strategy.ForceOpenManual(HedgingDirection::ALongBShort, t); });
    EXPECT_EQ(strategy.ForceOpenManual(HedgingDirection::AShortBLong),
              ManualOpenResult::Rejected(ManualOrderRejectReason::InternalError, "force_open_already_pending"));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(parked.get(), ManualOpenResult::Ok());  // the first one is carried out

    // A requester that gives up: its request is dropped on the tick with nothing written.
    m_events->Clear();
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(strategy.ForceCloseManual(stopped.get_token()), Norv::Base::OperationCanceledException);
    EXPECT_EQ(strategy.ForceCloseManual().Detail, "force_close_already_pending");
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_TRUE(m_events->Rows().empty());
}

TEST_F(HedgingManualTests, AForceCloseClosesTheOpenLegsInOrderThroughTheRegularClose) {
    auto& strategy = Started();
    OpenAndFill();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    const auto result = ForceClose();
    EXPECT_EQ(result, ManualCloseResult::Ok());

    const auto kinds = m_events->Kinds();
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), "manual_force_close.requested");
    EXPECT_EQ(kinds[1], "execution_set.closing");
    EXPECT_EQ(Payload(m_events->Rows()[0]), R"({"setId":"SI-1-set-1","openRoles":"A,B"})");
    EXPECT_EQ(Payload(m_events->Rows()[1]),
              R"({"setId":"SI-1-set-1","targetRoles":"A,B","trigger":"manual_force_close"})");
    EXPECT_EQ(kinds.back(), "manual_force_close.submitted");
    EXPECT_EQ(Payload(m_events->Rows().back()), R"({"setId":"SI-1-set-1","roles":"A,B"})");
    ASSERT_EQ(m_a->CloseRequests().size(), 1u);
    ASSERT_EQ(m_b->CloseRequests().size(), 1u);
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Closed");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);  // the cycle goes on as after any close
}

// A request made while the instance is held is answered by the next tick, whatever holds it: a
// close of the hedged legs is carried out where the hold leaves them to the user, and refused
// with the hold where a leg's broker is away; an open is refused at once with the hold, never
// kept waiting for the hold to end.
TEST_F(HedgingManualTests, AForceCloseDuringAFailurePauseIsAnswered) {
    struct Case {
        const char* Name;
        std::function<void()> Hold;
        bool Closes;
        std::string Refusal;  // of the close, when it is not carried out
        std::string OpenRefusal;
    };
    const auto failurePause = [this] {
        m_strategy->ApplyFailureProtection(Deciders::FailureProtectionDecision::Pause{1, 300},
                                           StopReason::CloseFailureStop, FailureProtectionSource::CloseFailure,
                                           m_clock->GetUtcNow(), {});
    };
    const std::vector<Case> cases{
        {"a failure pause", failurePause, true, "", "strategy_status=Paused, hold=FailurePause"},
        {"the user's pause", [this] { m_strategy->OnUserPause({}); }, true, "",
         "strategy_status=Paused, hold=UserPause"},
        {"a lost account", [this] { LoseLink(AccountB); }, false, "strategy_status=Paused, hold=AccountLost",
         "strategy_status=Paused, hold=AccountLost"},
        {"a failure pause with an account away",
         [&] {
             failurePause();
             LoseLink(AccountA);
         },
         false, "strategy_status=Paused, hold=AccountLost", "strategy_status=Paused, hold=AccountLost"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-H" + std::to_string(++n);
        auto& strategy = Started(id);
        OpenAndFill();
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
        c.Hold();
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        const auto closesA = m_a->CloseRequests().size();
        const auto closesB = m_b->CloseRequests().size();

        const auto open = ForceOpenByOneTick(HedgingDirection::ALongBShort);
        ASSERT_TRUE(open.has_value()) << "the force open was never answered";
        EXPECT_FALSE(open->Submitted);
        EXPECT_EQ(open->RejectReason, std::optional(ManualOrderRejectReason::StatusNotEligible));
        EXPECT_EQ(open->Detail, c.OpenRefusal);

        const auto close = ForceCloseByOneTick();
        ASSERT_TRUE(close.has_value()) << "the force close was never answered";
        if (!c.Closes) {
            EXPECT_FALSE(close->Submitted);
            EXPECT_EQ(close->RejectReason, std::optional(ManualOrderRejectReason::StatusNotEligible));
            EXPECT_EQ(close->Detail, c.Refusal);
            EXPECT_EQ(m_a->CloseRequests().size(), closesA);
            EXPECT_EQ(m_b->CloseRequests().size(), closesB);
            EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Status, "Opened");
            continue;
        }
        EXPECT_EQ(*close, ManualCloseResult::Ok());
        EXPECT_EQ(m_a->CloseRequests().size(), closesA + 1);
        EXPECT_EQ(m_b->CloseRequests().size(), closesB + 1);
        EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Status, "Closed");
        EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "Closed");
        EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Closed");
        // Still held for the reason it paused: its own end lets the instance go on.
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    }
}

TEST_F(HedgingManualTests, AFailureInsideIsAnsweredAndLoggedAndNeverReachesTheTick) {
    auto& strategy = Started();
    OpenAndFill();
    // A broker call that throws while the close runs.
    m_a->SetCloseHandler([](const Abs::CloseOrderRequest&) -> CloseOrderResult {
        throw Norv::Base::InvalidOperationException("broker gone");
    });
    auto close = ParkManualRequest<ManualCloseResult>(strategy, [&](std::stop_token t) { return strategy.ForceCloseManual(t); });
    m_events->Clear();
    EXPECT_NO_THROW(strategy.OnTimerTick(m_clock->GetUtcNow(), {}));
    const auto closeResult = close.get();
    EXPECT_FALSE(closeResult.Submitted);
    EXPECT_EQ(closeResult.RejectReason, ManualOrderRejectReason::InternalError);
    EXPECT_EQ(closeResult.Detail, "InvalidOperationException: broker gone");
    ASSERT_EQ(m_events->OfKind("manual_force_close.failed").size(), 1u);
    EXPECT_EQ(Payload(m_events->OfKind("manual_force_close.failed")[0]),
              R"({"exception":"InvalidOperationException","message":"broker gone"})");
    EXPECT_EQ(m_logger->ByEventId(3).size(), 1u);

    // The loop's token stopped while an open is handled.
    auto& waiting = Started("SI-2");
    std::stop_source loopEnding;
    loopEnding.request_stop();
    auto open = ParkManualRequest<ManualOpenResult>(
        waiting, [&](std::stop_token t) { return waiting.ForceOpenManual(HedgingDirection::ALongBShort, t); });
    EXPECT_NO_THROW(waiting.OnTimerTick(m_clock->GetUtcNow(), loopEnding.get_token()));
    const auto openResult = open.get();
    EXPECT_EQ(openResult.RejectReason, ManualOrderRejectReason::InternalError);
    EXPECT_EQ(openResult.Detail.value_or("").rfind("OperationCanceledException: ", 0), 0u) << *openResult.Detail;
    EXPECT_EQ(m_logger->ByEventId(2).size(), 1u);
}

TEST_F(HedgingManualTests, ASurvivorLeftToTheUserIsTheOnlyTarget) {
    m_config.SurvivorRule->Mode = SurvivorMode::Manual;
    auto& strategy = Started();
    OpenAndFill();
    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("1990")), {});
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);

    EXPECT_EQ(ForceClose(), ManualCloseResult::Ok());
    EXPECT_EQ(Payload(m_events->OfKind("manual_force_close.requested").at(0)),
              R"({"setId":"SI-1-set-1","openRoles":"B"})");
    EXPECT_EQ(Payload(m_events->OfKind("execution_set.closing").at(0)),
              R"({"setId":"SI-1-set-1","targetRoles":"B","trigger":"manual_force_close"})");
    EXPECT_EQ(Payload(m_events->OfKind("manual_force_close.submitted").at(0)), R"({"setId":"SI-1-set-1","roles":"B"})");
    EXPECT_TRUE(m_a->CloseRequests().empty());
    EXPECT_EQ(m_b->CloseRequests().size(), 1u);
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
}

// A set whose close is under way, held by the instance that is closing it or parked beside it
// (here restored closing after a restart, B's account then lost and its read after the return
// refused, so the instance stays Paused owing the read): the user's Force Close closes its open
// legs from there, and the set ends Closed.
TEST_F(HedgingManualTests, AForceCloseIsAcceptedWhereverASetHoldsAnOpenLeg) {
    struct Case {
        const char* name;
        bool parked;
        StrategyInstanceStatus before;
        StrategyInstanceStatus after;
    };
    const std::vector<Case> cases{
        {"paused, its set closing", true, StrategyInstanceStatus::Paused, StrategyInstanceStatus::Paused},
        {"closing, its set closing", false, StrategyInstanceStatus::Closing, StrategyInstanceStatus::Cooldown},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "SI-C" + std::to_string(++n);
        Started(id);
        OpenAndFill();
        auto set = Set();
        m_strategy.reset();
        set.Status = ExecutionSetStatus::Closing;
        set.TargetCloseRoles = std::vector<OrderRole>{OrderRole::A, OrderRole::B};
        ReattachSeed seed;
        seed.TargetStatus = StrategyInstanceStatus::Closing;
        seed.ActiveSet = set;
        seed.ExecutionSetSequenceSeed = 1;
        seed.ClassificationText = "CleanIntact";
        seed.ActiveExecutionSetId = set.Id;
        auto& strategy = Build(id);
        strategy.SetReattachSeed(seed);
        strategy.OnInit({});
        if (c.parked) {
            LoseLink(AccountB);
            m_b->EnqueueFailure(Norv::Testing::FakePlatformOperation::QueryOpenOrders,
                                std::runtime_error("trade server busy"));
            RestoreLink(AccountB);
        }
        ASSERT_EQ(strategy.Status(), c.before);
        const auto closesA = m_a->CloseRequests().size();
        const auto closesB = m_b->CloseRequests().size();

        EXPECT_EQ(ForceClose(), ManualCloseResult::Ok());
        EXPECT_EQ(m_a->CloseRequests().size() - closesA, 1u);
        EXPECT_EQ(m_b->CloseRequests().size() - closesB, 1u);
        EXPECT_EQ(m_orders->GetById(set.Id + "-A")->Status, "Closed");
        EXPECT_EQ(m_orders->GetById(set.Id + "-B")->Status, "Closed");
        EXPECT_EQ(m_sets->GetById(set.Id)->Status, "Closed");
        EXPECT_EQ(m_events->OfKind("execution_set.closed").size(), 1u);
        EXPECT_EQ(strategy.Status(), c.after);
    }
}

TEST_F(HedgingManualTests, AForceCloseResolvesASetLeftToTheUser) {
    m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 1, false, D("0")};
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{1, FailureAction::Ignore, std::nullopt};
    auto& strategy = Started();
    OpenAndFill();
    m_a->EnqueueCloseResult(CloseOrderResult::Rejected("busy", T0()));
    m_clock->Advance(TimeSpan::FromSeconds(1));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    ASSERT_EQ(m_sets->GetById("SI-1-set-1")->Status, "ManualIntervention");
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "CloseFailed");
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Closing);

    // Only the leg that failed to close is taken up again; it gets a fresh round of attempts.
    m_a->EnqueueCloseResult(CloseOrderResult::Rejected("still busy", T0()));
    const auto result = ForceClose();
    EXPECT_EQ(result, ManualCloseResult::Ok());
    EXPECT_EQ(Payload(m_events->OfKind("manual_force_close.requested").at(0)),
              R"({"setId":"SI-1-set-1","openRoles":"A"})");
    // MaxCount 1: the single fresh attempt failed again and the set stays with the user.
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "CloseFailed");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "ManualIntervention");
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Closing);

    // The next one gets through: the set completes and the cycle advances.
    EXPECT_EQ(ForceClose(), ManualCloseResult::Ok());
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(m_events->OfKind("execution_set.closed").size(), 1u);
    EXPECT_EQ(m_b->CloseRequests().size(), 1u);  // the leg closed before is left alone
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
    EXPECT_EQ(State().CompletedExecutionSets, 1);
}

// A close the broker refuses every time: the close-failure protection's stop cannot end the
// instance while the leg is open, so it parks it for the user with the leg CloseFailed. Once the
// broker accepts again, the user's force close or stop closes the leg (the stop kept back does not
// cut the retries short); a stop refused again ends the loop and leaves the row parked for the restart.
TEST_F(HedgingManualTests, AStopKeptBackByARefusedCloseParksTheInstanceUntilTheUserClosesTheLeg) {
    enum class Then { ForceClose, UserStop, UserStopRefused };
    struct Case {
        const char* name;
        Then then;
        int refused;              // closes the broker refuses after the user's action
        const char* leg;          // leg A after the user's action
        const char* set;
        StrategyInstanceStatus status;
        const char* stored;
    };
    const Case cases[] = {
        {"force close, accepted", Then::ForceClose, 0, "Closed", "Closed", StrategyInstanceStatus::Failed, "Failed"},
        {"force close, accepted on its retry", Then::ForceClose, 1, "Closed", "Closed", StrategyInstanceStatus::Failed,
         "Failed"},
        {"user stop, accepted", Then::UserStop, 0, "Closed", "Closed", StrategyInstanceStatus::Finished, "Finished"},
        {"user stop, refused again", Then::UserStopRefused, 3, "CloseFailed", "ManualIntervention",
         StrategyInstanceStatus::Paused, "Paused"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 1, false, D("0")};
        m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{3, FailureAction::Stop, std::nullopt};
        const std::string id = "SI-" + std::to_string(++n);
        auto& strategy = Started(id);
        OpenAndFill();
        const auto closesA = m_a->CloseRequests().size();
        const auto closesB = m_b->CloseRequests().size();
        for (int i = 0; i < 3; ++i) m_a->EnqueueCloseResult(CloseOrderResult::Rejected("Trade context busy", T0()));
        m_clock->Advance(TimeSpan::FromSeconds(1));
        const auto ticked = m_clock->GetUtcNow();
        RunThroughWaits([&] { strategy.OnTimerTick(ticked, {}); });
        ASSERT_EQ(m_orders->GetById(id + "-set-1-A")->Status, "CloseFailed");
        ASSERT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "Closed");
        ASSERT_EQ(m_sets->GetById(id + "-set-1")->Status, "ManualIntervention");
        ASSERT_EQ(strategy.QueuedLifecycleCommands(), 1u);  // the protection's stop

        // The loop runs the queued stop: parked, not ended, and a second protection stop is a no-op.
        m_events->Clear();
        strategy.OnStopping(StopReason::CloseFailureStop, {});
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        EXPECT_EQ(m_instances->GetById(id)->Status, "Paused");
        EXPECT_EQ(m_instances->GetById(id)->Lifecycle, "Live");
        EXPECT_EQ(m_events->OfKind("strategy.stopped").size(), 0u);
        ASSERT_EQ(m_events->OfKind("strategy.stop_parked").size(), 1u);
        EXPECT_EQ(Payload(m_events->OfKind("strategy.stop_parked")[0]), R"({"reason":"CloseFailureStop","openLegs":1})");
        strategy.OnStopping(StopReason::CloseFailureStop, {});
        EXPECT_EQ(m_events->OfKind("strategy.stop_parked").size(), 1u);
        EXPECT_EQ(m_a->CloseRequests().size() - closesA, 3u);
        EXPECT_FALSE(strategy.EndsUnresolved());

        // The user takes the leg up again, with a fresh round of attempts.
        for (int i = 0; i < c.refused; ++i) m_a->EnqueueCloseResult(CloseOrderResult::Rejected("Trade context busy", T0()));
        if (c.then == Then::ForceClose) {
            std::optional<ManualCloseResult> closed;
            RunThroughWaits([&] { closed = ForceClose(); });
            EXPECT_EQ(closed, ManualCloseResult::Ok());
        } else {
            RunThroughWaits([&] { strategy.OnStopping(StopReason::UserStop, {}); });
        }
        const auto accepted = c.then == Then::UserStopRefused ? 0u : 1u;
        EXPECT_EQ(m_a->CloseRequests().size() - closesA, 3u + static_cast<std::size_t>(c.refused) + accepted);
        EXPECT_EQ(m_b->CloseRequests().size() - closesB, 1u);  // the leg closed before is left alone
        EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Status, c.leg);
        EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, c.set);
        EXPECT_EQ(strategy.Status(), c.status);
        EXPECT_EQ(m_instances->GetById(id)->Status, c.stored);
        // Refused again, the user's stop ends the loop and leaves the row as it stands.
        EXPECT_EQ(strategy.EndsUnresolved(), c.then == Then::UserStopRefused);
    }
}

TEST_F(HedgingManualTests, AForceOpenSkipsTheEntryRulesThePreflightAndTheFillQualityGuard) {
    auto& strategy = Started();
    // Only A has quoted: the audit says so and the candidate edge is 0.
    strategy.OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
    const auto result = ForceOpen(HedgingDirection::ALongBShort);
    EXPECT_EQ(result, ManualOpenResult::Ok());
    const auto kinds = m_events->Kinds();
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], "manual_force_open.requested");
    EXPECT_EQ(Payload(m_events->Rows()[0]), R"({"direction":"ALongBShort"})");
    EXPECT_EQ(kinds[1], "manual_force_open.informed_override");
    EXPECT_EQ(m_events->Rows()[1].Level, "Warning");
    EXPECT_EQ(Payload(m_events->Rows()[1]),
              R"({"direction":"ALongBShort","unconditional":true,"bypassedGates":{"preflight":{"evaluated":false,)"
              R"("bypassed":true,"note":"broker preflight not invoked for an unconditional override"},)"
              R"("marketProtection":{"evaluated":false,"reason":"no_quotes"},"entryQuality":{"evaluated":false,)"
              R"("bypassed":true,"note":"post-fill gate skipped for manual override"}}})");
    EXPECT_EQ(kinds.back(), "manual_force_open.submitted");
    EXPECT_EQ(Payload(m_events->Rows().back()), R"({"direction":"ALongBShort","setId":"SI-1-set-1"})");
    EXPECT_TRUE(m_a->PreflightRequests().empty());
    EXPECT_TRUE(m_b->PreflightRequests().empty());
    EXPECT_EQ(m_a->PlaceOrderRequests().size(), 1u);
    EXPECT_EQ(m_b->PlaceOrderRequests().size(), 1u);
    EXPECT_TRUE(Set().IsManualOpen);
    EXPECT_EQ(Set().CandidateBasisPoints, D("0"));
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);

    // Fills whose edge the quality guard would refuse still make the set hedge.
    strategy.OnQuote(Quote(AccountB, "2000.00", "2000.10"), {});
    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
    strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D("2000.05")), {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
}

TEST_F(HedgingManualTests, TheOverrideAuditRecordsWhatMarketProtectionWouldHaveSaid) {
    auto& strategy = Started("SI-1");
    FlatQuotes();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
    ASSERT_EQ(ForceOpen(HedgingDirection::AShortBLong), ManualOpenResult::Ok());
    const auto audit = Payload(m_events->OfKind("manual_force_open.informed_override").at(0));
    EXPECT_NE(audit.find(R"("marketProtection":{"evaluated":true,"wouldBlock":false,"reason":"none"})"),
              std::string::npos)
        << audit;
    // A Bid 1999.90 - B ask 2000.10 = -20 points.
    EXPECT_EQ(Set().CandidateBasisPoints, D("-20"));

    // Quotes older than the guard allows would have blocked an automatic entry.
    auto& second = Started("SI-2");
    FlatQuotes();
    m_clock->Advance(TimeSpan::FromSeconds(5));
    ASSERT_EQ(ForceOpen(HedgingDirection::AShortBLong), ManualOpenResult::Ok());
    const auto stale = Payload(m_events->OfKind("manual_force_open.informed_override").at(0));
    EXPECT_NE(stale.find(R"("marketProtection":{"evaluated":true,"wouldBlock":true,"reason":")"), std::string::npos)
        << stale;
    EXPECT_EQ(second.Status(), StrategyInstanceStatus::Opening);
}

} // namespace
