/*
 * Builds MT4 platform connections from two sources: a stored account record, or a configuration
 * with the password passed in. Both paths check the platform name, prepare the server address list
 * and end in CreatePlatform, which asks the adapter source for an adapter and fills the account
 * options. They differ in the vault: Create passes the shared one, while CreatePreview wraps the
 * password in an in-memory vault that answers for a single key. That key is derived from the
 * preview id, so the same id has to be used as the platform's account id.
 */
#include "Norv/Vorerev/App/Services/Accounts/Mt4PlatformAccountFactory.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/Services/Accounts/BrokerServerAddressBook.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4AccountOptions.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Platform.h"

#include <utility>

namespace Norv::Vorerev::App::Services {

using Norv::Base::Required;
using Platforms::Abstractions::IPlatformApi;

namespace {

// The comparison ignores case, so "MT4" passes. Other values, an empty one included, throw before
// a vault or adapter is created.
void RequireMt4(std::string_view platform) {
    if (!Norv::Base::EqualsIgnoreCase(platform, "mt4")) {
        throw Core::PlatformException("Unsupported platform '" + std::string(platform) + "'.");
    }
}

} // namespace

// ---- InlineCredentialVault ----

Mt4PlatformAccountFactory::InlineCredentialVault::InlineCredentialVault(const std::string& previewId,
                                                                        std::string_view password)
    : m_key(CredentialKey(previewId)), m_password(password) {}

std::optional<std::string> Mt4PlatformAccountFactory::InlineCredentialVault::Get(std::string_view key,
                                                                                 std::stop_token token) {
    // Cancellation is tested before the key, so a stopped token throws even for a key this vault
    // does not know.
    if (token.stop_requested()) {
        throw Norv::Base::OperationCanceledException();
    }
    // Another key is reported as not found, not as an error.
    if (key != m_key) {
        return std::nullopt;
    }
    // The caller gets its own copy, so the result stays valid after the vault is gone.
    return std::string(m_password.View());
}

void Mt4PlatformAccountFactory::InlineCredentialVault::Set(std::string_view, std::string_view, std::stop_token) {
    throw Norv::Base::NotSupportedException("The test connection's vault is read-only.");
}

// Does nothing instead of throwing as Set does; the password stays available until the vault
// itself is destroyed.
void Mt4PlatformAccountFactory::InlineCredentialVault::Delete(std::string_view, std::stop_token) {}

// ---- Factory ----

Mt4PlatformAccountFactory::Mt4PlatformAccountFactory(AdapterSource adapterSource,
                                                     std::shared_ptr<Credentials::ICredentialVault> vault,
                                                     std::shared_ptr<const Platforms::Mt4::Mt4PlatformOptions> options,
                                                     std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                                                     std::shared_ptr<Norv::Base::ILogger> logger)
    : m_adapterSource(std::move(adapterSource)),
      m_vault(Required(std::move(vault), "vault")),
      m_options(Required(std::move(options), "options")),
      m_timeProvider(Required(std::move(timeProvider), "timeProvider")),
      m_logger(Required(std::move(logger), "logger")) {
    // Tested here because an empty callable would otherwise fail only when the first platform is
    // created.
    if (!m_adapterSource) {
        throw Norv::Base::ArgumentNullException("adapterSource");
    }
}

// Account "42" gives "broker.42.password". The inline vault compares against this exact text, and
// a change of format would also change which entry is looked up for an existing account.
std::string Mt4PlatformAccountFactory::CredentialKey(std::string_view accountId) {
    return "broker." + std::string(accountId) + ".password";
}

std::shared_ptr<IPlatformApi> Mt4PlatformAccountFactory::Create(const State::Repositories::BrokerAccountRecord& record) {
    RequireMt4(record.Platform);
    // The single address goes in as an optional view into the record, so no copy is made and the
    // record must outlive the call, which it does as a parameter.
    auto addresses = BrokerServerAddressBook::Deserialize(
        record.ServerAddressesJson,
        record.ServerAddress ? std::optional<std::string_view>(*record.ServerAddress) : std::nullopt);
    return CreatePlatform(record.Id, record.Server, record.ServerAddress, std::move(addresses), record.Login, m_vault);
}

std::shared_ptr<IPlatformApi> Mt4PlatformAccountFactory::CreatePreview(const std::string& previewId,
                                                                       const Core::AccountConfig& config,
                                                                       std::string_view password) {
    RequireMt4(config.Platform);
    // Local to this preview: the password is not written to m_vault.
    auto vault = std::make_shared<InlineCredentialVault>(previewId, password);
    std::vector<std::string> addresses;
    // A missing list leaves the vector empty; the single ServerAddress is still handed on
    // separately.
    if (config.ServerAddresses) {
        addresses = BrokerServerAddressBook::Normalize(std::span<const std::string>(*config.ServerAddresses));
    }
    return CreatePlatform(previewId, config.Server, config.ServerAddress, std::move(addresses), config.Login,
                          std::move(vault));
}

std::shared_ptr<IPlatformApi> Mt4PlatformAccountFactory::CreatePlatform(
    const std::string& accountId, const std::string& server, const std::optional<std::string>& serverAddress,
    std::vector<std::string> serverAddresses, const std::string& login,
    std::shared_ptr<Credentials::ICredentialVault> vault) const {
    // The source is called once per platform, and a null result is reported here with a clear
    // message instead of being passed on to the platform.
    auto adapter = m_adapterSource();
    if (!adapter) {
        throw Core::PlatformException("No MT4 API adapter is registered.");
    }
    Platforms::Mt4::Mt4AccountOptions account;
    account.AccountId = Core::AccountId(accountId);
    account.Server = server;
    account.ServerAddress = serverAddress;
    account.ServerAddresses = std::move(serverAddresses);
    account.Login = login;
    return std::make_shared<Platforms::Mt4::Mt4Platform>(std::move(adapter), std::move(vault), *m_options,
                                                         std::move(account), m_timeProvider, m_logger);
}

} // namespace Norv::Vorerev::App::Services
