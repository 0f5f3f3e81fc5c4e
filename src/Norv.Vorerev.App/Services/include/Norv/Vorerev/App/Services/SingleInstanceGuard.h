#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

    // The folder of the lock file; none when the data folder itself could not be found or made.
    const std::optional<std::filesystem::path>& Folder() const noexcept { return m_folder; }

    // Releases and closes the lock when held; later calls do nothing.
    void Dispose() noexcept;

    // After a fail-open start, takes the lock now (start-up runs this once the folder can be
    // written, so a copy that started on a broken folder never runs on without the lock). None
    // when the lock is held (also when it already was); otherwise why the program may not go on:
    // another copy took it meanwhile, or the lock file still cannot be used.
    std::optional<std::string> LockNow();

    // The guard of this process while its window runs (set by the program's entry), or none.
    static SingleInstanceGuard* Current() noexcept;
    static void SetCurrent(SingleInstanceGuard* guard) noexcept;

private:
    SingleInstanceGuard(int fd, bool acquired, std::optional<std::filesystem::path> folder) noexcept
        : m_fd(fd), m_acquired(acquired), m_folder(std::move(folder)) {}

    int m_fd = -1;
    bool m_acquired = false;
    // Where the lock lives; none when the data folder itself could not be found or made.
    std::optional<std::filesystem::path> m_folder;
};

} // namespace Norv::Vorerev::App::Services
