#include "Norv/Vorerev/State/StateDb.h"

#include "Norv/Base/PrivateFiles.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/Text.h"
#include "Norv/Base/Cancellation.h"
#include "Norv/Sqlite/Backup.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Vorerev/Core/StateException.h"
#include "Norv/Vorerev/Core/StateMigrationFailedException.h"
#include "Norv/Vorerev/State/LocalAppData.h"
#include "Norv/Vorerev/State/StateLogEvents.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include <sys/statvfs.h>
#include <unistd.h>

namespace Norv::Vorerev::State {

using Norv::Base::LogLevel;
using Norv::Sqlite::Connection;

namespace {

constexpr const char* StartupBackupSkippedTemplate =
    "State database startup backup was skipped because the file could not be copied: {DbPath}";
constexpr const char* RecoveryTemplate =
    "State database {DbPath} is damaged; it is kept at {KeptAt} and the last good copy, if there is one, takes its place.";
constexpr const char* RestoredTemplate =
    "State database restored from the copy {CopyPath} taken at {CopyTakenAt} UTC; later changes may be missing.";
constexpr const char* NewLedgerTemplate =
    "No good copy of the state database was found; a new ledger was started at {DbPath}.";
constexpr const char* DamagedCopyTemplate = "The state database copy {CopyPath} is damaged too and was not used.";
constexpr const char* CheckpointFailedTemplate =
    "The state database's write-ahead log could not be cut back after a burst of writes.";
constexpr const char* DamageFoundInUseTemplate =
    "State database {DbPath} is damaged; it stays in use until the next start, which keeps it aside and puts the last good copy, if there is one, in its place.";
constexpr const char* StorageShortfallTemplate =
    "The data folder {Directory} has {FreeBytes} bytes free, less than the ledger's working room of {NeededBytes} bytes; its writes may meet a full disk.";
constexpr const char* OpeningCheckFailedTemplate =
    "The check and start-up copy of the state database {DbPath} could not run; the next start tries again.";

// Only a file that SQLite itself calls damaged is replaced; a busy, unreadable or full disk,
// or a broken script, must not cost the user the ledger.
bool IsDamagedDatabase(const Norv::Sqlite::SqliteException& failure) noexcept {
    return failure.ResultCode() == SQLITE_NOTADB || failure.ResultCode() == SQLITE_CORRUPT;
}

// Side files that belong to a database file; a stale one must never meet a new database.
constexpr const char* SideFileSuffixes[] = {"-wal", "-shm", "-journal"};

std::string DirectoryFile(const std::string& databasePath, const std::string& fileName) {
    return (std::filesystem::path(databasePath).parent_path() / fileName).string();
}

} // namespace

StateDb::StateDb(StateOptions options, std::shared_ptr<Norv::Base::ILogger> logger, StateDbEnvironment environment)
    : StateDb(options, [path = (std::filesystem::path(DefaultDirectory()) / FileName).string()] { return path; },
              std::move(logger), std::move(environment)) {}

StateDb::StateDb(StateOptions options, std::shared_ptr<IStateDataScope> scope,
                 std::shared_ptr<Norv::Base::ILogger> logger, StateDbEnvironment environment)
    : StateDb(options,
              [scope = std::move(scope)] {
                  if (!scope) throw Norv::Base::ArgumentNullException("scope");
                  return (std::filesystem::path(scope->CurrentDirectory()) / FileName).string();
              },
              std::move(logger), std::move(environment)) {}

StateDb::StateDb(StateOptions options, std::string path, std::shared_ptr<Norv::Base::ILogger> logger,
                 StateDbEnvironment environment)
    : StateDb(options, [path = std::move(path)] { return path; }, std::move(logger), std::move(environment)) {}

StateDb::StateDb(StateOptions options, std::function<std::string()> pathSource,
                 std::shared_ptr<Norv::Base::ILogger> logger, StateDbEnvironment environment)
    : m_options(options), m_pathSource(std::move(pathSource)),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()),
      m_clock(environment.Clock ? std::move(environment.Clock)
                                : std::make_shared<Norv::Base::SystemTimeProvider>()),
      m_busyTimeout(environment.BusyTimeout), m_migrations(m_logger, std::move(environment.Scripts)),
      m_runOpeningCheck(std::move(environment.RunOpeningCheck)), m_checkInsideOpening(environment.CheckInsideOpening),
      m_freeBytes(std::move(environment.FreeBytes)), m_damageSink(std::move(environment.DamageFoundInUse)) {
    m_idle->Db = this;
}

StateDb::~StateDb() { Dispose(); }

std::string StateDb::DefaultDirectory() { return LocalAppData::Root(); }

bool StateDb::IsInMemoryPath(std::string_view path) noexcept { return Norv::Base::EqualsIgnoreCase(path, ":memory:"); }

namespace {

// The database whose operation runs on this thread, and its connection: an operation that calls
// Execute again, as a repository does inside a transaction that spans several repositories, runs
// on the same connection at once instead of waiting for the gate it holds itself.
struct RunningOperation {
    const StateDb* Db = nullptr;
    Connection* Handle = nullptr;
};
thread_local RunningOperation t_running;

class RunningScope {
public:
    RunningScope(const StateDb* db, Connection* connection) : m_previous(t_running) { t_running = {db, connection}; }
    ~RunningScope() { t_running = m_previous; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    RunningOperation m_previous;
};

} // namespace

void StateDb::Execute(const StateOperation& op, std::stop_token token) {
    if (!op) throw Norv::Base::ArgumentNullException("op");
    if (t_running.Db == this) {
        op(*t_running.Handle, token);
        return;
    }
    if (m_disposed.load()) throw Norv::Base::ObjectDisposedException("StateDb");
    std::shared_ptr<Connection> connection = Open(token);
    Norv::Base::GateLease lease = m_executeGate.Acquire(token);
    const RunningScope running(this, connection.get());
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(connection->Handle());
    try {
        op(*connection, token);
    } catch (const Norv::Sqlite::SqliteException& failure) {
        if (sqlite3_total_changes64(connection->Handle()) != changesBefore) NoteWrite(*connection);
        // A read or write that meets damage is as good a finding as the check's.
        if (IsDamagedDatabase(failure)) {
            const std::string path = m_pathSource();
            if (!IsInMemoryPath(path)) DamageFoundInUse(path, std::current_exception());
        }
        throw;
    } catch (...) {
        if (sqlite3_total_changes64(connection->Handle()) != changesBefore) NoteWrite(*connection);
        throw;
    }
    if (sqlite3_total_changes64(connection->Handle()) != changesBefore) NoteWrite(*connection);
}

void StateDb::Dispose() {
    m_disposed.store(true);
    // A check under way stops early: its partial copy goes, the copies before it stay.
    StopOpeningCheck();
    {
        std::unique_lock lock(m_idle->Mutex);
        m_idle->Db = nullptr;
        if (m_idle->Timer) m_idle->Timer->Dispose();
        m_idle->Armed = false;
        // A pass already under way is short: it waits for nothing.
        m_idle->PassEnded.wait(lock, [this] { return !m_idle->PassRunning; });
    }
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_cacheMutex);
        connection = std::move(m_connection);
        m_connectionPath.reset();
    }
    // An operation still running keeps its own reference; the connection closes after it.
}

std::shared_ptr<Connection> StateDb::Open(std::stop_token token) {
    std::string path = m_pathSource();
    {
        std::lock_guard lock(m_cacheMutex);
        if (m_connection && m_connectionPath == path) return m_connection;
    }

    Norv::Base::GateLease lease = m_openGate.Acquire(token);
    path = m_pathSource();
    std::shared_ptr<Connection> previous;
    {
        std::lock_guard lock(m_cacheMutex);
        if (m_connection && m_connectionPath == path) return m_connection;
        previous = std::move(m_connection);
        m_connectionPath.reset();
    }
    // Closes the connection of the previous path, once an operation still on it has finished.
    previous.reset();
    // The previous path's check is left; a new opening must not meet it on the same files.
    StopOpeningCheck();

    if (!IsInMemoryPath(path)) {
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) LocalAppData::EnsurePrivateDirectory(parent);
        RequireWritable(path);
    }

    std::shared_ptr<Connection> connection = OpenMigratedConnection(path, token);
    std::lock_guard lock(m_cacheMutex);
    m_connection = connection;
    m_connectionPath = path;
    return connection;
}

std::optional<StateRecoveryNotice> StateDb::TakeRecoveryNotice() {
    std::lock_guard lock(m_cacheMutex);
    return std::exchange(m_notice, std::nullopt);
}

std::optional<StateStorageShortfall> StateDb::StorageShortfall() const {
    std::lock_guard lock(m_cacheMutex);
    return m_shortfall;
}

std::int64_t StateDb::WorkingRoomBytes(std::int64_t logBytes, std::int64_t ledgerBytes) noexcept {
    return std::max<std::int64_t>(logBytes, 0) + std::max<std::int64_t>(ledgerBytes, 0);
}

void StateDb::SetRecoveryNoticeListener(std::function<void()> listener) {
    std::lock_guard lock(m_cacheMutex);
    m_noticeListener = std::move(listener);
}

void StateDb::RequireWritable(const std::string& path) {
    // SQLite would open a read-only folder or file read-only, or not at all, and name neither.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (auto problem = LocalAppData::CannotWrite(parent)) throw Norv::Vorerev::Core::StateException(*problem);
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), R_OK | W_OK) != 0)
        throw Norv::Vorerev::Core::StateException("The ledger file '" + path + "' cannot be written: " +
                                                  std::strerror(errno) + ".");
}

std::shared_ptr<Connection> StateDb::CreateOpenConnection(const std::string& path, bool inMemory) {
    if (inMemory) return std::make_shared<Connection>(":memory:");
    // SQLite gives its side files the mode of the main file, so creating it private here keeps
    // the whole database private.
    Norv::Base::CreatePrivateFileIfMissing(path);
    return std::make_shared<Connection>(path);
}

// The log as long as it gets between two automatic checkpoints, with room for the commit that
// passes the mark. SQLite then writes it over from the start, so once it is this long no commit
// that waits for the disk also waits for the file to grow.
std::int64_t StateDb::LogBytesBetweenCheckpoints(Connection& connection) {
    constexpr std::int64_t LogHeaderBytes = 32;
    constexpr std::int64_t FrameHeaderBytes = 24;
    constexpr std::int64_t FramesPastTheMark = 100;
    const std::int64_t frames = connection.ExecuteScalarInt64("PRAGMA wal_autocheckpoint;").value_or(0);
    if (frames <= 0) return 0;  // no automatic checkpoint: no length to aim for
    const std::int64_t pageBytes = connection.ExecuteScalarInt64("PRAGMA page_size;").value_or(0);
    return LogHeaderBytes + (frames + FramesPastTheMark) * (FrameHeaderBytes + pageBytes);
}

void StateDb::ConfigureConnection(Connection& connection, bool inMemory, std::stop_token token) {
    connection.Execute("PRAGMA foreign_keys = ON;", token);
    connection.Execute("PRAGMA busy_timeout = " + std::to_string(m_busyTimeout.count()) + ";", token);
    if (m_options.EnableWal && !inMemory) {
        connection.Execute("PRAGMA journal_mode = WAL;", token);
        // A reader that holds a checkpoint back lets the log grow; once it is written over from
        // the start again it is cut back to this. The reservation below stays within it.
        connection.Execute("PRAGMA journal_size_limit = " + std::to_string(WalSizeLimitBytes) + ";", token);
        const std::int64_t logBytes = std::min(LogBytesBetweenCheckpoints(connection), WalSizeLimitBytes);
        // Reserving the log on a folder without the room would take the last free space at once,
        // and the next commit would find the disk full: the log then grows only as commits need.
        if (HasWorkingRoom(connection.Path(), logBytes)) connection.ReserveWriteAheadLog(logBytes);
    }
}

bool StateDb::HasWorkingRoom(const std::string& path, std::int64_t logBytes) {
    const std::string directory = std::filesystem::path(path).parent_path().string();
    std::optional<std::int64_t> free;
    if (m_freeBytes) {
        free = m_freeBytes(directory);
    } else {
        struct statvfs stats {};
        if (::statvfs(directory.empty() ? "." : directory.c_str(), &stats) == 0)
            free = static_cast<std::int64_t>(stats.f_bavail) * static_cast<std::int64_t>(stats.f_frsize);
    }
    std::error_code error;
    const auto ledger = std::filesystem::file_size(path, error);
    std::error_code logError;
    const auto log = std::filesystem::file_size(path + "-wal", logError);
    // What the log already holds on disk counts as reserved.
    const std::int64_t stillToReserve = std::max<std::int64_t>(logBytes - (logError ? 0 : static_cast<std::int64_t>(log)), 0);
    const std::int64_t needed = WorkingRoomBytes(stillToReserve, error ? 0 : static_cast<std::int64_t>(ledger));
    std::optional<StateStorageShortfall> shortfall;
    if (free && *free < needed) shortfall = StateStorageShortfall{directory, *free, needed};
    if (shortfall && m_logger->IsEnabled(LogLevel::Warning))
        m_logger->LogWarning(StateLogEvents::StorageShortfall(), StorageShortfallTemplate, directory, *free, needed);
    std::lock_guard lock(m_cacheMutex);
    m_shortfall = shortfall;
    return !shortfall;
}

namespace {

// Thrown inside the opening when the file's own check finds damage SQLite has not yet met.
class DamageFound final : public std::runtime_error {
public:
    explicit DamageFound(const std::string& what) : std::runtime_error(what) {}
};

// The check a file passes before a copy of it may become the newest generation, and before a
// kept copy may take a damaged file's place. The quick check does not compare indexes with their
// tables, so a file it passes can still be damaged; a copy of that would push the last sound copy
// out within two starts.
constexpr const char* SoundnessCheck = "PRAGMA integrity_check;";

// The check's first row: "ok", or the first problem found.
void RequireSound(Connection& connection, const char* pragma, std::stop_token token) {
    Norv::Base::ThrowIfCancellationRequested(token);
    const std::optional<std::string> verdict = connection.ExecuteScalarText(pragma, token);
    if (verdict != "ok") throw DamageFound(verdict.value_or("no answer"));
}

} // namespace

std::shared_ptr<Connection> StateDb::OpenMigratedConnection(const std::string& path, std::stop_token token) {
    const bool inMemory = IsInMemoryPath(path);
    if (inMemory) {
        std::shared_ptr<Connection> connection = CreateOpenConnection(path, true);
        ConfigureConnection(*connection, true, token);
        m_migrations.ApplyMigrations(*connection, token);
        return connection;
    }

    std::error_code sizeError;
    const auto sizeBefore = std::filesystem::file_size(path, sizeError);
    const bool hadContent = !sizeError && sizeBefore > 0;
    std::error_code logError;
    const auto logSize = std::filesystem::file_size(path + "-wal", logError);
    // An empty main file whose log holds the ledger is sound: the log is replayed.
    const bool hadEmptyFile = !sizeError && sizeBefore == 0 && (logError || logSize == 0);

    const std::string marker = DirectoryFile(path, DamagedMarkerFileName);
    const bool markedDamaged = Norv::Base::FileExists(marker);

    std::shared_ptr<Connection> connection;
    std::exception_ptr damage;
    bool checkLater = false;
    try {
        // An emptied file beside a copy lost the ledger as surely as one cut in half.
        if (hadEmptyFile && HasCopy(path)) throw DamageFound("the database file is empty");
        connection = CreateOpenConnection(path, false);
        ConfigureConnection(*connection, false, token);
        // The check and the copy read the whole file, which on a large ledger takes many seconds.
        // With nothing to migrate they run after the opening; a migration waits for both, as
        // the copy is what undoes a migration gone wrong. A file already found damaged waits too.
        checkLater = !m_checkInsideOpening && hadContent && !markedDamaged &&
                     StateMigrationRunner::GetUserVersion(*connection, token) == StateMigrationRunner::CurrentVersion;
        if (!checkLater) RequireSound(*connection, SoundnessCheck, token);
    } catch (const Norv::Sqlite::SqliteException& failure) {
        if (token.stop_requested() || !IsDamagedDatabase(failure)) throw;
        damage = std::current_exception();
    } catch (const DamageFound&) {
        damage = std::current_exception();
    }

    if (!damage && checkLater) {
        StartOpeningCheck(path);
        return connection;
    }
    if (!damage) {
        // Only a file that passed the check replaces a copy, and only one with a ledger in it.
        if (hadContent) BackupOnStartup(*connection, path, token);
        try {
            m_migrations.ApplyMigrations(*connection, token);
            if (markedDamaged) Norv::Base::RemoveFileIfExists(marker);
            return connection;
        } catch (const Norv::Sqlite::SqliteException& failure) {
            if (token.stop_requested() || !IsDamagedDatabase(failure)) throw;
            damage = std::current_exception();
        }
    }
    std::shared_ptr<Connection> recovered = Recover(path, connection, damage, token);
    Norv::Base::RemoveFileIfExists(marker);
    return recovered;
}

bool StateDb::HasCopy(const std::string& path) {
    for (const char* name : {BackupFileName, OlderBackupFileName}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(DirectoryFile(path, name), error)) return true;
    }
    return false;
}

// Online copy of a database that passed the check, so what its log holds is in the copy too.
// The copy is written beside the old ones and only then moved into place; the previous good
// copy is kept as the older generation.
void StateDb::BackupOnStartup(Connection& connection, const std::string& path, std::stop_token token) {
    if (!m_options.BackupOnStartup) return;
    const std::string target = DirectoryFile(path, BackupFileName);
    const std::string older = DirectoryFile(path, OlderBackupFileName);
    const std::string partial = target + ".partial";
    try {
        std::error_code error;
        // Only files this program wrote are moved; anything else in the way stops the copy.
        for (const std::string& name : {target, older}) {
            const auto status = std::filesystem::symlink_status(name, error);
            if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
                throw Norv::Base::IOException("'" + name + "' is not a file the copy may replace.");
        }
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) Norv::Base::RemoveFileIfExists(partial + suffix);
        Norv::Base::CreatePrivateFileIfMissing(partial);
        {
            Connection copy(partial);
            Norv::Sqlite::Backup::Run(copy, connection, token);
        }
        const auto takenAt = m_clock->GetUtcNow();
        std::filesystem::last_write_time(partial, FileTimeOf(takenAt), error);
        if (Norv::Base::FileExists(target) && std::rename(target.c_str(), older.c_str()) != 0)
            throw Norv::Base::IOException("Unable to keep the previous copy '" + target + "': " + std::strerror(errno));
        if (std::rename(partial.c_str(), target.c_str()) != 0)
            throw Norv::Base::IOException("Unable to put the copy in place at '" + target + "': " + std::strerror(errno));
    } catch (const Norv::Base::OperationCanceledException&) {
        Norv::Base::RemoveFileIfExists(partial);
        throw;
    } catch (const Norv::Base::IOException&) {
        LogBackupSkipped(path, partial);
    } catch (const Norv::Sqlite::SqliteException&) {
        LogBackupSkipped(path, partial);
    }
}

void StateDb::StartOpeningCheck(const std::string& path) {
    StateOpeningCheck job = [this, path](std::stop_token token) { Norv::Base::SetThreadSignalStack(); CheckAndCopy(path, token); };
    if (m_runOpeningCheck) {
        m_runOpeningCheck(std::move(job));
        return;
    }
    std::lock_guard lock(m_checkMutex);
    m_checkThread = std::jthread(std::move(job));
}

void StateDb::StopOpeningCheck() {
    std::jthread running;
    {
        std::lock_guard lock(m_checkMutex);
        running = std::move(m_checkThread);
    }
    running.request_stop();
    if (running.joinable()) running.join();
}

// Off the operations' path, on a connection of its own. Operations go on meanwhile: the
// write-ahead log lets them write while this reads.
void StateDb::CheckAndCopy(const std::string& path, std::stop_token token) {
    std::exception_ptr damage;
    try {
        Connection check(path, Norv::Sqlite::OpenFlags::ReadWrite);
        check.SetBusyTimeout(m_busyTimeout);
        // One read transaction for both: what is copied is what was checked, whatever the
        // ledger's connection commits meanwhile, and the copy never starts over because of it.
        check.Execute("BEGIN;", token);
        RequireSound(check, SoundnessCheck, token);
        BackupOnStartup(check, path, token);
        check.Execute("COMMIT;");
        return;
    } catch (const Norv::Sqlite::SqliteException& failure) {
        if (token.stop_requested()) return;
        if (IsDamagedDatabase(failure)) {
            damage = std::current_exception();
        } else if (m_logger->IsEnabled(LogLevel::Warning)) {
            m_logger->LogWarning(StateLogEvents::OpeningCheckFailed(), std::current_exception(),
                                 OpeningCheckFailedTemplate, path);
        }
    } catch (const DamageFound&) {
        damage = std::current_exception();
    } catch (const Norv::Base::OperationCanceledException&) {
        return;
    } catch (...) {
        if (token.stop_requested()) return;
        if (m_logger->IsEnabled(LogLevel::Warning))
            m_logger->LogWarning(StateLogEvents::OpeningCheckFailed(), std::current_exception(),
                                 OpeningCheckFailedTemplate, path);
    }
    if (damage) DamageFoundInUse(path, damage);
}

// The connection in use keeps the file: swapping it under the running program would lose what
// the program holds in memory. The marker makes the next opening check it first and recover.
void StateDb::DamageFoundInUse(const std::string& path, std::exception_ptr damage) {
    // The file stays damaged until the next start: told once.
    if (m_damageInUseTold.exchange(true)) return;
    try {
        const std::string marker = DirectoryFile(path, DamagedMarkerFileName);
        Norv::Base::CreatePrivateFileIfMissing(marker);
    } catch (...) {
        // Without the marker the next start's check finds the damage again.
    }
    if (m_logger->IsEnabled(LogLevel::Error))
        m_logger->LogError(StateLogEvents::DamageFoundInUse(), damage, DamageFoundInUseTemplate, path);
    std::function<void()> listener;
    {
        std::lock_guard lock(m_cacheMutex);
        m_notice = StateRecoveryNotice{StateRecoveryNotice::Outcome::DamagedInUse, NewestCopyTime(path), path};
        listener = m_noticeListener;
    }
    if (m_damageSink) {
        std::string what = "the ledger file is damaged";
        try {
            std::rethrow_exception(damage);
        } catch (const std::exception& failure) {
            what = failure.what();
        } catch (...) {
        }
        m_damageSink(LedgerRefusal{LedgerRefusalCause::Damaged, what});
    }
    if (listener) listener();
}

std::optional<Norv::Base::Instant> StateDb::NewestCopyTime(const std::string& path) const {
    for (const char* name : {BackupFileName, OlderBackupFileName}) {
        std::error_code error;
        const std::string copy = DirectoryFile(path, name);
        if (!std::filesystem::is_regular_file(copy, error)) continue;
        const auto written = std::filesystem::last_write_time(copy, error);
        if (!error) return InstantOf(written);
    }
    return std::nullopt;
}

void StateDb::LogBackupSkipped(const std::string& path, const std::string& partial) {
    const std::exception_ptr failure = std::current_exception();
    try {
        Norv::Base::RemoveFileIfExists(partial);
    } catch (...) {
    }
    if (m_logger->IsEnabled(LogLevel::Warning))
        m_logger->LogWarning(StateLogEvents::StartupBackupSkipped(), failure, StartupBackupSkippedTemplate, path);
}

std::shared_ptr<Connection> StateDb::Recover(const std::string& path, std::shared_ptr<Connection>& damaged,
                                             std::exception_ptr damage, std::stop_token token) {
    const std::string keptAt = SetAsideDamagedFile(path, damaged);
    if (m_logger->IsEnabled(LogLevel::Error))
        m_logger->LogError(StateLogEvents::RecoveryStarted(), damage, RecoveryTemplate, path, keptAt);

    for (const char* name : {BackupFileName, OlderBackupFileName}) {
        const std::string copy = DirectoryFile(path, name);
        std::optional<Norv::Base::Instant> takenAt = RestoreIfSound(copy, path, token);
        if (!takenAt) continue;
        try {
            std::shared_ptr<Connection> restored = CreateOpenConnection(path, false);
            ConfigureConnection(*restored, false, token);
            m_migrations.ApplyMigrations(*restored, token);
            Notify(StateRecoveryNotice{StateRecoveryNotice::Outcome::RestoredFromCopy, takenAt, keptAt});
            if (m_logger->IsEnabled(LogLevel::Warning))
                m_logger->LogWarning(StateLogEvents::RecoveryEnded(), RestoredTemplate, copy,
                                     takenAt->ToString("yyyy-MM-dd HH:mm:ss"));
            return restored;
        } catch (const Norv::Sqlite::SqliteException& failure) {
            if (token.stop_requested() || !IsDamagedDatabase(failure)) throw;
            // The copy passed its check but not its migration: it goes, the older one is tried.
            for (const char* suffix : SideFileSuffixes) Norv::Base::RemoveFileIfExists(path + suffix);
            Norv::Base::RemoveFileIfExists(path);
        }
    }

    // A failure now fails the opening; there is no second recovery.
    std::shared_ptr<Connection> fresh = CreateOpenConnection(path, false);
    ConfigureConnection(*fresh, false, token);
    m_migrations.ApplyMigrations(*fresh, token);
    Notify(StateRecoveryNotice{StateRecoveryNotice::Outcome::NewLedger, std::nullopt, keptAt});
    if (m_logger->IsEnabled(LogLevel::Warning))
        m_logger->LogWarning(StateLogEvents::RecoveryEnded(), NewLedgerTemplate, path);
    return fresh;
}

// Called with the execute gate held, after an operation that changed rows. Only the first write
// of a burst touches the timer; later ones move the mark the timer checks when it fires.
void StateDb::NoteWrite(const Connection& connection) {
    if (!m_options.EnableWal || IsInMemoryPath(connection.Path())) return;
    std::lock_guard lock(m_idle->Mutex);
    if (m_idle->Db == nullptr) return;
    m_idle->LastWriteTimestamp = m_clock->GetTimestamp();
    if (m_idle->Armed) return;
    if (!m_idle->Timer) {
        m_idle->Timer = m_clock->CreateTimer(
            [idle = std::weak_ptr<IdleCheckpoint>(m_idle)] {
                const std::shared_ptr<IdleCheckpoint> state = idle.lock();
                StateDb* db = nullptr;
                {
                    if (!state) return;
                    std::lock_guard guard(state->Mutex);
                    if (state->Db == nullptr || !state->Armed) return;
                    if (state->PassRunning) {
                        state->FiredDuringPass = true;  // the pass looks again when it ends
                        return;
                    }
                    db = state->Db;
                    state->PassRunning = true;  // Dispose waits for this to clear
                }
                db->OnIdle();
            },
            Norv::Base::InfiniteTimeSpan, Norv::Base::InfiniteTimeSpan);
    }
    m_idle->Armed = true;
    m_idle->Timer->Change(CheckpointIdleSpan, Norv::Base::InfiniteTimeSpan);
}

// On the clock's timer thread, never the UI's, with PassRunning set. It waits for nothing: the
// cost is the checkpoint's own copy, mostly done already by the automatic ones after each commit.
void StateDb::OnIdle() {
    Norv::Base::TimeSpan sinceWrite;
    bool quiet = false;
    {
        std::lock_guard lock(m_idle->Mutex);
        sinceWrite = m_clock->GetElapsedTime(m_idle->LastWriteTimestamp);
        quiet = sinceWrite >= CheckpointIdleSpan;
        if (quiet) m_idle->Armed = false;  // a write from now on starts the next span
    }
    bool settled = true;
    if (quiet) {
        try {
            settled = CheckpointGrownLog();
        } catch (...) {
            // A disk that fails here fails the next write too, which reports it; the next burst tries again.
            if (m_logger->IsEnabled(LogLevel::Warning))
                m_logger->LogWarning(StateLogEvents::CheckpointFailed(), std::current_exception(),
                                     CheckpointFailedTemplate);
        }
    }
    {
        std::lock_guard lock(m_idle->Mutex);
        m_idle->PassRunning = false;
        const bool firedDuringPass = std::exchange(m_idle->FiredDuringPass, false);
        if (m_idle->Db != nullptr) {
            if (!quiet) {
                m_idle->Timer->Change(CheckpointIdleSpan - sinceWrite, Norv::Base::InfiniteTimeSpan);
            } else if (!settled && !m_idle->Armed) {
                m_idle->Armed = true;
                m_idle->Timer->Change(CheckpointIdleSpan, Norv::Base::InfiniteTimeSpan);
            } else if (firedDuringPass && m_idle->Armed) {
                m_idle->Timer->Change(Norv::Base::TimeSpan::Zero(), Norv::Base::InfiniteTimeSpan);
            }
        }
    }
    m_idle->PassEnded.notify_all();
}

bool StateDb::CheckpointGrownLog() {
    // Only an idle connection: an operation running or waiting for its turn goes first, and the
    // next idle span tries again.
    std::optional<Norv::Base::GateLease> lease = m_executeGate.TryAcquire();
    if (!lease) return false;
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_cacheMutex);
        connection = m_connection;
    }
    if (!connection || !connection->IsOpen() || !connection->IsAutocommit()) return true;
    const char* file = sqlite3_db_filename(connection->Handle(), "main");
    if (file == nullptr || *file == '\0' || connection->JournalMode() != "wal") return true;
    std::error_code error;
    const auto logBytes = std::filesystem::file_size(sqlite3_filename_wal(file), error);
    // The working length is kept: the commits that wait for the disk would otherwise grow the
    // file again, and wait for that too, on the next set's opening.
    const std::int64_t workingBytes = std::min(LogBytesBetweenCheckpoints(*connection), WalSizeLimitBytes);
    if (error || static_cast<std::int64_t>(logBytes) <= workingBytes) return true;

    // No wait for another connection: a reader on an older snapshot, or a writer, keeps the log
    // until a later idle span. What the checkpoint could copy before it is copied all the same.
    struct BusyWaitOff {
        Connection& C;
        std::chrono::milliseconds Restore;
        ~BusyWaitOff() {
            try {
                C.SetBusyTimeout(Restore);
            } catch (...) {
                // Only a closed connection refuses, and it is not used again.
            }
        }
    } busyWaitOff{*connection, m_busyTimeout};
    connection->SetBusyTimeout(std::chrono::milliseconds(0));
    sqlite3* handle = connection->Handle();
    const int result = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (result == SQLITE_BUSY || result == SQLITE_LOCKED) return false;
    if (result != SQLITE_OK) throw Norv::Sqlite::SqliteException(sqlite3_extended_errcode(handle), sqlite3_errmsg(handle));
    connection->ReserveWriteAheadLog(workingBytes);
    return true;
}

void StateDb::Notify(StateRecoveryNotice notice) {
    std::lock_guard lock(m_cacheMutex);
    m_notice = std::move(notice);
}

// Checks a copy of the copy, so the kept generations stay as they were whatever the check
// finds, and moves it to path when it is sound. The copy's time when it was; none otherwise.
std::optional<Norv::Base::Instant> StateDb::RestoreIfSound(const std::string& copy, const std::string& path,
                                                          std::stop_token token) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(copy, error)) return std::nullopt;
    const auto written = std::filesystem::last_write_time(copy, error);
    if (error) return std::nullopt;
    const std::string trial = path + ".restoring";
    const auto removeTrial = [&trial] {
        for (const char* suffix : SideFileSuffixes) Norv::Base::RemoveFileIfExists(trial + suffix);
        Norv::Base::RemoveFileIfExists(trial);
    };
    removeTrial();
    Norv::Base::CopyToPrivateFile(copy, trial, token);
    bool sound = false;
    try {
        Connection check(trial);
        RequireSound(check, SoundnessCheck, token);
        sound = true;
    } catch (const Norv::Sqlite::SqliteException& failure) {
        if (token.stop_requested() || !IsDamagedDatabase(failure)) {
            removeTrial();
            throw;
        }
    } catch (const DamageFound&) {
    }
    if (!sound) {
        if (m_logger->IsEnabled(LogLevel::Warning))
            m_logger->LogWarning(StateLogEvents::RecoveryEnded(), DamagedCopyTemplate, copy);
        removeTrial();
        return std::nullopt;
    }
    for (const char* suffix : SideFileSuffixes) Norv::Base::RemoveFileIfExists(trial + suffix);
    if (std::rename(trial.c_str(), path.c_str()) != 0) {
        const int failure = errno;
        removeTrial();
        throw Norv::Base::IOException("Unable to put the copy '" + copy + "' in place at '" + path +
                                      "': " + std::strerror(failure));
    }
    return InstantOf(written);
}

// Moves the damaged file and its side files under the failed copy's name, so opening the kept
// file replays its log as it was. The connection is closed first without its checkpoint, which
// would otherwise fold the log into the damaged file and delete it.
std::string StateDb::SetAsideDamagedFile(const std::string& path, std::shared_ptr<Connection>& connection) {
    const std::string stamp = m_clock->GetUtcNow().ToUniversal().ToString("yyyyMMddHHmmss");
    const std::string keptAt = DirectoryFile(path, "state.db.failed." + stamp + ".bak");
    if (connection && connection->IsOpen())
        sqlite3_db_config(connection->Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    connection.reset();
    const auto keep = [](const std::string& from, const std::string& to) {
        if (!Norv::Base::FileExists(from)) return;
        if (std::rename(from.c_str(), to.c_str()) != 0)
            throw Norv::Base::IOException("Unable to set the damaged ledger file '" + from + "' aside: " +
                                          std::strerror(errno));
        // The kept ledger is as private as the ledger, whatever mode the damage left it with.
        std::error_code ignored;
        std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     ignored);
    };
    keep(path, keptAt);
    for (const char* suffix : SideFileSuffixes) {
        // A stale side file of an older failed copy of the same name must not meet this one.
        Norv::Base::RemoveFileIfExists(keptAt + suffix);
        keep(path + suffix, keptAt + suffix);
    }
    return keptAt;
}

std::filesystem::file_time_type StateDb::FileTimeOf(Norv::Base::Instant instant) {
    const auto since = std::chrono::milliseconds(instant.ToUnixMilliseconds());
    return std::filesystem::file_time_type::clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(since));
}

Norv::Base::Instant StateDb::InstantOf(std::filesystem::file_time_type time) {
    const auto system = std::filesystem::file_time_type::clock::to_sys(time);
    return Norv::Base::Instant::FromUnixMilliseconds(
        std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count());
}

} // namespace Norv::Vorerev::State
