/*
 * Numbers and names the trade permissions of a symbol, and lets generic code, strings and streams
 * all reach the same name table.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Which trades a symbol permits.
enum class PlatformSymbolTradeMode : int {
    // Zero and the default in PlatformSymbolInfo, so a mode that was not filled in reads as
    // Unknown and not as a permission.
    Unknown = 0,
    Disabled = 1,
    CloseOnly = 2,
    FullAccess = 3,
    LongOnly = 4,
    ShortOnly = 5,
};

inline constexpr auto PlatformSymbolTradeModeNames = Core::MakeEnumNames<PlatformSymbolTradeMode>({
    {PlatformSymbolTradeMode::Unknown, "Unknown"},
    {PlatformSymbolTradeMode::Disabled, "Disabled"},
    {PlatformSymbolTradeMode::CloseOnly, "CloseOnly"},
    {PlatformSymbolTradeMode::FullAccess, "FullAccess"},
    {PlatformSymbolTradeMode::LongOnly, "LongOnly"},
    {PlatformSymbolTradeMode::ShortOnly, "ShortOnly"},
});

// Returns a reference to a table with static storage, so the caller may keep it; the unnamed
// argument only selects the enum.
constexpr const auto& NameTable(PlatformSymbolTradeMode) noexcept { return PlatformSymbolTradeModeNames; }
inline std::string ToString(PlatformSymbolTradeMode value) { return PlatformSymbolTradeModeNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, PlatformSymbolTradeMode value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Platforms::Abstractions
