#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"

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

    const auto trigger = RunningStopTrigger(reason);
    if (StrategyInstanceFsm::CanApply(status, trigger)) {
        TransitionInstance(trigger);
    }
    const auto state = Current();
    const auto openLegs = HedgingComputations::CollectOpenLegs(state.ActiveSet);
    const bool setDone = !state.ActiveSet || ExecutionSetFsm::IsTerminal(state.ActiveSet->Status);
    if (state.Status == StrategyInstanceStatus::Stopping && !openLegs.empty() && !setDone) {
        // Wind-down: the open legs are closed first; the closed-leg handling finishes the stop.
        if (m_windingDown) {
            return;
        }
        m_windingDown = true;
        m_windDownReason = reason;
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
        for (const auto role : roles) {
            IssueCloseWithRetry(set.Id, role, token, false);
        }
        return;
    }
    if (state.Status == StrategyInstanceStatus::Stopping) {
        TransitionInstance(reason == StopReason::UserStop ? InstanceTrigger::StoppingCompleted
                                                          : InstanceTrigger::StoppingFailed);
    }
    PersistInstanceStatus(token);
    AppendEvent(HedgingLedgerEvents::StrategyStopped(reason), token);
}

void HedgingStrategy::CompleteWinddown(Instant, bool success, std::stop_token token) {
    if (!m_windingDown) {
        return;
    }
    m_windingDown = false;
    const auto reason = std::exchange(m_windDownReason, std::nullopt).value_or(StopReason::UserStop);
    if (m_state.Load()->Status == StrategyInstanceStatus::Stopping) {
        TransitionInstance(!success || reason != StopReason::UserStop ? InstanceTrigger::StoppingFailed
                                                                      : InstanceTrigger::StoppingCompleted);
    }
    PersistInstanceStatus(token);
    AppendEvent(HedgingLedgerEvents::StrategyStopped(reason, success), token);
}

// The user's pause and resume, and the detach are not handled yet; these hooks leave the
// instance as it is.
void HedgingStrategy::OnDetaching(std::stop_token) {}
void HedgingStrategy::OnUserPause(std::stop_token) {}
void HedgingStrategy::OnUserResume(std::stop_token) {}

} // namespace Norv::Vorerev::Engine::Hedging
