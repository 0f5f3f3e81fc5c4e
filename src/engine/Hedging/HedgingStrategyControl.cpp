#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Engine::Hedging {

using Norv::Base::Instant;
using StateMachines::ExecutionSetFsm;
using StateMachines::OrderFsm;
using StateMachines::StrategyInstanceFsm;

namespace {

InstanceTrigger RunningStopTrigger(StopReason reason) noexcept {
    switch (reason) {
    case StopReason::OpenFailureStop:
    case StopReason::EntryQualityFailureStop:
    case StopReason::CloseFailureStop: return InstanceTrigger::FailureProtectionStop;
    case StopReason::ConfigInvalid:
    case StopReason::InitializationFailed: return InstanceTrigger::InitializeFailed;
    default: return InstanceTrigger::UserStop;
    }
}

} // namespace

void HedgingStrategy::OnStopping(StopReason reason, std::stop_token token) {
    const auto status = m_state.Load()->Status;
    if (status == StrategyInstanceStatus::Configuring || status == StrategyInstanceStatus::Ready ||
        status == StrategyInstanceStatus::Initializing) {
        const auto trigger = reason == StopReason::ConfigInvalid || reason == StopReason::InitializationFailed
                                 ? InstanceTrigger::InitializeFailed
                                 : InstanceTrigger::Cancelled;
        if (StrategyInstanceFsm::CanApply(status, trigger)) {
            TransitionInstance(trigger);
        }
        PersistInstanceStatus(token);
        AppendEvent(m_state.Load()->Status == StrategyInstanceStatus::Failed ? HedgingLedgerEvents::StrategyFailed(reason)
                                                                           : HedgingLedgerEvents::StrategyCancelled(reason),
                    token);
        return;
    }

    if (reason == StopReason::UserStop) {
        m_userAwaitsStop = true;
    }
    if (m_holds.Has(HoldReason::WindingDown)) {
        return;  // the running wind-down ends the instance, or leaves it to the user as the user's stop does
    }
    if (m_holds.Has(HoldReason::StopKeptBack) && reason != StopReason::UserStop) {
        ForgetStopRequest();
        return;  // parked with a leg it could not close: only the user's stop takes it up again
    }
    // Every running status can stop on the user's transition; a stop whose own one is missing
    // (a failure-protection stop while parked or cooling down) takes that one instead of being
    // dropped, and keeps its reason for the end status.
    auto trigger = RunningStopTrigger(reason);
    if (!StrategyInstanceFsm::CanApply(status, trigger)) {
        trigger = InstanceTrigger::UserStop;
    }
    if (!StrategyInstanceFsm::CanApply(status, trigger)) {
        return;  // already stopping or ended: nothing stops now, so nothing is reported
    }
    TransitionInstance(trigger);
    if (reason == StopReason::UserStop) {
        // The user's stop takes up a close given up before, with a fresh round of attempts.
        m_holds.Remove(HoldReason::StopKeptBack);
        if (const auto active = m_state.Load()->ActiveSet;
            active && active->Status == ExecutionSetStatus::ManualIntervention) {
            for (const OrderRole role : {OrderRole::A, OrderRole::B}) {
                ReopenFailedClose(active->Id, role, token);
            }
        }
    }
    const auto state = Current();
    // The legs the wind-down closes: every open one but a close given up, which stays with the
    // user (the user's stop has just taken those up again) and still holds the stop below.
    std::vector<HedgingLeg> openLegs;
    if (state.ActiveSet) {
        for (const auto* leg : {&state.ActiveSet->A, &state.ActiveSet->B}) {
            if (*leg && OpenLegRule::IsOpen(**leg) && (*leg)->Status != OrderStatus::CloseFailed) {
                openLegs.push_back(**leg);
            }
        }
    }
    // A set left to the user may still hold legs nobody has tried to close yet.
    const bool setDone = !state.ActiveSet || (ExecutionSetFsm::IsTerminal(state.ActiveSet->Status) &&
                                              state.ActiveSet->Status != ExecutionSetStatus::ManualIntervention);
    if (state.Status == StrategyInstanceStatus::Stopping && !openLegs.empty() && !setDone) {
        // Wind-down: the open legs are closed first; the closed-leg handling finishes the stop.
        m_holds.StartWindDown(reason);
        PersistInstanceStatus(token);
        AppendEvent(HedgingLedgerEvents::StrategyWinddownStarted(reason, static_cast<std::int32_t>(openLegs.size())),
                    token);
        auto set = *state.ActiveSet;
        std::vector<OrderRole> roles;
        for (const auto& leg : openLegs) {
            roles.push_back(leg.Role);
        }
        set.TargetCloseRoles = roles;
        if (ExecutionSetFsm::CanApply(set.Status, ExecutionSetTrigger::BeginClosing)) {
            set.Status = ExecutionSetFsm::Apply(set.Status, ExecutionSetTrigger::BeginClosing);
        } else if (ExecutionSetFsm::CanApply(set.Status, ExecutionSetTrigger::UserStopActive)) {
            set.Status = ExecutionSetFsm::Apply(set.Status, ExecutionSetTrigger::UserStopActive);
        }
        auto next = Current();
        next.ActiveSet = set;
        Replace(std::move(next));
        PersistExecutionSet(set, false, TimeProvider()->GetUtcNow(), token);
        // A send whose outcome is not known is read back from its broker before anything
        // calls the instance flat.
        SettleAndCloseTargets(set.Id, roles, token);
        return;
    }
    if (state.Status == StrategyInstanceStatus::Stopping && MayHoldOpenLeg()) {
        // Ended, the instance would leave a live position that nothing manages any more.
        ParkForStop(reason, token);
        return;
    }
    if (state.Status == StrategyInstanceStatus::Stopping && LateSendMayStillOpen()) {
        AwaitLateSendsBeforeEnd(reason, true, token);
        return;
    }
    TransitionInstance(reason == StopReason::UserStop ? InstanceTrigger::StoppingCompleted
                                                      : InstanceTrigger::StoppingFailed);
    PersistInstanceStatus(token);
    AppendEvent(HedgingLedgerEvents::StrategyStopped(reason), token);
}

void HedgingStrategy::GoOnWithKeptStop(std::stop_token token) {
    const auto state = m_state.Load();
    if (!m_holds.Has(HoldReason::StopKeptBack) ||
        (state->ActiveSet && state->ActiveSet->Status == ExecutionSetStatus::ManualIntervention)) {
        return;
    }
    // Flat again: the stop kept back while the leg was open ends the instance now.
    if (const auto kept = m_holds.TakeKeptStop()) {
        OnStopping(*kept, token);
    }
}

void HedgingStrategy::CompleteWinddown(Instant, bool success, std::stop_token token) {
    if (!m_holds.Has(HoldReason::WindingDown)) {
        return;
    }
    const auto reason = m_holds.WindDownReason().value_or(StopReason::UserStop);
    if (!MayHoldOpenLeg() && LateSendMayStillOpen()) {
        AwaitLateSendsBeforeEnd(reason, success, token);
        return;
    }
    success = success && std::exchange(m_windDownSucceeded, true);
    m_stopAwaitsLateSends = false;
    m_holds.Remove(HoldReason::WindingDown);
    if (MayHoldOpenLeg()) {
        ParkForStop(reason, token);
        return;
    }
    if (m_state.Load()->Status == StrategyInstanceStatus::Stopping) {
        TransitionInstance(!success || reason != StopReason::UserStop ? InstanceTrigger::StoppingFailed
                                                                      : InstanceTrigger::StoppingCompleted);
    }
    PersistInstanceStatus(token);
    AppendEvent(HedgingLedgerEvents::StrategyStopped(reason, success), token);
}

bool HedgingStrategy::LateSendMayStillOpen() const {
    const auto now = m_wallClock->GetUtcNow();
    return std::ranges::any_of(m_neverOpened, [&](const NeverOpenedSend& send) {
        return !send.WindowOver && send.InWindow(now);
    });
}

void HedgingStrategy::AwaitLateSendsBeforeEnd(StopReason reason, bool success, std::stop_token token) {
    m_windDownSucceeded = m_windDownSucceeded && success;
    if (std::exchange(m_stopAwaitsLateSends, true)) return;
    // Winding down with nothing to close: the loop keeps reading the watched accounts, and an order
    // that turns up is taken and closed as a late order is.
    if (!m_holds.Has(HoldReason::WindingDown)) {
        m_holds.StartWindDown(reason);
        AppendEvent(HedgingLedgerEvents::StrategyWinddownStarted(reason, 0), token);
    }
    PersistInstanceStatus(token);
    Logger()->LogInformation(Norv::Base::EventId{25, "StopAwaitsLateSends"},
                             "Instance '{InstanceId}' ends once no broker may still carry out a send it called never "
                             "opened.",
                             InstanceId());
}

bool HedgingStrategy::EndStopOnceNoLateSend(Instant now, std::stop_token token) {
    if (!m_stopAwaitsLateSends || LateSendMayStillOpen()) return false;
    // A late order still being closed is waited for; one whose close was given up parks the stop.
    if (MayHoldOpenLeg() && !m_holds.Has(HoldReason::LateOrderLeftOpen)) return false;
    CompleteWinddown(now, true, token);
    return true;
}

std::int32_t HedgingStrategy::CountOpenLegs() const {
    std::int32_t open = 0;
    if (const auto& set = m_state.Load()->ActiveSet) {
        for (const auto* leg : {&set->A, &set->B}) {
            open += *leg && OpenLegRule::IsOpen(**leg) ? 1 : 0;
        }
    }
    // A late order still open (its close given up) is as live as a leg; its set's own leg stays
    // never opened, so it is counted apart, whichever set it came from.
    for (const auto& late : m_lateOrders) {
        open += OpenLegRule::IsOpen(late.Leg) ? 1 : 0;
    }
    return open;
}

bool HedgingStrategy::MayHoldOpenLeg() const { return CountOpenLegs() > 0; }

bool HedgingStrategy::KeepRefusedLedgerWrite(std::exception_ptr failure) {
    // While a set's orders wait to be sent and none has left, a refused write is the loop's end
    // as before: nothing reached a broker, and the send must not go out unrecorded. Every other
    // refused write is kept: one about a live order, a set's end booked after the set left
    // memory, or a row written while nothing is open.
    if (NoOrderOfTheSetSent(*m_state.Load())) {
        return false;
    }
    if (!m_holds.Has(HoldReason::LedgerRefused) && !m_holds.Has(HoldReason::LedgerDamaged)) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            m_ledgerRefusal = e.what();
        } catch (...) {
            m_ledgerRefusal = "unknown failure";
        }
        Logger()->LogError(Norv::Base::EventId{12, "LedgerWriteRefused"}, failure,
                           "The ledger refused a write of instance '{InstanceId}'; the writes are kept in memory "
                           "and the instance is parked meanwhile.",
                           InstanceId());
    }
    if (!m_holds.Has(HoldReason::LedgerDamaged)) {
        m_holds.Add(HoldReason::LedgerRefused);
    }
    return true;
}

void HedgingStrategy::HoldBehindKeptWrites() {
    if (m_holds.Has(HoldReason::LedgerRefused) || m_holds.Has(HoldReason::LedgerDamaged)) {
        return;
    }
    const auto unstored = m_ledger.Unstored();
    m_ledgerRefusal = unstored ? unstored->Refusal.Message : std::string();
    Logger()->LogError(Norv::Base::EventId{12, "LedgerWriteRefused"},
                       "Writes of instance '{InstanceId}' kept from before are not stored yet; no set opens, and "
                       "the instance is parked until the store takes them.",
                       InstanceId());
    m_holds.Add(HoldReason::LedgerRefused);
}

bool HedgingStrategy::NoOrderOfTheSetSent(const HedgingRuntimeState& state) const {
    const auto& set = state.ActiveSet;
    if (!set || set->Id == m_sentSetId) {
        return false;
    }
    const auto unsent = [](const std::optional<HedgingLeg>& leg) { return !leg || leg->Status == OrderStatus::Pending; };
    return unsent(set->A) && unsent(set->B);
}

bool HedgingStrategy::HoldForRefusedSetStart(const HedgingRuntimeState& before, std::int32_t counterBefore,
                                             std::exception_ptr failure) {
    // Only a store's refusal of the set's first commit, with nothing sent: the set never was.
    const auto refusal = State::LedgerRefusal::Of(failure);
    const auto state = m_state.Load();
    if (refusal.Cause == State::LedgerRefusalCause::Other || (state->ActiveSet && !NoOrderOfTheSetSent(*state))) {
        return false;
    }
    const auto announced = state->Status;
    Replace(before);
    m_setCounter = counterBefore;
    if (announced != before.Status) SetStatus(before.Status);
    if (!m_holds.Has(HoldReason::LedgerRefused) && !m_holds.Has(HoldReason::LedgerDamaged)) {
        m_ledgerRefusal = refusal.Message;
        Logger()->LogError(Norv::Base::EventId{12, "LedgerWriteRefused"}, failure,
                           "The ledger refused the start of a set of instance '{InstanceId}'; nothing was sent, and "
                           "the instance is parked until the store takes writes again.",
                           InstanceId());
    }
    if (!m_holds.Has(HoldReason::LedgerDamaged)) {
        m_holds.Add(HoldReason::LedgerRefused);
    }
    // One the store gives every time would refuse the next set the same way: parked for the user.
    m_ledgerRefusalPermanent = m_ledgerRefusalPermanent || !State::IsTransient(refusal.Cause);
    return true;
}

bool HedgingStrategy::HoldWhileLedgerRefuses(std::stop_token token) {
    if (!m_holds.Has(HoldReason::LedgerRefused)) {
        return false;
    }
    if (m_ledger.LedgerDamage()) {
        // A damaged file takes nothing back by itself, so a hold would leave the open legs
        // unmanaged for good: the tick goes on closing them, and no set opens (OpenExecutionSet).
        if (!std::exchange(m_ledgerDamageShown, true)) {
            AppendEvent(HedgingLedgerEvents::LedgerWriteRefused(static_cast<std::int32_t>(m_ledger.UnstoredCount()),
                                                                m_ledgerRefusal),
                        token);
        }
        m_holds.Remove(HoldReason::LedgerRefused);
        m_holds.Add(HoldReason::LedgerDamaged);
        if (m_holds.Take(HoldReason::LedgerParked)) {
            TryResume(token);
        }
        return false;
    }
    if (!m_holds.Has(HoldReason::LedgerParked)) {
        ParkFor(HoldReason::LedgerParked, token);
        AppendEvent(HedgingLedgerEvents::LedgerWriteRefused(static_cast<std::int32_t>(m_ledger.UnstoredCount()),
                                                            m_ledgerRefusal),
                    token);
    }
    // The writer's own timer may have stored them already.
    if (m_ledgerRefusalPermanent || !m_ledger.RetryUnstored(token)) {
        return true;
    }
    const auto refusals = m_ledger.RefusalsBeforeLastStore();
    m_holds.Remove(HoldReason::LedgerRefused);
    m_holds.Remove(HoldReason::LedgerParked);
    Logger()->LogInformation(Norv::Base::EventId{13, "LedgerWriteStoredAgain"},
                             "The ledger of instance '{InstanceId}' took the kept writes after {Refusals} refusals.",
                             InstanceId(), refusals);
    AppendEvent(HedgingLedgerEvents::LedgerStoredAgain(refusals), token);
    TryResume(token);
    return false;
}

void HedgingStrategy::ParkForStop(StopReason reason, std::stop_token token) {
    // Nothing lifts this pause by itself: a reconnect or a pause's end must not resume trading
    // around a set left to the user; the stop goes on once the set is flat.
    m_holds.KeepStopBack(reason);
    ForgetStopRequest();
    ParkFor(HoldReason::StopKeptBack, token);
    PersistInstanceStatus(token);
    AppendEvent(HedgingLedgerEvents::StrategyStopParked(reason, CountOpenLegs()), token);
    if (m_userAwaitsStop) {
        // The user asked to end it and waits for the loop (also when another stop was under
        // way): it ends, and the row stays as it is for the restart's classification to park it.
        m_holds.Add(HoldReason::StopLeftToUser);
    }
}

void HedgingStrategy::OnDetaching(std::stop_token token) {
    const auto& closeRule = Settings().CloseRule;
    if (!closeRule || closeRule->Mode != CloseMode::Automatic) {
        AppendEvent(HedgingLedgerEvents::StrategyDetached(CloseMode::Manual, false), token);
        return;
    }
    const auto state = m_state.Load();
    if (!state->ActiveSet || state->Status != StrategyInstanceStatus::Hedging || !state->LastQuoteA ||
        !state->LastQuoteB) {
        AppendEvent(HedgingLedgerEvents::StrategyDetached(CloseMode::Automatic, false), token);
        return;
    }
    // One last look at the close rule; whatever it closes is not followed by a new cycle.
    m_holds.Add(HoldReason::DetachClosing);
    AppendEvent(HedgingLedgerEvents::StrategyDetached(CloseMode::Automatic, true), token);
    EvaluateClose(TimeProvider()->GetUtcNow(), token);
}

void HedgingStrategy::OnUserPause(std::stop_token token) {
    if (m_holds.Has(HoldReason::UserPause)) {
        return;
    }
    const auto status = m_state.Load()->Status;
    if (!ParkFor(HoldReason::UserPause, token)) {
        // Kept as a hold: nothing resumes the instance by itself until the user does.
        AppendEvent(HedgingLedgerEvents::UserPausedDeferred(status), token);
        return;
    }
    AppendEvent(HedgingLedgerEvents::UserPaused(), token);
}

void HedgingStrategy::OnUserResume(std::stop_token token) {
    if (!m_holds.Take(HoldReason::UserPause)) {
        return;
    }
    const auto status = m_state.Load()->Status;
    if (!TryResume(token)) {
        // A lost account, a failure pause or a failed read still holds; its own end resumes it.
        AppendEvent(HedgingLedgerEvents::UserResumedDeferred(status, m_holds.LostCount()), token);
        return;
    }
    AppendEvent(HedgingLedgerEvents::UserResumed(), token);
}

void HedgingStrategy::CloseManualRequests() {
    std::lock_guard lock(m_requestLock);
    m_manualRequestsClosed = true;
    if (const auto open = std::exchange(m_pendingForceOpen, std::nullopt)) {
        open->Completion->TrySetResult(
            ManualOpenResult::Rejected(ManualOrderRejectReason::InternalError, "instance_ended"));
    }
    if (const auto close = std::exchange(m_pendingForceClose, std::nullopt)) {
        close->Completion->TrySetResult(
            ManualCloseResult::Rejected(ManualOrderRejectReason::InternalError, "instance_ended"));
    }
}

} // namespace Norv::Vorerev::Engine::Hedging
