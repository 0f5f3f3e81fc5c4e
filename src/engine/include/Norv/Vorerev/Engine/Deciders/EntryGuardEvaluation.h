#pragma once

#include "Norv/Vorerev/Engine/Deciders/EntryGuardState.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine::Deciders {

// One row of the pre-trade checks: a guard, its outcome and what it saw against what it needs.
struct EntryGuardEvaluation {
    std::string GuardId;           // fixed guard name, e.g. "cooldown"
    EntryGuardState State{};
    std::string CurrentValueText;  // the observed value, for display
    std::string ThresholdText;     // the condition, for display

    bool operator==(const EntryGuardEvaluation&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const EntryGuardEvaluation& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine::Deciders
