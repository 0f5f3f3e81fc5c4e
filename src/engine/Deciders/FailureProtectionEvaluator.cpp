/*
 * Adds one failure to the running count and chooses the response. The count is not stored here, so
 * the caller must keep the returned NewCount and pass it in next time.
 */
#include "Norv/Vorerev/Engine/Deciders/FailureProtectionEvaluator.h"

#include "Norv/Base/Exceptions.h"

#include <limits>

namespace Norv::Vorerev::Engine::Deciders {

FailureProtectionDecision FailureProtectionEvaluator::Evaluate(const FailureProtectionConfig& config,
                                                               std::int32_t currentCount) {
    // Saturates instead of overflowing; no real count gets near it.
    const std::int32_t newCount =
        currentCount == std::numeric_limits<std::int32_t>::max() ? currentCount : currentCount + 1;
    // The configured action starts at the limit itself: with MaxCount 3, the second failure is
    // ignored and the third triggers it.
    if (newCount < config.MaxCount) return FailureProtectionDecision::Ignore{newCount};

    switch (config.Action) {
    case FailureAction::Ignore: return FailureProtectionDecision::Ignore{newCount};
    case FailureAction::Pause:
        if (!config.PauseSeconds) {
            throw Norv::Base::InvalidOperationException(
                "Action == Pause requires PauseSeconds. ConfigValidator should have rejected this.");
        }
        return FailureProtectionDecision::Pause{newCount, *config.PauseSeconds};
    case FailureAction::Stop: return FailureProtectionDecision::Stop{newCount};
    }
    // Reached when Action holds an undeclared value, which the JSON reader lets through; the
    // failure is still counted.
    return FailureProtectionDecision::Ignore{newCount};
}

} // namespace Norv::Vorerev::Engine::Deciders
