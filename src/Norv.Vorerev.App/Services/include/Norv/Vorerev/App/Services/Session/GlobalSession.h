#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/BackgroundTasks.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountGuard.h"
#include "Norv/Vorerev/App/Services/Accounts/IPlatformAccountFactory.h"
#include "Norv/Vorerev/App/Services/Hubs/AppObservableHub.h"
#include "Norv/Vorerev/App/Services/Logging/IAuditLog.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"
#include "Norv/Vorerev/State/Repositories/IBrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyTemplatesRepository.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services {

// The local trading session (see IGlobalSession). One lock guards the account list, the
// record table and the pending adds; nothing else is done under it, and AccountsChanged is
// published after it is released.
//
// An add reserves its slot in the same lock section as the limit and duplicate checks: a
// reservation counts in both until its record takes its place or the add fails, so two
// concurrent adds can never both pass. The start-up load skips the rows of reserved or listed
// accounts, and an add before the load counts the stored accounts, so no account is listed
// twice and the limit holds whichever comes first. Servers and logins are compared trimmed on both sides
// (server ignoring ASCII case, login exactly); the stored values stay as typed.
//
// Audit events (the default operation of the audit log stamps its own time; the others take
// the session's clock): "account.added", "account.removed", "account.ui_disconnected",
// "strategy.started", "strategy.stopped", "strategy.stop_parked" (a stop that left a leg open
// to the user, with the instance's id), "strategy.detached" ("reason=explicit_detach",
// "reason=session_teardown"), "ui.force_open_requested/_submitted/_rejected",
// "ui.force_close_requested/_submitted/_rejected".
//
// Log events: 1000 LogVorerevAccountsInitialized, 1001 LogVorerevAccountAdded,
// 1002 LogHedgingStrategyStarting, all Information; the connect, disconnect and dispose
// warnings carry no id and always their error.
class GlobalSession final : public IGlobalSession, public Norv::Base::IDisposable {
public:
    static constexpr int MaxAccounts = 5;
    static constexpr std::string_view DefaultTemplateId = "tpl-hedging-default";
    static constexpr std::string_view HedgingTypeCode = "multi_account_hedge_arbitrage";
    static inline const Norv::Base::TimeSpan RemoveDisconnectTimeout = Norv::Base::TimeSpan::FromSeconds(5);

    static inline const Norv::Base::EventId AccountsInitializedEvent{1000, "LogVorerevAccountsInitialized"};
    static inline const Norv::Base::EventId AccountAddedEvent{1001, "LogVorerevAccountAdded"};
    static inline const Norv::Base::EventId HedgingStrategyStartingEvent{1002, "LogHedgingStrategyStarting"};

    // ArgumentNullException naming the first missing one of "brokerAccounts",
    // "strategyTemplates", "vault", "platformFactory", "strategyHost", "strategyEvents",
    // "hedgingDefaults", "timeProvider", "audit", "accountGuard", "modalAlert", "settings", "logger".
    GlobalSession(std::shared_ptr<State::Repositories::IBrokerAccountsRepository> brokerAccounts,
                  std::shared_ptr<State::Repositories::IStrategyTemplatesRepository> strategyTemplates,
                  std::shared_ptr<Credentials::ICredentialVault> vault,
                  std::shared_ptr<IPlatformAccountFactory> platformFactory,
                  std::shared_ptr<Engine::IStrategyHost> strategyHost,
                  std::shared_ptr<Engine::IStrategyEvents> strategyEvents,
                  std::shared_ptr<Services::HedgingDefaultsProvider> hedgingDefaults,
                  std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                  std::shared_ptr<Logging::IAuditLog> audit, std::shared_ptr<IAccountGuard> accountGuard,
                  std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modalAlert,
                  std::shared_ptr<const ITranslator> settings, std::shared_ptr<Norv::Base::ILogger> logger);
    // Disposes (ignoring a failure) and waits for the background connects still running.
    ~GlobalSession() override;

    GlobalSession(const GlobalSession&) = delete;
    GlobalSession& operator=(const GlobalSession&) = delete;

    std::vector<PlatformPtr> Accounts() const override;
    std::vector<State::Repositories::BrokerAccountRecord> AccountRecords() const override;

    void Initialize(std::stop_token token = {}) override;
    void WaitForAutoConnect(std::stop_token token = {}) override;
    void Reset(std::stop_token token = {}) override;

    PlatformPtr AddAccount(const Core::AccountConfig& config, std::string_view password,
                           std::stop_token token = {}) override;
    void RemoveAccount(const Core::AccountId& accountId, std::stop_token token = {}) override;
    bool RequestUiDisconnect(const Core::AccountId& accountId, std::stop_token token = {}) override;
    AccountPreviewResult TryConnectPreview(const Core::AccountConfig& config, std::string_view password,
                                           std::stop_token token = {}) override;
    PlatformPtr GetAccountApi(const Core::AccountId& accountId) const override;

    std::string StartHedgingStrategy(const Engine::StartHedgingRequest& request, std::stop_token token = {}) override;
    Engine::StopOutcome StopStrategy(Engine::StopReason reason, std::stop_token token = {}) override;
    void DetachStrategy(std::stop_token token = {}) override;
    Engine::ManualOpenResult ForceOpenManual(Engine::HedgingDirection direction, std::stop_token token = {}) override;
    Engine::ManualCloseResult ForceCloseManual(std::stop_token token = {}) override;

    std::shared_ptr<const Engine::HedgingConfig> CurrentConfig() const override;
    std::shared_ptr<Engine::IStrategyHost> StrategyHost() const override { return m_strategyHost; }
    std::shared_ptr<Engine::IStrategyEvents> StrategyEvents() const override { return m_strategyEvents; }
    std::shared_ptr<Services::HedgingDefaultsProvider> HedgingDefaultsProvider() const override {
        return m_hedgingDefaults;
    }
    Norv::Base::IObservable<Platforms::Abstractions::AccountsChangedEvent>& AccountsChanged() override {
        return m_accountsChanged;
    }

    // Once: waits for the start-up connects, detaches a running strategy, disconnects and
    // disposes every account; announces no removal. Later calls return at once.
    void Dispose() override;

    // "broker." + account id + ".password".
    static std::string CredentialKey(std::string_view accountId);
    // A fresh random id: 32 lower-case hexadecimal digits.
    static std::string NewAccountId();
    // A C0 or C1 control character or DEL anywhere in the UTF-8 text.
    static bool HasControlCharacter(std::string_view utf8) noexcept;

private:
    struct Reservation {
        std::string Id;
        std::string Server;  // trimmed
        std::string Login;   // trimmed
    };

    void EnsureDefaultTemplate(std::stop_token token);
    void AutoConnectAll(const std::vector<PlatformPtr>& accounts);
    void StartBackgroundConnect(const PlatformPtr& platform, const std::string& accountId, const std::string& server,
                                const std::string& login);
    // Takes the failed add back out: the reservation, the record, the announcement when it was
    // made (Removed), a listed platform object (disposed), the row (disabled) and the vault key.
    // Failures here are logged, never thrown.
    void CompensateAdd(const std::string& accountId, const std::string& key, const PlatformPtr& platform,
                       bool announced) noexcept;
    void DisposeQuietly(const PlatformPtr& platform, std::string_view message) noexcept;
    // Deletes the vault keys of disabled rows (logged each); a failure is logged and left for
    // the next start.
    void SweepRemovedPasswords() noexcept;
    void ShowAccountBlocked(std::string_view titleKey, std::string_view bodyKey, std::stop_token token);
    void ShutdownRuntime(std::stop_token token, bool publishRemovals);
    void SetCurrentConfig(std::shared_ptr<const Engine::HedgingConfig> config);
    std::optional<std::string> ActiveInstanceId() const;
    void PublishRemoved(const Core::AccountId& accountId);

    // Under m_gate.
    void PutRecordLocked(State::Repositories::BrokerAccountRecord record);
    void RemoveRecordLocked(std::string_view accountId);
    void RemoveReservationLocked(std::string_view accountId);
    // The id is listed, reserved by an add in flight, or was removed before the table was loaded.
    bool IsTakenLocked(std::string_view accountId) const;

    const std::shared_ptr<State::Repositories::IBrokerAccountsRepository> m_brokerAccounts;
    const std::shared_ptr<State::Repositories::IStrategyTemplatesRepository> m_strategyTemplates;
    const std::shared_ptr<Credentials::ICredentialVault> m_vault;
    const std::shared_ptr<IPlatformAccountFactory> m_platformFactory;
    const std::shared_ptr<Engine::IStrategyHost> m_strategyHost;
    const std::shared_ptr<Engine::IStrategyEvents> m_strategyEvents;
    const std::shared_ptr<Services::HedgingDefaultsProvider> m_hedgingDefaults;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    const std::shared_ptr<Logging::IAuditLog> m_audit;
    const std::shared_ptr<IAccountGuard> m_accountGuard;
    const std::shared_ptr<ViewModels::Dialogs::IModalAlertService> m_modalAlert;
    const std::shared_ptr<const ITranslator> m_settings;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;

    mutable std::mutex m_gate;
    std::vector<PlatformPtr> m_accounts;
    std::vector<State::Repositories::BrokerAccountRecord> m_records;  // in insertion order, unique ids
    std::vector<Reservation> m_pending;
    // The stored accounts are in the table (Initialize merged them; a reset clears it). Until
    // then an add counts the stored rows too, and a removal or a failed add is remembered so
    // that a load already under way does not bring the account back.
    bool m_loaded = false;
    std::vector<std::string> m_removedBeforeLoad;

    AppObservableHub<Platforms::Abstractions::AccountsChangedEvent> m_accountsChanged;

    mutable std::mutex m_configMutex;
    std::shared_ptr<const Engine::HedgingConfig> m_currentConfig;

    std::atomic<int> m_initialized{0};
    std::atomic<int> m_disposed{0};

    // Declared last: destroyed first, so the connects still running end before anything else goes.
    BackgroundTasks m_autoConnects;        // the start-up connect of the loaded accounts
    BackgroundTasks m_backgroundConnects;  // the connect after each add
};

} // namespace Norv::Vorerev::App::Services
