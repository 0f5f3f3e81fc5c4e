#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// Keeps a second copy of the program from running on the same data folder: an exclusive,
// non-blocking flock on "norv-vorerev.lock" inside the per-user data folder, whatever the
// environment (a session without a runtime folder, ssh, cron). The kernel drops the lock when
// the owner dies, so a crashed copy never blocks the next start.
class SingleInstanceGuard {
public:
    // Where a failure to take the lock is reported (the crash line writer at run time).
    using CrashWriter = std::function<void(std::string_view source, std::exception_ptr failure)>;

    static constexpr std::string_view LockFileName = "norv-vorerev.lock";

    // In the per-user data folder (created when missing). A folder that cannot be made or used,
    // a refused permission or an I/O error writes one crash line with the source
    // "SingleInstanceGuard" and yields a guard that lets the program run (IsAcquired true, no
    // lock held): start-up then reports the folder itself.
    static std::unique_ptr<SingleInstanceGuard> TryAcquire(const CrashWriter& crash = {});
    static std::unique_ptr<SingleInstanceGuard> TryAcquireIn(const std::filesystem::path& folder,
                                                             const CrashWriter& crash = {});

    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    bool IsAcquired() const noexcept { return m_acquired; }
    // Whether a lock is actually held (false after a fail-open start).
    bool HoldsLock() const noexcept { return m_fd >= 0; }

    // Releases and closes the lock when held; later calls do nothing.
    void Dispose() noexcept;

private:
    SingleInstanceGuard(int fd, bool acquired) noexcept : m_fd(fd), m_acquired(acquired) {}

    int m_fd = -1;
    bool m_acquired = false;
};

} // namespace Norv::Vorerev::App::Services
