#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include "Norv/Vorerev/App/Services/Diagnostics/SentryPiiScrubber.h"

#include "LogFiles.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <cstdio>
#include <filesystem>

namespace Norv::Vorerev::App::Services::Logging {

using Norv::Base::BoundedChannelFullMode;
using Norv::Base::LogLevel;

RollingFileWriter::RollingFileWriter(RollingFileLoggerOptions options)
    : m_options(std::move(options)),
      m_channel(m_options.EffectiveQueueCapacity(), BoundedChannelFullMode::DropOldest),
      m_thread([this](std::stop_token token) { Norv::Base::SetThreadSignalStack(); Run(std::move(token)); }) {}

RollingFileWriter::~RollingFileWriter() { Dispose(); }

bool RollingFileWriter::TryWrite(RollingFileLogEntry entry) {
    try {
        return m_channel.TryWrite(std::move(entry));
    } catch (...) {
        return false;
    }
}

void RollingFileWriter::WriteDirect(const RollingFileLogEntry& entry) noexcept {
    try {
        WriteEntry(entry);
    } catch (...) {
    }
}

void RollingFileWriter::Dispose() {
    std::call_once(m_disposeOnce, [this] { LogFiles::StopWriter(m_channel, m_hold, m_thread); });
}

void RollingFileWriter::Run(std::stop_token token) {
    LogFiles::DrainQueue(m_channel, m_hold, token, [this](const auto& entry) { WriteEntry(entry); });
}

void RollingFileWriter::WriteEntry(const RollingFileLogEntry& entry) {
    std::lock_guard lock(m_fileMutex);
    std::string line;
    std::string path;
    try {
        // Scrubbed here, where it is written, so no file (nor a bundle of them) holds a secret.
        line = Diagnostics::SentryPiiScrubber::Scrub(Format(entry));
        path = ResolveDailyPath(entry.Timestamp);
    } catch (...) {
        LogFiles::ReportLossOnce(m_lossReported, "The application log", std::current_exception());
        return;
    }
    // Any other failure loses this entry only; the next one tries again.
    (void)LogFiles::AppendRecreatingFolder(m_options.Directory, path, line);
    if (m_options.MirrorToConsole) {
        (void)std::fwrite(line.data(), 1, line.size(), stdout);
        (void)std::fflush(stdout);
    }
}

std::string RollingFileWriter::ResolveDailyPath(const Norv::Base::Instant& timestamp) {
    std::string stamp = LogFiles::UtcDayStamp(timestamp);
    if (stamp != m_lastDayStamp) {
        LogFiles::EnsureFolder(m_options.Directory);
        m_lastDayStamp = stamp;
    }
    const std::string fileName = Norv::Base::Format(m_options.FilePattern, stamp);
    return (std::filesystem::path(m_options.Directory) / fileName).string();
}

std::string_view RollingFileWriter::LevelTag(LogLevel level) noexcept {
    switch (level) {
    case LogLevel::Trace: return "TRACE";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Information: return "INFO ";
    case LogLevel::Warning: return "WARN ";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Critical: return "CRIT ";
    case LogLevel::None: break;
    }
    return "NONE ";
}

std::string RollingFileWriter::Format(const RollingFileLogEntry& entry) {
    std::string line;
    line.reserve(192);
    line += LogFiles::UtcTimeText(entry.Timestamp);
    line += ' ';
    line += LevelTag(entry.Level);
    line += ' ';
    line += entry.Category;
    if (entry.EventId.Id != 0 || !entry.EventId.Name.empty()) {
        line += '(';
        line += entry.EventId.Name.empty() ? std::to_string(entry.EventId.Id) : entry.EventId.Name;
        line += ')';
    }
    if (entry.Scope && !entry.Scope->empty()) {
        line += " {";
        line += *entry.Scope;
        line += '}';
    }
    line += ' ';
    line += entry.Message;
    line += "\r\n";
    if (entry.Exception) {
        line += Norv::Base::ExceptionFullText(entry.Exception);
        line += "\r\n";
    }
    return line;
}

} // namespace Norv::Vorerev::App::Services::Logging
