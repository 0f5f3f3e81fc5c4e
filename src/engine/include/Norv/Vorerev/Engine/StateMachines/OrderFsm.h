#pragma once

#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderTrigger.h"

namespace Norv::Vorerev::Engine::StateMachines {

// The fixed lifecycle table of one leg order. Pure lookups: no guards, no side effects; the
// table is built on first use and never changes, so any thread may read it.
class OrderFsm {
public:
    OrderFsm() = delete;

    // The declared next state; InvalidStateTransitionException for an undeclared pair.
    static OrderStatus Apply(OrderStatus from, OrderTrigger trigger);
    static bool CanApply(OrderStatus from, OrderTrigger trigger) noexcept;
    static bool IsTerminal(OrderStatus state) noexcept;
};

} // namespace Norv::Vorerev::Engine::StateMachines
