#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/Accounts/IPlatformAccountFactory.h"
#include "Norv/Vorerev/App/Services/Accounts/SecretBuffer.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"
#include "Norv/Vorerev/Platforms/Mt4/IMt4Api.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4PlatformOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services {

// Makes MetaTrader 4 platform objects (Mt4Platform): each with an adapter of its own, asked
// for anew on every call, the module-wide platform options, the clock and the logger. Values
// from the record or the form are passed on as stored or typed. Holds no mutable state; safe
// on any thread.
//
// Both entries refuse any platform but "mt4" (ASCII case ignored) with PlatformException
// "Unsupported platform '<platform>'." before an adapter is asked for; an adapter source that
// gives none fails with PlatformException "No MT4 API adapter is registered.".
class Mt4PlatformAccountFactory final : public IPlatformAccountFactory {
public:
    // A new adapter per call, or null when none can be had.
    using AdapterSource = std::function<std::shared_ptr<Platforms::Mt4::IMt4Api>()>;

    // Holds the typed password of a test connection and answers it only for
    // "broker.<preview id>.password" (ordinal). The characters live in a buffer zeroed when the
    // vault goes; each Get hands out a copy for the connect that asked for it.
    class InlineCredentialVault final : public Credentials::ICredentialVault {
    public:
        InlineCredentialVault(const std::string& previewId, std::string_view password);

        // OperationCanceledException for a stopped token; otherwise the password for the
        // vault's own key, none for any other.
        std::optional<std::string> Get(std::string_view key, std::stop_token token = {}) override;
        // Always NotSupportedException: nothing on the preview path writes a vault.
        void Set(std::string_view key, std::string_view value, std::stop_token token = {}) override;
        // Does nothing.
        void Delete(std::string_view key, std::stop_token token = {}) override;
        bool IsInMemory() const noexcept override { return true; }

        const std::string& Key() const noexcept { return m_key; }

    private:
        const std::string m_key;
        const SecretBuffer m_password;
    };

    // ArgumentNullException naming "adapterSource", "vault", "options", "timeProvider" or "logger".
    Mt4PlatformAccountFactory(AdapterSource adapterSource, std::shared_ptr<Credentials::ICredentialVault> vault,
                              std::shared_ptr<const Platforms::Mt4::Mt4PlatformOptions> options,
                              std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                              std::shared_ptr<Norv::Base::ILogger> logger);

    // The account's own id, server, login and addresses (the stored list with the record's
    // address as primary); the password comes from the factory's vault.
    std::shared_ptr<Platforms::Abstractions::IPlatformApi>
    Create(const State::Repositories::BrokerAccountRecord& record) override;

    // The preview id and the form's server, address, normalised address list and login; the
    // password from an InlineCredentialVault of its own.
    std::shared_ptr<Platforms::Abstractions::IPlatformApi> CreatePreview(const std::string& previewId,
                                                                         const Core::AccountConfig& config,
                                                                         std::string_view password) override;

    // "broker." + account id + ".password": where a bound account's password is kept.
    static std::string CredentialKey(std::string_view accountId);

private:
    std::shared_ptr<Platforms::Abstractions::IPlatformApi>
    CreatePlatform(const std::string& accountId, const std::string& server, const std::optional<std::string>& serverAddress,
                   std::vector<std::string> serverAddresses, const std::string& login,
                   std::shared_ptr<Credentials::ICredentialVault> vault) const;

    const AdapterSource m_adapterSource;
    const std::shared_ptr<Credentials::ICredentialVault> m_vault;
    const std::shared_ptr<const Platforms::Mt4::Mt4PlatformOptions> m_options;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_timeProvider;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services
