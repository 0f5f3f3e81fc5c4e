/*
 * Holds the top-level screen and steers a session through its life: start-up, activation into a
 * shell, sign-out, forced end and exit. Boot, sign-out and forced end each take a turn in one
 * queue, so they do not overlap, and the last two tear the session down and then boot again within
 * the same turn. Blocking service calls run on a worker through RunOffUiThread, while events from
 * other threads are posted to the UI queue. Teardown steps catch and log their own failures so
 * that the next step still runs.
 */
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Completion.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountAggregateService.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/Auth/Http/IPublicApiClient.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"
#include "Norv/Vorerev/Auth/Ws/IConnectionStateMachine.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"
#include "Norv/Vorerev/Core/StateSchemaTooNewException.h"
#include "Norv/Vorerev/State/IStateDataScope.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"
#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <QMetaObject>
#include <QPointer>

#include <thread>
#include <utility>

namespace Norv::Vorerev::App::ViewModels {

namespace {

using Norv::Base::EventId;
using Norv::Vorerev::Auth::State::ConnectionState;

// How long the session's teardown at exit waits for the equity recorder's stop to end first.
const Norv::Base::TimeSpan RecorderHeadStart = Norv::Base::TimeSpan::FromSeconds(2);

// Needs a failure that is set: rethrowing a null exception pointer is undefined. The callers test
// it first.
QString MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure.");
    }
}

// Sorts a stored failure after its handler has ended. It too must not be given a null pointer.
bool IsCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Norv::Base::OperationCanceledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool IsBlank(const std::string& text) {
    return QString::fromStdString(text).trimmed().isEmpty();
}

// Takes shared pointers and factory functions alike, since it needs nothing but a test as bool.
// The name goes into the exception to say which dependency is absent.
template<class T>
void Require(const T& value, const char* name) {
    if (!value) {
        throw Norv::Base::ArgumentNullException(name);
    }
}

// For the toast that stands in for the session-ended dialog when no dialog service is given.
const Norv::Base::TimeSpan FallbackToastDuration = Norv::Base::TimeSpan::FromSeconds(8);
// Without a dialog to acknowledge, the ledger notice stays long enough to be read whole.
const Norv::Base::TimeSpan LedgerToastDuration = Norv::Base::TimeSpan::FromSeconds(30);
// Long enough to be read before a password is typed into a form that will not keep it.
const Norv::Base::TimeSpan VolatileVaultToastDuration = Norv::Base::TimeSpan::FromSeconds(30);

} // namespace

// The turn in the queue: taken at once when nobody holds or waits for it, else handed over by
// LeaveQueue, which resumes the next waiter from the event loop on a fresh stack.
class RootViewModel::TurnAwaiter {
public:
    explicit TurnAwaiter(RootViewModel* self) : m_self(self) {}
    // Answering true lets the caller go on without suspending. The flag and the waiters are used
    // without a lock, so the queue has to be entered and left on one thread.
    bool await_ready() const noexcept {
        if (!m_self->m_queueBusy && m_self->m_queueWaiters.empty()) {
            m_self->m_queueBusy = true;
            return true;
        }
        return false;
    }
    // The coroutine sleeps at the back of the line until LeaveQueue reaches it. The busy flag is
    // already set then and stays set.
    void await_suspend(std::coroutine_handle<> handle) { m_self->m_queueWaiters.push_back(handle); }
    void await_resume() const noexcept {}

private:
    RootViewModel* m_self;
};

namespace {

// Gives the turn on when the operation ends, however it ends.
class QueueTurn {
public:
    explicit QueueTurn(std::function<void()> leave) : m_leave(std::move(leave)) {}
    // A second copy would run the action twice and give away a turn that somebody else holds by
    // then.
    QueueTurn(const QueueTurn&) = delete;
    QueueTurn& operator=(const QueueTurn&) = delete;
    // Runs on return and on an exception alike. A destructor that throws ends the program, so the
    // action must not throw.
    ~QueueTurn() { m_leave(); }

private:
    std::function<void()> m_leave;
};

} // namespace

// The dependencies named here are required and a null one throws. The others, such as Settings,
// Logger, StateDb and EquityRecorder, may be absent and are tested where they are used.
RootViewModel::RootViewModel(Dependencies dependencies, QObject* parent)
    : ScreenModelBase(parent), m_deps(std::move(dependencies)) {
    Require(m_deps.StrategiesIndexFactory, "strategiesIndexFactory");
    Require(m_deps.ExecutionLogFactory, "executionLogFactory");
    Require(m_deps.InstancesService, "instancesService");
    Require(m_deps.DiagnosticsSettings, "diagnosticsSettings");
    Require(m_deps.Orchestrator, "orchestrator");
    Require(m_deps.StatusVm, "statusVm");
    Require(m_deps.StateMachine, "stateMachine");
    Require(m_deps.Api, "api");
    Require(m_deps.TokenStore, "tokenStore");
    Require(m_deps.WsClient, "wsClient");
    Require(m_deps.BrokerSession, "brokerSession");
    Require(m_deps.Ui, "ui");

    // Sign-out is possible while a session is active. The command does not watch that field, so
    // whoever changes it has to call NotifyCanExecuteChanged afterwards.
    m_logoutCommand = new AsyncRelayCommand([this](const QVariant&) { return LogoutAsync(); },
                                            [this](const QVariant&) { return m_activeSession != nullptr; }, this);
    m_deps.StatusVm->SetStatus(QStringLiteral("StartupHeadingStarting"), QStringLiteral("StartupDetailStarting"), false);
    // The status screen is shared and may outlive this model, so the action checks the weak
    // pointer before it touches the model.
    m_deps.StatusVm->SetRetryAction([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired()) {
            RetryStartup();
        }
    });
    // Set without notices, as nothing can be bound yet.
    m_current = m_deps.StatusVm;
    // Both handlers may run on the raiser's thread. They only decide whether the event ends the
    // session and then post the rest to the UI queue.
    m_stateSubscription = m_deps.StateMachine->StateChanged().Subscribe(
        [this](const Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs& e) { OnConnectionStateChanged(e); });
    m_messageSubscription = m_deps.WsClient->ServerMessageReceived().Subscribe(
        [this](const Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs& e) { OnWsServerMessageReceived(e); });
    if (m_deps.StateDb) {
        // The check of a large ledger ends after its opening, often over the shell: what it
        // finds is told then, through the UI queue, whichever thread found it.
        m_deps.StateDb->SetRecoveryNoticeListener([this, alive = std::weak_ptr<bool>(m_alive), ui = m_deps.Ui] {
            ui->Post([this, alive] {
                if (!alive.expired()) {
                    TellLedgerRecoveryLater();
                }
            });
        });
    }
}

// Undoes what the constructor registered with objects that may live on: the ledger's listener,
// both subscriptions and the status screen's retry action.
RootViewModel::~RootViewModel() {
    if (m_deps.StateDb) {
        m_deps.StateDb->SetRecoveryNoticeListener(nullptr);
    }
    m_stateSubscription.Dispose();
    m_messageSubscription.Dispose();
    m_deps.StatusVm->SetRetryAction(nullptr);
    *m_alive = false;
}

QObject* RootViewModel::Settings() const {
    return m_deps.Settings ? m_deps.Settings->SettingsObject() : nullptr;
}

// ---- Screens ----

void RootViewModel::SetCurrent(std::shared_ptr<ScreenModelBase> screen) {
    // Showing the current screen again raises nothing, so the view is not rebuilt for it.
    if (m_current == screen) {
        return;
    }
    OnPropertyChanging(QStringLiteral("CurrentViewModel"));
    m_current = std::move(screen);
    OnPropertyChanged(QStringLiteral("CurrentViewModel"));
}

void RootViewModel::OnUiThread(const std::function<void()>& work) {
    // Already on the UI thread, the work runs directly; posting it and waiting would block the
    // very thread that has to run it.
    if (m_deps.Ui->IsUiThread()) {
        work();
        return;
    }
    // Off the UI thread: queue the work and wait for it, so the caller goes on only once done.
    auto done = std::make_shared<Norv::Base::Completion<void>>();
    m_deps.Ui->Post([alive = std::weak_ptr<bool>(m_alive), work, done] {
        if (!alive.expired()) {
            work();
        }
        // Set even when the model is gone and the work was skipped, or the calling thread would
        // wait forever.
        done->TrySetResult();
    });
    done->Wait();
}

void RootViewModel::ShowOnUiThread(std::shared_ptr<ScreenModelBase> screen) {
    // Capturing the parameter by reference is possible because OnUiThread returns only once the
    // work is done.
    OnUiThread([this, &screen] { SetCurrent(screen); });
}

// The orchestrator gets this model in BootCoreAsync and shows its screens through here. The token
// is left unused, as the change of screen is a single step.
QCoro::Task<void> RootViewModel::PresentAsync(std::shared_ptr<ScreenModelBase> screen, std::stop_token) {
    ShowOnUiThread(std::move(screen));
    co_return;
}

QCoro::Task<void> RootViewModel::ShowStatusAsync(std::shared_ptr<ScreenModelBase> screen) {
    ShowOnUiThread(std::move(screen));
    co_return;
}

// ---- The queue ----

RootViewModel::TurnAwaiter RootViewModel::EnterQueue() {
    return TurnAwaiter(this);
}

void RootViewModel::LeaveQueue() {
    // With nobody waiting the queue becomes free. Otherwise the busy flag stays set throughout,
    // which is what makes a newcomer line up.
    if (m_queueWaiters.empty()) {
        m_queueBusy = false;
        return;
    }
    // The turn passes straight to the oldest waiter; nobody can slip in between.
    const auto next = m_queueWaiters.front();
    m_queueWaiters.pop_front();
    // Queued rather than resumed here, since the caller is usually a destructor in a coroutine
    // that is just ending. With the model as context, Qt drops the call if the model is destroyed
    // first.
    QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
}

// ---- Boot ----

QCoro::Task<void> RootViewModel::BootAsync() {
    co_await EnterQueue();
    // The frame may outlive the model at exit: the turn is then nobody's to pass on.
    QueueTurn turn([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired()) {
            LeaveQueue();
        }
    });
    // BootCoreAsync expects the turn to be held already. Sign-out and forced end call it directly
    // inside their own turn.
    auto boot = BootCoreAsync();
    co_await std::move(boot);
}

void RootViewModel::RetryStartup() {
    if (IsDisposed()) {
        return;
    }
    // Replaces the failure text before the boot starts, because the boot may first have to wait
    // for its turn.
    m_deps.StatusVm->SetStatus(QStringLiteral("StartupHeadingStarting"), QStringLiteral("StartupDetailStarting"), false);
    ShowOnUiThread(m_deps.StatusVm);
    auto boot = BootAsync(); // runs in its turn; the frame frees itself when it ends
    (void)boot;
}

QCoro::Task<void> RootViewModel::BootCoreAsync() {
    std::exception_ptr failure;
    bool schemaTooNew = false;
    // Each sign-in hears of a vault in memory once: a boot after a sign-out tells the next user.
    m_volatileVaultTold = false;
    try {
        // Throws on a disposed model; the handler for ObjectDisposedException below then ends the
        // boot quietly.
        const std::stop_token lifetime = LifetimeToken();
        // Once per process: a boot after a sign-out must not add another update loop.
        if (m_deps.UpdateBackgroundChecker && !m_updateCheckerStarted.exchange(true)) {
            m_deps.UpdateBackgroundChecker->Start(lifetime);
        }
        // Runs before anything is signed in or opened. A problem it reports goes on the status
        // screen and ends this boot, and the retry action starts a new one.
        if (const auto check = m_deps.StartupCheck) {
            auto checked = RunOffUiThread([check] { return check(); });
            if (const std::optional<QString> problem = co_await std::move(checked)) {
                if (m_deps.Logger) {
                    m_deps.Logger->LogError(EventId{}, "Start-up cannot go on: {Problem}", problem->toStdString());
                }
                m_deps.StatusVm->SetFailure(QStringLiteral("StartupHeadingStartupFailed"), *problem, true);
                ShowOnUiThread(m_deps.StatusVm);
                co_return;
            }
        }
        auto run = m_deps.Orchestrator->RunAsync(this, lifetime);
        Startup::AppStartupResult result = co_await std::move(run);
        // Three ways on: online with a session activates it, Locked leaves the present screen
        // alone, and the rest show the status screen. Online without a session counts among the
        // rest.
        if (result.Outcome == Startup::AppStartupOutcome::Online && result.Session) {
            auto activate = ActivateSessionAsync(result.Session);
            co_await std::move(activate);
        } else if (result.Outcome != Startup::AppStartupOutcome::Locked) {
            auto show = ShowStatusAsync(m_deps.StatusVm);
            co_await std::move(show);
        }
        // Locked: the sign-in screen with its required-update prompt stays; only it can install.
    } catch (const Norv::Base::OperationCanceledException&) {
        // The program is closing, or a forced end stopped the activation: it takes over.
        co_return;
    } catch (const Norv::Base::ObjectDisposedException&) {
        co_return;
    } catch (const Norv::Vorerev::Core::StateSchemaTooNewException&) {
        failure = std::current_exception();
        // Kept apart because a retry cannot help here: the user is told to update and not shown
        // the exception's text.
        schemaTooNew = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure that comes in after disposal has no screen left to show it.
    if (!failure || IsDisposed()) {
        co_return;
    }
    if (schemaTooNew) {
        if (m_deps.Logger) {
            m_deps.Logger->LogError(EventId{}, failure,
                                    "state.db schema is newer than this build; ledger preserved, app must be updated.");
        }
        m_deps.StatusVm->SetStatus(QStringLiteral("StartupHeadingUpdateRequired"),
                                   QStringLiteral("StartupDetailSchemaTooNew"), true);
    } else {
        if (m_deps.Logger) {
            m_deps.Logger->LogError(EventId{}, failure, "RootViewModel.BootAsync crashed.");
        }
        m_deps.StatusVm->SetFailure(QStringLiteral("StartupHeadingStartupFailed"), MessageOf(failure), true);
    }
    ShowOnUiThread(m_deps.StatusVm);
}

// ---- Activation ----

std::string RootViewModel::ResolveStorageIdentity(const Norv::Vorerev::Auth::ShellSession& session) {
    // The first of the three that is not blank wins: with " " as the token's subject and "u1" as
    // the bootstrap's user id, the result is "u1". The session's own subject is the last resort.
    // ActivateCoreAsync uses the result as the key of the local data, so another order could lead
    // the same user to different data.
    for (const std::string* candidate : {&session.Tokens().UserSubjectId, &session.Bootstrap().UserId,
                                         &session.Bootstrap().WalletAddress}) {
        if (!IsBlank(*candidate)) {
            return *candidate;
        }
    }
    return session.Tokens().SessionSubjectId;
}

QCoro::Task<void> RootViewModel::ActivateSessionAsync(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> session) {
    if (!session) {
        throw Norv::Base::ArgumentNullException("session");
    }
    // Its own stop, so a forced end can end this activation without closing the program.
    std::stop_source activation;
    // Passes a closing of the program on to this activation. If the stop was already asked for,
    // the callback runs at once, right here.
    std::stop_callback link(LifetimeToken(), [&activation] { activation.request_stop(); });
    // Published so that StartForcedSessionEndOnUiThread can stop the activation that is running.
    // It points to a local of this coroutine and must not outlast it.
    m_activation = &activation;
    // Declared after the stop source and therefore destroyed before it, so the member does not
    // point to a dead object. The comparison leaves a newer activation's pointer alone.
    QueueTurn clear([this, alive = std::weak_ptr<bool>(m_alive), &activation] {
        if (!alive.expired() && m_activation == &activation) {
            m_activation = nullptr;
        }
    });
    auto activated = ActivateCoreAsync(std::move(session), activation.get_token());
    co_await std::move(activated);
}

QCoro::Task<void> RootViewModel::ActivateCoreAsync(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> session,
                                                   std::stop_token token) {
    const std::string identity = ResolveStorageIdentity(*session);
    // The earlier session and its shell are closed before anything of the new one is set up. A
    // failure here ends the activation and reaches the boot's handler.
    if (m_activeSession) {
        auto previousSessionDisposed = m_activeSession->DisposeAsync();
        co_await std::move(previousSessionDisposed);
    }
    if (auto previous = std::dynamic_pointer_cast<ShellViewModel>(m_current)) {
        auto previousShellDisposed = previous->DisposeAsync(); // stays on screen until the new shell replaces it
        co_await std::move(previousShellDisposed);
    }
    if (const auto scope = m_deps.StateDataScope) {
        const std::optional<std::string> key = scope->IdentityKey();
        // The same user signing in again keeps the loaded services. They are reset for another
        // identity, or when none is set, as after EndLocalSessionAsync has cleared it.
        if (!key || *key != identity) {
            // Must be finished before the identity changes, so that the services let go of the old
            // user's data before the scope points at the new user's.
            auto reset = ResetLocalSessionServicesAsync(token);
            co_await std::move(reset);
            auto identitySet = RunOffUiThread([scope, identity] { scope->SetIdentity(identity); });
            co_await std::move(identitySet);
        }
    }
    // From here on a forced end has a session to work on, even though no shell shows yet.
    m_activeSession = session;

    const auto broker = m_deps.BrokerSession;
    // Runs ahead of the recovery notice and the recorder, which both rely on what it has opened.
    auto brokerInitialized = RunOffUiThread([broker](std::stop_token stop) { broker->Initialize(stop); }, token);
    co_await std::move(brokerInitialized);
    if (m_deps.Logger) {
        m_deps.Logger->LogInformation(EventId{}, "ActivateSession: brokerSession ready, building ShellViewModel.");
    }
    // The ledger has opened: a damaged one was replaced, and the user hears of it before anything is shown.
    auto told = TellLedgerRecoveryAsync(token);
    co_await std::move(told);
    // The sign-in has saved its tokens and the accounts have read their passwords, so the
    // vault has opened by now, and the user hears before typing a password into it.
    TellVolatileVault();
    // Waits on a worker, and the shell is built only after it; a forced end can cut the wait short
    // through the token.
    auto autoConnected = RunOffUiThread([broker](std::stop_token stop) { broker->WaitForAutoConnect(stop); }, token);
    co_await std::move(autoConnected);

    if (const auto recorder = m_deps.EquityRecorder) {
        std::exception_ptr failure;
        try {
            auto recorderStarted = RunOffUiThread([recorder](std::stop_token stop) { recorder->Start(stop); }, token);
            co_await std::move(recorderStarted);
        } catch (...) {
            failure = std::current_exception();
        }
        // Only a cancellation that this activation was asked for ends it. A recorder that fails in
        // another way, or cancels for reasons of its own, costs the equity history but not the
        // sign-in.
        if (failure && token.stop_requested() && IsCancellation(failure)) {
            std::rethrow_exception(failure);
        }
        if (failure && m_deps.Logger) {
            m_deps.Logger->LogWarning(
                EventId{}, failure,
                "EquitySnapshotRecorder failed to start; equity history will be missing until next launch.");
        }
    }

    // The instance rows load before the shell shows: Home lists every instance that has not
    // ended (open legs included) and the escalation runs without a visit to the Strategy tab.
    if (const auto instances = m_deps.InstancesService) {
        std::exception_ptr failure;
        try {
            auto instancesLoaded =
                RunOffUiThread([instances](std::stop_token stop) { instances->EnsureInitialized(stop); }, token);
            co_await std::move(instancesLoaded);
        } catch (...) {
            failure = std::current_exception();
        }
        // The same rule as for the recorder: a requested stop goes up, while other failures are
        // logged and the shell still opens.
        if (failure && token.stop_requested() && IsCancellation(failure)) {
            std::rethrow_exception(failure);
        }
        if (failure && m_deps.Logger) {
            m_deps.Logger->LogWarning(EventId{}, failure,
                                      "Loading the strategy instances failed; the Strategy tab loads them again.");
        }
    }

    // The steps above may have swallowed failures while a stop was coming in, so it is checked
    // once more before a shell is built.
    Norv::Base::ThrowIfCancellationRequested(token);
    std::shared_ptr<ShellViewModel> shell;
    // OnUiThread returns after the work has run, so the references to the locals stay valid and
    // the shell is set on the next line.
    OnUiThread([this, &shell, &session] { shell = BuildShell(session); });
    if (token.stop_requested()) {
        // A forced end came in while the shell was built: it never shows.
        auto unshownShellDisposed = shell->DisposeAsync();
        co_await std::move(unshownShellDisposed);
        throw Norv::Base::OperationCanceledException();
    }
    OnUiThread([this, &shell] {
        SetCurrent(shell);
        // The session was stored earlier without telling the command, so it is asked again now
        // that its button can be seen.
        m_logoutCommand->NotifyCanExecuteChanged();
    });
    if (m_deps.Logger) {
        m_deps.Logger->LogInformation(EventId{}, "ActivateSession: ShellViewModel active.");
    }
}

// The shell gets its own strategies index and execution log from the factories each time, while
// the services passed along are the shared ones that live on between sessions.
std::shared_ptr<ShellViewModel> RootViewModel::BuildShell(const std::shared_ptr<Norv::Vorerev::Auth::ShellSession>& session) {
    ShellViewModel::Dependencies shell;
    shell.AuthSession = session;
    shell.Settings = m_deps.Settings;
    shell.BrokerSession = m_deps.BrokerSession;
    shell.BrokerDirectory = m_deps.BrokerDirectory;
    shell.TimeProvider = m_deps.TimeProvider;
    shell.LogoutCommand = m_logoutCommand;
    shell.StrategiesIndex = m_deps.StrategiesIndexFactory();
    shell.ExecutionLog = m_deps.ExecutionLogFactory();
    shell.InstancesService = m_deps.InstancesService;
    shell.Diagnostics = m_deps.DiagnosticsSettings;
    shell.EquityHistory = m_deps.EquityHistoryRepository;
    shell.ExecutionLogReader = m_deps.ExecutionLogReader;
    shell.AccountSnapshots = m_deps.AccountAggregates;
    shell.Ui = m_deps.Ui;
    // The last three factories are optional; without one, its field keeps its default and the
    // shell goes without that part.
    if (m_deps.UpdateOfferFactory) shell.UpdateOffer = m_deps.UpdateOfferFactory();
    if (m_deps.LedgerHealthFactory) shell.LedgerHealth = m_deps.LedgerHealthFactory();
    if (m_deps.UnrecordedOrdersFactory) shell.UnrecordedOrders = m_deps.UnrecordedOrdersFactory();
    return std::make_shared<ShellViewModel>(std::move(shell));
}

// ---- Reset and teardown ----

void RootViewModel::LogStepFailed(const char* step, const std::exception_ptr& failure) const {
    if (m_deps.Logger) {
        m_deps.Logger->LogWarning(EventId{}, failure, "Session teardown step {Step} failed; the next step runs.",
                                  std::string(step));
    }
}

// Takes the services down one after another: recorder, instances, account aggregates and the
// broker session last. Each has its own try block, so a failure is logged and the next still runs;
// the method thus reports no failure to its callers.
QCoro::Task<void> RootViewModel::ResetLocalSessionServicesAsync(std::stop_token token) {
    if (const auto recorder = m_deps.EquityRecorder) {
        try {
            auto recorderStopped = RunOffUiThread([recorder] { recorder->Stop(); });
            co_await std::move(recorderStopped);
        } catch (...) {
            LogStepFailed("equity-recorder-stop", std::current_exception());
        }
    }
    try {
        const auto instances = m_deps.InstancesService;
        auto instancesReset = RunOffUiThread([instances] { instances->Reset(); });
        co_await std::move(instancesReset);
    } catch (...) {
        LogStepFailed("instances-reset", std::current_exception());
    }
    if (const auto aggregates = m_deps.AccountAggregates) {
        try {
            auto aggregatesReset = RunOffUiThread([aggregates] { aggregates->Reset(); });
            co_await std::move(aggregatesReset);
        } catch (...) {
            LogStepFailed("account-snapshots-reset", std::current_exception());
        }
    }
    try {
        const auto broker = m_deps.BrokerSession;
        auto brokerReset = RunOffUiThread([broker, token] { broker->Reset(token); });
        co_await std::move(brokerReset);
    } catch (...) {
        LogStepFailed("broker-session-reset", std::current_exception());
    }
}

// The local end shared by sign-out and forced end. The order matters: live session first, then
// tokens and connection state, then session and shell, then the services and at last the identity.
// Failed steps are logged and passed over, because a session half ended would be worse than one
// incomplete step.
QCoro::Task<void> RootViewModel::EndLocalSessionAsync(std::string reason, std::stop_token token) {
    try {
        // Done before the live session is stopped; the state is moved on purpose further down,
        // with the reason given by the caller.
        m_deps.Orchestrator->DetachWsStateMachine();
    } catch (...) {
        LogStepFailed("detach-live-session", std::current_exception());
    }
    try {
        auto liveSessionStopped = m_deps.WsClient->StopAsync(token);
        co_await std::move(liveSessionStopped);
    } catch (...) {
        LogStepFailed("stop-live-session", std::current_exception());
    }
    try {
        // Not cancellable: the tokens go even when the program is closing meanwhile.
        auto tokensCleared = m_deps.TokenStore->ClearAsync({});
        co_await std::move(tokensCleared);
    } catch (...) {
        LogStepFailed("clear-tokens", std::current_exception());
    }
    try {
        // For a forced end the reason is the one that started it, such as "ws.close.4001", so this
        // change of state is recognised as a forced end once more. StartForcedSessionEndOnUiThread
        // turns it away, as the flag for the running one is still set.
        auto loginRequired = m_deps.StateMachine->TransitionToAsync(ConnectionState::LoginRequired, reason, token);
        co_await std::move(loginRequired);
    } catch (...) {
        LogStepFailed("login-required", std::current_exception());
    }
    // The member is emptied before the wait, so code that runs meanwhile already finds no active
    // session.
    if (auto session = std::exchange(m_activeSession, nullptr)) {
        try {
            auto sessionDisposed = session->DisposeAsync();
            co_await std::move(sessionDisposed);
        } catch (...) {
            LogStepFailed("dispose-session", std::current_exception());
        }
    }
    if (auto shell = std::dynamic_pointer_cast<ShellViewModel>(m_current)) {
        try {
            auto shellDisposed = shell->DisposeAsync(); // stays on screen until the next boot shows another
            co_await std::move(shellDisposed);
        } catch (...) {
            LogStepFailed("dispose-shell", std::current_exception());
        }
    }
    // Comes before the identity is cleared, so the services finish while their data scope is still
    // in place.
    auto reset = ResetLocalSessionServicesAsync(token);
    co_await std::move(reset);
    if (const auto scope = m_deps.StateDataScope) {
        try {
            auto identityCleared = RunOffUiThread([scope] { scope->ClearIdentity(); });
            co_await std::move(identityCleared);
        } catch (...) {
            LogStepFailed("clear-identity", std::current_exception());
        }
    }
    // There is no active session any more, so the sign-out command has to turn itself off.
    OnUiThread([this] { m_logoutCommand->NotifyCanExecuteChanged(); });
}

// ---- Sign-out ----

QCoro::Task<void> RootViewModel::LogoutAsync() {
    const auto session = m_activeSession; // the session the user meant
    co_await EnterQueue();
    // The frame may outlive the model at exit: the turn is then nobody's to pass on.
    QueueTurn turn([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired()) {
            LeaveQueue();
        }
    });
    // Of two quick clicks the second gets here after the first has ended the session; the
    // comparison fails and it does nothing. It also protects a newer session from a click that was
    // meant for the old one.
    if (!session || session != m_activeSession || IsDisposed()) {
        co_return; // ended meanwhile
    }
    std::stop_token lifetime;
    try {
        // The model can be disposed between the test above and this call, and the token is then
        // refused with an exception.
        lifetime = LifetimeToken();
    } catch (const Norv::Base::ObjectDisposedException&) {
        co_return;
    }
    if (m_deps.MaySignOut) {
        // Inside the queue's turn: a second click waits here and then finds the session gone or kept.
        bool goOn = false;
        // An answer of no and a check that throws both leave goOn false, so in doubt the user
        // stays signed in.
        try {
            auto ask = RunOffUiThread([check = m_deps.MaySignOut](std::stop_token token) { return check(token); },
                                      lifetime);
            goOn = co_await std::move(ask);
        } catch (const Norv::Base::OperationCanceledException&) {
            co_return;
        } catch (...) {
            if (m_deps.Logger) {
                m_deps.Logger->LogWarning(EventId{}, std::current_exception(), "Sign-out check failed; staying signed in.");
            }
        }
        // Asked again after the wait, because disposal takes no turn in the queue and can happen
        // in the meantime.
        if (!goOn || session != m_activeSession || IsDisposed()) {
            co_return;
        }
    }
    // While this is set, StartForcedSessionEndOnUiThread ignores what the sign-out itself may set
    // off, such as the server closing the live session.
    m_signingOut = true;
    std::exception_ptr apiFailure;
    try {
        // Comes before the local end, which clears the tokens. A failure is logged and does not
        // stop the sign-out, so it also works offline.
        auto serverLogout = m_deps.Api->LogoutAsync(lifetime);
        co_await std::move(serverLogout);
    } catch (...) {
        apiFailure = std::current_exception();
    }
    if (apiFailure && m_deps.Logger) {
        m_deps.Logger->LogWarning(EventId{}, apiFailure, "Logout API call failed; clearing local tokens regardless.");
    }
    auto endSession = EndLocalSessionAsync("logout", lifetime);
    co_await std::move(endSession);
    // Cleared before the boot, so that a forced end of the next session is heard again.
    m_signingOut = false;
    if (!lifetime.stop_requested()) {
        // The core is called, not BootAsync: this coroutine holds the turn, and BootAsync would
        // wait for a turn that cannot be given up before it returns.
        auto boot = BootCoreAsync();
        co_await std::move(boot);
    }
}

// ---- Forced end ----

std::optional<RootViewModel::ForcedEnd> RootViewModel::ForcedEndOf(
    const Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs& e) {
    // A change of state without a reason is an ordinary one and ends nothing.
    if (!e.Reason) {
        return std::nullopt;
    }
    const std::string& reason = *e.Reason;
    // The one case that ends a session from the Locked state; Locked for another reason is left
    // alone.
    if (e.Next == ConnectionState::Locked && reason == "ws.reconnect-threshold") {
        return ForcedEnd{ForcedSessionEndKind::ConnectionUnrecoverable, reason};
    }
    // The reasons below count only together with LoginRequired: "ws.close.4014" with that state is
    // a kick, with another state it is nothing.
    if (e.Next != ConnectionState::LoginRequired) {
        return std::nullopt;
    }
    // A refused token set leaves the live session with nothing to connect with: without this
    // the shell would stay up over a dead session.
    if (reason == "ws.close.4001" || reason == "ws.handshake.401" || reason == "ws.handshake.401.refresh_failed") {
        return ForcedEnd{ForcedSessionEndKind::AuthRequired, reason};
    }
    if (reason == "ws.close.4014") {
        return ForcedEnd{ForcedSessionEndKind::SsoKick, reason};
    }
    if (reason == "ws.close.4015") {
        return ForcedEnd{ForcedSessionEndKind::Revoked, reason};
    }
    // Other reasons end up here, among them the "logout" that LogoutAsync passes to the state
    // machine.
    return std::nullopt;
}

std::optional<RootViewModel::ForcedEnd> RootViewModel::ForcedEndOf(const Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs& e) {
    const std::optional<std::string>& type = e.Envelope.Type;
    // Comparing optionals lets a message without a type match neither name, so the type is
    // dereferenced only where it is set. The reason then reads, for example,
    // "ws.message.SESSION_KICKED".
    if (type == std::optional<std::string>("SESSION_KICKED")) {
        return ForcedEnd{ForcedSessionEndKind::SsoKick, "ws.message." + *type};
    }
    if (type == std::optional<std::string>("SESSION_REVOKED")) {
        return ForcedEnd{ForcedSessionEndKind::Revoked, "ws.message." + *type};
    }
    return std::nullopt;
}

std::string RootViewModel::KindName(ForcedSessionEndKind kind) {
    switch (kind) {
    case ForcedSessionEndKind::AuthRequired:
        return "AuthRequired";
    case ForcedSessionEndKind::SsoKick:
        return "SsoKick";
    case ForcedSessionEndKind::Revoked:
        return "Revoked";
    case ForcedSessionEndKind::ConnectionUnrecoverable:
        return "ConnectionUnrecoverable";
    }
    // A value outside the enum is logged as its number.
    return std::to_string(static_cast<int>(kind));
}

// One end of a session may be announced twice, by a server message and by the state change that
// follows. Both handlers lead to StartForcedSessionEnd, and the flag tested on the UI thread lets
// the first one through.
void RootViewModel::OnConnectionStateChanged(const Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs& e) {
    if (const auto end = ForcedEndOf(e)) {
        StartForcedSessionEnd(end->Kind, end->Reason);
    }
}

void RootViewModel::OnWsServerMessageReceived(const Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs& e) {
    if (const auto end = ForcedEndOf(e)) {
        StartForcedSessionEnd(end->Kind, end->Reason);
    }
}

void RootViewModel::StartForcedSessionEnd(ForcedSessionEndKind kind, std::optional<std::string> reason) {
    // Always through the UI queue: the session and the screen belong to the UI thread, and the
    // raiser (the state machine, the live session's receive loop) is never re-entered.
    m_deps.Ui->Post([this, alive = std::weak_ptr<bool>(m_alive), kind, reason = std::move(reason)] {
        if (!alive.expired()) {
            StartForcedSessionEndOnUiThread(kind, reason);
        }
    });
}

void RootViewModel::StartForcedSessionEndOnUiThread(ForcedSessionEndKind kind, std::optional<std::string> reason) {
    const auto shell = std::dynamic_pointer_cast<ShellViewModel>(m_current);
    // During start-up the orchestrator moves the state itself (e.g. "ws.handshake.401"); a shell
    // already torn down belongs to a session that has ended.
    if (!m_activeSession && (!shell || shell->IsDisposed())) {
        return;
    }
    if (m_signingOut || IsDisposed()) {
        return; // the session is already ending
    }
    // The exchange returns the old value, so 1 means that a forced end is already under way.
    // ForceSessionEndAsync sets it back to 0 on each of its ways out.
    if (m_forcedEndFlag.exchange(1) == 1) {
        return;
    }
    if (m_deps.Logger) {
        m_deps.Logger->LogInformation(ForcedSessionEndStartedEvent, "Forced session end started ({Kind}, reason={Reason}).",
                                      KindName(kind), reason.value_or("<none>"));
    }
    // The activation runs inside the turn of the boot that holds the queue. Stopping it brings
    // that turn to an end sooner, and the forced end waits for exactly that.
    if (m_activation) {
        m_activation->request_stop(); // the activation in flight never shows its shell
    }
    auto handling = ForceSessionEndAsync(kind, std::move(reason)); // the frame frees itself when it ends
    (void)handling;
}

QCoro::Task<void> RootViewModel::ForceSessionEndAsync(ForcedSessionEndKind kind, std::optional<std::string> reason) {
    co_await EnterQueue();
    // The frame may outlive the model at exit: the turn is then nobody's to pass on.
    QueueTurn turn([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired()) {
            LeaveQueue();
        }
    });
    std::stop_token lifetime;
    try {
        lifetime = LifetimeToken();
    } catch (const Norv::Base::ObjectDisposedException&) {
        // Without this reset the flag would stay set after the early return and turn away later
        // forced ends.
        m_forcedEndFlag.exchange(0);
        co_return;
    }
    // Not awaited yet: a QCoro task starts running when it is called, so the dialog is up while
    // the teardown goes on behind it.
    auto dialog = ShowSessionEndedDialogAsync(kind);
    auto endSession = EndLocalSessionAsync(reason.value_or("session-ended"), lifetime);
    co_await std::move(endSession);
    std::exception_ptr failure;
    try {
        // Waits for the dialog here, after the teardown, so the next screen does not replace the
        // shell before the user has acknowledged the message.
        co_await dialog;
    } catch (...) {
        failure = std::current_exception();
    }
    // A dialog cancelled because the program closes is no error and is not logged.
    if (failure && !(lifetime.stop_requested() && IsCancellation(failure)) && m_deps.Logger) {
        m_deps.Logger->LogError(EventId{}, failure, "Forced session end handling failed.");
    }
    // The session has ended: a forced end of the next one may start while it boots.
    m_forcedEndFlag.exchange(0);
    if (!lifetime.stop_requested()) {
        // This coroutine already has the turn, so it calls the core for the same reason as
        // LogoutAsync does.
        auto boot = BootCoreAsync();
        co_await std::move(boot);
    }
}

Dialogs::SessionEndedRequest RootViewModel::SessionEndedRequestOf(ForcedSessionEndKind kind, const ITranslator* texts) {
    const auto text = [texts](const char* key) {
        const QString name = QString::fromLatin1(key);
        // Without a translator the keys themselves are shown.
        return texts ? texts->Translate(name) : name;
    };
    // These two defaults serve AuthRequired, whose case changes nothing, and a value outside the
    // enum.
    const char* title = "SessionEndedTitle";
    const char* body = "SessionKickedDefaultToast";
    switch (kind) {
    case ForcedSessionEndKind::SsoKick:
        title = "SessionKickedSsoTitle";
        body = "SessionKickedSsoDialogBody";
        break;
    case ForcedSessionEndKind::Revoked:
        title = "SessionRevokedTitle";
        body = "SessionRevokedDialogBody";
        break;
    case ForcedSessionEndKind::ConnectionUnrecoverable:
        title = "ConnectionUnrecoverableTitle";
        body = "ConnectionUnrecoverableDialogBody";
        break;
    case ForcedSessionEndKind::AuthRequired:
        break;
    }
    return Dialogs::SessionEndedRequest{text(title), text(body), text("SessionEndedContinue")};
}

Dialogs::ModalAlertRequest RootViewModel::LedgerRecoveryRequestOf(const State::StateRecoveryNotice& notice,
                                                                  const ITranslator* texts) {
    const auto text = [texts](const char* key) {
        const QString name = QString::fromLatin1(key);
        return texts ? texts->Translate(name) : name;
    };
    // This notice names only the damaged file; no copy was put in place, so there is no time to
    // fill in.
    if (notice.What == State::StateRecoveryNotice::Outcome::DamagedInUse) {
        QString body = text("LedgerDamagedInUseBody");
        body.replace(QStringLiteral("{1}"), QString::fromStdString(notice.DamagedFilePath));
        return Dialogs::ModalAlertRequest{text("LedgerDamagedInUseTitle"), body, text("LedgerNoticeAcknowledge"),
                                          std::nullopt, Dialogs::ModalAlertKind::NeedsAttention};
    }
    // The restored text has a place for the time of the copy. Without that time it could not be
    // filled, so the other text is taken.
    const bool restored = notice.What == State::StateRecoveryNotice::Outcome::RestoredFromCopy && notice.CopyTakenAt;
    QString body = text(restored ? "LedgerRestoredBody" : "LedgerNewBody");
    if (restored) {
        // The time goes in before the path: a file path that happened to contain "{0}" is not
        // there yet and so stays unchanged.
        body.replace(QStringLiteral("{0}"),
                     QString::fromStdString(notice.CopyTakenAt->ToUniversal().ToString("yyyy-MM-dd HH:mm:ss")) +
                         QStringLiteral(" UTC"));
    }
    body.replace(QStringLiteral("{1}"), QString::fromStdString(notice.DamagedFilePath));
    return Dialogs::ModalAlertRequest{text(restored ? "LedgerRestoredTitle" : "LedgerNewTitle"), body,
                                      text("LedgerNoticeAcknowledge"), std::nullopt,
                                      Dialogs::ModalAlertKind::NeedsAttention};
}

QCoro::Task<void> RootViewModel::TellLedgerRecoveryAsync(std::stop_token token) {
    if (!m_deps.StateDb) {
        co_return;
    }
    // Asked for by the activation and again by the ledger's listener, since a large ledger may be
    // checked only after the shell is up. Without a notice nothing is shown.
    const std::optional<State::StateRecoveryNotice> notice = m_deps.StateDb->TakeRecoveryNotice();
    if (!notice) {
        co_return;
    }
    auto request = LedgerRecoveryRequestOf(*notice, m_deps.Settings.get());
    if (m_deps.Logger) {
        m_deps.Logger->LogWarning(EventId{}, "Ledger recovery told to the user: {Notice}", request.Body.toStdString());
    }
    if (m_deps.Alerts) {
        // The activation waits for this dialog, so the shell appears only after the user has
        // closed it. Which button was used makes no difference.
        auto shown = m_deps.Alerts->ShowAsync(std::move(request), token);
        (void)co_await std::move(shown);
        co_return;
    }
    if (m_deps.ToastService) {
        // The toast has only room for the body here, so the title is left out.
        m_deps.ToastService->Error(request.Body, LedgerToastDuration);
    }
}

void RootViewModel::TellLedgerRecoveryLater() {
    // Runs from the UI queue, perhaps long after the listener was called, so the model may have
    // been disposed by then.
    if (IsDisposed()) {
        return;
    }
    std::stop_token lifetime;
    try {
        lifetime = LifetimeToken();
    } catch (const Norv::Base::ObjectDisposedException&) {
        return;
    }
    auto told = TellLedgerRecoveryAsync(lifetime); // the frame frees itself when it ends
    (void)told;
}

void RootViewModel::TellVolatileVault() {
    const auto vault = m_deps.CredentialVault;
    // The exchange stands last on purpose: the flag is set only if the vault really runs in
    // memory, so an earlier call with a vault on disk would not use up the one notice.
    // BootCoreAsync clears the flag for the next sign-in.
    if (!vault || !vault->IsInMemory() || m_volatileVaultTold.exchange(true)) {
        return;
    }
    if (m_deps.Logger) {
        m_deps.Logger->LogWarning(EventId{}, "The credential vault runs in memory; the user is told that passwords "
                                             "saved now are lost at exit.");
    }
    if (m_deps.ToastService) {
        const ITranslator* texts = m_deps.Settings.get();
        const auto text = [texts](const char* key) {
            const QString name = QString::fromLatin1(key);
            return texts ? texts->Translate(name) : name;
        };
        m_deps.ToastService->Show(Services::ToastMessage{StatusKind::Warning, text("VolatileVaultToastTitle"),
                                                         text("VolatileVaultToastBody"), VolatileVaultToastDuration});
    }
}

QCoro::Task<void> RootViewModel::ShowSessionEndedDialogAsync(ForcedSessionEndKind kind) {
    // The request is built first because both ways of telling use it: the dialog takes it whole,
    // the toast only its body.
    auto request = SessionEndedRequestOf(kind, m_deps.Settings.get());
    if (m_deps.SessionEndedDialogService) {
        auto dialogShown = m_deps.SessionEndedDialogService->ShowAsync(std::move(request));
        co_await std::move(dialogShown);
        co_return;
    }
    if (m_deps.ToastService) {
        m_deps.ToastService->Error(request.Body, FallbackToastDuration);
    }
}

// ---- Disposal ----

QCoro::Task<void> RootViewModel::DisposeAsyncCore() {
    // Ended first, so that events raised by the teardown below do not start a forced end.
    m_stateSubscription.Dispose();
    m_messageSubscription.Dispose();
    // At exit: the recorder's stop joins loops that may be inside a query, and the trading
    // session's teardown detaches the strategy and disconnects every account, so both wait on
    // brokers and run on a worker while the shell keeps the UI loop running. The recorder goes
    // first; one still waiting on a broker after its head start does not hold the teardown back,
    // whose disconnects end that wait.
    const auto recorder = m_deps.EquityRecorder;
    // Gives null when the broker session has no Dispose of its own; the worker then skips that
    // step.
    const auto broker = std::dynamic_pointer_cast<Norv::Base::IDisposable>(m_deps.BrokerSession);
    const auto clock = m_deps.TimeProvider;
    std::pair<std::exception_ptr, std::exception_ptr> failures;
    try {
        auto disposed = RunOffUiThread([recorder, broker, clock] {
            std::pair<std::exception_ptr, std::exception_ptr> failed;
            auto stopped = std::make_shared<Norv::Base::Completion<bool>>();
            std::thread stopping;
            if (recorder) {
                // The thread writes to a local of the worker by reference, which holds because the
                // worker joins it before returning. It sets the first failure while the worker
                // sets the second, so the two do not touch the same object.
                stopping = std::thread([recorder, stopped, &failed] {
                    Norv::Base::SetThreadSignalStack();
                    try {
                        recorder->Dispose();
                    } catch (...) {
                        failed.first = std::current_exception();
                    }
                    // Set after a failure too, so the worker does not sit out the full head start
                    // for a recorder that has already ended.
                    stopped->TrySetResult(true);
                });
                // With a clock the wait ends after RecorderHeadStart at the latest; without one it
                // lasts until the recorder has stopped.
                if (clock) {
                    (void)stopped->WaitFor(*clock, RecorderHeadStart);
                } else {
                    (void)stopped->Wait();
                }
            }
            if (broker) {
                try {
                    broker->Dispose();
                } catch (...) {
                    failed.second = std::current_exception();
                }
            }
            // The join has to come before the result is returned, because the recorder's thread
            // may still write to it. Destroying a std::thread that is still joinable would also
            // end the program.
            if (stopping.joinable()) stopping.join();
            return failed;
        });
        failures = co_await std::move(disposed);
    } catch (...) {
        // Catches a failure of the worker itself, outside the two guarded steps; it is logged
        // under the broker session's name.
        failures.second = std::current_exception();
    }
    if (failures.first) LogStepFailed("dispose-equity-recorder", failures.first);
    if (failures.second) LogStepFailed("dispose-broker-session", failures.second);
    // Comes last, after the recorder and the broker session have finished with it.
    if (m_activeSession) {
        auto sessionDisposed = m_activeSession->DisposeAsync();
        co_await std::move(sessionDisposed);
    }
}

} // namespace Norv::Vorerev::App::ViewModels
