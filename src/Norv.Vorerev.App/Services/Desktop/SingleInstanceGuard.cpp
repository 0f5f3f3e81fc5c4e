#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"

#include "Norv/Vorerev/State/LocalAppData.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Norv::Vorerev::App::Services {

namespace {

constexpr std::string_view Source = "SingleInstanceGuard";

void Report(const SingleInstanceGuard::CrashWriter& crash, std::exception_ptr failure) {
    if (crash) {
        crash(Source, failure);
        return;
    }
    // No writer yet (the very first moments of the entry): standard error still tells.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(Source.size()), Source.data(), e.what());
    }
}

std::exception_ptr SystemFailure(int error, const std::string& what) {
    return std::make_exception_ptr(std::system_error(error, std::generic_category(), what));
}

} // namespace

std::unique_ptr<SingleInstanceGuard> SingleInstanceGuard::TryAcquire(const CrashWriter& crash) {
    std::filesystem::path folder;
    try {
        folder = Norv::Vorerev::State::LocalAppData::Root();
        Norv::Vorerev::State::LocalAppData::EnsurePrivateDirectory(folder);
    } catch (...) {
        Report(crash, std::current_exception());
        return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(-1, true));
    }
    return TryAcquireIn(folder, crash);
}

std::unique_ptr<SingleInstanceGuard> SingleInstanceGuard::TryAcquireIn(const std::filesystem::path& folder,
                                                                       const CrashWriter& crash) {
    const std::filesystem::path path = folder / std::string(LockFileName);
    // Close-on-exec: a browser or installer started later must not inherit the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        Report(crash, SystemFailure(errno, "cannot open " + path.string()));
        return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(-1, true));
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(fd, true));
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
        return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(-1, false));
    }
    Report(crash, SystemFailure(error, "cannot lock " + path.string()));
    return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(-1, true));
}

SingleInstanceGuard::~SingleInstanceGuard() {
    Dispose();
}

void SingleInstanceGuard::Dispose() noexcept {
    if (!m_acquired) {
        return;
    }
    m_acquired = false;
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace Norv::Vorerev::App::Services
