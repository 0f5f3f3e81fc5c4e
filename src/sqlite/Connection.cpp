#include "Norv/Sqlite/Connection.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Sqlite/StatementCache.h"
#include "Norv/Sqlite/Transaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace Norv::Sqlite {

namespace {

// Installs a progress handler that interrupts the running statement once the token asks to
// stop; removed again when the guard leaves scope.
class ProgressGuard {
public:
    ProgressGuard(sqlite3* db, const std::stop_token& token) : m_db(db), m_token(token) {
        if (m_token.stop_possible()) {
            sqlite3_progress_handler(m_db, 1000, &ProgressGuard::OnProgress, this);
            m_installed = true;
        }
    }
    ~ProgressGuard() {
        if (m_installed) sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    ProgressGuard(const ProgressGuard&) = delete;
    ProgressGuard& operator=(const ProgressGuard&) = delete;

private:
    static int OnProgress(void* self) {
        return static_cast<ProgressGuard*>(self)->m_token.stop_requested() ? 1 : 0;
    }

    sqlite3* m_db;
    const std::stop_token& m_token;
    bool m_installed = false;
};

void ThrowIfStopped(const std::stop_token& token) {
    if (token.stop_requested()) throw Norv::Base::OperationCanceledException();
}

} // namespace

// SQLite gives every page cache an initial bulk allocation of about 80 KiB. CHECK constraints and
// index conditions with IN lists make it build throw-away in-memory tables on each write, so
// each write allocated and freed that bulk, and the allocator handed it back to the system each
// time. Without the bulk, pages are allocated as they are used.
void InitializeSqlite() noexcept {
    static const bool initialized = [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);   // refused once SQLite runs: then only slower
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)initialized;
}

Connection::Connection(const std::string& path, OpenFlags flags, const std::string& vfs) : m_path(path) {
    InitializeSqlite();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, static_cast<int>(flags), vfs.empty() ? nullptr : vfs.c_str());
    if (rc != SQLITE_OK) {
        int extended = db ? sqlite3_extended_errcode(db) : rc;
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqliteException(extended, std::move(message));
    }
    sqlite3_extended_result_codes(db, 1);
    m_db = db;
    m_statements = std::make_shared<StatementCache>();
}

Connection::~Connection() { Close(); }

Connection::Connection(Connection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)),
      m_statements(std::move(other.m_statements)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        Close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_statements = std::move(other.m_statements);
    }
    return *this;
}

void Connection::Close() noexcept {
    // Idle statements would keep the closed connection open; ones still in use close it later.
    if (m_statements) {
        m_statements->Close();
        m_statements.reset();
    }
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Connection::EnsureOpen() const {
    if (!m_db) throw Norv::Base::InvalidOperationException("The SQLite connection is not open.");
}

void Connection::ThrowLastError() const {
    EnsureOpen();
    throw SqliteException(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db));
}

Statement Connection::Prepare(std::string_view sql) { return Statement(*this, sql); }

void Connection::Execute(std::string_view sql, std::stop_token token) {
    EnsureOpen();
    ProgressGuard progress(m_db, token);
    const char* cursor = sql.data();
    const char* end = sql.data() + sql.size();
    while (cursor < end) {
        ThrowIfStopped(token);
        // Only a text that is one whole statement goes to the cache, under that text.
        const bool first = cursor == sql.data();
        sqlite3_stmt* stmt = first ? m_statements->Take(sql) : nullptr;
        const char* tail = end;
        if (!stmt) {
            int rc = sqlite3_prepare_v3(m_db, cursor, static_cast<int>(end - cursor), SQLITE_PREPARE_PERSISTENT,
                                        &stmt, &tail);
            if (rc != SQLITE_OK) {
                ThrowIfStopped(token);
                ThrowLastError();
            }
        }
        cursor = tail;
        if (!stmt) continue;   // only white space or a comment was left
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            // The error text belongs to the connection until the statement is finalised.
            int extended = sqlite3_extended_errcode(m_db);
            std::string message = sqlite3_errmsg(m_db);
            sqlite3_finalize(stmt);
            ThrowIfStopped(token);
            throw SqliteException(extended, std::move(message));
        }
        if (first && tail == end)
            m_statements->Give(std::string(sql), stmt);
        else
            sqlite3_finalize(stmt);
    }
}

std::optional<std::int64_t> Connection::ExecuteScalarInt64(std::string_view sql, std::stop_token token) {
    ThrowIfStopped(token);
    Statement statement(*this, sql);
    if (!statement.Step() || statement.IsNull(0)) return std::nullopt;
    return statement.GetInt64(0);
}

std::optional<std::string> Connection::ExecuteScalarText(std::string_view sql, std::stop_token token) {
    ThrowIfStopped(token);
    Statement statement(*this, sql);
    if (!statement.Step() || statement.IsNull(0)) return std::nullopt;
    return statement.GetString(0);
}

void Connection::SetBusyTimeout(std::chrono::milliseconds timeout) {
    EnsureOpen();
    if (sqlite3_busy_timeout(m_db, static_cast<int>(timeout.count())) != SQLITE_OK) ThrowLastError();
}

std::int64_t Connection::UserVersion() { return ExecuteScalarInt64("PRAGMA user_version;").value_or(0); }

void Connection::SetUserVersion(std::int64_t version) {
    Execute("PRAGMA user_version = " + std::to_string(version) + ";");
}

bool Connection::ForeignKeys() { return ExecuteScalarInt64("PRAGMA foreign_keys;").value_or(0) != 0; }

void Connection::SetForeignKeys(bool enabled) {
    Execute(enabled ? "PRAGMA foreign_keys = ON;" : "PRAGMA foreign_keys = OFF;");
}

std::string Connection::JournalMode() { return ExecuteScalarText("PRAGMA journal_mode;").value_or(""); }

bool Connection::ReserveWriteAheadLog(std::int64_t bytes) {
    EnsureOpen();
    if (bytes <= 0) return true;
    if (JournalMode() != "wal" || !IsAutocommit()) return false;
    // Holds the write lock, so no other connection appends frames while the file grows; it writes
    // nothing through SQLite and is rolled back however this ends.
    std::optional<Transaction> writeLock;
    try {
        writeLock.emplace(*this, TransactionMode::Immediate);
    } catch (const SqliteException&) {
        return false;
    }
    bool reserved = false;
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log != nullptr &&
        log->pMethods != nullptr) {
        sqlite3_int64 size = 0;
        if (log->pMethods->xFileSize(log, &size) == SQLITE_OK) {
            constexpr sqlite3_int64 Chunk = 64 * 1024;
            const std::vector<char> zeros(static_cast<std::size_t>(Chunk));
            reserved = true;
            for (sqlite3_int64 at = size; reserved && at < bytes; at += Chunk) {
                const auto length = static_cast<int>(std::min(Chunk, bytes - at));
                reserved = log->pMethods->xWrite(log, zeros.data(), length, at) == SQLITE_OK;
            }
            // The new size reaches the disk now, not with the first commit that waits for it.
            if (reserved && size < bytes) reserved = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) == SQLITE_OK;
        }
    }
    writeLock->Rollback();
    return reserved;
}

std::string Connection::SetJournalMode(std::string_view mode) {
    for (char c : mode) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) throw Norv::Base::ArgumentException("Journal mode must be a plain word.", "mode");
    }
    return ExecuteScalarText("PRAGMA journal_mode = " + std::string(mode) + ";").value_or("");
}

std::int64_t Connection::Changes() const noexcept { return m_db ? sqlite3_changes64(m_db) : 0; }

std::int64_t Connection::LastInsertRowId() const noexcept { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

bool Connection::IsAutocommit() const noexcept { return m_db ? sqlite3_get_autocommit(m_db) != 0 : true; }

void Connection::Interrupt() noexcept {
    if (m_db) sqlite3_interrupt(m_db);
}

} // namespace Norv::Sqlite
