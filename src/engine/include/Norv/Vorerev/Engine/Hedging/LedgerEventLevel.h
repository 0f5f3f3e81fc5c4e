/*
 * Gives each ledger severity its text through one name table that both ToString and the stream
 * operator read, so the two cannot spell a level differently.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Severity of a ledger event; the member name is the stored `level` text.
enum class LedgerEventLevel : std::int32_t {
    Information = 0,
    Warning = 1,
    Error = 2,
};

inline constexpr auto LedgerEventLevelNames = Core::MakeEnumNames<LedgerEventLevel>({
    {LedgerEventLevel::Information, "Information"},
    {LedgerEventLevel::Warning, "Warning"},
    {LedgerEventLevel::Error, "Error"},
});

// Only the argument's type matters, as it picks this overload; its value is never read.
constexpr const auto& NameTable(LedgerEventLevel) noexcept { return LedgerEventLevelNames; }
inline std::string ToString(LedgerEventLevel value) { return LedgerEventLevelNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, LedgerEventLevel value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
