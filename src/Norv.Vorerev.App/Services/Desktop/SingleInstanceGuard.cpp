/*
 * Detects a second copy of the program by holding an exclusive flock on a file in the data folder.
 * TryAcquire prepares the folder and passes it to TryAcquireIn, and the returned guard carries the
 * outcome: lock held, held by another copy, or locking failed. In the last case the failure is
 * reported and the guard still counts as acquired, only without a descriptor, so startup can go
 * on. LockNow is the strict variant: it tries again and returns a message unless the lock is
 * really held.
 */
#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"

#include "Norv/Vorerev/State/LocalAppData.h"

#include <atomic>
#include <cerrno>
#include <cstring>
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
        // An exception_ptr gives no access to its text, so it is rethrown to reach what().
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(Source.size()), Source.data(), e.what());
    }
}

std::exception_ptr SystemFailure(int error, const std::string& what) {
    return std::make_exception_ptr(std::system_error(error, std::generic_category(), what));
}

enum class LockOutcome { Held, HeldByOther, Failed };

// Opens and locks the file: the descriptor when held; otherwise the error and the step ("open"
// or "lock") that failed.
LockOutcome TryLock(const std::filesystem::path& path, int& fd, int& error, const char*& step) {
    // Close-on-exec: a browser or installer started later must not inherit the lock.
    step = "open";
    // Creates the file if needed, with access for its owner only. A file that already exists is no
    // sign of a running copy; the lock on it is what counts.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return LockOutcome::Failed;
    }
    step = "lock";
    int result = 0;
    do {
        // LOCK_NB makes a lock held elsewhere return at once, but a signal can still interrupt the
        // call, hence the repeat on EINTR.
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return LockOutcome::Held;
    // Saved first, because close may overwrite errno.
    error = errno;
    ::close(fd);
    fd = -1;
    // EWOULDBLOCK means the file is locked through another open of it; other codes are real
    // failures.
    return error == EWOULDBLOCK ? LockOutcome::HeldByOther : LockOutcome::Failed;
}

// Does not own the guard, and Dispose does not reset it, so whoever calls SetCurrent has to keep
// the guard alive for as long as it is published here.
std::atomic<SingleInstanceGuard*> g_current{nullptr};

} // namespace

std::unique_ptr<SingleInstanceGuard> SingleInstanceGuard::TryAcquire(const CrashWriter& crash) {
    std::filesystem::path folder;
    try {
        folder = Norv::Vorerev::State::LocalAppData::Root();
        Norv::Vorerev::State::LocalAppData::EnsurePrivateDirectory(folder);
    } catch (...) {
        Report(crash, std::current_exception());
        // Without a stored folder, LockNow looks it up and prepares it again.
        return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(-1, true, std::nullopt));
    }
    return TryAcquireIn(folder, crash);
}

std::unique_ptr<SingleInstanceGuard> SingleInstanceGuard::TryAcquireIn(const std::filesystem::path& folder,
                                                                       const CrashWriter& crash) {
    const std::filesystem::path path = folder / std::string(LockFileName);
    int fd = -1;
    int error = 0;
    const char* step = "";
    switch (TryLock(path, fd, error, step)) {
    case LockOutcome::Held: return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(fd, true, folder));
    case LockOutcome::HeldByOther:
        return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(-1, false, folder));
    case LockOutcome::Failed: break;
    }
    Report(crash, SystemFailure(error, std::string("cannot ") + step + " " + path.string()));
    // Acquired but without a descriptor; m_fd stays -1, which is how LockNow knows that it still
    // has to lock.
    return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(-1, true, folder));
}

std::optional<std::string> SingleInstanceGuard::LockNow() {
    // Already locked. Opening the file again would run into our own lock, since flock ties a lock
    // to the open file description and not to the process.
    if (m_fd >= 0) return std::nullopt;
    std::filesystem::path folder;
    try {
        folder = m_folder ? *m_folder : std::filesystem::path(Norv::Vorerev::State::LocalAppData::Root());
        if (!m_folder) Norv::Vorerev::State::LocalAppData::EnsurePrivateDirectory(folder);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    const std::filesystem::path path = folder / std::string(LockFileName);
    int fd = -1;
    int error = 0;
    const char* step = "";
    switch (TryLock(path, fd, error, step)) {
    case LockOutcome::Held:
        // From here on the guard holds the descriptor. The folder is stored as well, for a guard
        // that was made without one.
        m_fd = fd;
        m_folder = folder;
        return std::nullopt;
    case LockOutcome::HeldByOther:
        return "Another copy of the program is already using the data folder '" + folder.string() + "'.";
    case LockOutcome::Failed: break;
    }
    return "The lock file '" + path.string() + "' cannot be used: " + std::strerror(error) + ".";
}

SingleInstanceGuard* SingleInstanceGuard::Current() noexcept { return g_current.load(); }
void SingleInstanceGuard::SetCurrent(SingleInstanceGuard* guard) noexcept { g_current.store(guard); }

SingleInstanceGuard::~SingleInstanceGuard() {
    Dispose();
}

// Runs from the destructor and can be called earlier; m_acquired is cleared first, so a second
// call does nothing.
void SingleInstanceGuard::Dispose() noexcept {
    if (!m_acquired) {
        return;
    }
    m_acquired = false;
    // Tested separately, because an acquired guard may have no descriptor. The explicit unlock
    // frees the lock even if a forked child still has a copy of the descriptor, which close alone
    // would not do.
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace Norv::Vorerev::App::Services
