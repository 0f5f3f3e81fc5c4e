/*
 * Keeps one encrypted token set in a single-row SQLite table, with the passphrase for it held
 * apart in the credential vault. The async methods hand Load, Save and Clear to the blocking pool,
 * where each takes the gate before it looks at shared state. The connection is opened by the first
 * Load or Save and then reused. Saving goes from JSON through encryption to an upsert, and loading
 * walks the same path backwards. A set whose save failed stays in memory and is served ahead of
 * the stored row until a later save succeeds or a clear begins.
 */
#include "Norv/Vorerev/Auth/State/SqliteTokenStore.h"

#include "State/BlockingWork.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/PrivateFiles.h"
#include "Norv/Base/Text.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/State/TokenBlobCipher.h"
#include "Norv/Vorerev/Auth/State/TokenStoreLogEvents.h"
#include "Norv/Vorerev/Credentials/UnusableFileIsolation.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <openssl/crypto.h>

#include <cstring>
#include <filesystem>

namespace Norv::Vorerev::Auth::State {

using Norv::Base::Required;

namespace {

using Identity::TokenSet;
using Norv::Sqlite::Connection;
using Norv::Sqlite::SqliteException;
using Norv::Sqlite::Statement;

constexpr const char* MemoryPath = ":memory:";
// Compared as a prefix, so a name with parameters such as "file::memory:?cache=shared" counts as
// in-memory too.
constexpr std::string_view MemoryUriPrefix = "file::memory:";
// The two result codes that Open takes to mean the file itself is unusable; other codes are passed
// on to the caller.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

// In milliseconds: a statement waits up to five seconds for another connection's lock before it
// fails as busy.
constexpr const char* BusyTimeoutSql = "PRAGMA busy_timeout = 5000;";
// The CHECK on id holds the table to one row, which the upsert relies on: the first save inserts
// it and later ones replace it through the id conflict.
constexpr const char* CreateTableSql =
    "CREATE TABLE IF NOT EXISTS auth_tokens (\r\n"
    "    id INTEGER PRIMARY KEY CHECK (id = 1),\r\n"
    "    blob BLOB NOT NULL,\r\n"
    "    updated_at TEXT NOT NULL\r\n"
    ");";
constexpr const char* SelectSql = "SELECT blob FROM auth_tokens WHERE id = 1;";
constexpr const char* UpsertSql =
    "INSERT INTO auth_tokens (id, blob, updated_at)\r\n"
    "VALUES (1, $blob, $updated)\r\n"
    "ON CONFLICT(id) DO UPDATE SET blob = excluded.blob, updated_at = excluded.updated_at;";
constexpr const char* DeleteSql = "DELETE FROM auth_tokens;";

// Clears a secret text when the scope ends.
struct CleanseText {
    // Held by reference, so the guard must be declared after the text it clears; it is then
    // destroyed first, while the buffer still exists.
    std::string& Text;
    ~CleanseText() {
        if (Text.capacity() > 0) OPENSSL_cleanse(Text.data(), Text.capacity());
    }
};

// Does for byte buffers what CleanseText does for strings, under the same rule on declaration
// order. It reaches only the buffer held when the scope ends; a vector that grew while guarded
// would leave its older buffer uncleared.
struct CleanseBytes {
    std::vector<std::uint8_t>& Bytes;
    ~CleanseBytes() {
        if (Bytes.capacity() > 0) OPENSSL_cleanse(Bytes.data(), Bytes.capacity());
    }
};

// Reads nothing from the options but still rejects null. The evaluation order of the constructor's
// arguments is unspecified, so either this helper or VaultKeyOf may be the first to meet a null
// pointer.
std::string DefaultPath(const std::shared_ptr<const AuthOptions>& options) {
    if (!options) throw Norv::Base::ArgumentNullException("options");
    return (std::filesystem::path(SqliteTokenStore::DefaultDirectory()) / SqliteTokenStore::FileName).string();
}

std::string VaultKeyOf(const std::shared_ptr<const AuthOptions>& options) {
    if (!options) throw Norv::Base::ArgumentNullException("options");
    return options->TokenVaultKey;
}

} // namespace

SqliteTokenStore::SqliteTokenStore(std::shared_ptr<Norv::Vorerev::Credentials::ICredentialVault> vault,
                                   std::shared_ptr<const AuthOptions> options,
                                   std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                   std::shared_ptr<Norv::Base::ILogger> logger)
    : SqliteTokenStore(std::move(vault), std::move(clock), DefaultPath(options), VaultKeyOf(options),
                       std::move(logger)) {}

// Touches no file: the database is opened on first use. A missing logger is replaced by the null
// logger, so later code logs without a check.
SqliteTokenStore::SqliteTokenStore(std::shared_ptr<Norv::Vorerev::Credentials::ICredentialVault> vault,
                                   std::shared_ptr<Norv::Base::ITimeProvider> clock, std::string path,
                                   std::string vaultKey, std::shared_ptr<Norv::Base::ILogger> logger)
    : m_vault(Required(std::move(vault), "vault")),
      m_clock(Required(std::move(clock), "clock")),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()),
      m_path(std::move(path)),
      m_vaultKey(std::move(vaultKey)) {}

SqliteTokenStore::~SqliteTokenStore() { m_connection.reset(); }

std::string SqliteTokenStore::DefaultDirectory() { return Norv::Vorerev::State::LocalAppData::Root(); }

bool SqliteTokenStore::IsInMemoryPath(std::string_view path) noexcept {
    return Norv::Base::EqualsIgnoreCase(path, MemoryPath) ||
           (path.size() >= MemoryUriPrefix.size() &&
            Norv::Base::EqualsIgnoreCase(path.substr(0, MemoryUriPrefix.size()), MemoryUriPrefix));
}

// The work objects are named locals: see RunBlocking.
QCoro::Task<std::optional<TokenSet>> SqliteTokenStore::LoadAsync(std::stop_token token) {
    // The work holds a bare this, so the store must stay alive until the pool thread has finished
    // with it.
    std::function<std::optional<TokenSet>()> body = [this, token] { return Load(token); };
    Detail::RunBlocking<std::optional<TokenSet>> work(std::move(body));
    co_return co_await work;
}

QCoro::Task<void> SqliteTokenStore::SaveAsync(std::optional<TokenSet> tokens, std::stop_token token) {
    if (!tokens) {
        // Thrown inside the coroutine, so it reaches the caller on awaiting the task and not at
        // the call.
        throw Norv::Base::ArgumentNullException("tokens");
    }
    // Shared, so that copies of the function object refer to one token set instead of duplicating
    // its secrets.
    auto set = std::make_shared<const TokenSet>(std::move(*tokens));
    std::function<void()> body = [this, set, token] { Save(*set, token); };
    Detail::RunBlocking<void> work(std::move(body));
    co_await work;
}

QCoro::Task<void> SqliteTokenStore::ClearAsync(std::stop_token token) {
    std::function<void()> body = [this, token] { Clear(token); };
    Detail::RunBlocking<void> work(std::move(body));
    co_await work;
}

// Lock order, wherever the store's gate is taken below: a caller's own gate (the token
// refresher's) before this one, then the vault's lock inside the vault calls made under it.
// Nothing here waits for a caller's gate, so the order never inverts.
std::optional<TokenSet> SqliteTokenStore::Load(std::stop_token token) {
    auto lease = m_gate.Acquire(token);
    ThrowIfDisposed();
    // A set kept by a failed Save is newer than the stored row, so it wins, and neither the
    // database nor the vault is read.
    if (m_unsaved) {
        return m_unsaved;
    }
    Connection& connection = Open(token);
    Norv::Base::ThrowIfCancellationRequested(token);

    std::vector<std::uint8_t> blob;
    {
        // The statement lives in its own scope and the bytes are copied out of it, so the SELECT
        // is gone before ClearInternal may run its DELETE on the same connection.
        Statement statement = connection.Prepare(SelectSql);
        // No row and a value that is not a blob both mean that there is no token set; neither is
        // an error.
        if (!statement.Step() || statement.TypeAt(0) != Norv::Sqlite::ColumnType::Binary) {
            return std::nullopt;
        }
        const auto stored = statement.GetBlob(0);
        if (stored.empty()) {
            return std::nullopt;  // left in place
        }
        blob.resize(stored.size());
        std::memcpy(blob.data(), stored.data(), stored.size());
    }

    // Asked for only once a blob is found, so loading from an empty table does not touch the
    // vault.
    std::optional<std::string> passphrase = m_vault->Get(m_vaultKey, token);
    if (!passphrase) {
        m_logger->LogWarning("Token blob present but credential-vault key '{Key}' missing — clearing.", m_vaultKey);
        // Without its passphrase the blob can't be decrypted again, so the row goes too and the
        // next Load finds an empty table.
        ClearInternal(token);
        return std::nullopt;
    }
    CleanseText cleansePassphrase{*passphrase};
    // A wrong passphrase or an altered blob throws here, and the row and the vault key stay as
    // they are.
    std::vector<std::uint8_t> plaintext = TokenBlobCipher::Decrypt(blob, *passphrase);
    CleanseBytes cleansePlaintext{plaintext};
    return AuthJsonContext::DeserializeText<TokenSet>(
        std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
}

void SqliteTokenStore::Save(const TokenSet& tokens, std::stop_token token) {
    auto lease = m_gate.Acquire(token);  // store gate, then the vault's lock (see Load)
    ThrowIfDisposed();
    try {
        Connection& connection = Open(token);
        Norv::Base::ThrowIfCancellationRequested(token);

        // An existing passphrase is reused, so the vault is written only when it holds none.
        std::optional<std::string> passphrase = m_vault->Get(m_vaultKey, token);
        if (!passphrase) {
            passphrase = TokenBlobCipher::NewPassphrase();
            // Goes to the vault before the row is written. In the other order, a failure in
            // between would leave a row that nothing can decrypt.
            m_vault->Set(m_vaultKey, *passphrase, token);
        }
        CleanseText cleansePassphrase{*passphrase};

        std::vector<std::uint8_t> sealed;
        {
            // The inner scope ends before the database work, so both plain copies of the tokens
            // are cleared by then and only the sealed bytes remain.
            std::string json = AuthJsonContext::Serialize(tokens);
            CleanseText cleanseJson{json};
            std::vector<std::uint8_t> plaintext(json.begin(), json.end());
            CleanseBytes cleansePlaintext{plaintext};
            sealed = TokenBlobCipher::Encrypt(plaintext, *passphrase);
        }

        Norv::Sqlite::Blob blob(sealed.size());
        std::memcpy(blob.data(), sealed.data(), sealed.size());
        Statement statement = connection.Prepare(UpsertSql);
        statement.Bind("$blob", Norv::Sqlite::Value(std::move(blob)));
        statement.Bind("$updated", m_clock->GetUtcNow().ToUniversal().ToRoundTrip());
        statement.ExecuteNonQuery();
        // Dropped only after the row is written; until then the kept set is the newest one.
        m_unsaved.reset();
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        // A rotated refresh token is spent once the backend answered: keep the set for this run
        // rather than fall back to the stored one.
        m_unsaved = tokens;
        // The caller still learns that the save failed, although the next Load will return this
        // set.
        throw;
    }
}

void SqliteTokenStore::Clear(std::stop_token token) {
    auto lease = m_gate.Acquire(token);  // store gate, then the vault's lock (see Load)
    ThrowIfDisposed();
    ClearInternal(token);
}

// Expects the caller to hold the gate, as Load and Clear do.
void SqliteTokenStore::ClearInternal(std::stop_token token) {
    m_unsaved.reset();
    // Does not open the database just to empty it. In a store not opened yet the row stays, and
    // once its vault key is gone the next Load finds a blob without a key and clears it.
    if (m_connection) {
        m_connection->Execute(DeleteSql, token);
    }
    try {
        m_vault->Delete(m_vaultKey, token);
    } catch (const Norv::Base::OperationCanceledException&) {
        // Cancellation must reach the caller, while other vault failures are only logged. A key
        // that stays behind is picked up again by the next Save.
        throw;
    } catch (...) {
        m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                             "Best-effort vault key delete failed for '{Key}'.", m_vaultKey);
    }
}

void SqliteTokenStore::Dispose() {
    // The exchange lets only the first call close the connection; repeated calls return at once.
    if (m_disposed.exchange(true)) {
        return;
    }
    if (m_connection) {
        m_connection->Close();
        m_connection.reset();
    }
}

void SqliteTokenStore::ThrowIfDisposed() const {
    if (m_disposed.load()) {
        throw Norv::Base::ObjectDisposedException("SqliteTokenStore");
    }
}

// Returns the cached connection or makes up to three attempts: the file, the file again after the
// unusable one was isolated, then memory. Call it with the gate held, because it assigns
// m_connection without a lock of its own.
Connection& SqliteTokenStore::Open(std::stop_token token) {
    if (m_connection) {
        return *m_connection;
    }
    const bool inMemory = IsInMemory();
    if (!inMemory) {
        const std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
        // A bare file name has no parent part, so there is no directory to prepare.
        if (!parent.empty()) {
            Norv::Vorerev::State::LocalAppData::EnsurePrivateDirectory(parent);
        }
    }

    try {
        m_connection = OpenAndInit(m_path, token);
        return *m_connection;
    } catch (const SqliteException& error) {
        const int code = error.ResultCode();
        // An in-memory database has no file to isolate, and other codes, such as busy, say nothing
        // against the file. Those errors go to the caller with m_connection still empty, so the
        // next call tries again.
        if (inMemory || (code != SqliteCorrupt && code != SqliteNotADatabase)) {
            throw;
        }
        m_logger->LogWarning(TokenStoreLogEvents::VaultUnusable(), std::current_exception(),
                             "Token vault at '{Path}' is not a usable SQLite database; isolating it and rebuilding "
                             "an empty store. The user will need to sign in again.",
                             m_path);
    }

    // Isolation may leave the file in place; the second attempt then meets the same file and, if
    // that fails, the store falls back to memory.
    IsolateUnusableFile();
    try {
        m_connection = OpenAndInit(m_path, token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        m_logger->LogError(TokenStoreLogEvents::VaultRebuildFailed(), std::current_exception(),
                           "Token vault rebuild failed after isolation; falling back to a volatile in-memory store "
                           "for this session.");
        m_connection = OpenAndInit(MemoryPath, token);
        // Set only after the in-memory database has opened; if that fails as well, the exception
        // leaves and the flag is unchanged.
        m_volatile.store(true);
    }
    return *m_connection;
}

std::unique_ptr<Connection> SqliteTokenStore::OpenAndInit(const std::string& path, std::stop_token token) {
    const bool inMemory = IsInMemoryPath(path);
    // Created owner-only before SQLite opens it; its journal files take the same mode.
    if (!inMemory) {
        Norv::Base::CreatePrivateFileIfMissing(path);
    }
    // Every in-memory name is one private database; SQLite would take other spellings for files.
    auto connection = std::make_unique<Connection>(inMemory ? std::string(MemoryPath) : path);
    try {
        // Comes first so that creating the table already waits for a locked database.
        connection->Execute(BusyTimeoutSql, token);
        connection->Execute(CreateTableSql, token);
    } catch (...) {
        // The connection has not reached the caller yet, and the file must not stay open when Open
        // goes on to isolate it.
        connection->Close();
        throw;
    }
    return connection;
}

void SqliteTokenStore::IsolateUnusableFile() {
    // The callback only logs, so a reported failure does not keep Open from its second attempt.
    Norv::Vorerev::Credentials::UnusableFileIsolation::Isolate(
        m_path, m_clock->GetUtcNow(), [this](const std::string& file, std::exception_ptr error) {
            m_logger->LogWarning(TokenStoreLogEvents::VaultIsolateFailed(), std::move(error),
                                 "Could not isolate unusable token vault file '{Path}'; leaving it in place.", file);
        });
}

} // namespace Norv::Vorerev::Auth::State
