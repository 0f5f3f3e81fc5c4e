/*
 * Translates between the layered lifecycle names and StrategyInstanceStatus, leaving the mapping
 * rules to StrategyLifecycleProjection. Project turns the projected name back into an enum value,
 * and ToLayered goes the other way through the status's name.
 */
#include "Norv/Vorerev/Engine/StateMachines/LegacyStatusProjector.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/State/Repositories/StrategyLifecycleProjection.h"

namespace Norv::Vorerev::Engine::StateMachines {

using State::Repositories::StrategyLifecycleProjection;

StrategyInstanceStatus LegacyStatusProjector::Project(std::string_view lifecycle,
                                                      std::optional<std::string_view> runPhase) {
    const std::string_view name = StrategyLifecycleProjection::ProjectToLegacyStatus(lifecycle, runPhase);
    using S = StrategyInstanceStatus;
    // Only these seven statuses are accepted as results; a projected name that matches none of
    // them, such as that of Ready, ends in the exception.
    for (S status : {S::Configuring, S::WaitingEntry, S::Opening, S::Hedging, S::Closing, S::Cooldown, S::Paused}) {
        if (StrategyInstanceStatusNames.NameOf(status) == name) return status;
    }
    throw Norv::Base::ArgumentOutOfRangeException("lifecycle",
                                                  "Forward projection produced an unexpected legacy status name.");
}

State::Repositories::LayeredLifecycle LegacyStatusProjector::ToLayered(StrategyInstanceStatus status) {
    return StrategyLifecycleProjection::ToLayered(Engine::ToString(status));
}

} // namespace Norv::Vorerev::Engine::StateMachines
