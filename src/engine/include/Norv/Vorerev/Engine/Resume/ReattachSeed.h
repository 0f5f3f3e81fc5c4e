#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingExecutionSet.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// What a re-attached strategy starts from instead of a fresh initialisation.
struct ReattachSeed {
    StrategyInstanceStatus TargetStatus{};  // Hedging (CleanIntact); WaitingEntry or Finished (CleanFlat)
    std::optional<HedgingExecutionSet> ActiveSet;  // the mapped set for CleanIntact
    std::int32_t CompletedExecutionSets = 0;
    std::int32_t ConsecutiveFailedSets = 0;  // restored as the count of consecutive open failures
    std::optional<Norv::Base::Instant> CooldownUntil;
    std::int32_t ExecutionSetSequenceSeed = 0;  // highest stored set number; the next set follows it
    std::string ClassificationText;            // "CleanFlat" or "CleanIntact"
    std::optional<std::string> ActiveExecutionSetId;

    bool operator==(const ReattachSeed&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const ReattachSeed& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Engine
