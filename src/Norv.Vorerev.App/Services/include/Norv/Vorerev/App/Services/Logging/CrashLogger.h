#pragma once

#include "Norv/Base/ITimeProvider.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services::Logging {

class RollingFileWriter;

// Last-resort writer of crash records, callable from any thread at any time; never throws.
// While the application log's writer is installed as the sink, a record is a Critical entry of
// category "Norv.Vorerev.App.Crash" in its queue (whatever MinimumLevel says). Otherwise it is
// a self-contained crash line on standard error and appended straight to the day's
// "app-yyyyMMdd.log" in the default log directory.
class CrashLogger {
public:
    CrashLogger() = delete;

    static constexpr const char* Category = "Norv.Vorerev.App.Crash";

    // Sources the program writes with.
    static constexpr const char* UiThreadFailure = "QGuiApplication.notify";
    static constexpr const char* ProcessFailure = "std.terminate";
    static constexpr const char* BackgroundTaskFailure = "Task.Unobserved";
    static constexpr const char* SingleInstanceGuardFailure = "SingleInstanceGuard";
    static constexpr const char* LoadConfigurationFailure = "LoadConfiguration";

    static void Write(std::string_view source, const std::exception_ptr& exception) noexcept;

    // For the unhandled-failure hooks: the self-contained crash line on standard error and
    // appended straight to the day's file, whether or not the writer runs. A queued record could
    // still be waiting when the process dies.
    static void WriteDirect(std::string_view source, const std::exception_ptr& exception) noexcept;

    // "[" time "] " source ": " full type name CR LF, then the exception text and CR LF.
    static std::string BuildMessage(std::string_view source, const std::exception_ptr& exception);

    // Appends text to the day's application log in the default log directory; failures are
    // swallowed.
    static void TryWriteToFile(std::string_view text) noexcept;

    // Writes text and a line break to standard error; failures are swallowed.
    static void WriteToStandardError(std::string_view text) noexcept;

    // Set by CrashLogSink. ClearSink clears it only while it is still the given writer.
    static void SetSink(std::shared_ptr<RollingFileWriter> writer) noexcept;
    static void ClearSink(const RollingFileWriter* writer) noexcept;
    static std::shared_ptr<RollingFileWriter> Sink() noexcept;

    // The clock of crash records; null goes back to the system clock.
    static void SetTimeProvider(std::shared_ptr<const Norv::Base::ITimeProvider> clock) noexcept;
    static Norv::Base::Instant Now() noexcept;
};

} // namespace Norv::Vorerev::App::Services::Logging
