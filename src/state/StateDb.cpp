#include "Norv/Vorerev/State/StateDb.h"

#include "Norv/Base/PrivateFiles.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/Text.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Vorerev/Core/StateMigrationFailedException.h"
#include "Norv/Vorerev/State/LocalAppData.h"
#include "Norv/Vorerev/State/StateLogEvents.h"

#include <sqlite3.h>

#include <filesystem>

namespace Norv::Vorerev::State {

using Norv::Base::LogLevel;
using Norv::Sqlite::Connection;

namespace {

constexpr const char* StartupBackupSkippedTemplate =
    "State database startup backup was skipped because the file could not be copied: {DbPath}";
constexpr const char* RecoveryTemplate =
    "State database migration failed. Backing up current database and recreating it.";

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
      m_busyTimeout(environment.BusyTimeout), m_migrations(m_logger, std::move(environment.Scripts)) {}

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
    op(*connection, token);
}

void StateDb::Dispose() {
    m_disposed.store(true);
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

    if (!IsInMemoryPath(path)) {
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) LocalAppData::EnsurePrivateDirectory(parent);
        BackupOnStartup(path, token);
    }

    std::shared_ptr<Connection> connection = OpenMigratedConnection(path, token);
    std::lock_guard lock(m_cacheMutex);
    m_connection = connection;
    m_connectionPath = path;
    return connection;
}

void StateDb::BackupOnStartup(const std::string& path, std::stop_token token) {
    if (!m_options.BackupOnStartup || !Norv::Base::FileExists(path)) return;
    try {
        Norv::Base::CopyToPrivateFile(path, DirectoryFile(path, BackupFileName), token);
    } catch (const Norv::Base::IOException&) {
        if (m_logger->IsEnabled(LogLevel::Warning))
            m_logger->LogWarning(StateLogEvents::StartupBackupSkipped(), std::current_exception(),
                                 StartupBackupSkippedTemplate, path);
    }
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
        connection.ReserveWriteAheadLog(LogBytesBetweenCheckpoints(connection));
    }
}

std::shared_ptr<Connection> StateDb::OpenMigratedConnection(const std::string& path, std::stop_token token) {
    const bool inMemory = IsInMemoryPath(path);
    std::shared_ptr<Connection> connection = CreateOpenConnection(path, inMemory);
    std::exception_ptr failure;
    try {
        ConfigureConnection(*connection, inMemory, token);
        m_migrations.ApplyMigrations(*connection, token);
        return connection;
    } catch (const Norv::Sqlite::SqliteException& sqliteFailure) {
        if (inMemory || token.stop_requested() || !IsDamagedDatabase(sqliteFailure)) throw;
        failure = std::current_exception();
    }

    if (m_logger->IsEnabled(LogLevel::Error))
        m_logger->LogError(StateLogEvents::RecoveryStarted(), failure, RecoveryTemplate);
    SetAsideDamagedFile(path, connection);

    // A failure now fails the opening; there is no second recovery.
    std::shared_ptr<Connection> fresh = CreateOpenConnection(path, false);
    ConfigureConnection(*fresh, false, token);
    m_migrations.ApplyMigrations(*fresh, token);
    return fresh;
}

void StateDb::SetAsideDamagedFile(const std::string& path, std::shared_ptr<Connection>& connection) {
    const std::string stamp = m_clock->GetUtcNow().ToUniversal().ToString("yyyyMMddHHmmss");
    const std::string failedCopy = DirectoryFile(path, "state.db.failed." + stamp + ".bak");
    // Committed pages may still sit in the write-ahead log, so it travels with the main file,
    // under the copy's name so that opening the copy replays it. The files are copied while
    // the idle connection still holds them: closing it may fold or delete the log.
    try {
        if (Norv::Base::FileExists(path)) Norv::Base::CopyToPrivateFile(path, failedCopy);
        for (const char* suffix : SideFileSuffixes) {
            if (Norv::Base::FileExists(path + suffix)) Norv::Base::CopyToPrivateFile(path + suffix, failedCopy + suffix);
        }
    } catch (...) {
        connection.reset();
        throw;
    }
    connection.reset();
    // No stale log or journal may meet the new database.
    for (const char* suffix : SideFileSuffixes) Norv::Base::RemoveFileIfExists(path + suffix);
    Norv::Base::RemoveFileIfExists(path);
}

} // namespace Norv::Vorerev::State
