#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Updates/IUpdateBackgroundChecker.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/App/ViewModels/LedgerHealthViewModel.h"
#include "Norv/Vorerev/App/ViewModels/UnrecordedOrdersViewModel.h"
#include "Norv/Vorerev/App/ViewModels/UpdateOfferViewModel.h"
#include "Norv/Vorerev/App/ViewModels/IEquityRecorderControl.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"
#include "Norv/Vorerev/App/ViewModels/SettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/AppStartupOrchestrator.h"
#include "Norv/Vorerev/App/ViewModels/Startup/IScreenPresenter.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"
#include "Norv/Vorerev/Auth/ShellSession.h"
#include "Norv/Vorerev/Auth/Ws/ConnectionStateChangedEventArgs.h"
#include "Norv/Vorerev/Auth/Ws/WsServerMessageEventArgs.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace Norv::Vorerev::Auth {
class AuthOptions;
}
namespace Norv::Vorerev::Auth::Http {
class IPublicApiClient;
}
namespace Norv::Vorerev::Auth::State {
class IConnectionStateMachine;
class ITokenStore;
} // namespace Norv::Vorerev::Auth::State
namespace Norv::Vorerev::Auth::Ws {
class IDesktopWsClient;
}
namespace Norv::Vorerev::Credentials {
class ICredentialVault;
}
namespace Norv::Vorerev::State {
class IStateDataScope;
class IStateDb;
struct StateRecoveryNotice;
}

namespace Norv::Vorerev::App::ViewModels {

// The main window's model and the owner of the signed-in session on this machine: the one
// screen the window shows, the boot from the start-up status through sign-in to the shell, the
// activation of a signed-in session, sign-out and the forced end of a session the backend or
// the live connection ended.
//
// Boot, activation, sign-out and forced end run one at a time, in the order they were asked
// for, on the UI thread. A forced end stops an activation still in flight before it shows a
// shell; one arriving while a sign-out is ending the session is dropped. Every step of a
// session's teardown is tried even when an earlier one failed, and an ended session always
// boots again, so tokens, shell and a running strategy never outlive it. The blocking calls of
// the local services run off the UI thread.
class RootViewModel final : public ScreenModelBase, public Startup::IScreenPresenter {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ Settings CONSTANT)
    Q_PROPERTY(QObject* CurrentViewModel READ CurrentViewModelObject NOTIFY CurrentViewModelChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* LogoutCommand READ LogoutCommand CONSTANT)

public:
    enum class ForcedSessionEndKind { AuthRequired = 0, SsoKick = 1, Revoked = 2, ConnectionUnrecoverable = 3 };

    struct ForcedEnd {
        ForcedSessionEndKind Kind = ForcedSessionEndKind::AuthRequired;
        std::string Reason;
        bool operator==(const ForcedEnd&) const = default;
    };

    using StrategyTabFactory = std::function<StrategyTabModel()>;
    using HistoryTabFactory = std::function<std::shared_ptr<ExecutionLogViewModel>()>;

    // In the order the model uses them; those marked optional may be null.
    struct Dependencies {
        std::shared_ptr<IScreenSettings> Settings;
        std::shared_ptr<Startup::AppStartupOrchestrator> Orchestrator;
        std::shared_ptr<Startup::StartupStatusViewModel> StatusVm;
        std::shared_ptr<Norv::Vorerev::Auth::State::IConnectionStateMachine> StateMachine;
        std::shared_ptr<Norv::Vorerev::Auth::Http::IPublicApiClient> Api;
        std::shared_ptr<Norv::Vorerev::Auth::State::ITokenStore> TokenStore;
        std::shared_ptr<Norv::Vorerev::Auth::Ws::IDesktopWsClient> WsClient;
        std::shared_ptr<Services::IToastService> ToastService;
        std::shared_ptr<const Norv::Vorerev::Auth::AuthOptions> AuthOptions; // held, not used
        std::shared_ptr<Services::IGlobalSession> BrokerSession;
        std::shared_ptr<Platforms::Abstractions::IBrokerDirectory> BrokerDirectory;
        std::shared_ptr<Norv::Base::ITimeProvider> TimeProvider;
        StrategyTabFactory StrategiesIndexFactory;
        HistoryTabFactory ExecutionLogFactory;
        std::shared_ptr<Services::IStrategyInstancesService> InstancesService;
        std::shared_ptr<SettingsViewModel> DiagnosticsSettings;
        std::shared_ptr<Norv::Base::ILogger> Logger;                                    // optional
        std::shared_ptr<Services::Updates::IUpdateBackgroundChecker> UpdateBackgroundChecker; // optional
        // The signed-in window's update offer, one per shell; optional.
        std::function<std::shared_ptr<UpdateOfferViewModel>()> UpdateOfferFactory;
        // The signed-in window's ledger banner, made at each sign-in into the shell; may be empty.
        std::function<std::shared_ptr<LedgerHealthViewModel>()> LedgerHealthFactory;
        std::function<std::shared_ptr<UnrecordedOrdersViewModel>()> UnrecordedOrdersFactory;
        std::shared_ptr<IEquityRecorderControl> EquityRecorder;                         // optional
        std::shared_ptr<State::Repositories::IEquityHistoryRepository> EquityHistoryRepository;
        std::shared_ptr<Services::IExecutionLogReader> ExecutionLogReader;
        std::shared_ptr<Services::IAccountAggregateService> AccountAggregates;          // optional
        std::shared_ptr<State::IStateDataScope> StateDataScope;                         // optional
        std::shared_ptr<Dialogs::ISessionEndedDialogService> SessionEndedDialogService; // optional
        // Whose recovery of a damaged ledger is told once the ledger has opened.           // optional
        std::shared_ptr<State::IStateDb> StateDb;
        std::shared_ptr<Dialogs::IModalAlertService> Alerts;                              // optional
        // Whose fall-back to memory is told at activation: what it keeps then is lost at exit. // optional
        std::shared_ptr<Norv::Vorerev::Credentials::ICredentialVault> CredentialVault;
        // Why start-up cannot go on (a data folder that cannot be written), run at every boot. // optional
        std::function<std::optional<QString>()> StartupCheck;
        // Asked off the UI thread before a sign-out goes on; false keeps the session.            // optional
        std::function<bool(std::stop_token)> MaySignOut;
        std::shared_ptr<IUiPost> Ui;
    };

    static inline const Norv::Base::EventId ForcedSessionEndStartedEvent{3, "LogForcedSessionEndStarted"};

    // ArgumentNullException naming "strategiesIndexFactory", "executionLogFactory",
    // "instancesService", "diagnosticsSettings", or one of "orchestrator", "statusVm",
    // "stateMachine", "api", "tokenStore", "wsClient", "brokerSession", "ui".
    explicit RootViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~RootViewModel() override;

    QObject* Settings() const;
    QObject* CurrentViewModelObject() const { return m_current.get(); }
    std::shared_ptr<ScreenModelBase> CurrentViewModel() const { return m_current; }
    std::shared_ptr<Norv::Vorerev::Auth::ShellSession> ActiveSession() const { return m_activeSession; }
    AsyncRelayCommand* LogoutCommand() const { return m_logoutCommand; }

    // Runs the start-up and acts on its outcome, after whatever runs before it; every failure
    // is handled inside.
    QCoro::Task<void> BootAsync();
    QCoro::Task<void> PresentAsync(std::shared_ptr<ScreenModelBase> screen, std::stop_token token) override;
    QCoro::Task<void> ShowStatusAsync(std::shared_ptr<ScreenModelBase> screen);
    // ArgumentNullException("session") when absent; other failures reach the caller. Called by
    // the boot (which runs it in its turn).
    QCoro::Task<void> ActivateSessionAsync(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> session);
    // The body of LogoutCommand: the backend's sign-out, the end of the local session, a boot.
    QCoro::Task<void> LogoutAsync();
    // Each step is tried even when an earlier one failed (the failure is logged).
    QCoro::Task<void> EndLocalSessionAsync(std::string reason, std::stop_token token);
    // Each step is tried even when an earlier one failed (the failure is logged).
    QCoro::Task<void> ResetLocalSessionServicesAsync(std::stop_token token);

    // The first of the user subject id, the bootstrap's user id and wallet address that is not
    // blank; else the session subject id as it is.
    static std::string ResolveStorageIdentity(const Norv::Vorerev::Auth::ShellSession& session);
    // The forced end an event asks for, or none. Exact, case-sensitive matches only.
    static std::optional<ForcedEnd> ForcedEndOf(const Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs& e);
    static std::optional<ForcedEnd> ForcedEndOf(const Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs& e);
    static std::string KindName(ForcedSessionEndKind kind);
    static Dialogs::SessionEndedRequest SessionEndedRequestOf(ForcedSessionEndKind kind, const ITranslator* texts);
    // What the user is told of a ledger found damaged at opening.
    static Dialogs::ModalAlertRequest LedgerRecoveryRequestOf(const State::StateRecoveryNotice& notice,
                                                              const ITranslator* texts);

    // Callable from any thread: the decision is taken on the UI thread, where the session and
    // the screen are read; it returns without waiting for the handling.
    void StartForcedSessionEnd(ForcedSessionEndKind kind, std::optional<std::string> reason);
    bool IsForcedEndRunning() const { return m_forcedEndFlag.load() != 0; }

    // The turn in the queue of boot, activation, sign-out and forced end.
    class TurnAwaiter;

signals:
    void CurrentViewModelChanged();

private:
    // Waits for this operation's turn in the one queue, then holds it until Leave.
    TurnAwaiter EnterQueue();
    void LeaveQueue();

    QCoro::Task<void> BootCoreAsync();
    QCoro::Task<void> ActivateCoreAsync(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> session,
                                        std::stop_token token);
    QCoro::Task<void> ForceSessionEndAsync(ForcedSessionEndKind kind, std::optional<std::string> reason);
    QCoro::Task<void> ShowSessionEndedDialogAsync(ForcedSessionEndKind kind);
    QCoro::Task<void> TellLedgerRecoveryAsync(std::stop_token token);
    // Tells a notice that came after the opening (the ledger's check ran after it).
    void TellLedgerRecoveryLater();
    // A warning toast, once per boot, while the credential vault runs in memory.
    void TellVolatileVault();
    void StartForcedSessionEndOnUiThread(ForcedSessionEndKind kind, std::optional<std::string> reason);
    void OnConnectionStateChanged(const Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs& e);
    void OnWsServerMessageReceived(const Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs& e);
    std::shared_ptr<ShellViewModel> BuildShell(const std::shared_ptr<Norv::Vorerev::Auth::ShellSession>& session);
    void RetryStartup();

    void SetCurrent(std::shared_ptr<ScreenModelBase> screen);
    // Runs the work on the UI thread: at once there, else queued and waited for.
    void OnUiThread(const std::function<void()>& work);
    void ShowOnUiThread(std::shared_ptr<ScreenModelBase> screen);
    void LogStepFailed(const char* step, const std::exception_ptr& failure) const;
    QCoro::Task<void> DisposeAsyncCore() override;

    Dependencies m_deps;
    AsyncRelayCommand* m_logoutCommand = nullptr;
    Norv::Base::Subscription m_stateSubscription;
    Norv::Base::Subscription m_messageSubscription;
    std::atomic<bool> m_updateCheckerStarted{false};
    std::atomic<bool> m_volatileVaultTold{false};
    std::shared_ptr<ScreenModelBase> m_current;
    std::shared_ptr<Norv::Vorerev::Auth::ShellSession> m_activeSession;
    std::atomic<int> m_forcedEndFlag{0};
    bool m_signingOut = false;
    // The activation in flight, so a forced end can stop it; UI thread only.
    std::stop_source* m_activation = nullptr;

    // The queue: who holds the turn, and who waits for it (oldest first).
    bool m_queueBusy = false;
    std::deque<std::coroutine_handle<>> m_queueWaiters;
    // Guards the posted work against a model that is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Norv::Vorerev::App::ViewModels
