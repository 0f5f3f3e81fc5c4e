/*
 * Turns a log entry into one line of text, plus a second line for an attached exception, and
 * writes it to a stream chosen at construction. The time shown is UTC.
 */
#include "Norv/Base/ConsoleLogSink.h"

#include <iostream>
#include <ostream>
#include <string>

namespace Norv::Base {

namespace {

std::string_view ShortLevel(LogLevel level) {
    switch (level) {
    case LogLevel::Trace: return "trce";
    case LogLevel::Debug: return "dbug";
    case LogLevel::Information: return "info";
    case LogLevel::Warning: return "warn";
    case LogLevel::Error: return "fail";
    case LogLevel::Critical: return "crit";
    case LogLevel::None: break;
    }
    return "none";
}

std::string ExceptionText(const std::exception_ptr& exception) {
    try {
        // An exception_ptr can only be read by rethrowing it. It must not be null, which
        // FormatLine checks first.
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

ConsoleLogSink::ConsoleLogSink() : m_out(std::cout) {}

ConsoleLogSink::ConsoleLogSink(std::ostream& out) : m_out(out) {}

std::string ConsoleLogSink::FormatLine(const LogEntry& entry) {
    std::string line;
    if (entry.Timestamp) {
        line += entry.Timestamp->ToUniversal().ToString("HH:mm:ss ");
    }
    line += ShortLevel(entry.Level);
    line += ": ";
    line += entry.Category;
    line += '[';
    line += std::to_string(entry.EventId.Id);
    line += "] ";
    line += entry.Message;
    line += '\n';
    if (entry.Exception) {
        line += ExceptionText(entry.Exception);
        line += '\n';
    }
    return line;
}

void ConsoleLogSink::Write(const LogEntry& entry) {
    // Formatting happens before the lock, so threads wait only for the output itself, and writing
    // under the lock keeps entries from mixing.
    const std::string line = FormatLine(entry);
    std::lock_guard lock(m_mutex);
    m_out << line << std::flush;
}

} // namespace Norv::Base
