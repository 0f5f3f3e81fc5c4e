/*
 * Stores protected secrets in one SQLite table, by key, and hands back their plaintext. Get, Set
 * and Delete check the key, take the gate, then call Open, which makes the shared connection on
 * first use and keeps it for later calls. Set encrypts through the protector before writing; Get
 * decrypts what it read. A file that SQLite reports as corrupt or not a database is isolated and
 * rebuilt, with an in-memory store as the last resort. HoldsSecrets stands apart: it probes a file
 * through its own read-only handle, without a vault object.
 */
#include "Norv/Vorerev/Credentials/CredentialVault.h"

#include "SecretBuffer.h"
#include "Norv/Base/PrivateFiles.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/Text.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Vorerev/Credentials/CredentialVaultLogEvents.h"
#include "Norv/Vorerev/Credentials/CryptographicException.h"
#include "Norv/Vorerev/Credentials/UnusableFileIsolation.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>

namespace Norv::Vorerev::Credentials {

using Norv::Base::Required;

namespace {

using Norv::Sqlite::Connection;
using Norv::Sqlite::SqliteException;
using Norv::Sqlite::Statement;

constexpr const char* MemoryPath = ":memory:";
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

// Runs on every new connection: the busy timeout belongs to the connection, not the file, and IF
// NOT EXISTS leaves an existing table and its rows as they are.
constexpr const char* EnsureSchemaSql =
    "PRAGMA busy_timeout = 5000;"
    "CREATE TABLE IF NOT EXISTS secrets ("
    "key TEXT PRIMARY KEY, "
    "cipher BLOB NOT NULL, "
    "created_at TEXT NOT NULL, "
    "updated_at TEXT NOT NULL"
    ");";

constexpr const char* SelectSql = "SELECT cipher FROM secrets WHERE key = $key;";
// The conflict branch leaves created_at out: a key written at 10:00 and again at 11:00 keeps
// created_at 10:00 and gets updated_at 11:00.
constexpr const char* UpsertSql =
    "INSERT INTO secrets (key, cipher, created_at, updated_at) "
    "VALUES ($key, $cipher, $created_at, $updated_at) "
    "ON CONFLICT(key) DO UPDATE SET "
    "cipher = excluded.cipher, "
    "updated_at = excluded.updated_at;";
constexpr const char* DeleteSql = "DELETE FROM secrets WHERE key = $key;";

void ValidateKey(std::string_view key) {
    if (Norv::Base::IsBlank(key)) throw Norv::Base::ArgumentException("Credential key is required.", "key");
}

std::string FormatInstant(const Norv::Base::Instant& instant) { return instant.ToUniversal().ToRoundTrip(); }

// Binds the bytes without a copy inside SQLite; they must outlive the statement's step.
void BindBlobInPlace(Connection& connection, Statement& statement, std::string_view name,
                     const std::vector<std::uint8_t>& bytes) {
    const int index = statement.ParameterIndex(name);
    if (index == 0) return;
    // An empty vector may have a null data pointer, which SQLite would bind as NULL and the NOT
    // NULL cipher column would refuse; a zero-length zeroblob stores an empty blob instead.
    const int rc = bytes.empty() ? sqlite3_bind_zeroblob(statement.Handle(), index, 0)
                                 : sqlite3_bind_blob64(statement.Handle(), index, bytes.data(), bytes.size(), SQLITE_STATIC);
    if (rc != SQLITE_OK) connection.ThrowLastError();
}

std::vector<std::uint8_t> ReadBlob(const Statement& statement, int column) {
    const int size = sqlite3_column_bytes(statement.Handle(), column);
    // SQLite owns this memory and may free it at the next step or finalize, so the bytes are
    // copied out. A zero-length blob gives a null pointer and yields an empty vector.
    const void* data = sqlite3_column_blob(statement.Handle(), column);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0 && data) std::memcpy(bytes.data(), data, bytes.size());
    return bytes;
}

std::shared_ptr<Norv::Base::ILogger> OrNullLogger(std::shared_ptr<Norv::Base::ILogger> logger) {
    return logger ? std::move(logger) : Norv::Base::NullLogger();
}

std::string DefaultPath(const std::shared_ptr<const CredentialsOptions>& options) {
    if (!options) throw Norv::Base::ArgumentNullException("options");
    return (std::filesystem::path(CredentialVault::DefaultDirectory()) / CredentialVault::FileName).string();
}

} // namespace

CredentialVault::CredentialVault(std::shared_ptr<const CredentialsOptions> options,
                                 std::shared_ptr<IDataProtector> protector,
                                 std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                 std::shared_ptr<Norv::Base::ILogger> logger)
    : CredentialVault(DefaultPath(options), std::move(protector), std::move(clock), std::move(logger)) {}

CredentialVault::CredentialVault(std::string path, std::shared_ptr<IDataProtector> protector,
                                 std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                 std::shared_ptr<Norv::Base::ILogger> logger)
    : m_path(std::move(path)),
      m_protector(Required(std::move(protector), "protector")),
      m_clock(Required(std::move(clock), "clock")),
      m_logger(OrNullLogger(std::move(logger))),
      m_inMemory(IsInMemoryPath(m_path)) {}

CredentialVault::~CredentialVault() {
    // Nothing else may run now; the connection closes with its owner.
    m_connection.reset();
}

std::string CredentialVault::DefaultDirectory() { return Norv::Vorerev::State::LocalAppData::Root(); }

bool CredentialVault::IsInMemoryPath(std::string_view path) noexcept {
    return Norv::Base::EqualsIgnoreCase(path, MemoryPath);
}

// Answers false for a path that is in-memory, missing, zero bytes, corrupt, not a database, or
// without rows in the table. Doubt, such as a denied or locked file, counts as true, so existing
// secrets are not taken for absent.
bool CredentialVault::HoldsSecrets(const std::string& path) noexcept {
    if (IsInMemoryPath(path)) return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return error != std::errc::no_such_file_or_directory;
    if (size == 0) return false;

    Norv::Sqlite::InitializeSqlite();
    sqlite3* database = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails, so the guard is set before rc is
    // checked; closing a null handle does nothing.
    struct Close {
        sqlite3* Database;
        ~Close() { sqlite3_close_v2(Database); }
    } close{database};
    if (rc != SQLITE_OK) return true;
    sqlite3_busy_timeout(database, 5000);

    // -1: the query failed; otherwise its single integer.
    const auto scalar = [database](const char* sql, int& code) -> sqlite3_int64 {
        sqlite3_stmt* statement = nullptr;
        code = sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
        sqlite3_int64 value = -1;
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement);
            if (code == SQLITE_ROW) {
                value = sqlite3_column_int64(statement, 0);
                code = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
        return value;
    };
    int code = SQLITE_OK;
    const sqlite3_int64 tables =
        scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'secrets';", code);
    // Must come before the test for a negative count, which these failures also give and which
    // would answer true. The mask drops SQLite's extended bits: 267 & 0xFF is 11, still corrupt.
    if ((code & 0xFF) == SqliteNotADatabase || (code & 0xFF) == SqliteCorrupt) return false;
    if (tables < 0) return true;
    if (tables == 0) return false;
    const sqlite3_int64 rows = scalar("SELECT EXISTS (SELECT 1 FROM secrets);", code);
    if ((code & 0xFF) == SqliteNotADatabase || (code & 0xFF) == SqliteCorrupt) return false;
    // 1 means a row exists and -1 that the query failed; both answer true.
    return rows != 0;
}

// Cuts the key at its first dot: "mail.work.token" gives "mail". A key with no dot, or starting
// with one, comes back whole. The view points into the caller's key.
std::string_view CredentialVault::KeyNamespace(std::string_view key) noexcept {
    const auto dot = key.find('.');
    if (dot == std::string_view::npos || dot == 0) return key;
    return key.substr(0, dot);
}

bool CredentialVault::IsInMemory() const noexcept { return m_inMemory.load(); }

void CredentialVault::ThrowIfDisposed() const {
    if (m_disposed.load()) throw Norv::Base::ObjectDisposedException("CredentialVault");
}

// Returns nullopt both for a key with no row and for bytes the protector rejects with
// CryptographicException; of the two, only the second is logged.
std::optional<std::string> CredentialVault::Get(std::string_view key, std::stop_token token) {
    ValidateKey(key);
    auto lease = m_gate.Acquire(token);
    Connection& connection = Open(token);
    Norv::Base::ThrowIfCancellationRequested(token);

    std::vector<std::uint8_t> cipher;
    // Holds the vector's address, so it also wipes the buffer assigned later. Being declared after
    // the vector, it runs before the vector is destroyed.
    Detail::CleanseOnExit cleanseCipher(cipher);
    {
        Statement statement = connection.Prepare(SelectSql);
        statement.Bind("$key", key);
        if (!statement.Step()) return std::nullopt;
        cipher = ReadBlob(statement, 0);
    }

    std::vector<std::uint8_t> plaintext;
    Detail::CleanseOnExit cleansePlaintext(plaintext);
    try {
        plaintext = m_protector->Unprotect(cipher);
    } catch (const CryptographicException&) {
        m_logger->LogWarning(CredentialVaultLogEvents::UnprotectFailed(), std::current_exception(),
                             "Credential unprotect failed for key namespace '{Namespace}'.", KeyNamespace(key));
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
}

void CredentialVault::Set(std::string_view key, std::string_view value, std::stop_token token) {
    ValidateKey(key);
    std::vector<std::uint8_t> cipher;
    Detail::CleanseOnExit cleanseCipher(cipher);
    {
        // Encryption happens before the gate is taken, so this plaintext copy is wiped before any
        // wait there, and a protector failure leaves the stored row untouched.
        std::vector<std::uint8_t> plaintext(value.begin(), value.end());
        Detail::CleanseOnExit cleansePlaintext(plaintext);
        cipher = m_protector->Protect(plaintext);
    }

    auto lease = m_gate.Acquire(token);
    Connection& connection = Open(token);
    Norv::Base::ThrowIfCancellationRequested(token);
    const std::string now = FormatInstant(m_clock->GetUtcNow());
    Statement statement = connection.Prepare(UpsertSql);
    statement.Bind("$key", key);
    BindBlobInPlace(connection, statement, "$cipher", cipher);
    statement.Bind("$created_at", now);
    statement.Bind("$updated_at", now);
    statement.ExecuteNonQuery();
}

void CredentialVault::Delete(std::string_view key, std::stop_token token) {
    ValidateKey(key);
    auto lease = m_gate.Acquire(token);
    Connection& connection = Open(token);
    Norv::Base::ThrowIfCancellationRequested(token);
    Statement statement = connection.Prepare(DeleteSql);
    statement.Bind("$key", key);
    statement.ExecuteNonQuery();
}

// Waits at the gate for a running operation, and sets the flag while holding it, so whichever
// operation takes the gate next is refused by Open. A second call finds no connection to close.
void CredentialVault::Dispose() {
    auto lease = m_gate.Acquire();
    m_disposed.store(true);
    if (m_connection) {
        m_connection->Close();
        m_connection.reset();
    }
}

// Callers must hold the gate, since m_connection is read and set here without further locking. It
// stays null unless opening and schema setup both succeed, so the next call tries again after a
// failure.
Connection& CredentialVault::Open(std::stop_token token) {
    ThrowIfDisposed();
    if (m_connection) return *m_connection;

    const bool inMemory = IsInMemoryPath(m_path);
    if (!inMemory) {
        const std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
        if (!parent.empty()) Norv::Vorerev::State::LocalAppData::EnsurePrivateDirectory(parent);
    }

    try {
        m_connection = OpenAndInit(m_path, token);
    } catch (const SqliteException& error) {
        const int code = error.ResultCode();
        // Other errors, such as a locked file or a full disk, may pass, so they reach the caller
        // and the file stays put. An in-memory store has no file to isolate.
        if (inMemory || (code != SqliteCorrupt && code != SqliteNotADatabase)) throw;
        m_logger->LogWarning(CredentialVaultLogEvents::VaultUnusable(), std::current_exception(),
                             "Credential vault at '{Path}' is not a usable SQLite database; isolating it and "
                             "rebuilding an empty store. Stored secrets must be re-entered.",
                             m_path);
    }
    if (m_connection) return *m_connection;

    IsolateUnusableFile();
    try {
        m_connection = OpenAndInit(m_path, token);
    } catch (const Norv::Base::OperationCanceledException&) {
        // Cancellation must not count as a failed rebuild, or the session would be switched to the
        // volatile store.
        throw;
    } catch (...) {
        m_logger->LogError(CredentialVaultLogEvents::VaultRebuildFailed(), std::current_exception(),
                           "Credential vault rebuild failed after isolation; falling back to a volatile in-memory "
                           "store for this session.");
        // Later calls reuse this connection, so the vault stays in memory until disposed; m_path
        // keeps the file's name and only m_inMemory shows the switch.
        m_connection = OpenAndInit(MemoryPath, token);
        m_inMemory.store(true);
    }
    return *m_connection;
}

// SQLite reads a database file lazily, so damage may show only when the schema statement runs;
// setup is therefore part of opening.
std::unique_ptr<Connection> CredentialVault::OpenAndInit(const std::string& path, std::stop_token token) {
    // SQLite gives its journal files the main file's mode, so they are owner-only too.
    if (!IsInMemoryPath(path)) Norv::Base::CreatePrivateFileIfMissing(path);
    // SQLite itself knows only the lower-case name; any other spelling would make a file.
    auto connection = std::make_unique<Connection>(IsInMemoryPath(path) ? std::string(MemoryPath) : path);
    try {
        connection->Execute(EnsureSchemaSql, token);
    } catch (...) {
        connection->Close();
        throw;
    }
    return connection;
}

// A failure handed to the callback is only logged. If the bad file is still in place, Open's
// second attempt can fail too and end in the in-memory store.
void CredentialVault::IsolateUnusableFile() {
    UnusableFileIsolation::Isolate(m_path, m_clock->GetUtcNow(), [this](const std::string& file, std::exception_ptr error) {
        m_logger->LogWarning(CredentialVaultLogEvents::VaultIsolateFailed(), std::move(error),
                             "Could not isolate unusable credential vault file '{Path}'; leaving it in place.", file);
    });
}

} // namespace Norv::Vorerev::Credentials
