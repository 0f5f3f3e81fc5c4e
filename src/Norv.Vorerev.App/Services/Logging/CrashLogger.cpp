/*
 * Reports exceptions from any thread without throwing. Write hands the entry to the rolling file
 * writer when one is set and accepts it; otherwise it formats the text itself, prints it to
 * standard error and appends it to the day's application log. WriteDirect skips the writer
 * altogether. The writer and the clock sit in atomic shared pointers, so either can be swapped
 * while another thread is reporting, and the loaded copy keeps the object alive until that report
 * is done.
 */
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"

#include "LogFiles.h"

#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/Services/Logging/AppLogging.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace Norv::Vorerev::App::Services::Logging {

namespace {

// Set and cleared by the container, read from any thread, crash handlers included.
std::atomic<std::shared_ptr<RollingFileWriter>>& SinkSlot() {
    // A function-local static is built on first call, so the slot is usable even during the
    // start-up of other static objects.
    static std::atomic<std::shared_ptr<RollingFileWriter>> slot;
    return slot;
}

std::atomic<std::shared_ptr<const Norv::Base::ITimeProvider>>& ClockSlot() {
    static std::atomic<std::shared_ptr<const Norv::Base::ITimeProvider>> slot;
    return slot;
}

// Its own lock, not the writer's: the direct append may run while the writer is busy or gone.
std::mutex& FileMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

Norv::Base::Instant CrashLogger::Now() noexcept {
    try {
        if (const auto clock = ClockSlot().load()) {
            return clock->GetUtcNow().ToUniversal();
        }
        static const Norv::Base::SystemTimeProvider system;
        return system.GetUtcNow().ToUniversal();
    } catch (...) {
        // A clock that throws must not cost the crash report, so the time falls back to
        // 1970-01-01.
        return Norv::Base::Instant::UnixEpoch();
    }
}

void CrashLogger::SetTimeProvider(std::shared_ptr<const Norv::Base::ITimeProvider> clock) noexcept {
    ClockSlot().store(std::move(clock));
}

void CrashLogger::SetSink(std::shared_ptr<RollingFileWriter> writer) noexcept { SinkSlot().store(std::move(writer)); }

void CrashLogger::ClearSink(const RollingFileWriter* writer) noexcept {
    auto current = SinkSlot().load();
    // A weak exchange can fail without cause; it then reloads current and the loop compares again.
    // If another writer has been stored meanwhile, the comparison fails and that writer is kept.
    while (current && current.get() == writer) {
        if (SinkSlot().compare_exchange_weak(current, nullptr)) {
            return;
        }
    }
}

std::shared_ptr<RollingFileWriter> CrashLogger::Sink() noexcept { return SinkSlot().load(); }

void CrashLogger::Write(std::string_view source, const std::exception_ptr& exception) noexcept {
    try {
        if (const auto sink = Sink()) {
            RollingFileLogEntry entry;
            entry.Timestamp = Now();
            entry.Level = Norv::Base::LogLevel::Critical;
            entry.Category = Category;
            entry.EventId = Norv::Base::EventId{0, std::string(source)};
            entry.Message = std::string(source);
            entry.Exception = exception;
            // A writer already shutting down refuses the entry: then the line goes the direct way.
            if (sink->TryWrite(std::move(entry))) {
                return;
            }
        }
        // Reached when no writer is set or the writer refused the entry.
        const std::string text = BuildMessage(source, exception);
        WriteToStandardError(text);
        TryWriteToFile(text);
    } catch (...) {
    }
}

// Never goes through the queueing writer, so the text has been handed to standard error and the
// file by the time this returns, if those writes succeed.
void CrashLogger::WriteDirect(std::string_view source, const std::exception_ptr& exception) noexcept {
    try {
        const std::string text = BuildMessage(source, exception);
        WriteToStandardError(text);
        TryWriteToFile(text);
    } catch (...) {
    }
}

// Gives "[time] source: type", a line break, the exception's full text and a final line break.
// FatalSignals::FormatCrashLine mirrors this shape by hand.
std::string CrashLogger::BuildMessage(std::string_view source, const std::exception_ptr& exception) {
    std::string text = "[";
    text += LogFiles::UtcTimeText(Now());
    text += "] ";
    text += source;
    text += ": ";
    text += Norv::Base::ExceptionFullName(exception);
    text += "\r\n";
    text += Norv::Base::ExceptionFullText(exception);
    text += "\r\n";
    return text;
}

void CrashLogger::TryWriteToFile(std::string_view text) noexcept {
    try {
        // Asked for afresh because no configured writer, and so no configured directory, can be
        // assumed here.
        const std::string directory = ResolveLogDirectory();
        LogFiles::EnsureFolder(directory);
        // The Gregorian UTC day, so the line lands in the application log's own file.
        const std::string path =
            (std::filesystem::path(directory) / ("app-" + LogFiles::UtcDayStamp(Now()) + ".log")).string();
        std::lock_guard lock(FileMutex());
        (void)LogFiles::Append(path, text);
    } catch (...) {
    }
}

void CrashLogger::WriteToStandardError(std::string_view text) noexcept {
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fputc('\n', stderr);
    (void)std::fflush(stderr);
}

} // namespace Norv::Vorerev::App::Services::Logging
