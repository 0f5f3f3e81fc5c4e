/*
 * Records audit events as tab-separated lines in one file per UTC day. Record puts an event on a
 * bounded queue and returns; a worker thread started by the constructor drains the queue through
 * WriteEntry, which picks the path, formats the line and appends it. Callers therefore never touch
 * the disk, and a failed write is reported elsewhere instead of being thrown at them. Dispose
 * stops the worker and may be called before the destructor, which calls it again.
 */
#include "Norv/Vorerev/App/Services/Logging/AuditLog.h"

#include "LogFiles.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <algorithm>
#include <filesystem>

namespace Norv::Vorerev::App::Services::Logging {

using Norv::Base::BoundedChannelFullMode;

namespace {

// Runs while m_directory is initialised, so a blank directory makes the constructor throw.
std::string RequireDirectory(std::string directory) {
    if (Norv::Base::IsBlank(directory)) {
        throw Norv::Base::ArgumentException(
            "The value cannot be an empty string or composed entirely of whitespace.", "directory");
    }
    return directory;
}

const Norv::Base::ITimeProvider& SystemClock() {
    static const Norv::Base::SystemTimeProvider clock;
    return clock;
}

} // namespace

Norv::Base::Instant IAuditLog::Now() const { return SystemClock().GetUtcNow().ToUniversal(); }

// A capacity below MinimumCapacity is raised to it before the cast to an unsigned size. The clock
// may be null, in which case Now uses the system clock.
AuditLog::AuditLog(std::string directory, int capacity, std::shared_ptr<const Norv::Base::ITimeProvider> clock)
    : m_directory(RequireDirectory(std::move(directory))),
      m_clock(std::move(clock)),
      m_channel(static_cast<std::size_t>(std::max(MinimumCapacity, capacity)), BoundedChannelFullMode::Wait),
      m_thread([this](std::stop_token token) { Norv::Base::SetThreadSignalStack(); Run(std::move(token)); }) {}

AuditLog::~AuditLog() { Dispose(); }

Norv::Base::Instant AuditLog::Now() const {
    return m_clock ? m_clock->GetUtcNow().ToUniversal() : IAuditLog::Now();
}

void AuditLog::Record(AuditEvent entry) {
    // A full queue refuses the new event; recording never waits.
    try {
        (void)m_channel.TryWrite(std::move(entry));
    } catch (...) {
    }
}

void AuditLog::Dispose() {
    // The once flag lets an explicit Dispose and the destructor both run, from different threads
    // too, while the worker is stopped a single time.
    std::call_once(m_disposeOnce, [this] { LogFiles::StopWriter(m_channel, m_hold, m_thread); });
}

void AuditLog::Run(std::stop_token token) {
    LogFiles::DrainQueue(m_channel, m_hold, token, [this](const auto& entry) { WriteEntry(entry); });
}

// The day comes from the event's own timestamp, not the time of writing: an event stamped
// 23:59:59Z and written after midnight still goes to the earlier day's file.
std::string AuditLog::ResolvePath(const Norv::Base::Instant& timestamp) const {
    LogFiles::EnsureFolder(m_directory);
    return (std::filesystem::path(m_directory) / ("audit-" + LogFiles::UtcDayStamp(timestamp) + ".log")).string();
}

// Tabs separate fields and line breaks separate entries, so each such character becomes one space.
// "a\r\nb" turns into "a", two spaces and "b".
std::string AuditLog::CleanField(std::string_view text) {
    std::string cleaned(text);
    std::replace_if(cleaned.begin(), cleaned.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return cleaned;
}

// With action Open, detail x and properties a=1 and b without a value, the line is the time, Open,
// x and "a=1 b=null", parted by tabs. Without properties the third tab is left out too.
std::string AuditLog::Format(const AuditEvent& entry) {
    std::string line;
    line.reserve(192);
    line += LogFiles::UtcTimeText(entry.Timestamp);
    line += '\t';
    line += CleanField(entry.Action);
    line += '\t';
    line += CleanField(entry.Detail);
    if (!entry.Properties.empty()) {
        line += '\t';
        bool first = true;
        for (const auto& [key, value] : entry.Properties) {
            if (!first) {
                line += ' ';
            }
            first = false;
            line += CleanField(key);
            line += '=';
            line += value ? CleanField(*value) : std::string("null");
        }
    }
    line += "\r\n";
    return line;
}

void AuditLog::WriteEntry(const AuditEvent& entry) {
    std::string path;
    std::string line;
    try {
        path = ResolvePath(entry.Timestamp);
        line = Format(entry);
    } catch (...) {
        // The entry is dropped, but the exception must not leave the worker thread, where it would
        // end the process.
        LogFiles::ReportLossOnce(m_lossReported, "The audit log", std::current_exception());
        return;
    }
    int error = 0;
    {
        std::lock_guard lock(m_fileMutex);
        error = LogFiles::AppendRecreatingFolder(m_directory, path, line);
    }
    if (error != 0) {
        CrashLogger::Write(WriteFailureSource, std::make_exception_ptr(Norv::Base::InvalidOperationException(
                                                   "Failed writing audit entry to '" + path + "'.")));
    }
}

} // namespace Norv::Vorerev::App::Services::Logging
