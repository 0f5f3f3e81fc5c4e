/*
 * Grades a failed configuration rule and gives each grade its printed name; one Error among the
 * issues makes HasErrors true, warnings alone do not.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine::Deciders {

// Numbering starts at 1, so a zeroed value is no declared member; ConfigValidationIssue therefore
// names Error as its default.
enum class ConfigValidationSeverity : std::int32_t { Warning = 1, Error = 2 };

inline constexpr auto ConfigValidationSeverityNames = Core::MakeEnumNames<ConfigValidationSeverity>({
    {ConfigValidationSeverity::Warning, "Warning"},
    {ConfigValidationSeverity::Error, "Error"},
});

constexpr const auto& NameTable(ConfigValidationSeverity) noexcept { return ConfigValidationSeverityNames; }
inline std::string ToString(ConfigValidationSeverity value) { return ConfigValidationSeverityNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, ConfigValidationSeverity value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine::Deciders
