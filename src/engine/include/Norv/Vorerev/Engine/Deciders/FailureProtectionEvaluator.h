#pragma once

#include "Norv/Vorerev/Engine/Deciders/FailureProtectionDecision.h"
#include "Norv/Vorerev/Engine/Hedging/FailureProtectionConfig.h"

#include <cstdint>

namespace Norv::Vorerev::Engine::Deciders {

// Counts one more failure and says what it leads to. Only computes: storing the count and
// carrying out a pause or a stop belong to the caller.
class FailureProtectionEvaluator {
public:
    FailureProtectionEvaluator() = delete;

    // New count = count + 1. Below MaxCount: Ignore. At or above it, by Action: Ignore, Pause
    // (InvalidOperationException without PauseSeconds), Stop; an undeclared action ignores.
    static FailureProtectionDecision Evaluate(const FailureProtectionConfig& config, std::int32_t currentCount);
};

} // namespace Norv::Vorerev::Engine::Deciders
