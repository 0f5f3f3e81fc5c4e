#pragma once

#include "Norv/Base/Gate.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Sqlite {
class Connection;
}

namespace Norv::Vorerev::Auth::State {

// The token set in "tokens.db" (table auth_tokens, one row), sealed by TokenBlobCipher under a
// passphrase that lives in the credential vault, never in this file. A database SQLite cannot
// use is moved aside and rebuilt empty; when even that fails the store keeps its tokens in
// memory for the rest of the run.
//
// The async operations run their blocking work on the thread pool and resume on the awaiting
// thread. Every operation holds the store's gate for its whole run. Lock order: a caller's own
// gate (the token refresher's) first, then this store's gate, then the vault's lock; the store
// never calls back into its callers.
class SqliteTokenStore final : public ITokenStore, public Norv::Base::IDisposable {
public:
    static constexpr const char* FileName = "tokens.db";

    // DefaultDirectory() / "tokens.db", vault key AuthOptions::TokenVaultKey.
    SqliteTokenStore(std::shared_ptr<Norv::Vorerev::Credentials::ICredentialVault> vault,
                     std::shared_ptr<const AuthOptions> options, std::shared_ptr<Norv::Base::ITimeProvider> clock,
                     std::shared_ptr<Norv::Base::ILogger> logger = nullptr);
    SqliteTokenStore(std::shared_ptr<Norv::Vorerev::Credentials::ICredentialVault> vault,
                     std::shared_ptr<Norv::Base::ITimeProvider> clock, std::string path, std::string vaultKey,
                     std::shared_ptr<Norv::Base::ILogger> logger = nullptr);
    ~SqliteTokenStore() override;
    SqliteTokenStore(const SqliteTokenStore&) = delete;
    SqliteTokenStore& operator=(const SqliteTokenStore&) = delete;

    // The per-user application-data folder (shared with the vault and the device identity).
    static std::string DefaultDirectory();
    // ":memory:" or anything starting "file::memory:", letter case ignored.
    static bool IsInMemoryPath(std::string_view path) noexcept;

    const std::string& Path() const noexcept { return m_path; }
    bool IsInMemory() const noexcept { return IsInMemoryPath(m_path); }
    // True once the store has fallen back to memory after a failed rebuild.
    bool IsVolatile() const noexcept { return m_volatile.load(); }

    QCoro::Task<std::optional<Identity::TokenSet>> LoadAsync(std::stop_token token) override;
    QCoro::Task<void> SaveAsync(std::optional<Identity::TokenSet> tokens, std::stop_token token) override;
    QCoro::Task<void> ClearAsync(std::stop_token token) override;

    // The same operations, blocking the calling thread.
    std::optional<Identity::TokenSet> Load(std::stop_token token = {});
    void Save(const Identity::TokenSet& tokens, std::stop_token token = {});
    void Clear(std::stop_token token = {});

    // Closes the connection; later operations throw ObjectDisposedException. Idempotent. The
    // owner disposes only when no operation runs.
    void Dispose() override;

private:
    Norv::Sqlite::Connection& Open(std::stop_token token);
    std::unique_ptr<Norv::Sqlite::Connection> OpenAndInit(const std::string& path, std::stop_token token);
    void IsolateUnusableFile();
    void ClearInternal(std::stop_token token);
    void ThrowIfDisposed() const;

    std::shared_ptr<Norv::Vorerev::Credentials::ICredentialVault> m_vault;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::string m_path;
    std::string m_vaultKey;

    Norv::Base::Gate m_gate;
    // Below: only under the gate.
    std::unique_ptr<Norv::Sqlite::Connection> m_connection;
    // A set whose save failed; served until a save succeeds or the store is cleared.
    std::optional<Identity::TokenSet> m_unsaved;

    std::atomic<bool> m_volatile{false};
    std::atomic<bool> m_disposed{false};
};

} // namespace Norv::Vorerev::Auth::State
