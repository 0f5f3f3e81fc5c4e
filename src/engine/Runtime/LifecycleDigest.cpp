/*
 * Condenses the lifecycle commands read in one pass into a set of action flags, one stop reason
 * and the caller's pause flag. Repeated commands merge into one flag and the order between
 * different actions is lost. Only the pause flag still tells whether a pause or a resume came
 * last.
 */
#include "Norv/Vorerev/Engine/Runtime/LifecycleDigest.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace Norv::Vorerev::Engine {

// Names follow the order of the table, not of arrival: Stop and Init together give "Init, Stop".
// An action missing from the table would be left out of the text.
std::string ToString(LifecycleAction value) {
    static constexpr std::pair<LifecycleAction, const char*> names[] = {
        {LifecycleAction::Init, "Init"},           {LifecycleAction::Stop, "Stop"},
        {LifecycleAction::UserPause, "UserPause"}, {LifecycleAction::UserResume, "UserResume"},
        {LifecycleAction::Detach, "Detach"},
    };
    std::string text;
    for (const auto& [flag, name] : names) {
        if (HasAction(value, flag)) {
            if (!text.empty()) {
                text += ", ";
            }
            text += name;
        }
    }
    return text.empty() ? std::string("None") : text;
}

// A pause followed by a resume sets both flags and leaves userPaused false; the reverse order
// leaves it true. The strategy loop uses this to choose which hook runs last.
void LifecycleDigest::Fold(const StrategyLifecycleCommand& command, bool& userPaused) {
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, StartCommand>) {
                Actions |= LifecycleAction::Init;
            } else if constexpr (std::is_same_v<C, StopCommand>) {
                Actions |= LifecycleAction::Stop;
                // The last stop read wins, except over the user's: a stop the strategy queued
                // itself in the same pass would park where the user's ends the loop it waits on.
                if (StopReason != Engine::StopReason::UserStop) {
                    // An unset reason differs from UserStop, so the first stop is stored too.
                    StopReason = c.Reason;
                }
            } else if constexpr (std::is_same_v<C, PauseCommand>) {
                Actions |= LifecycleAction::UserPause;
                userPaused = true;
            } else if constexpr (std::is_same_v<C, ResumeCommand>) {
                Actions |= LifecycleAction::UserResume;
                userPaused = false;
            } else {
                // A new command type without a branch of its own stops the build here instead of
                // being taken for a detach.
                static_assert(std::is_same_v<C, DetachCommand>);
                Actions |= LifecycleAction::Detach;
            }
        },
        command);
}

std::string LifecycleDigest::ToString() const {
    return "LifecycleDigest { Actions = " + Engine::ToString(Actions) +
           ", StopReason = " + (StopReason ? Engine::ToString(*StopReason) : std::string()) + " }";
}

} // namespace Norv::Vorerev::Engine
