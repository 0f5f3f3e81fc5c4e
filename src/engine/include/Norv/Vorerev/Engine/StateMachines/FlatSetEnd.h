#pragma once

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetStatus.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetTrigger.h"

#include <vector>

namespace Norv::Vorerev::Engine::StateMachines {

// What a set's legs say once the legs it had to close are closed.
enum class FlatSetLegs {
    BothClosed,      // both legs were opened at their brokers
    OneNeverOpened,  // a leg never opened: the set never held both together
};

// The end a set takes once none of the legs it had to close is open. Every place that books a
// flat set (the engine's, the screens' closes of an instance no engine runs) asks EndOfFlatSet.
enum class FlatSetEnd {
    CloseThroughClosing,  // a hedging set: BeginClosing, then AllLegsClosed
    Close,                // AllLegsClosed
    Undo,                 // OpenCompensationSucceeded: it was being unwound
    Cancel,               // UserStopActive
    None,                 // over already (Closed, Failed, Cancelled): no move
};

// hedged: the set held both legs as a hedge and is not being unwound (a partial open, an entry
// the quality guard rejected). A closed hedge ends Closed; anything else that was running ends
// Cancelled, by the move its status declares.
constexpr FlatSetEnd EndOfFlatSet(ExecutionSetStatus status, bool hedged, FlatSetLegs legs) noexcept {
    const bool closes = hedged && legs == FlatSetLegs::BothClosed;
    switch (status) {
    case ExecutionSetStatus::Closed:
    case ExecutionSetStatus::Failed:
    case ExecutionSetStatus::Cancelled: return FlatSetEnd::None;
    case ExecutionSetStatus::Pending:
    case ExecutionSetStatus::Opening: return FlatSetEnd::Cancel;
    case ExecutionSetStatus::OpenCompensating: return FlatSetEnd::Undo;
    case ExecutionSetStatus::Hedging: return closes ? FlatSetEnd::CloseThroughClosing : FlatSetEnd::Cancel;
    case ExecutionSetStatus::Closing: return closes ? FlatSetEnd::Close : FlatSetEnd::Cancel;
    case ExecutionSetStatus::ManualIntervention: return closes ? FlatSetEnd::Close : FlatSetEnd::Undo;
    }
    return FlatSetEnd::None;
}

// The set table's moves of that end, in order; none for None.
inline std::vector<ExecutionSetTrigger> MovesOf(FlatSetEnd end) {
    switch (end) {
    case FlatSetEnd::CloseThroughClosing: return {ExecutionSetTrigger::BeginClosing, ExecutionSetTrigger::AllLegsClosed};
    case FlatSetEnd::Close: return {ExecutionSetTrigger::AllLegsClosed};
    case FlatSetEnd::Undo: return {ExecutionSetTrigger::OpenCompensationSucceeded};
    case FlatSetEnd::Cancel: return {ExecutionSetTrigger::UserStopActive};
    case FlatSetEnd::None: return {};
    }
    return {};
}

// A hedge closed, as against a set undone or cancelled.
constexpr bool IsClose(FlatSetEnd end) noexcept {
    switch (end) {
    case FlatSetEnd::CloseThroughClosing:
    case FlatSetEnd::Close: return true;
    case FlatSetEnd::Undo:
    case FlatSetEnd::Cancel:
    case FlatSetEnd::None: return false;
    }
    return false;
}

} // namespace Norv::Vorerev::Engine::StateMachines
