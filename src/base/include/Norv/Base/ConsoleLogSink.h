#pragma once

#include "Norv/Base/ILogSink.h"

#include <iosfwd>
#include <mutex>

namespace Norv::Base {

// Single-line console output: "HH:mm:ss " (UTC, when the entry has a time), the short level
// ("trce", "dbug", "info", "warn", "fail", "crit"), ": ", category, "[event id] ", message;
// the exception's message follows on the next line. Lines are written whole, one at a time.
class ConsoleLogSink : public ILogSink {
public:
    ConsoleLogSink();                         // standard output
    explicit ConsoleLogSink(std::ostream& out);

    void Write(const LogEntry& entry) override;

    // The text written for one entry, with its line break.
    static std::string FormatLine(const LogEntry& entry);

private:
    std::ostream& m_out;
    std::mutex m_mutex;
};

} // namespace Norv::Base
