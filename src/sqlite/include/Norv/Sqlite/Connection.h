#pragma once

#include "Norv/Sqlite/OpenFlags.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

struct sqlite3;

namespace Norv::Sqlite {

class Statement;
class StatementCache;

// Sets SQLite's library-wide options before its first use; opening a connection calls it first,
// and so must any other code that opens a database through the C interface.
void InitializeSqlite() noexcept;

// One open SQLite database connection. Move-only; the destructor closes it.
// Not safe for concurrent use: callers serialise their work on one connection.
class Connection {
public:
    static constexpr OpenFlags DefaultFlags = OpenFlags::ReadWrite | OpenFlags::Create;

    Connection() noexcept = default;
    // Opens path; throws SqliteException when SQLite refuses it. vfs: a registered VFS name, empty for the default.
    explicit Connection(const std::string& path, OpenFlags flags = DefaultFlags, const std::string& vfs = {});
    ~Connection();

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsOpen() const noexcept { return m_db != nullptr; }
    // Closes the connection; unfinished statements keep it alive until they are finalised
    // (sqlite3_close_v2). Idempotent.
    void Close() noexcept;
    sqlite3* Handle() const noexcept { return m_db; }
    // The connection's idle prepared statements; null when the connection is not open.
    const std::shared_ptr<StatementCache>& Statements() const noexcept { return m_statements; }
    const std::string& Path() const noexcept { return m_path; }

    // Prepares the first statement of sql.
    Statement Prepare(std::string_view sql);

    // Runs every statement of sql in order, each stepped to its end (rows are discarded).
    // The token is checked before each statement and, while one runs, through the progress
    // handler; a stop request ends the work with OperationCanceledException.
    void Execute(std::string_view sql, std::stop_token token = {});

    // First column of the first row; nullopt when there is no row or the value is NULL.
    std::optional<std::int64_t> ExecuteScalarInt64(std::string_view sql, std::stop_token token = {});
    std::optional<std::string> ExecuteScalarText(std::string_view sql, std::stop_token token = {});

    void SetBusyTimeout(std::chrono::milliseconds timeout);
    std::int64_t UserVersion();
    void SetUserVersion(std::int64_t version);
    bool ForeignKeys();
    void SetForeignKeys(bool enabled);
    std::string JournalMode();
    // Returns the journal mode in force afterwards (an in-memory database stays "memory").
    std::string SetJournalMode(std::string_view mode);
    // Grows the write-ahead log file to at least `bytes` before it is needed: a commit that waits
    // for the disk then overwrites blocks the file already has, and such a sync costs much less
    // than one that also grows the file. SQLite reads no further than the log's last valid frame,
    // as in a log it reuses, so the zeros past it are never taken for frames. Only in WAL mode and
    // outside a transaction. False when the file is not (or not wholly) grown: the log then grows
    // as it is written, as it would without this; a full disk or a writer holding the log is no
    // error here.
    bool ReserveWriteAheadLog(std::int64_t bytes);

    std::int64_t Changes() const noexcept;
    std::int64_t LastInsertRowId() const noexcept;
    bool IsAutocommit() const noexcept;
    void Interrupt() noexcept;

    // Throws SqliteException for the connection's last error.
    [[noreturn]] void ThrowLastError() const;

private:
    void EnsureOpen() const;

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::shared_ptr<StatementCache> m_statements;
};

} // namespace Norv::Sqlite
