#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include <utility>


namespace Norv::Vorerev::Engine::Hedging {

using Norv::Base::Instant;
using StateMachines::ExecutionSetFsm;
using StateMachines::OrderFsm;
using StateMachines::StrategyInstanceFsm;

void HedgingStrategy::OnTimerTick(Instant now, std::stop_token token) {
    // While the store refuses writes, the tick only offers them again: nothing new is decided on
    // facts the ledger does not hold yet.
    if (HoldWhileLedgerRefuses(token)) {
        // Except the watched accounts' reads: an order a watched send left at its broker is the
        // user's money in an order nothing manages, closed at once, its rows kept with the rest.
        SweepDueAccounts(token);
        AnswerManualRequests(now, token);  // each answered with the hold that refuses it
        return;
    }
    ParkAfterUndeclaredMove(token);
    SweepDueAccounts(token);
    ReadBackOwedAccounts(token);
    ReadOwedCloseFigures(now, token);
    const bool closedElsewhere = ReadLateOrdersOfOtherInstances(token);
    ReviewLateOrdersLeftOpen(token);
    if (closedElsewhere) {
        GoOnWithKeptStop(token);  // a stop kept back for that order
        if (StrategyBase::IsTerminal(Status())) return;
    }
    if (EndStopOnceNoLateSend(now, token) && StrategyBase::IsTerminal(Status())) return;
    // Scheduled leg-C orders run first, ahead of the failure-pause gate.
    if (!m_pendingEventLegCs.empty()) {
        ProcessPendingEventLegCs(now, token);
    }

    if (m_holds.Has(HoldReason::FailurePause)) {
        const auto until = m_state.Load()->FailurePauseUntil;
        if (!until || now < *until) {
            // Nothing else happens while the pause runs; the user's requests are still answered.
            AnswerManualRequests(now, token);
            return;
        }
        m_holds.Remove(HoldReason::FailurePause);
        auto state = Current();
        state.FailurePauseUntil.reset();
        Replace(std::move(state));
        if (TryResume(token)) {  // before the tick's close evaluation below
            AppendEvent(HedgingLedgerEvents::FailureProtectionResumed(), token);
        }
    } else if (m_holds.Has(HoldReason::ReadsOwed)) {
        // A resume whose reads failed is tried again once their back-off is over.
        TryResume(token);
    }

    AnswerManualRequests(now, token);

    const auto state = m_state.Load();
    if (state->Status == StrategyInstanceStatus::Cooldown) {
        if (!state->CooldownUntil || now < *state->CooldownUntil) {
            return;
        }
        TransitionInstance(InstanceTrigger::CooldownEnded);
        auto next = Current();
        next.CooldownUntil.reset();
        const bool quotes = next.LastQuoteA && next.LastQuoteB;
        Replace(std::move(next));
        PersistInstanceStatus(token);
        AppendEvent(HedgingLedgerEvents::CooldownEnded(), token);
        if (quotes) {
            EvaluateEntry(now, now, token);
        }
    } else if (state->Status == StrategyInstanceStatus::Hedging) {
        if (state->ActiveSet && state->LastQuoteA && state->LastQuoteB) {
            EvaluateClose(now, token);
        }
    }
}

void HedgingStrategy::AnswerManualRequests(Instant now, std::stop_token token) {
    std::optional<PendingForceOpen> forceOpen;
    std::optional<PendingForceClose> forceClose;
    {
        std::lock_guard lock(m_requestLock);
        forceOpen = std::exchange(m_pendingForceOpen, std::nullopt);
        forceClose = std::exchange(m_pendingForceClose, std::nullopt);
    }
    if (forceOpen) {
        HandleForceOpen(*forceOpen, now, token);
    }
    if (forceClose) {
        HandleForceClose(*forceClose, now, token);
    }
}

void HedgingStrategy::ApplyFailureProtection(const Deciders::FailureProtectionDecision& decision, StopReason stopReason,
                                             FailureProtectionSource source, Instant at, std::stop_token token) {
    using F = Deciders::FailureProtectionDecision;
    if (const auto* ignore = decision.TryGet<F::Ignore>()) {
        AppendEvent(HedgingLedgerEvents::FailureProtectionRecorded(source, ignore->NewCount), token);
    } else if (const auto* pause = decision.TryGet<F::Pause>()) {
        // Already parked: the trigger saved then still knows whether a set was hedging.
        if (m_state.Load()->Status != StrategyInstanceStatus::Paused || !m_holds.HasResumeTrigger()) {
            m_holds.SaveResumeTrigger(ResumeTriggerForCurrent());
        }
        m_closeGate.Reset();
        auto state = Current();
        state.FailurePauseUntil = at + Norv::Base::TimeSpan::FromSeconds(pause->PauseSeconds);
        Replace(std::move(state));
        ParkFor(HoldReason::FailurePause, token);
        AppendEvent(HedgingLedgerEvents::FailureProtectionPaused(source, pause->NewCount, pause->PauseSeconds), token);
    } else if (const auto* stop = decision.TryGet<F::Stop>()) {
        AppendEvent(HedgingLedgerEvents::FailureProtectionStopping(source, stop->NewCount, stopReason), token);
        Stop(stopReason, token);
    }
}

} // namespace Norv::Vorerev::Engine::Hedging
