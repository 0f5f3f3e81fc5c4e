#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardEvaluation.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {

using EntryGuardEvaluationList = std::shared_ptr<const std::vector<EntryGuardEvaluation>>;

// The report of one entry evaluation: every guard in table order. The list compares by identity;
// whoever needs content equality compares the rows themselves.
struct EntryGuardSnapshot {
    std::string InstanceId;
    Norv::Base::Instant At;  // the evaluation instant
    EntryGuardEvaluationList Evaluations;

    bool operator==(const EntryGuardSnapshot&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const EntryGuardSnapshot& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine::Deciders
