#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services {

// What one guarded End did to a stored instance.
enum class GuardedEndOutcome : std::int32_t {
    // The ledger showed no open leg; the instance was ended.
    EndedNoOpenLegs = 0,
    // Every open leg was closed at its broker; the instance was ended.
    EndedAfterCloseAll = 1,
    // The user took the open legs over at the broker; the instance was ended with them still open.
    EndedInformedOverride = 2,
    // Some leg could not be closed; the instance was put back to "Paused".
    CloseAllIncomplete = 3,
    // Nothing was ended or closed: no such instance, already ended, or the decision could not be asked.
    Unchanged = 4,
};

inline constexpr auto GuardedEndOutcomeNames = Core::MakeEnumNames<GuardedEndOutcome>({
    {GuardedEndOutcome::EndedNoOpenLegs, "EndedNoOpenLegs"},
    {GuardedEndOutcome::EndedAfterCloseAll, "EndedAfterCloseAll"},
    {GuardedEndOutcome::EndedInformedOverride, "EndedInformedOverride"},
    {GuardedEndOutcome::CloseAllIncomplete, "CloseAllIncomplete"},
    {GuardedEndOutcome::Unchanged, "Unchanged"},
});

constexpr const auto& NameTable(GuardedEndOutcome) noexcept { return GuardedEndOutcomeNames; }
inline std::string ToString(GuardedEndOutcome value) { return GuardedEndOutcomeNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, GuardedEndOutcome value) { return out << ToString(value); }

} // namespace Norv::Vorerev::App::Services
