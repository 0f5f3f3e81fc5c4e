#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/LogLevel.h"

#include <exception>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Logging {

// One entry of the application-log queue: a log call as the file will show it.
struct RollingFileLogEntry {
    Norv::Base::Instant Timestamp;        // when the call was made, UTC
    Norv::Base::LogLevel Level = Norv::Base::LogLevel::Information;
    std::string Category;
    Norv::Base::EventId EventId;
    std::string Message;                  // rendered; may be empty
    std::exception_ptr Exception;
    std::optional<std::string> Scope;     // open scopes, innermost first; none without scopes

    friend bool operator==(const RollingFileLogEntry&, const RollingFileLogEntry&) = default;
};

} // namespace Norv::Vorerev::App::Services::Logging
