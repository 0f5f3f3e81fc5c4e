/*
 * Converts log levels to names and back, using one table for both directions.
 */
#include "Norv/Base/LogLevel.h"

#include "Norv/Base/Text.h"

#include <array>

namespace Norv::Base {

namespace {

// Positions must equal the enum's numeric values, because both conversions cast between index and
// level.
constexpr std::array<std::string_view, 7> LevelNames{"Trace",   "Debug", "Information", "Warning",
                                                     "Error",   "Critical", "None"};

} // namespace

std::string_view ToString(LogLevel level) noexcept {
    const auto index = static_cast<std::size_t>(level);
    return index < LevelNames.size() ? LevelNames[index] : std::string_view("None");
}

std::optional<LogLevel> TryParseLogLevel(std::string_view text) noexcept {
    const std::string_view trimmed = Trim(text);
    for (std::size_t i = 0; i < LevelNames.size(); ++i) {
        if (EqualsIgnoreCase(trimmed, LevelNames[i])) {
            return static_cast<LogLevel>(i);
        }
    }
    // Also accepts one digit, so "3" yields the level at index 3, Warning. Longer numbers are
    // refused.
    if (trimmed.size() == 1 && trimmed[0] >= '0' && trimmed[0] <= '6') {
        return static_cast<LogLevel>(trimmed[0] - '0');
    }
    return std::nullopt;
}

} // namespace Norv::Base
