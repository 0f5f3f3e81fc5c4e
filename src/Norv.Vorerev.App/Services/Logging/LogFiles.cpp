/*
 * Holds the file helpers shared by the audit log, the crash logger and the fatal signal setup: UTC
 * stamps, folder creation, appending and loss reports. Append returns an error number instead of
 * throwing, so callers decide how a failure is reported.
 */
#include "LogFiles.h"

#include "Norv/Base/ExceptionName.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Norv::Vorerev::App::Services::Logging::LogFiles {

std::string UtcDayStamp(const Norv::Base::Instant& instant) { return instant.ToUniversal().ToString("yyyyMMdd"); }

std::string UtcTimeText(const Norv::Base::Instant& instant) { return instant.ToUniversal().ToString("u"); }

void EnsureFolder(const std::string& directory) { Norv::Vorerev::State::LocalAppData::EnsurePrivateDirectory(directory); }

// Returns 0 on success or the errno value. The file is opened and closed for each call, so one
// removed between calls is created again, readable and writable by its owner alone.
int Append(const std::string& path, std::string_view text) noexcept {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // A write error, being the earlier cause, is not replaced by one from close.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    return error;
}

int AppendRecreatingFolder(const std::string& directory, const std::string& path, std::string_view text) noexcept {
    int error = Append(path, text);
    // O_CREAT makes the file but not its parent, so ENOENT points to a missing folder. It is
    // recreated and the append tried once more; other errors are returned at once.
    if (error != ENOENT) {
        return error;
    }
    try {
        EnsureFolder(directory);
    } catch (...) {
        return error;
    }
    return Append(path, text);
}

void ReportLossOnce(std::atomic<bool>& reported, std::string_view writer, const std::exception_ptr& failure) noexcept {
    // The exchange lets exactly one of several concurrent callers through, and the flag is never
    // reset here.
    if (reported.exchange(true)) {
        return;
    }
    try {
        std::string text(writer);
        text += " lost an entry and keeps going; further losses are not reported: ";
        text += Norv::Base::ExceptionFullText(failure);
        // Goes to standard error alone, so a failing log file is not asked to record its own
        // failure.
        CrashLogger::WriteToStandardError(text);
    } catch (...) {
    }
}

} // namespace Norv::Vorerev::App::Services::Logging::LogFiles
