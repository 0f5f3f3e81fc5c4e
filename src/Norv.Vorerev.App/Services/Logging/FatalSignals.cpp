/*
 * Installs handlers for fatal signals that leave a crash line on standard error and in the day's
 * log, plus a small marker file whose text CrashMarker::Parse can read back. Install does the work
 * that allocates, such as building paths, and keeps the results in g_state. OnFatalSignal then
 * works from that state, stack buffers, arithmetic and plain system calls, because the heap or a
 * lock may be unusable in the middle of a crash. MarkReported has to run before the signal arrives
 * for the marker to carry "reported 1".
 */
#include "Norv/Vorerev/App/Services/Logging/FatalSignals.h"

#include "LogFiles.h"

#include "Norv/Vorerev/State/LocalAppData.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace Norv::Vorerev::App::Services::Logging {

namespace {

constexpr int HandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Room for the longest path the handler opens; longer ones are refused at install.
constexpr std::size_t PathRoom = 4096;
// The handler's own stack, for a crash that is a stack overflow (sanitizer frames are large).
constexpr std::size_t AltStackSize = 128 * 1024;

// Everything the handler reads, written once before the handlers go in.
struct HandlerState {
    // An empty path means it was not accepted at install; the handler tests the first character
    // before using it.
    char LogPath[PathRoom] = {};
    std::size_t LogDayAt = 0;  // where the 8 digits of "app-yyyyMMdd.log" sit in LogPath
    std::int64_t InstallDay = 0;
    // Stays open for the life of the process, so the handler has a log to write to even if opening
    // a file fails at that point.
    int LogFd = -1;
    char MarkerPath[PathRoom] = {};
};

HandlerState g_state;
alignas(16) char g_altStack[AltStackSize];
std::atomic<bool> g_installed{false};
std::atomic<int> g_reported{0};
// An atomic built on a lock could deadlock inside a signal handler, so the build fails on a
// platform that has no lock-free int.
static_assert(std::atomic<int>::is_always_lock_free);

// A small append-only writer over a caller's buffer; overflow marks it failed.
struct Text {
    char* Data;
    std::size_t Size;
    std::size_t Used = 0;
    bool Failed = false;

    void Put(const char* text) noexcept {
        for (; *text != '\0'; ++text) PutChar(*text);
    }
    void PutChar(char c) noexcept {
        if (Used >= Size) {
            Failed = true;
            return;
        }
        Data[Used++] = c;
    }
    // Digits are collected from the lowest up and put out in reverse. Width counts digits only: 7
    // with width 2 gives "07", and -5 with width 4 gives "-0005". A longer number is never cut.
    void PutNumber(std::int64_t value, int width = 1) noexcept {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        // Through the unsigned form, so the most negative value has its digits too.
        std::uint64_t rest = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0 && count < 24);
        if (negative) PutChar('-');
        for (int pad = count; pad < width; ++pad) PutChar('0');
        while (count > 0) PutChar(digits[--count]);
    }
    // Text that did not fit counts as no text, so callers write nothing rather than a truncated
    // line.
    std::size_t Result() const noexcept { return Failed ? 0 : Used; }
};

struct CivilTime {
    std::int64_t Year;
    int Month, Day, Hour, Minute, Second;
};

// Rounds down rather than towards zero, so a time before 1970 falls on the right day: -1 second
// divided by 86400 gives day -1, leaving second 86399 of that day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) noexcept {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The proleptic Gregorian UTC date and time of a Unix time, by arithmetic alone.
CivilTime ToCivil(std::int64_t unixSeconds) noexcept {
    const std::int64_t days = FloorDiv(unixSeconds, 86400);
    const std::int64_t secondOfDay = unixSeconds - days * 86400;
    // Shifts the day count to start at 0000-03-01. With years beginning in March the leap day
    // comes last, and 146097 is the number of days in a 400-year cycle.
    const std::int64_t z = days + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days before dividing by 365. For 951782400, days is 11016, z is 730484,
    // era is 4 and dayOfEra is 146096, so this gives (146096 - 100 + 4 - 1) / 365 = 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Continuing the example, dayOfYear is 365, mp is 11, the day is
    // 365 - 337 + 1 = 29 and the month is 2.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year: 399 + 4 * 400 + 1 = 2000, so the
    // example ends at 2000-02-29.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60)};
}

std::int64_t NowSeconds() noexcept {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    return static_cast<std::int64_t>(now.tv_sec);
}

// Continues after partial writes and interrupted calls. Any other error gives up silently, since
// the handler has nowhere left to report it.
void WriteAll(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The day's log file: the one opened at install, or the new day's when the run went past
// midnight (the install's file when that cannot be opened).
int LogFdFor(std::int64_t unixSeconds, bool& opened) noexcept {
    opened = false;
    const std::int64_t day = FloorDiv(unixSeconds, 86400);
    // Without a stored path there is nothing to open, so the install's descriptor is returned,
    // which is then still -1.
    if (g_state.LogPath[0] == '\0') return g_state.LogFd;
    if (day == g_state.InstallDay) {
        // Opened at install; when that failed, it is tried once more below.
        if (g_state.LogFd >= 0) return g_state.LogFd;
    } else {
        const CivilTime civil = ToCivil(unixSeconds);
        // Overwrites the eight date digits inside the stored path, so no new string is needed. The
        // limit of 8 keeps a year of five digits from running into ".log".
        Text stamp{g_state.LogPath + g_state.LogDayAt, 8};
        stamp.PutNumber(civil.Year, 4);
        stamp.PutNumber(civil.Month, 2);
        stamp.PutNumber(civil.Day, 2);
        if (stamp.Failed || stamp.Used != 8) return g_state.LogFd;
    }
    const int fd = ::open(g_state.LogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return g_state.LogFd;
    opened = true;
    return fd;
}

void OnFatalSignal(int signal) {
    // The system calls below may change errno, which the interrupted code might still read if it
    // resumes.
    const int savedErrno = errno;
    const std::int64_t now = NowSeconds();

    char line[256];
    const std::size_t lineSize = FatalSignals::FormatCrashLine(signal, now, line, sizeof line);
    WriteAll(STDERR_FILENO, line, lineSize);
    bool opened = false;
    if (const int fd = LogFdFor(now, opened); fd >= 0) {
        WriteAll(fd, line, lineSize);
        // Closes only a descriptor opened for this call; the one from install is left alone.
        if (opened) ::close(fd);
    }

    char marker[128];
    const std::size_t markerSize =
        FatalSignals::FormatMarker(signal, now, g_reported.load(std::memory_order_relaxed) != 0, marker, sizeof marker);
    if (g_state.MarkerPath[0] != '\0') {
        // Truncated, unlike the log, so the marker describes the latest crash alone.
        const int fd = ::open(g_state.MarkerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteAll(fd, marker, markerSize);
            ::close(fd);
        }
    }

    errno = savedErrno;
    // The action is the default again (SA_RESETHAND): the signal, raised once more, ends the
    // process as it would have without this handler (a fault re-raises itself on return).
    ::raise(signal);
}

// Refuses an empty path, one that leaves no room for the terminator, and one with an embedded
// zero, which would make open see a shorter path. A refused path leaves the target untouched.
bool CopyPath(const std::string& from, char (&to)[PathRoom]) noexcept {
    if (from.empty() || from.size() >= PathRoom || from.find('\0') != std::string::npos) return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

} // namespace

std::string FatalSignals::DefaultMarkerPath() {
    return (std::filesystem::path(Norv::Vorerev::State::LocalAppData::Root()) / std::string(MarkerFileName)).string();
}

const char* FatalSignals::SignalName(int signal) noexcept {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Signal 11 at 1700000000, not reported, gives the lines "signal 11", "time 1700000000" and
// "reported 0". The keys must match those in CrashMarker::Parse. Returns 0 if the buffer is too
// small.
std::size_t FatalSignals::FormatMarker(int signal, std::int64_t unixSeconds, bool reported, char* buffer,
                                       std::size_t size) noexcept {
    Text text{buffer, size};
    text.Put("signal ");
    text.PutNumber(signal);
    text.Put("\ntime ");
    text.PutNumber(unixSeconds);
    text.Put("\nreported ");
    text.PutChar(reported ? '1' : '0');
    text.PutChar('\n');
    return text.Result();
}

std::size_t FatalSignals::FormatCrashLine(int signal, std::int64_t unixSeconds, char* buffer,
                                          std::size_t size) noexcept {
    const CivilTime civil = ToCivil(unixSeconds);
    Text text{buffer, size};
    // The crash line's own shape: "[time] source: type", then the text.
    text.PutChar('[');
    text.PutNumber(civil.Year, 4);
    text.PutChar('-');
    text.PutNumber(civil.Month, 2);
    text.PutChar('-');
    text.PutNumber(civil.Day, 2);
    text.PutChar(' ');
    text.PutNumber(civil.Hour, 2);
    text.PutChar(':');
    text.PutNumber(civil.Minute, 2);
    text.PutChar(':');
    text.PutNumber(civil.Second, 2);
    text.Put("Z] ");
    text.Put(Source);
    text.Put(": ");
    text.Put(SignalName(signal));
    text.Put("\r\nSignal ");
    text.PutNumber(signal);
    text.Put(" (");
    text.Put(SignalName(signal));
    text.Put(") ended the process.\r\n");
    return text.Result();
}

void FatalSignals::MarkReported() noexcept { g_reported.store(1, std::memory_order_relaxed); }

bool FatalSignals::Install(const std::string& logDirectory, const std::string& markerPath) noexcept {
    // A repeated call changes nothing, so the paths of the first call stay in force.
    if (g_installed.exchange(true)) return true;
    try {
        const std::int64_t now = NowSeconds();
        const std::string day = LogFiles::UtcDayStamp(Norv::Base::Instant::FromUnixSeconds(now));
        try {
            LogFiles::EnsureFolder(logDirectory);
        } catch (...) {
            // The marker may still be written; the line goes to standard error at least.
        }
        const std::string logPath = (std::filesystem::path(logDirectory) / ("app-" + day + ".log")).string();
        if (CopyPath(logPath, g_state.LogPath)) {
            // The date begins 12 characters before the end: "/a/app-20240305.log" has 19
            // characters, so the digits start at index 7.
            g_state.LogDayAt = logPath.size() - std::string_view("yyyyMMdd.log").size();
            g_state.InstallDay = FloorDiv(now, 86400);
            g_state.LogFd = ::open(g_state.LogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        }
        (void)CopyPath(markerPath, g_state.MarkerPath);

        stack_t stack{};
        stack.ss_sp = g_altStack;
        stack.ss_size = sizeof g_altStack;
        stack.ss_flags = 0;
        // An alternate stack belongs to the thread that sets it, so this covers the calling thread
        // only. If it is refused, the handlers are still installed and run on the ordinary stack.
        const bool onStack = ::sigaltstack(&stack, nullptr) == 0;

        struct sigaction action {};
        action.sa_handler = &OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | (onStack ? SA_ONSTACK : 0);
        bool all = true;
        for (const int signal : HandledSignals) {
            // The call stands before "&& all" so that one failure does not stop the remaining
            // signals from being set.
            all = ::sigaction(signal, &action, nullptr) == 0 && all;
        }
        return all;
    } catch (...) {
        return false;
    }
}

// Lenient by design of the loop: lines without a blank, with unknown keys or with bad numbers are
// skipped, and their fields keep their defaults. A key that appears twice takes its last valid
// value, and a missing final line break is accepted.
CrashMarker CrashMarker::Parse(std::string_view text) noexcept {
    CrashMarker marker;
    const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
        // Eighteen digits always fit in 64 bits, so the multiplication below cannot overflow.
        // Signs are refused as non-digits.
        if (digits.empty() || digits.size() > 18) return std::nullopt;
        std::int64_t value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, blank);
        const auto value = number(line.substr(blank + 1));
        if (!value) continue;
        if (key == "signal" && *value > 0 && *value < 128) {
            marker.Signal = static_cast<int>(*value);
        } else if (key == "time" && *value > 0) {
            marker.UnixSeconds = *value;
        } else if (key == "reported") {
            marker.Reported = *value == 1;
        }
    }
    return marker;
}

} // namespace Norv::Vorerev::App::Services::Logging
