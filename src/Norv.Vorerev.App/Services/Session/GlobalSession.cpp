#include "Norv/Vorerev/App/Services/Session/GlobalSession.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Base/TimedStopSource.h"
#include "Norv/Vorerev/App/Services/Accounts/BrokerServerAddressBook.h"
#include "Norv/Vorerev/App/Services/Accounts/SecretBuffer.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"
#include "Norv/Vorerev/App/Services/Session/BoundAccountExceptions.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <utility>

namespace Norv::Vorerev::App::Services {

namespace Abs = Platforms::Abstractions;
using Logging::AuditEvent;
using Norv::Base::Required;
using State::Repositories::BrokerAccountRecord;
using ViewModels::Dialogs::ModalAlertKind;
using ViewModels::Dialogs::ModalAlertRequest;

namespace {

constexpr std::string_view DeleteBlockedTitleKey = "AccountDeleteBlockedTitle";
constexpr std::string_view DeleteBlockedLiveBodyKey = "AccountDeleteBlockedLiveBody";
constexpr std::string_view DisconnectBlockedBodyKey = "AccountDisconnectBlockedBody";
constexpr std::string_view AcknowledgeKey = "ModalAcknowledge";

bool SameAccount(std::string_view storedServer, std::string_view storedLogin, std::string_view server,
                 std::string_view login) {
    return Norv::Base::EqualsIgnoreCase(Norv::Base::Trim(storedServer), server) && Norv::Base::Trim(storedLogin) == login;
}

std::string JoinAccountIds(const Engine::PlatformAccountList& accounts) {
    std::string joined;
    if (!accounts) {
        return joined;
    }
    for (const auto& account : *accounts) {
        if (!joined.empty()) {
            joined += ", ";
        }
        if (account) {
            joined += account->AccountId().ToString();
        }
    }
    return joined;
}

std::string LegSymbol(const Engine::HedgingConfig& config, bool legA) {
    if (!config.Accounts) {
        return {};
    }
    const auto& leg = legA ? config.Accounts->A : config.Accounts->B;
    return leg ? leg->Symbol : std::string();
}

template<class E>
std::optional<std::string> NameOf(const std::optional<E>& value) {
    return value ? std::optional<std::string>(ToString(*value)) : std::nullopt;
}

QString Q(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

} // namespace

GlobalSession::GlobalSession(std::shared_ptr<State::Repositories::IBrokerAccountsRepository> brokerAccounts,
                             std::shared_ptr<State::Repositories::IStrategyTemplatesRepository> strategyTemplates,
                             std::shared_ptr<Credentials::ICredentialVault> vault,
                             std::shared_ptr<IPlatformAccountFactory> platformFactory,
                             std::shared_ptr<Engine::IStrategyHost> strategyHost,
                             std::shared_ptr<Engine::IStrategyEvents> strategyEvents,
                             std::shared_ptr<Services::HedgingDefaultsProvider> hedgingDefaults,
                             std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                             std::shared_ptr<Logging::IAuditLog> audit, std::shared_ptr<IAccountGuard> accountGuard,
                             std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modalAlert,
                             std::shared_ptr<const ITranslator> settings, std::shared_ptr<Norv::Base::ILogger> logger)
    : m_brokerAccounts(Required(std::move(brokerAccounts), "brokerAccounts")),
      m_strategyTemplates(Required(std::move(strategyTemplates), "strategyTemplates")),
      m_vault(Required(std::move(vault), "vault")),
      m_platformFactory(Required(std::move(platformFactory), "platformFactory")),
      m_strategyHost(Required(std::move(strategyHost), "strategyHost")),
      m_strategyEvents(Required(std::move(strategyEvents), "strategyEvents")),
      m_hedgingDefaults(Required(std::move(hedgingDefaults), "hedgingDefaults")),
      m_time(Required(std::move(timeProvider), "timeProvider")),
      m_audit(Required(std::move(audit), "audit")),
      m_accountGuard(Required(std::move(accountGuard), "accountGuard")),
      m_modalAlert(Required(std::move(modalAlert), "modalAlert")),
      m_settings(Required(std::move(settings), "settings")),
      m_logger(Required(std::move(logger), "logger")),
      m_autoConnects(m_logger),
      m_backgroundConnects(m_logger) {}

GlobalSession::~GlobalSession() {
    try {
        Dispose();
    } catch (...) {
        // A destructor cannot report it; Dispose through the container does.
    }
}

std::string GlobalSession::CredentialKey(std::string_view accountId) {
    return "broker." + std::string(accountId) + ".password";
}

std::string GlobalSession::NewAccountId() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw Norv::Base::InvalidOperationException("The random generator failed to make an account id.");
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char Hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    for (const unsigned char b : bytes) {
        id += Hex[b >> 4];
        id += Hex[b & 0x0F];
    }
    return id;
}

bool GlobalSession::HasControlCharacter(std::string_view utf8) noexcept {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
        // U+0080-U+009F are C2 80-C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

// ---- Table reads ----

std::vector<IGlobalSession::PlatformPtr> GlobalSession::Accounts() const {
    std::lock_guard lock(m_gate);
    return m_accounts;
}

std::vector<BrokerAccountRecord> GlobalSession::AccountRecords() const {
    std::lock_guard lock(m_gate);
    return m_records;
}

IGlobalSession::PlatformPtr GlobalSession::GetAccountApi(const Core::AccountId& accountId) const {
    if (!accountId.Value || Norv::Base::IsBlank(*accountId.Value)) {
        return nullptr;
    }
    std::lock_guard lock(m_gate);
    const auto it = std::find_if(m_accounts.begin(), m_accounts.end(),
                                 [&](const PlatformPtr& account) { return account->AccountId() == accountId; });
    return it == m_accounts.end() ? nullptr : *it;
}

void GlobalSession::PutRecordLocked(BrokerAccountRecord record) {
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [&](const BrokerAccountRecord& r) { return r.Id == record.Id; });
    if (it != m_records.end()) {
        *it = std::move(record);
    } else {
        m_records.push_back(std::move(record));
    }
}

void GlobalSession::RemoveRecordLocked(std::string_view accountId) {
    std::erase_if(m_records, [&](const BrokerAccountRecord& r) { return r.Id == accountId; });
}

void GlobalSession::RemoveReservationLocked(std::string_view accountId) {
    std::erase_if(m_pending, [&](const Reservation& r) { return r.Id == accountId; });
}

// ---- Start-up ----

void GlobalSession::Initialize(std::stop_token token) {
    if (m_initialized.exchange(1) == 1) {
        return;
    }
    try {
        EnsureDefaultTemplate(token);
        auto rows = m_brokerAccounts->List(State::Repositories::BrokerAccountFilter::EnabledOnly, token);

        // A row an add in flight inserted (or one that already joined) is that add's to list;
        // one removed meanwhile is gone.
        {
            std::lock_guard lock(m_gate);
            std::erase_if(rows, [&](const BrokerAccountRecord& row) { return IsTakenLocked(row.Id); });
        }

        // Every object is built before the table changes, so a refused row leaves nothing behind.
        std::vector<PlatformPtr> built;
        built.reserve(rows.size());
        try {
            for (const auto& row : rows) {
                built.push_back(m_platformFactory->Create(row));
            }
        } catch (...) {
            for (const auto& platform : built) {
                DisposeQuietly(platform, "Dispose after a failed load failed for account {AccountId}.");
            }
            throw;
        }

        std::vector<PlatformPtr> loaded;
        std::vector<PlatformPtr> dropped;
        {
            std::lock_guard lock(m_gate);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (IsTakenLocked(rows[i].Id)) {
                    dropped.push_back(built[i]);
                    continue;
                }
                PutRecordLocked(rows[i]);
                m_accounts.push_back(built[i]);
                loaded.push_back(built[i]);
            }
            m_loaded = true;
            m_removedBeforeLoad.clear();
        }
        for (const auto& platform : dropped) {
            DisposeQuietly(platform, "Dispose of an account loaded twice failed for account {AccountId}.");
        }
        m_logger->LogInformation(AccountsInitializedEvent, "Loaded {AccountCount} bound trading account(s).",
                                 static_cast<std::int64_t>(loaded.size()));
        SweepRemovedPasswords();
        // Accounts added before the load have their own connect running.
        if (!loaded.empty()) {
            AutoConnectAll(loaded);
        }
    } catch (...) {
        // A transient failure at start-up must not leave the session empty for the whole run.
        m_initialized.store(0);
        throw;
    }
}

bool GlobalSession::IsTakenLocked(std::string_view accountId) const {
    return std::any_of(m_records.begin(), m_records.end(), [&](const BrokerAccountRecord& r) { return r.Id == accountId; }) ||
           std::any_of(m_pending.begin(), m_pending.end(), [&](const Reservation& r) { return r.Id == accountId; }) ||
           std::find(m_removedBeforeLoad.begin(), m_removedBeforeLoad.end(), accountId) != m_removedBeforeLoad.end();
}

void GlobalSession::DisposeQuietly(const PlatformPtr& platform, std::string_view message) noexcept {
    try {
        platform->Dispose();
    } catch (...) {
        try {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(), message,
                                 platform->AccountId().ToString());
        } catch (...) {
        }
    }
}

// A removal whose vault delete failed left the password of a disabled row behind; each start
// tries again. Rows are never enabled again, so a disabled row's key is never needed.
void GlobalSession::SweepRemovedPasswords() noexcept {
    try {
        for (const auto& row : m_brokerAccounts->List(State::Repositories::BrokerAccountFilter::All, {})) {
            if (row.Enabled) {
                continue;
            }
            const std::string key = CredentialKey(row.Id);
            if (!m_vault->Get(key, {})) {
                continue;
            }
            m_vault->Delete(key, {});
            m_logger->LogInformation(Norv::Base::EventId{},
                                     "Deleted the password that removed account {AccountId} left in the vault.", row.Id);
        }
    } catch (...) {
        try {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                 "Deleting the passwords of removed accounts failed; the next start tries again.");
        } catch (...) {
        }
    }
}

void GlobalSession::EnsureDefaultTemplate(std::stop_token token) {
    if (m_strategyTemplates->GetById(DefaultTemplateId, token)) {
        return;
    }
    const auto now = m_time->GetUtcNow();
    State::Repositories::StrategyTemplateRecord record;
    record.Id = std::string(DefaultTemplateId);
    record.TypeCode = std::string(HedgingTypeCode);
    record.DisplayName = "Hedging (default)";
    record.Version = 1;
    record.DefaultConfigJson = "{}";
    record.ConfigSchemaJson = std::nullopt;
    record.Enabled = true;
    record.CreatedAt = now;
    record.UpdatedAt = now;
    m_strategyTemplates->Upsert(record, token);
}

void GlobalSession::AutoConnectAll(const std::vector<PlatformPtr>& accounts) {
    for (const auto& account : accounts) {
        const std::string id = account->AccountId().ToString();
        m_autoConnects.Start("auto-connect " + id, [account, id, logger = m_logger](std::stop_token) {
            try {
                account->Connect({});
            } catch (...) {
                logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                   "Auto-connect on startup failed for account {AccountId}.", id);
            }
        });
    }
}

void GlobalSession::WaitForAutoConnect(std::stop_token token) { m_autoConnects.Drain(std::move(token)); }

// ---- Add ----

IGlobalSession::PlatformPtr GlobalSession::AddAccount(const Core::AccountConfig& config, std::string_view password,
                                                      std::stop_token token) {
    // A private copy, zeroed when the add ends whichever way.
    SecretBuffer secret(password);

    if (HasControlCharacter(config.Server) || HasControlCharacter(config.Login)) {
        throw Norv::Base::ArgumentException("The server and the login must not contain control characters.", "config");
    }
    const std::string server(Norv::Base::Trim(config.Server));
    const std::string login(Norv::Base::Trim(config.Login));
    const std::string accountId = NewAccountId();
    // Before the table is loaded it does not know the stored accounts: they count as well.
    bool loaded = false;
    {
        std::lock_guard lock(m_gate);
        loaded = m_loaded;
    }
    std::vector<BrokerAccountRecord> stored;
    if (!loaded) {
        stored = m_brokerAccounts->List(State::Repositories::BrokerAccountFilter::EnabledOnly, token);
    }
    {
        std::lock_guard lock(m_gate);
        std::vector<const BrokerAccountRecord*> counted;
        for (const auto& record : m_records) {
            counted.push_back(&record);
        }
        if (!m_loaded) {
            for (const auto& row : stored) {
                if (!IsTakenLocked(row.Id)) {
                    counted.push_back(&row);
                }
            }
        }
        if (counted.size() + m_pending.size() >= static_cast<std::size_t>(MaxAccounts)) {
            throw MaxAccountsReachedException(MaxAccounts);
        }
        for (const auto* record : counted) {
            if (SameAccount(record->Server, record->Login, server, login)) {
                throw DuplicateAccountException(server, login);
            }
        }
        for (const auto& pending : m_pending) {
            if (SameAccount(pending.Server, pending.Login, server, login)) {
                throw DuplicateAccountException(server, login);
            }
        }
        m_pending.push_back(Reservation{accountId, server, login});
    }

    const std::string key = CredentialKey(accountId);
    PlatformPtr platform;
    bool announced = false;
    Norv::Base::LogScope scope;  // also around the compensation
    try {
        scope = m_logger->BeginScope("op=AddAccount accountId={0} server={1} login={2}", accountId, config.Server,
                                          config.Login);
        m_vault->Set(key, secret.View(), token);

        const auto now = m_time->GetUtcNow();
        BrokerAccountRecord record;
        record.Id = accountId;
        record.DisplayName = config.Name;
        if (!config.CompanyName.empty()) {
            record.CompanyName = config.CompanyName;
        } else {
            record.CompanyName = Norv::Base::IsBlank(config.Server) ? config.Platform : config.Server;
        }
        record.CompanyMetadataJson = std::nullopt;
        record.Platform = config.Platform;
        record.Server = config.Server;
        record.ServerAddress = config.ServerAddress;
        record.Login = config.Login;
        record.ServerAddressesJson =
            config.ServerAddresses ? BrokerServerAddressBook::Serialize(std::span<const std::string>(*config.ServerAddresses))
                                   : BrokerServerAddressBook::Serialize(std::span<const std::string>());
        record.Enabled = true;
        record.CreatedAt = now;
        record.UpdatedAt = now;
        m_brokerAccounts->Insert(record, token);

        platform = m_platformFactory->Create(record);
        {
            std::lock_guard lock(m_gate);
            RemoveReservationLocked(accountId);
            PutRecordLocked(record);
            m_accounts.push_back(platform);
        }

        // An observer failing here must not leave the others holding an object about to be disposed.
        m_accountsChanged.PublishOrRecall(Abs::AccountsChangedEvent::Added{platform},
                                          Abs::AccountsChangedEvent::Removed{Core::AccountId(accountId)});
        announced = true;
        m_logger->LogInformation(AccountAddedEvent, "Bound trading account {AccountId} ({Server}/{Login}).", accountId,
                                 config.Server, config.Login);
        m_audit->Record(AuditEvent{now,
                                   "account.added",
                                   "id=" + accountId,
                                   {{"server", config.Server}, {"login", config.Login}, {"platform", config.Platform}}});
        StartBackgroundConnect(platform, accountId, config.Server, config.Login);
    } catch (...) {
        CompensateAdd(accountId, key, platform, announced);
        throw;
    }
    return platform;
}

void GlobalSession::StartBackgroundConnect(const PlatformPtr& platform, const std::string& accountId,
                                           const std::string& server, const std::string& login) {
    m_backgroundConnects.Start("connect " + accountId,
                               [platform, accountId, server, login, logger = m_logger](std::stop_token) {
                                   try {
                                       platform->Connect({});
                                   } catch (...) {
                                       logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                                          "Auto-connect after add failed for account {AccountId} "
                                                          "({Server}/{Login}).",
                                                          accountId, server, login);
                                   }
                               });
}

void GlobalSession::CompensateAdd(const std::string& accountId, const std::string& key, const PlatformPtr& platform,
                                  bool announced) noexcept {
    {
        std::lock_guard lock(m_gate);
        RemoveReservationLocked(accountId);
        RemoveRecordLocked(accountId);
        if (platform) {
            std::erase(m_accounts, platform);
        }
        // A load under way may have read the row before it is disabled below.
        if (!m_loaded) {
            m_removedBeforeLoad.push_back(accountId);
        }
    }
    const auto warn = [&](std::string_view what) {
        m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                             "Compensation of a failed add could not {Step} for account {AccountId}.", what, accountId);
    };
    if (announced) {
        try {
            PublishRemoved(Core::AccountId(accountId));
        } catch (...) {
            warn("announce the removal");
        }
    }
    if (platform) {
        try {
            platform->Dispose();
        } catch (...) {
            warn("dispose the platform object");
        }
    }
    try {
        m_brokerAccounts->Delete(accountId, {});
    } catch (...) {
        warn("disable the stored row");
    }
    try {
        m_vault->Delete(key, {});
    } catch (...) {
        warn("delete the password");
    }
}

// ---- Remove and disconnect ----

void GlobalSession::ShowAccountBlocked(std::string_view titleKey, std::string_view bodyKey, std::stop_token token) {
    ModalAlertRequest request;
    request.Title = m_settings->Translate(Q(titleKey));
    request.Body = m_settings->Translate(Q(bodyKey));
    request.PrimaryLabel = m_settings->Translate(Q(AcknowledgeKey));
    request.SecondaryLabel = std::nullopt;
    request.Kind = static_cast<ModalAlertKind>(0);
    (void)m_modalAlert->Show(request, std::move(token));
}

void GlobalSession::PublishRemoved(const Core::AccountId& accountId) {
    m_accountsChanged.Publish(Abs::AccountsChangedEvent::Removed{accountId});
}

void GlobalSession::RemoveAccount(const Core::AccountId& accountId, std::stop_token token) {
    const std::string id = accountId.ToString();
    auto scope = m_logger->BeginScope("op=RemoveAccount accountId={0}", id);

    const auto decision = m_accountGuard->EvaluateRemove(accountId, token);
    if (!decision.Allowed) {
        ShowAccountBlocked(DeleteBlockedTitleKey, decision.ReasonKey.value_or(std::string(DeleteBlockedLiveBodyKey)),
                           token);
        return;
    }

    PlatformPtr platform;
    {
        std::lock_guard lock(m_gate);
        const auto it = std::find_if(m_accounts.begin(), m_accounts.end(),
                                     [&](const PlatformPtr& account) { return account->AccountId() == accountId; });
        if (it != m_accounts.end()) {
            platform = *it;
            m_accounts.erase(it);
        }
        RemoveRecordLocked(id);
        if (!m_loaded) {
            m_removedBeforeLoad.push_back(id);
        }
    }

    if (platform) {
        try {
            Norv::Base::TimedStopSource limit(*m_time, RemoveDisconnectTimeout, token);
            platform->Disconnect(limit.Token());
        } catch (...) {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                 "Disconnect during remove failed for account {AccountId}; proceeding with removal.", id);
        }
        try {
            platform->Dispose();
        } catch (...) {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                 "Dispose during remove failed for account {AccountId}; proceeding with removal.", id);
        }
    }

    try {
        m_brokerAccounts->Delete(id, token);
        try {
            m_vault->Delete(CredentialKey(id), token);
        } catch (...) {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                 "The password of removed account {AccountId} is still in the vault; the next start "
                                 "deletes it.",
                                 id);
            throw;
        }
    } catch (...) {
        // The account has left the table either way; the screens must hear of it.
        const auto failure = std::current_exception();
        try {
            PublishRemoved(accountId);
        } catch (...) {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                 "Announcing the removal of account {AccountId} failed.", id);
        }
        std::rethrow_exception(failure);
    }
    PublishRemoved(accountId);
    m_audit->Record("account.removed", "id=" + id);
}

bool GlobalSession::RequestUiDisconnect(const Core::AccountId& accountId, std::stop_token token) {
    const std::string id = accountId.ToString();
    auto scope = m_logger->BeginScope("op=UiDisconnect accountId={0}", id);

    const auto decision = m_accountGuard->EvaluateDisconnect(accountId, token);
    if (!decision.Allowed) {
        ShowAccountBlocked(DeleteBlockedTitleKey, decision.ReasonKey.value_or(std::string(DisconnectBlockedBodyKey)),
                           token);
        return false;
    }
    const auto platform = GetAccountApi(accountId);
    if (!platform) {
        return false;
    }
    platform->Disconnect(token);
    m_audit->Record("account.ui_disconnected", "id=" + id);
    return true;
}

// ---- Test connection ----

AccountPreviewResult GlobalSession::TryConnectPreview(const Core::AccountConfig& config, std::string_view password,
                                                      std::stop_token token) {
    SecretBuffer secret(password);
    const auto preview = m_platformFactory->CreatePreview(NewAccountId(), config, secret.View());

    std::optional<AccountPreviewResult> result;
    std::exception_ptr failure;
    try {
        preview->Connect(token);
        auto info = preview->QueryAccount(token);
        result = AccountPreviewResult{std::move(info), preview->LastNetworkRtt()};
    } catch (...) {
        failure = std::current_exception();
    }
    secret.Clear();
    try {
        preview->Dispose();
    } catch (...) {
        if (!failure) {
            throw;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*result);
}

// ---- Reset and shut-down ----

void GlobalSession::Reset(std::stop_token token) {
    ShutdownRuntime(token, true);
    m_initialized.store(0);
    SetCurrentConfig(nullptr);
}

void GlobalSession::Dispose() {
    if (m_disposed.exchange(1) == 1) {
        return;
    }
    ShutdownRuntime({}, false);
}

void GlobalSession::ShutdownRuntime(std::stop_token token, bool publishRemovals) {
    // The connects still running finish first, so none of them works on an object being
    // disconnected or disposed.
    try {
        m_autoConnects.Drain();
    } catch (...) {
    }
    try {
        m_backgroundConnects.Drain();
    } catch (...) {
    }

    if (m_strategyHost->IsRunning()) {
        m_strategyHost->Detach(token);
        SetCurrentConfig(nullptr);
        m_audit->Record("strategy.detached", "reason=session_teardown");
    }

    std::vector<PlatformPtr> accounts;
    {
        std::lock_guard lock(m_gate);
        accounts.swap(m_accounts);
        m_records.clear();
        m_loaded = false;
    }
    for (const auto& platform : accounts) {
        const auto accountId = platform->AccountId();
        try {
            platform->Disconnect({});
        } catch (...) {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                 "Failed to disconnect account '{AccountId}' during session dispose.",
                                 accountId.ToString());
        }
        platform->Dispose();
        if (publishRemovals) {
            PublishRemoved(accountId);
        }
    }
}

// ---- Strategy gateway ----

std::shared_ptr<const Engine::HedgingConfig> GlobalSession::CurrentConfig() const {
    std::lock_guard lock(m_configMutex);
    return m_currentConfig;
}

void GlobalSession::SetCurrentConfig(std::shared_ptr<const Engine::HedgingConfig> config) {
    std::lock_guard lock(m_configMutex);
    m_currentConfig = std::move(config);
}

std::optional<std::string> GlobalSession::ActiveInstanceId() const {
    const auto info = m_strategyHost->CurrentInstanceInfo();
    return info ? std::optional<std::string>(info->InstanceId) : std::nullopt;
}

std::string GlobalSession::StartHedgingStrategy(const Engine::StartHedgingRequest& request, std::stop_token token) {
    if (m_strategyHost->IsRunning()) {
        throw Norv::Base::InvalidOperationException("A strategy is already running.");
    }
    const std::string accounts = JoinAccountIds(request.Accounts);
    const std::string symbolA = LegSymbol(request.Config, true);
    const std::string symbolB = LegSymbol(request.Config, false);
    auto scope = m_logger->BeginScope("op=StartHedgingStrategy accounts={0} symA={1} symB={2}", accounts, symbolA, symbolB);
    m_logger->LogInformation(HedgingStrategyStartingEvent,
                             "Starting hedging strategy with accounts [{AccountIds}], symbols A={SymbolA}, B={SymbolB}.",
                             accounts, symbolA, symbolB);

    std::string instanceId = m_strategyHost->StartHedging(request, token);
    SetCurrentConfig(std::make_shared<const Engine::HedgingConfig>(request.Config));
    m_audit->Record(AuditEvent{m_time->GetUtcNow(),
                               "strategy.started",
                               "instanceId=" + instanceId,
                               {{"type", std::string(HedgingTypeCode)},
                                {"accounts", accounts},
                                {"symA", symbolA},
                                {"symB", symbolB},
                                {"templateId", request.TemplateId}}});
    return instanceId;
}

Engine::StopOutcome GlobalSession::StopStrategy(Engine::StopReason reason, std::stop_token token) {
    auto scope = m_logger->BeginScope("op=StopStrategy reason={0}", ToString(reason));
    // Read before the stop: the host holds no instance once its loop has ended.
    const auto instanceId = ActiveInstanceId();
    const auto outcome = m_strategyHost->Stop(reason, token);
    SetCurrentConfig(nullptr);
    switch (outcome) {
    case Engine::StopOutcome::Ended: m_audit->Record("strategy.stopped", "reason=" + ToString(reason)); break;
    case Engine::StopOutcome::LeftToUser:
        // Not an end: a leg stays open at its broker and the instance waits for the user.
        m_audit->Record(AuditEvent{m_time->GetUtcNow(),
                                   "strategy.stop_parked",
                                   "reason=" + ToString(reason),
                                   {{"instanceId", instanceId}, {"reason", ToString(reason)}}});
        break;
    }
    return outcome;
}

void GlobalSession::DetachStrategy(std::stop_token token) {
    auto scope = m_logger->BeginScope("op=DetachStrategy");
    m_strategyHost->Detach(token);
    SetCurrentConfig(nullptr);
    m_audit->Record("strategy.detached", "reason=explicit_detach");
}

Engine::ManualOpenResult GlobalSession::ForceOpenManual(Engine::HedgingDirection direction, std::stop_token token) {
    const std::string name = ToString(direction);
    m_audit->Record(AuditEvent{m_time->GetUtcNow(),
                               "ui.force_open_requested",
                               "direction=" + name,
                               {{"instanceId", ActiveInstanceId()}, {"direction", name}}});

    auto result = m_strategyHost->ForceOpenManual(direction, token);

    const auto reason = NameOf(result.RejectReason);
    m_audit->Record(AuditEvent{m_time->GetUtcNow(),
                               result.Submitted ? "ui.force_open_submitted" : "ui.force_open_rejected",
                               result.Submitted ? "direction=" + name
                                                : "direction=" + name + " reason=" + reason.value_or(std::string()),
                               {{"instanceId", ActiveInstanceId()},
                                {"direction", name},
                                {"submitted", result.Submitted ? "true" : "false"},
                                {"reason", reason},
                                {"detail", result.Detail}}});
    return result;
}

Engine::ManualCloseResult GlobalSession::ForceCloseManual(std::stop_token token) {
    const auto requestedFor = ActiveInstanceId();
    m_audit->Record(AuditEvent{m_time->GetUtcNow(),
                               "ui.force_close_requested",
                               "instanceId=" + requestedFor.value_or(std::string()),
                               {{"instanceId", requestedFor}}});

    auto result = m_strategyHost->ForceCloseManual(token);

    const auto reason = NameOf(result.RejectReason);
    m_audit->Record(AuditEvent{m_time->GetUtcNow(),
                               result.Submitted ? "ui.force_close_submitted" : "ui.force_close_rejected",
                               result.Submitted ? std::string("force_close ok") : "reason=" + reason.value_or(std::string()),
                               {{"instanceId", ActiveInstanceId()},
                                {"submitted", result.Submitted ? "true" : "false"},
                                {"reason", reason},
                                {"detail", result.Detail}}});
    return result;
}

} // namespace Norv::Vorerev::App::Services
