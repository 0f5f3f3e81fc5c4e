#pragma once

#include "Norv/Base/Gate.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/State/IMigrationScriptSource.h"
#include "Norv/Vorerev/State/IStateDataScope.h"
#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/LedgerRefusal.h"
#include "Norv/Vorerev/State/StateMigrationRunner.h"
#include "Norv/Vorerev/State/StateOptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stop_token>
#include <thread>

namespace Norv::Vorerev::State {

// The check of an opened ledger and its start-up copy, handed to whoever runs it; it stops early
// when its token asks.
using StateOpeningCheck = std::function<void(std::stop_token)>;

// What StateDb takes from its surroundings besides options, path and logger. Empty members
// mean the defaults: the system clock, the compiled-in scripts, SQLite's 5 s busy wait and a
// thread of the database's own for the opening's check.
struct StateDbEnvironment {
    std::shared_ptr<Norv::Base::ITimeProvider> Clock;
    std::shared_ptr<const IMigrationScriptSource> Scripts;
    std::chrono::milliseconds BusyTimeout{5000};
    // Runs the check and copy of a ledger that needs no migration, after the opening has
    // returned. The runner keeps the job and its token's source and stops it before the
    // database goes away.
    std::function<void(StateOpeningCheck)> RunOpeningCheck;
    // Checks every ledger inside its opening, before the first operation, as a migration does.
    bool CheckInsideOpening = false;
    // Free bytes of a folder; empty: the file system's own count (none when it cannot tell).
    std::function<std::optional<std::int64_t>(const std::string& directory)> FreeBytes;
    // Told, on whatever thread finds it, of damage found while the ledger is in use (the check
    // after the opening, an operation SQLite calls damaged), once per database object. Empty:
    // only the recovery notice says so.
    std::function<void(const LedgerRefusal& damage)> DamageFoundInUse;
};

// The state database "state.db": one connection, opened lazily inside the first operation
// (connection set-up, a check of the file, the start-up copy of a sound file, migration), reused
// by every later one. When no migration is due the check and the copy run after the opening, on
// their own connection, so a large ledger holds back no operation; a ledger they find damaged
// is set aside and replaced at the next opening. A file SQLite or the check finds damaged is set aside, never deleted, and
// the newest sound copy takes its place; only without one is a new ledger started. Either way
// TakeRecoveryNotice says so. Openings are serialised by the open gate, operations by the
// execute gate.
class StateDb final : public IStateDb {
public:
    static constexpr const char* FileName = "state.db";
    static constexpr const char* BackupFileName = "state.db.bak";
    // The copy before it, kept when a new one is made.
    static constexpr const char* OlderBackupFileName = "state.db.bak.1";
    // The write-ahead log is cut back to this once SQLite writes it over from the start.
    static constexpr std::int64_t WalSizeLimitBytes = 64LL * 1024 * 1024;
    // Once no write has come for this long, a log that a burst (or a reader holding the
    // checkpoints back) grew past its working length is checkpointed and cut back to it.
    static constexpr Norv::Base::TimeSpan CheckpointIdleSpan = Norv::Base::TimeSpan::FromSeconds(2);

    // DefaultDirectory() / "state.db".
    StateDb(StateOptions options, std::shared_ptr<Norv::Base::ILogger> logger, StateDbEnvironment environment = {});
    // The scope's CurrentDirectory() / "state.db", evaluated at every opening.
    StateDb(StateOptions options, std::shared_ptr<IStateDataScope> scope, std::shared_ptr<Norv::Base::ILogger> logger,
            StateDbEnvironment environment = {});
    // The given path; ":memory:" in any letter case is an in-memory database.
    StateDb(StateOptions options, std::string path, std::shared_ptr<Norv::Base::ILogger> logger,
            StateDbEnvironment environment = {});
    ~StateDb() override;

    StateDb(const StateDb&) = delete;
    StateDb& operator=(const StateDb&) = delete;

    static std::string DefaultDirectory();
    static bool IsInMemoryPath(std::string_view path) noexcept;

    using IStateDb::Execute;
    void Execute(const StateOperation& op, std::stop_token token = {}) override;
    void Dispose() override;
    std::optional<StateRecoveryNotice> TakeRecoveryNotice() override;
    void SetRecoveryNoticeListener(std::function<void()> listener) override;
    std::optional<StateStorageShortfall> StorageShortfall() const override;
    // The free space an opening wants beside the ledger: the log's working length, reserved at
    // the opening, and a second ledger's size for the start-up copy being written.
    static std::int64_t WorkingRoomBytes(std::int64_t logBytes, std::int64_t ledgerBytes) noexcept;

    // Beside the ledger while a check after the opening has found it damaged: the next opening
    // checks it first and recovers.
    static constexpr const char* DamagedMarkerFileName = "state.db.damaged";

private:
    StateDb(StateOptions options, std::function<std::string()> pathSource, std::shared_ptr<Norv::Base::ILogger> logger,
            StateDbEnvironment environment);

    std::shared_ptr<Norv::Sqlite::Connection> Open(std::stop_token token);
    static void RequireWritable(const std::string& path);
    std::shared_ptr<Norv::Sqlite::Connection> CreateOpenConnection(const std::string& path, bool inMemory);
    void ConfigureConnection(Norv::Sqlite::Connection& connection, bool inMemory, std::stop_token token);
    // Whether the folder of path has the ledger's working room; records the shortfall when not.
    bool HasWorkingRoom(const std::string& path, std::int64_t logBytes);
    static std::int64_t LogBytesBetweenCheckpoints(Norv::Sqlite::Connection& connection);
    std::shared_ptr<Norv::Sqlite::Connection> OpenMigratedConnection(const std::string& path, std::stop_token token);
    static bool HasCopy(const std::string& path);
    void BackupOnStartup(Norv::Sqlite::Connection& connection, const std::string& path, std::stop_token token);
    void StartOpeningCheck(const std::string& path);
    void CheckAndCopy(const std::string& path, std::stop_token token);
    void StopOpeningCheck();
    void DamageFoundInUse(const std::string& path, std::exception_ptr damage);
    std::optional<Norv::Base::Instant> NewestCopyTime(const std::string& path) const;
    void LogBackupSkipped(const std::string& path, const std::string& partial);
    std::shared_ptr<Norv::Sqlite::Connection> Recover(const std::string& path,
                                                      std::shared_ptr<Norv::Sqlite::Connection>& damaged,
                                                      std::exception_ptr damage, std::stop_token token);
    std::optional<Norv::Base::Instant> RestoreIfSound(const std::string& copy, const std::string& path,
                                                      std::stop_token token);
    std::string SetAsideDamagedFile(const std::string& path, std::shared_ptr<Norv::Sqlite::Connection>& connection);
    void Notify(StateRecoveryNotice notice);
    void NoteWrite(const Norv::Sqlite::Connection& connection);
    void OnIdle();
    // True when the log is at its working length afterwards (or is no write-ahead log); false
    // when something held it, so the next idle span tries again.
    bool CheckpointGrownLog();
    static std::filesystem::file_time_type FileTimeOf(Norv::Base::Instant instant);
    static Norv::Base::Instant InstantOf(std::filesystem::file_time_type time);

    const StateOptions m_options;
    const std::function<std::string()> m_pathSource;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    const std::chrono::milliseconds m_busyTimeout;
    const StateMigrationRunner m_migrations;

    Norv::Base::Gate m_openGate;
    Norv::Base::Gate m_executeGate;

    mutable std::mutex m_cacheMutex;   // guards the five members below
    std::shared_ptr<Norv::Sqlite::Connection> m_connection;
    std::optional<std::string> m_connectionPath;
    std::optional<StateRecoveryNotice> m_notice;
    std::function<void()> m_noticeListener;
    std::optional<StateStorageShortfall> m_shortfall;

    const std::function<void(StateOpeningCheck)> m_runOpeningCheck;   // empty: m_checkThread
    const bool m_checkInsideOpening;
    const std::function<std::optional<std::int64_t>(const std::string&)> m_freeBytes;
    std::mutex m_checkMutex;   // guards the thread below
    std::jthread m_checkThread;
    std::atomic<bool> m_disposed{false};
    const std::function<void(const LedgerRefusal&)> m_damageSink;
    std::atomic<bool> m_damageInUseTold{false};

    // The idle timer's side: shared with its callback, which may still be starting when the
    // database goes away.
    struct IdleCheckpoint {
        std::mutex Mutex;  // guards every member below
        std::condition_variable PassEnded;
        StateDb* Db = nullptr;  // null once disposed
        std::unique_ptr<Norv::Base::ITimer> Timer;
        bool Armed = false;
        bool PassRunning = false;
        bool FiredDuringPass = false;
        std::int64_t LastWriteTimestamp = 0;
    };
    const std::shared_ptr<IdleCheckpoint> m_idle = std::make_shared<IdleCheckpoint>();
};

} // namespace Norv::Vorerev::State
