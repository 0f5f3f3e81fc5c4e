/*
 * Gives the outcome of a single entry guard a number and a printed name, for the rows of an
 * EntryGuardSnapshot.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine::Deciders {

// Outcome of one entry guard.
enum class EntryGuardState : std::int32_t {
    // Zero, so the State{} of a fresh EntryGuardEvaluation already reads Pass; code that builds a
    // row must set the real outcome.
    Pass = 0,
    Fail = 1,
    Skipped = 2,
};

inline constexpr auto EntryGuardStateNames = Core::MakeEnumNames<EntryGuardState>({
    {EntryGuardState::Pass, "Pass"},
    {EntryGuardState::Fail, "Fail"},
    {EntryGuardState::Skipped, "Skipped"},
});

constexpr const auto& NameTable(EntryGuardState) noexcept { return EntryGuardStateNames; }
inline std::string ToString(EntryGuardState value) { return EntryGuardStateNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, EntryGuardState value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine::Deciders
