#pragma once

#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#include "Norv/Vorerev/State/Repositories/LayeredLifecycle.h"

#include <optional>
#include <string_view>

namespace Norv::Vorerev::Engine::StateMachines {

// Between an instance status and the stored layered form (lifecycle, run phase). Lossy: Ready
// and Initializing come back as Configuring, Stopping as Paused, and an ended row is never
// projected back (its caller keeps the stored terminal status).
class LegacyStatusProjector {
public:
    LegacyStatusProjector() = delete;

    // The projection's ArgumentOutOfRangeException passes through for a row it refuses.
    static StrategyInstanceStatus Project(std::string_view lifecycle, std::optional<std::string_view> runPhase);
    static State::Repositories::LayeredLifecycle ToLayered(StrategyInstanceStatus status);
};

} // namespace Norv::Vorerev::Engine::StateMachines
