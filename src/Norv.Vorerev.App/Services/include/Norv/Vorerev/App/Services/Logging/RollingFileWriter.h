#pragma once

#include "Norv/Base/BoundedChannel.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLogEntry.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLoggerOptions.h"
#include "Norv/Vorerev/App/Services/Logging/WriterHold.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace Norv::Vorerev::App::Services::Logging {

// The one writer of the daily application log. Loggers and the crash-line writer offer entries
// to a bounded queue (the oldest is dropped when it is full, so a caller never waits); one
// background thread formats each entry as a line, scrubs it of secrets, home paths and
// addresses (the crash reports' scrubber), and appends it to the file of the entry's own UTC day. Files are created readable only by their owner, the folder 0700.
//
// An entry whose line or path cannot be built is lost alone (reported once per run on standard
// error); an append that fails because the folder vanished re-creates the folder and tries once
// more; any other append failure loses that entry only.
class RollingFileWriter : public Norv::Base::IDisposable {
public:
    explicit RollingFileWriter(RollingFileLoggerOptions options);
    ~RollingFileWriter() override;
    RollingFileWriter(const RollingFileWriter&) = delete;
    RollingFileWriter& operator=(const RollingFileWriter&) = delete;

    // Never blocks. False once disposal has begun (the entry is dropped).
    bool TryWrite(RollingFileLogEntry entry);

    // Formats and appends the entry on the calling thread, past the queue: for a message after
    // which the process aborts. Never throws.
    void WriteDirect(const RollingFileLogEntry& entry) noexcept;

    // Completes the queue (later entries are dropped), lets the background thread write every
    // entry already queued, and waits for it. Idempotent.
    void Dispose() override;

    const RollingFileLoggerOptions& Options() const noexcept { return m_options; }
    std::size_t QueueCapacity() const noexcept { return m_channel.Capacity(); }
    std::uint64_t DroppedCount() const { return m_channel.DroppedCount(); }

    // Holds the background thread before its next entry (tests and benchmarks).
    [[nodiscard]] WriterHold::Lease HoldForTesting() { return m_hold.Hold(); }

    // The line of one entry: time ("u"), level tag, category, "(event)", " {scopes}", message,
    // CR LF, then the exception text and CR LF when there is one.
    static std::string Format(const RollingFileLogEntry& entry);
    // Five characters: "TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "CRIT ", else "NONE ".
    static std::string_view LevelTag(Norv::Base::LogLevel level) noexcept;

    // Directory joined with FilePattern formatted with the UTC day of the instant; creates the
    // directory when the day differs from the last one resolved. Throws when the directory
    // cannot be created or the pattern is not a valid composite format.
    std::string ResolveDailyPath(const Norv::Base::Instant& timestamp);

private:
    void Run(std::stop_token token);
    void WriteEntry(const RollingFileLogEntry& entry);

    const RollingFileLoggerOptions m_options;
    Norv::Base::BoundedChannel<RollingFileLogEntry> m_channel;
    WriterHold m_hold;
    std::mutex m_fileMutex;                 // one append at a time; guards m_lastDayStamp
    std::optional<std::string> m_lastDayStamp;
    std::atomic<bool> m_lossReported{false};
    std::once_flag m_disposeOnce;
    std::jthread m_thread;                  // last: starts after everything it uses
};

} // namespace Norv::Vorerev::App::Services::Logging
