#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/FormatArg.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/LogLevel.h"
#include "Norv/Base/LogScopeFrame.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Base {

// One accepted log call as the sinks see it: the template and its arguments for structured
// sinks, the rendered message for text sinks.
struct LogEntry {
    std::optional<Instant> Timestamp;  // absent when the factory has no clock
    ::Norv::Base::LogLevel Level = ::Norv::Base::LogLevel::Information;
    std::string Category;
    ::Norv::Base::EventId EventId;
    std::string Template;
    std::vector<FormatArg> Args;
    std::string Message;
    std::exception_ptr Exception;
    std::shared_ptr<const LogScopeFrame> Scope;  // innermost open scope, or null

    // Rendered scope texts, outermost first.
    std::vector<std::string> ScopeTexts() const;
    // Rendered scope texts, innermost first, joined by separator; empty without scopes.
    std::string JoinScopes(std::string_view separator = ", ") const;
    // The argument bound to a placeholder name ("{Balance:F2}" -> "Balance"), if any.
    const FormatArg* FindArg(std::string_view placeholderName) const;
};

} // namespace Norv::Base
