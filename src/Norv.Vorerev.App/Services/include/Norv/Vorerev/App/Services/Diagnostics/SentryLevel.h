#pragma once

#include <string_view>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Severity of an event or a breadcrumb, as the crash-report protocol names it.
enum class SentryLevel { Debug, Info, Warning, Error, Fatal };

// "debug", "info", "warning", "error", "fatal".
std::string_view ToProtocolName(SentryLevel level) noexcept;

} // namespace Norv::Vorerev::App::Services::Diagnostics
