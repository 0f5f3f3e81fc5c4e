#pragma once

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetStatus.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetTrigger.h"

namespace Norv::Vorerev::Engine::StateMachines {

// The fixed lifecycle table of one execution set. Pure lookups: no guards, no side effects; the
// table is built on first use and never changes, so any thread may read it.
class ExecutionSetFsm {
public:
    ExecutionSetFsm() = delete;

    // The declared next state; InvalidStateTransitionException for an undeclared pair.
    static ExecutionSetStatus Apply(ExecutionSetStatus from, ExecutionSetTrigger trigger);
    static bool CanApply(ExecutionSetStatus from, ExecutionSetTrigger trigger) noexcept;
    static bool IsTerminal(ExecutionSetStatus state) noexcept;
};

} // namespace Norv::Vorerev::Engine::StateMachines
