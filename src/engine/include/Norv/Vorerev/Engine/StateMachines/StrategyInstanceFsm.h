#pragma once

#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#include "Norv/Vorerev/Engine/StateMachines/InstanceTrigger.h"

#include <span>

namespace Norv::Vorerev::Engine::StateMachines {

// The fixed lifecycle table of one strategy instance. Pure lookups: no guards, no side effects; the
// table is built on first use and never changes, so any thread may read it.
class StrategyInstanceFsm {
public:
    StrategyInstanceFsm() = delete;

    // The declared next state; InvalidStateTransitionException for an undeclared pair.
    static StrategyInstanceStatus Apply(StrategyInstanceStatus from, InstanceTrigger trigger);
    static bool CanApply(StrategyInstanceStatus from, InstanceTrigger trigger) noexcept;
    static bool IsTerminal(StrategyInstanceStatus state) noexcept;
    // Configuring through Stopping in value order: every one accepts the start-up interrupt.
    static std::span<const StrategyInstanceStatus> NonTerminalStates() noexcept;
};

} // namespace Norv::Vorerev::Engine::StateMachines
