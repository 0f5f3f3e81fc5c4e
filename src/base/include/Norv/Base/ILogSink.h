#pragma once

#include "Norv/Base/LogEntry.h"
#include "Norv/Base/LogLevel.h"

#include <string_view>

namespace Norv::Base {

// Destination of log entries (console, daily file, UI bridge, crash breadcrumbs). Write is
// called on the logging thread and must not throw; one that does is ignored by the logger.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual bool IsEnabled(LogLevel level, std::string_view category) const {
        (void)category;
        return level != LogLevel::None;
    }
    virtual void Write(const LogEntry& entry) = 0;
};

} // namespace Norv::Base
