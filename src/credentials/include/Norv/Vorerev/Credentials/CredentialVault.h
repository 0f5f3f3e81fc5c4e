#pragma once

#include "Norv/Base/Gate.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/Credentials/CredentialsOptions.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"
#include "Norv/Vorerev/Credentials/IDataProtector.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Sqlite {
class Connection;
}

namespace Norv::Vorerev::Credentials {

// The credential vault "vault.db": every value protected by the data protector before it is
// written, one connection opened by the first operation and kept until Dispose. Every operation
// (opening included) runs under one gate, because a SQLite connection must not be used by two
// threads at once. A file that is not a usable database is moved aside with its -wal, -shm and
// -journal companions and rebuilt empty; when even that fails the vault runs in memory for the
// rest of the process, logs an error and reports IsInMemory().
class CredentialVault final : public ICredentialVault, public Norv::Base::IDisposable {
public:
    static constexpr const char* FileName = "vault.db";

    // DefaultDirectory() / "vault.db". ArgumentNullException for a null options, protector or clock.
    CredentialVault(std::shared_ptr<const CredentialsOptions> options, std::shared_ptr<IDataProtector> protector,
                    std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<Norv::Base::ILogger> logger);
    // The given path; ":memory:" in any letter case is a volatile in-memory database.
    CredentialVault(std::string path, std::shared_ptr<IDataProtector> protector,
                    std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<Norv::Base::ILogger> logger);
    ~CredentialVault() override;

    CredentialVault(const CredentialVault&) = delete;
    CredentialVault& operator=(const CredentialVault&) = delete;

    // The per-user local application-data folder; it does not depend on the signed-in identity.
    static std::string DefaultDirectory();
    static bool IsInMemoryPath(std::string_view path) noexcept;
    // True when the vault file at path holds at least one secret, or cannot be read well enough
    // to tell (locked, unreadable); false for a missing or empty file, one without the secrets
    // table, and one that is not a database (the vault rebuilds that empty). Read only.
    static bool HoldsSecrets(const std::string& path) noexcept;
    // The part of the key before its first '.', unless the key starts with it: then the whole key.
    static std::string_view KeyNamespace(std::string_view key) noexcept;

    const std::string& Path() const noexcept { return m_path; }

    std::optional<std::string> Get(std::string_view key, std::stop_token token = {}) override;
    void Set(std::string_view key, std::string_view value, std::stop_token token = {}) override;
    void Delete(std::string_view key, std::stop_token token = {}) override;
    bool IsInMemory() const noexcept override;

    // Closes the connection; later operations throw ObjectDisposedException. Idempotent.
    void Dispose() override;

private:
    Norv::Sqlite::Connection& Open(std::stop_token token);
    std::unique_ptr<Norv::Sqlite::Connection> OpenAndInit(const std::string& path, std::stop_token token);
    void IsolateUnusableFile();
    void ThrowIfDisposed() const;

    const std::string m_path;
    const std::shared_ptr<IDataProtector> m_protector;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;

    Norv::Base::Gate m_gate;
    std::unique_ptr<Norv::Sqlite::Connection> m_connection;   // under m_gate
    std::atomic<bool> m_inMemory;
    std::atomic<bool> m_disposed{false};
};

} // namespace Norv::Vorerev::Credentials
