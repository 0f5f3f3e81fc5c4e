#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services::Logging {

// What a process ended by a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) leaves
// behind: a crash line in the day's application log and on standard error, and a crash marker
// in the data folder that the next start turns into a crash report and a notice. The handler
// may only make async-signal-safe calls, so everything it needs (paths, the file descriptor,
// the alternate stack, the fixed text) is prepared by Install, and its numbers are formatted by
// hand; then the signal is raised again with the default action.
class FatalSignals {
public:
    FatalSignals() = delete;

    static constexpr const char* Source = "FatalSignal";
    static constexpr std::string_view MarkerFileName = "crash-marker";

    // The marker's place: the per-user data folder.
    static std::string DefaultMarkerPath();

    // Installs the handlers for the process; a second call does nothing. False when they could
    // not be installed (the process then dies of the signal as before, without a trace).
    static bool Install(const std::string& logDirectory, const std::string& markerPath) noexcept;

    // The failure that is ending the process has been reported already (a terminate hook or a
    // Qt fatal message whose report went out): the marker the abort leaves then asks the next
    // start for the notice only.
    static void MarkReported() noexcept;

    // The marker's content ("signal 11\ntime 1797561600\nreported 0\n") into buffer, without a
    // terminating zero; the number of bytes, 0 when it does not fit. Async-signal-safe.
    static std::size_t FormatMarker(int signal, std::int64_t unixSeconds, bool reported, char* buffer,
                                    std::size_t size) noexcept;
    // The crash line ("[yyyy-MM-dd HH:mm:ssZ] FatalSignal: SIGSEGV\r\nSignal 11 (SIGSEGV) ended
    // the process.\r\n"), as FormatMarker. Async-signal-safe.
    static std::size_t FormatCrashLine(int signal, std::int64_t unixSeconds, char* buffer, std::size_t size) noexcept;

    // "SIGSEGV" and the like for the handled signals, else "signal".
    static const char* SignalName(int signal) noexcept;
};

// What a crash marker says. A marker that cannot be read still says that the run before ended
// on a fatal signal: its presence is the news, its fields are details.
struct CrashMarker {
    int Signal = 0;                        // 0 when unknown
    std::optional<std::int64_t> UnixSeconds;  // when the signal came, if the marker says
    bool Reported = false;                 // the failure was reported by the run itself

    // Never throws; unknown lines are ignored, a damaged field is left at its default.
    static CrashMarker Parse(std::string_view text) noexcept;
};

} // namespace Norv::Vorerev::App::Services::Logging
