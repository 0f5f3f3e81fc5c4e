#pragma once

#include "Norv/Vorerev/State/Repositories/LayeredLifecycle.h"

#include <optional>
#include <string_view>

namespace Norv::Vorerev::State::Repositories {

// The fixed mapping between the 14 instance status names and the stored layered lifecycle.
// Names compare exactly (ordinal, case-sensitive).
class StrategyLifecycleProjection {
public:
    StrategyLifecycleProjection() = delete;

    // ArgumentOutOfRangeException naming "legacyStatus" with "Not a CHECK-valid
    // strategy_instances.status value." for a name outside the 14.
    static LayeredLifecycle ToLayered(std::string_view legacyStatus);

    // The status name of a stored non-ended pair: "Draft" gives "Configuring", "Live" gives its
    // run phase, or "Paused" without one. ArgumentOutOfRangeException naming "lifecycleValue"
    // for "Ended" and for an unknown lifecycle, naming "runPhaseValue" for an unknown Live phase.
    static std::string_view ProjectToLegacyStatus(std::string_view lifecycleValue,
                                                  std::optional<std::string_view> runPhaseValue);
};

} // namespace Norv::Vorerev::State::Repositories
