#pragma once

#include <optional>
#include <string_view>

namespace Norv::Base {

enum class LogLevel { Trace = 0, Debug = 1, Information = 2, Warning = 3, Error = 4, Critical = 5, None = 6 };

// "Trace" .. "None".
std::string_view ToString(LogLevel level) noexcept;

// A level name in any letter case, or its number ("2"); surrounding white space allowed.
std::optional<LogLevel> TryParseLogLevel(std::string_view text) noexcept;

} // namespace Norv::Base
