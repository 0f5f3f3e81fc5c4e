/*
 * Drives the terminal screen: accounts with a search and platform filter, the execution sets of
 * the selected account, the running strategies with their commands, and the bind-account dialog.
 * Selecting an account empties the set list, shows rows cached from an earlier read, and starts a
 * ledger read on a worker; its result goes into the cache, through the live profits and the status
 * filter, and into the visible list. A newer read stops the one before it. Work that comes back
 * from other threads goes through a small shared block that outlives the view model and tells
 * whether it may still be touched. Row objects and lists belong to the UI thread, and disposal
 * cuts the event sources first, then waits a limited time for running reads.
 */
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"
#include "Norv/Vorerev/App/CountTexts.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/BoundedWait.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/Instances/LegCloseNotice.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalStubData.h"
#include "Norv/Vorerev/App/ViewModels/LegCloseTask.h"

#include <QCoro/QCoroSignal>
#include <QSet>

#include <optional>
#include <set>

#include <coroutine>
#include <exception>
#include <utility>

namespace Norv::Vorerev::App::ViewModels::Home {

using Norv::Base::Instant;
using Services::ExecSetRow;
using Services::ExecSetStatus;
using Services::StrategyInstanceItem;
using Services::StrategyInstanceState;

namespace {

// Stands where the number would go in the count texts while there is no ledger result to count.
std::string NotReadText() { return FigureFormat::NotRead.toStdString(); }

// Lower-cased by the Unicode tables, as the History search does, so "SOCIÉTÉ" finds "Société".
QString Fold(const QString& text) { return text.toLower(); }

bool EqualsIgnoreCase(const QString& a, const char* b) { return Fold(a) == Fold(QString::fromLatin1(b)); }

// The caller folds the search term once and passes it in; only the text is folded here. An
// unfolded term with capitals would find nothing.
bool ContainsIgnoreCase(const QString& text, const QString& foldedTerm) { return Fold(text).contains(foldedTerm); }

} // namespace

// What posted work checks before it touches the view model: Alive and Owner belong to the UI
// thread; Pending counts the ledger loads still running.
struct VorerevTerminalViewModel::Shared {
    // A bare pointer that dangles once the view model is gone, so Alive has to be tested before it
    // is followed.
    VorerevTerminalViewModel* Owner = nullptr;
    std::shared_ptr<IUiPost> Ui;
    bool Alive = true;
    // Raised and lowered by the PendingScope in LoadRealSetsForAccountAsync. It lives here, not in
    // the view model, because a load may end after the view model has been destroyed.
    int Pending = 0;
};

// The session, the settings and the form factory are required and checked first. The ledger
// reader, the instances service and the UI post may be null: without a ledger no sets are read,
// and without the instances service the strategy commands are not created.
VorerevTerminalViewModel::VorerevTerminalViewModel(
    std::shared_ptr<Services::IGlobalSession> brokerSession, AppSettingsViewModel* settings,
    BindFormFactory bindFormFactory, std::shared_ptr<Norv::Base::ITimeProvider> time,
    std::shared_ptr<State::Repositories::IEquityHistoryRepository> equityHistory,
    std::shared_ptr<Services::IExecutionLogReader> executionLog,
    std::shared_ptr<Services::IStrategyInstancesService> instances, OpenInstanceAction openInstance,
    std::shared_ptr<Services::IAccountAggregateService> snapshots, std::shared_ptr<IUiPost> uiPost, QObject* parent)
    : ScreenModelBase(parent),
      m_accounts(new RowListModel(TerminalAccountItem::staticMetaObject, this)),
      m_filteredAccounts(new RowListModel(TerminalAccountItem::staticMetaObject, this)),
      m_sets(new RowListModel(ExecSetRow::staticMetaObject, this)),
      m_activeStrategies(new RowListModel(StrategyInstanceItem::staticMetaObject, this)),
      m_shared(std::make_shared<Shared>()) {
    if (!brokerSession) throw Norv::Base::ArgumentNullException("brokerSession");
    if (settings == nullptr) throw Norv::Base::ArgumentNullException("settings");
    if (!bindFormFactory) throw Norv::Base::ArgumentNullException("bindFormFactory");
    m_session = std::move(brokerSession);
    m_settings = settings;
    m_bindFormFactory = std::move(bindFormFactory);
    m_time = std::move(time);
    m_equityHistory = std::move(equityHistory);
    m_executionLog = std::move(executionLog);
    m_instances = std::move(instances);
    m_openInstance = std::move(openInstance);
    m_snapshots = std::move(snapshots);
    m_uiPost = uiPost ? std::move(uiPost) : std::make_shared<QtUiPost>(this);
    m_shared->Owner = this;
    m_shared->Ui = m_uiPost;

    // Comes after the services are stored, since CreateCommands looks at m_executionLog to choose
    // the first ledger state.
    CreateCommands();

    if (m_instances) {
        RowListModel* rows = m_instances->Instances();
        // The refresh is posted rather than run inside the signal, so the source model has
        // finished its change when its rows are read.
        const auto changed = [this] { PostGuarded([](VorerevTerminalViewModel& vm) { vm.RefreshActiveStrategies(); }); };
        std::vector<QMetaObject::Connection> connections{
            connect(rows, &QAbstractItemModel::rowsInserted, this, changed),
            connect(rows, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(rows, &QAbstractItemModel::rowsMoved, this, changed),
            connect(rows, &QAbstractItemModel::modelReset, this, changed),
            connect(m_instances.get(), &Services::IStrategyInstancesService::ItemStateChanged, this, changed),
        };
        OnDispose([connections] {
            for (const auto& connection : connections) QObject::disconnect(connection);
        });
        // Runs before the strategy commands exist, which is why RefreshActiveStrategies tests the
        // Stop command for null.
        RefreshActiveStrategies();
        CreateStrategyCommands();
    } else {
        m_activeStrategies->Clear();
    }

    auto shared = m_shared;
    // The handler holds the shared block and not this, so an event that arrives late finds Alive
    // false instead of a destroyed object.
    m_subscriptions.push_back(m_session->AccountsChanged().Subscribe(
        [shared](const Platforms::Abstractions::AccountsChangedEvent&) {
            PostGuarded(shared, [](VorerevTerminalViewModel& vm) { vm.RefreshAccounts(); });
        }));
    if (auto events = m_session->StrategyEvents()) {
        m_subscriptions.push_back(events->LifecycleEvents().Subscribe([shared](const Engine::StrategyLifecycleEvent&) {
            // The engine's threads: RunOnUiThread would read the view model from here.
            const auto reload = [](VorerevTerminalViewModel& vm) {
                vm.ReloadSetsForAccount();
                // The hosted instance may have changed.
                vm.NotifyStrategyCommands();
            };
            // Alive and Owner may be read directly only on the UI thread. On another thread the
            // same reload is posted, and the check is made when the job runs.
            if (shared->Ui->IsUiThread()) {
                if (shared->Alive && !shared->Owner->IsDisposed()) reload(*shared->Owner);
            } else {
                PostGuarded(shared, reload);
            }
        }));
    }

    // Set rows and their legs are told of the new language, and the two count texts are announced
    // again because they are built in the current language when read.
    const auto language = connect(m_settings, &AppSettingsViewModel::LanguageChanged, this, [this] {
        AnnounceLanguage();
        RaiseCounts();
    });
    OnDispose([language] { QObject::disconnect(language); });

    // Last, because it selects the first account and thereby starts the first ledger read, which
    // needs the members and commands set up above.
    RefreshAccounts();
}

// Builds the view model on sample data, with no session, ledger or instances service. The paths
// that test those for null then skip their work, and the strategy commands are not created.
VorerevTerminalViewModel::VorerevTerminalViewModel(DesignTime, QObject* parent)
    : ScreenModelBase(parent),
      m_accounts(new RowListModel(TerminalAccountItem::staticMetaObject, this)),
      m_filteredAccounts(new RowListModel(TerminalAccountItem::staticMetaObject, this)),
      m_sets(new RowListModel(ExecSetRow::staticMetaObject, this)),
      m_activeStrategies(new RowListModel(StrategyInstanceItem::staticMetaObject, this)),
      m_shared(std::make_shared<Shared>()) {
    m_settings = new AppSettingsViewModel(nullptr, nullptr, this);
    m_uiPost = std::make_shared<QtUiPost>(this);
    m_shared->Owner = this;
    m_shared->Ui = m_uiPost;
    CreateCommands();
    const auto language = connect(m_settings, &AppSettingsViewModel::LanguageChanged, this, [this] {
        AnnounceLanguage();
        RaiseCounts();
    });
    OnDispose([language] { QObject::disconnect(language); });

    const QList<TerminalAccountItem*> rows = TerminalStubData::PopulateAccounts(*m_accounts, this, m_settings);
    m_sampleSets = TerminalStubData::BuildAllSets(rows, this);
    // The preview's account list would otherwise stay empty until a filter changes.
    ApplyFilter();
    // The sample sets must be in place by now: selecting the account looks its sets up in
    // m_sampleSets at once.
    SetSelectedAccount(rows.isEmpty() ? nullptr : rows.first());
}

VorerevTerminalViewModel* VorerevTerminalViewModel::CreateDesignTime(QObject* parent) {
    return new VorerevTerminalViewModel(DesignTime{}, parent);
}

VorerevTerminalViewModel::~VorerevTerminalViewModel() {
    // Cleared first, so posted jobs and loads that resume from now on leave without following
    // Owner.
    m_shared->Alive = false;
    for (auto& subscription : m_subscriptions) subscription.Dispose();
    for (QObject* row : m_accounts->Rows()) static_cast<TerminalAccountItem*>(row)->Dispose();
    // A load still on a worker is told to stop; it is not waited for here, and its coroutine
    // checks Alive before it uses the view model again.
    if (m_pendingLoad) m_pendingLoad->RequestStop();
    for (const auto& connection : m_activeRowConnections) QObject::disconnect(connection);
    for (const auto& connection : m_liveProfitConnections) QObject::disconnect(connection);
}

// ---- Commands

void VorerevTerminalViewModel::CreateCommands() {
    m_openBindModalCommand = new RelayCommand([this] { OpenBindModal(); }, {}, this);
    m_closeBindModalCommand = new RelayCommand([this] { CloseBindModal(); }, {}, this);
    // A missing parameter means the "All" filter, so a button without a parameter resets it.
    m_setPlatformFilterCommand = new RelayCommand(
        [this](const QVariant& parameter) {
            SetPlatformFilter(parameter.isNull() ? QStringLiteral("All") : parameter.toString());
        },
        {}, this);
    m_selectAccountCommand = new RelayCommand(
        [this](const QVariant& parameter) {
            // A parameter that is not an account row is ignored, so this command cannot clear the
            // selection.
            if (auto* account = qobject_cast<TerminalAccountItem*>(parameter.value<QObject*>())) SetSelectedAccount(account);
        },
        {}, this);
    m_toggleSetCommand = new RelayCommand(
        [this](const QVariant& parameter) {
            auto* set = qobject_cast<ExecSetRow*>(parameter.value<QObject*>());
            if (set == nullptr) return;
            // The row is flipped before it is selected. Selecting does not expand it, so a click
            // on an open set closes it and still leaves it selected.
            set->SetIsExpanded(!set->IsExpanded());
            SetSelectedSet(set);
        },
        {}, this);
    m_setStatusFilterCommand = new RelayCommand(
        [this](const QVariant& parameter) {
            SetSetStatusFilter(parameter.isNull() ? QStringLiteral("all") : parameter.toString());
        },
        {}, this);
    m_retryLedgerReadCommand = new RelayCommand([this] { ReloadSetsForAccount(); }, {}, this);
    m_closeLegCommand = new AsyncRelayCommand(
        [this](QVariant parameter) {
            return CloseLegAsync(qobject_cast<Services::ExecOrderRow*>(parameter.value<QObject*>()));
        },
        [this](const QVariant& parameter) {
            // Unavailable until SetLegCloser has supplied a closer, and then it depends on the leg
            // itself. CloseLegAsync repeats the test, as the answer may have changed by the time
            // it runs.
            const auto* leg = qobject_cast<const Services::ExecOrderRow*>(parameter.value<QObject*>());
            return m_legCloser && leg != nullptr && leg->CanClose();
        },
        this);
    // Without a ledger nothing reads the sets: the list holds what it is given.
    if (!m_executionLog) m_setsRead = LedgerRead<SetsRead>::Read({});
}

// Called only when there is an instances service. Pause, Resume and Stop act on the hosted
// strategy; the parked Resume and the End command pass on to commands supplied later by
// SetInstanceActions.
void VorerevTerminalViewModel::CreateStrategyCommands() {
    m_openInstanceDetailCommand = new RelayCommand(
        [this](const QVariant& parameter) {
            const QString id = parameter.toString();
            if (!id.isEmpty() && m_openInstance) m_openInstance(id);
        },
        {}, this);
    const auto make = [this](StrategyAction action) {
        return new AsyncRelayCommand(
            [this, action](QVariant parameter) { return RunStrategyCommandAsync(action, InstanceIdOf(parameter)); },
            [this, action](const QVariant& parameter) {
                // The row must be the instance the host runs now. Stop is also refused while any
                // active row waits for manual intervention, even if that is a different row.
                if (!IsHostedInstance(InstanceIdOf(parameter))) return false;
                return action != StrategyAction::Stop || !AnyManualIntervention();
            },
            this);
    };
    m_pauseStrategyCommand = make(StrategyAction::Pause);
    m_resumeStrategyCommand = make(StrategyAction::Resume);
    m_stopStrategyCommand = make(StrategyAction::Stop);
    // Captures the address of the pointer member, not its value, so a command set later is found
    // on the next call. A QPointer turns null when its command is destroyed, and the forwarding
    // command then reports itself unavailable.
    const auto forward = [this](QPointer<CommandBase>* target) {
        return new RelayCommand(
            [target](const QVariant& id) {
                if (*target && (*target)->CanExecute(id)) (*target)->Execute(id);
            },
            [target](const QVariant& id) { return *target && (*target)->CanExecute(id); }, this);
    };
    m_resumeParkedStrategyCommand = forward(&m_resumeInstance);
    m_endStrategyCommand = forward(&m_endInstance);
}

// Without a teller Stop still works, but nothing is told about legs it leaves open.
void VorerevTerminalViewModel::SetStopTeller(std::shared_ptr<const Services::StopOutcomeTeller> teller) {
    m_stopTeller = std::move(teller);
}

// Either argument may be null: no closer disables the command, and no toast service closes the leg
// without a notice. The command is told to ask again because its availability depends on the
// closer.
void VorerevTerminalViewModel::SetLegCloser(std::shared_ptr<Services::IInstanceLegCloser> closer,
                                            std::shared_ptr<Services::IToastService> toasts) {
    m_legCloser = std::move(closer);
    m_toasts = std::move(toasts);
    m_closeLegCommand->NotifyCanExecuteChanged();
}

QCoro::Task<void> VorerevTerminalViewModel::CloseLegAsync(QPointer<Services::ExecOrderRow> leg) {
    if (IsDisposed() || leg == nullptr || !leg->CanClose() || !m_legCloser) co_return;
    // Copied before the wait: a reload during the close may replace the row, and the notice still
    // needs its account and ticket.
    const std::string orderId = leg->OrderId();
    const QString account = leg->AccountPrimaryDisplay();
    const QString ticket = leg->Ticket();
    const auto outcome = co_await CloseLegOffUiThread(m_legCloser, orderId, LifetimeToken());
    // No outcome means there is nothing to report, so neither a notice nor a reload follows.
    if (!outcome || IsDisposed()) co_return;
    const Services::LegCloseNotice notice = Services::NoticeOfLegClose(*outcome, account, ticket, *m_settings);
    if (m_toasts) m_toasts->Show(notice.Kind, notice.Text);
    // The ledger holds what the broker did, refused or not: the rows are read again.
    ReloadSetsForAccount();
}

// Needs the forwarding commands, so it may be called only on a view model built with an instances
// service. A null argument leaves its forwarding command unavailable.
void VorerevTerminalViewModel::SetInstanceActions(CommandBase* resume, CommandBase* end) {
    m_resumeInstance = resume;
    m_endInstance = end;
    for (auto [from, to] : {std::pair{resume, m_resumeParkedStrategyCommand}, std::pair{end, m_endStrategyCommand}}) {
        if (from == nullptr) continue;
        connect(from, &CommandBase::CanExecuteChanged, to, &CommandBase::NotifyCanExecuteChanged);
        // A change in the running state is passed on too, since it can alter what CanExecute
        // answers without a CanExecuteChanged.
        connect(from, &CommandBase::IsRunningChanged, to, &CommandBase::NotifyCanExecuteChanged);
    }
    m_resumeParkedStrategyCommand->NotifyCanExecuteChanged();
    m_endStrategyCommand->NotifyCanExecuteChanged();
}

CommandBase* VorerevTerminalViewModel::OpenBindModalCommand() const { return m_openBindModalCommand; }
CommandBase* VorerevTerminalViewModel::CloseBindModalCommand() const { return m_closeBindModalCommand; }
CommandBase* VorerevTerminalViewModel::SetPlatformFilterCommand() const { return m_setPlatformFilterCommand; }
CommandBase* VorerevTerminalViewModel::SelectAccountCommand() const { return m_selectAccountCommand; }
CommandBase* VorerevTerminalViewModel::ToggleSetCommand() const { return m_toggleSetCommand; }
CommandBase* VorerevTerminalViewModel::SetStatusFilterCommand() const { return m_setStatusFilterCommand; }
CommandBase* VorerevTerminalViewModel::RetryLedgerReadCommand() const { return m_retryLedgerReadCommand; }
// This command and the five strategy commands after it exist only if the constructor was given an
// instances service.
CommandBase* VorerevTerminalViewModel::OpenInstanceDetailCommand() const { return m_openInstanceDetailCommand; }
CommandBase* VorerevTerminalViewModel::PauseStrategyCommand() const { return m_pauseStrategyCommand; }
CommandBase* VorerevTerminalViewModel::ResumeStrategyCommand() const { return m_resumeStrategyCommand; }
CommandBase* VorerevTerminalViewModel::StopStrategyCommand() const { return m_stopStrategyCommand; }
CommandBase* VorerevTerminalViewModel::ResumeParkedStrategyCommand() const { return m_resumeParkedStrategyCommand; }
CommandBase* VorerevTerminalViewModel::EndStrategyCommand() const { return m_endStrategyCommand; }
CommandBase* VorerevTerminalViewModel::CloseLegCommand() const { return m_closeLegCommand; }

// Accepts either a strategy row or its id as text, so one command serves both kinds of binding. An
// empty id is refused later by IsHostedInstance.
QString VorerevTerminalViewModel::InstanceIdOf(const QVariant& parameter) {
    if (auto* row = qobject_cast<StrategyInstanceItem*>(parameter.value<QObject*>())) return row->Id();
    return parameter.toString();
}

bool VorerevTerminalViewModel::IsHostedInstance(const QString& instanceId) const {
    if (instanceId.isEmpty() || !m_session) return false;
    const auto host = m_session->StrategyHost();
    if (!host) return false;
    // Read without the host's lock.
    const auto info = host->CurrentInstanceInfo();
    return info && QString::fromStdString(info->InstanceId) == instanceId;
}

// Looks at the active list, which leaves out ended instances, so an ended row cannot block Stop.
bool VorerevTerminalViewModel::AnyManualIntervention() const {
    for (QObject* row : m_activeStrategies->Rows()) {
        if (static_cast<const StrategyInstanceItem*>(row)->IsRuntimeManualIntervention()) return true;
    }
    return false;
}

void VorerevTerminalViewModel::NotifyStrategyCommands() {
    // May run from a lifecycle event on a view model without strategy commands, hence the null
    // test.
    for (AsyncRelayCommand* command : {m_pauseStrategyCommand, m_resumeStrategyCommand, m_stopStrategyCommand}) {
        if (command != nullptr) command->NotifyCanExecuteChanged();
    }
}

// The id is taken by value because the coroutine outlives the caller's arguments. It is compared
// with the host twice, here and on the worker, so an action meant for one instance does not reach
// the next.
QCoro::Task<void> VorerevTerminalViewModel::RunStrategyCommandAsync(StrategyAction action, QString instanceId) {
    // A row the host does not run: nothing to pause, resume or stop.
    if (IsDisposed() || !IsHostedInstance(instanceId)) co_return;
    const std::stop_token lifetime = LifetimeToken();
    // Local shared pointers keep the session, host and teller alive for the worker even if the
    // view model goes meanwhile.
    auto session = m_session;
    auto host = m_session->StrategyHost();
    auto teller = m_stopTeller;
    using Left = std::optional<std::vector<Services::StopOutcomeTeller::LeftSet>>;
    // An empty optional means there is nothing to tell. A present list, even an empty one, means
    // the stop ended with LeftToUser.
    Left left;
    try {
        auto work = RunOffUiThread(
            [session, host, teller, action, id = instanceId.toStdString()](std::stop_token token) -> Left {
                // The host may have moved on while the call waited for a worker.
                const auto info = host->CurrentInstanceInfo();
                if (!info || info->InstanceId != id) return std::nullopt;
                switch (action) {
                case StrategyAction::Pause: host->Pause(token); return std::nullopt;
                case StrategyAction::Resume: host->Resume(token); return std::nullopt;
                case StrategyAction::Stop: {
                    // Read before the stop, since ReadLeft is later given the sets that were open
                    // at that moment; read afterwards, the ones the stop had closed would be
                    // missing.
                    const auto open = teller ? teller->OpenSets(id) : std::set<std::string>{};
                    if (session->StopStrategy(Engine::StopReason::UserStop, token) != Engine::StopOutcome::LeftToUser) {
                        return std::nullopt;
                    }
                    return teller ? teller->ReadLeft(open) : std::vector<Services::StopOutcomeTeller::LeftSet>{};
                }
                }
                return std::nullopt;
            },
            lifetime);
        left = co_await std::move(work);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (lifetime.stop_requested()) co_return;  // the view model is going away
        // A cancellation that did not come from the view model's own lifetime goes on to the
        // caller as an error.
        throw;
    }
    // The leg the stop left is the user's now: told as the list and the instance screen tell it.
    if (left && m_stopTeller && !IsDisposed()) m_stopTeller->Tell(*left, *m_settings);
}

// ---- Notifications

void VorerevTerminalViewModel::Raise(std::initializer_list<const char*> names) {
    for (const char* name : names) OnPropertyChanged(QString::fromLatin1(name));
}

void VorerevTerminalViewModel::RaiseCounts() { Raise({"SetsCountText", "OrdersCountText"}); }

void VorerevTerminalViewModel::PostGuarded(std::function<void(VorerevTerminalViewModel&)> action) {
    PostGuarded(m_shared, std::move(action));
}

// The test for a living view model is made when the job runs, not when it is posted, because the
// view model may go in between. The job holds the shared block, so the test itself stays valid.
void VorerevTerminalViewModel::PostGuarded(const std::shared_ptr<Shared>& shared,
                                           std::function<void(VorerevTerminalViewModel&)> action) {
    shared->Ui->Post([shared, action = std::move(action)] {
        if (shared->Alive && !shared->Owner->IsDisposed()) action(*shared->Owner);
    });
}

// Runs at once on the UI thread and posts otherwise. Unlike PostGuarded it adds no check for a
// living owner, and it reads m_uiPost, so the caller must know that the view model still exists.
void VorerevTerminalViewModel::RunOnUiThread(std::function<void()> action) {
    if (m_uiPost->IsUiThread()) {
        action();
        return;
    }
    m_uiPost->Post(std::move(action));
}

// Returns to the awaiting coroutine once the action has run on the UI thread. An exception from
// the action reaches the awaiter on both paths.
QCoro::Task<void> VorerevTerminalViewModel::InvokeOnUiAsync(std::function<void()> action) {
    if (m_uiPost->IsUiThread()) {
        action();
        co_return;
    }
    struct HandOver {
        std::shared_ptr<IUiPost> Ui;
        std::function<void()> Action;
        std::exception_ptr Error;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> caller) {
            // The awaiter stays in the suspended frame until the posted job resumes it.
            Ui->Post([this, caller] {
                try {
                    Action();
                } catch (...) {
                    // Kept and thrown again in await_resume, so the error surfaces in the waiting
                    // coroutine and not in the UI queue.
                    Error = std::current_exception();
                }
                // Must stay the last statement: resuming may finish the coroutine and destroy the
                // frame that holds this awaiter.
                caller.resume();
            });
        }
        void await_resume() {
            if (Error) std::rethrow_exception(Error);
        }
    };
    HandOver handOver{m_uiPost, std::move(action), nullptr};
    co_await handOver;
}

// ---- Accounts

void VorerevTerminalViewModel::SetSearchText(const QString& value) {
    // A null string is stored as an empty one, and an unchanged value does not filter again.
    if (SetProperty(m_searchText, value.isNull() ? QStringLiteral("") : value, "SearchText")) ApplyFilter();
}

void VorerevTerminalViewModel::SetPlatformFilter(const QString& value) {
    if (!SetProperty(m_platformFilter, value.isNull() ? QStringLiteral("All") : value, "PlatformFilter")) return;
    // The three flags are computed from the filter text and have no notification of their own.
    Raise({"IsAllSelected", "IsMt4Selected", "IsMt5Selected"});
    ApplyFilter();
}

bool VorerevTerminalViewModel::IsAllSelected() const { return EqualsIgnoreCase(m_platformFilter, "All"); }
bool VorerevTerminalViewModel::IsMt4Selected() const { return EqualsIgnoreCase(m_platformFilter, "MT4"); }
bool VorerevTerminalViewModel::IsMt5Selected() const { return EqualsIgnoreCase(m_platformFilter, "MT5"); }

// An account must match the platform exactly and contain the search term in its id, broker or
// server, both without regard to case. Of the sample accounts, platform "MT4" with the term "live"
// keeps only 10288417. The selected account is left alone even when the filter hides it.
void VorerevTerminalViewModel::ApplyFilter() {
    const QString term = Fold(m_searchText.trimmed());
    const QString platform = Fold(m_platformFilter);
    const bool all = IsAllSelected();
    QList<QObject*> kept;
    for (QObject* object : m_accounts->Rows()) {
        const auto* account = static_cast<const TerminalAccountItem*>(object);
        if (!all && Fold(account->Platform()) != platform) continue;
        if (!term.isEmpty() && !ContainsIgnoreCase(account->Id(), term) && !ContainsIgnoreCase(account->Broker(), term) &&
            !ContainsIgnoreCase(account->Server(), term)) {
            continue;
        }
        kept.append(object);
    }
    m_filteredAccounts->Refill(kept);
}

void VorerevTerminalViewModel::RefreshAccounts() {
    if (!m_session) return;
    // Copies taken under the session's lock, which guards only its in-memory table.
    const auto records = m_session->AccountRecords();
    const auto platforms = m_session->Accounts();
    // Joins each record to its live platform by account id. A record without one still gets a row,
    // with a null platform.
    QHash<QString, Services::IGlobalSession::PlatformPtr> byId;
    for (const auto& platform : platforms) {
        if (platform) byId.insert(QString::fromStdString(platform->AccountId().ToString()), platform);
    }

    const QList<QObject*> previous = m_accounts->Rows();
    // The old rows stop working before the new ones are built, but are deleted at the end, once
    // the lists and the selection have let go of them.
    for (QObject* row : previous) static_cast<TerminalAccountItem*>(row)->Dispose();

    QList<QObject*> rows;
    for (const auto& record : records) {
        rows.append(new TerminalAccountItem(&record, byId.value(QString::fromStdString(record.Id)), m_session, m_settings,
                                            m_time, m_equityHistory, m_snapshots, m_uiPost, this));
    }
    m_accounts->Reset(rows);
    ApplyFilter();

    // Every row is new, so this always counts as a change and reloads the sets.
    QObject* first = m_filteredAccounts->Count() > 0 ? m_filteredAccounts->At(0)
                                                     : (m_accounts->Count() > 0 ? m_accounts->At(0) : nullptr);
    // The first row that passes the filter, else the first account of the full list, else null.
    // The earlier selection is not carried over, as its row is about to be deleted.
    SetSelectedAccount(static_cast<TerminalAccountItem*>(first));
    // Bindings may still read the old rows during this event.
    for (QObject* row : previous) row->deleteLater();
}

void VorerevTerminalViewModel::SetSelectedAccount(TerminalAccountItem* value) {
    if (m_selectedAccount == value) return;
    OnPropertyChanging(QStringLiteral("SelectedAccount"));
    m_selectedAccount = value;
    OnPropertyChanged(QStringLiteral("SelectedAccount"));
    // The sets change before SelectedSet is raised again below, so a binding that reads it then
    // gets a set of the new account.
    ReloadSetsForAccount();
    Raise({"SelectedSet", "HasSelectedAccount"});
}

// ---- Sets

void VorerevTerminalViewModel::ReloadSetsForAccount() {
    // Emptying the list also drops the expanded marks, since ApplySetStatusFilter collects them
    // from the rows it finds here. The selected set is remembered by id and can be found again.
    m_sets->Clear();
    if (m_selectedAccount == nullptr) {
        // Nothing of the old account may come back with a later filter change.
        m_currentSets.clear();
        SetSelectedSet(nullptr);
        // No account, nothing to read.
        SetSetsRead(LedgerRead<SetsRead>::Read({}));
        return;
    }
    if (m_executionLog) {
        const QString id = m_selectedAccount->RecordId();
        // Rows an earlier read gave show while the ledger is read again; without any, nothing
        // is counted until the read ends.
        SetSetsRead(m_setCache.contains(id) ? LedgerRead<SetsRead>::Read({}) : LedgerRead<SetsRead>());
        // An account without cached rows yields an empty list, so the previous account's sets
        // leave the screen before the read starts.
        PopulateSets(m_setCache.value(id));
        StartLoad(id);
        return;
    }
    // Design time: the sample sets, or none (the old account's list goes too).
    PopulateSets(m_sampleSets.value(m_selectedAccount->Id()));
}

void VorerevTerminalViewModel::StartLoad(const QString& accountId) {
    if (IsDisposed()) return;
    // Not awaited: the frame lives until the load ends; disposal waits for the count.
    [[maybe_unused]] auto load = LoadRealSetsForAccountAsync(accountId, LifetimeToken());
}

int VorerevTerminalViewModel::PendingLoadCount() const { return m_shared->Pending; }

// The id is a copy, because the caller does not wait and its string may be gone. Each time the
// coroutine resumes after the ledger read it tests its own locals first and uses the view model
// only if it is alive and this load was not stopped.
QCoro::Task<void> VorerevTerminalViewModel::LoadRealSetsForAccountAsync(QString accountId,
                                                                          std::stop_token cancellation) {
    if (!m_executionLog) co_return;
    // Stops when the view model's lifetime ends or when a newer load asks it to.
    auto source = std::make_shared<Norv::Base::LinkedStopSource>(cancellation);
    // The newest load wins: if account B is picked while A is still being read, A's load is
    // stopped and its result dropped, so it cannot overwrite B's list.
    if (auto previous = std::exchange(m_pendingLoad, source)) previous->RequestStop();

    auto shared = m_shared;
    // The destructor lowers the count on each way out, early returns and exceptions included. When
    // the count reaches zero it emits LoadsSettled, which DisposeAsyncCore waits for.
    struct PendingScope {
        std::shared_ptr<Shared> State;
        explicit PendingScope(std::shared_ptr<Shared> state) : State(std::move(state)) { ++State->Pending; }
        ~PendingScope() {
            if (--State->Pending == 0 && State->Alive) emit State->Owner->LoadsSettled();
        }
    } pending(shared);

    Services::ExecutionLogQuery query;
    query.MaxSets = MaxSetsPerLoad;
    query.AccountId = accountId.toStdString();
    std::optional<Services::ExecutionLogSnapshot> snapshot;
    try {
        // The worker gets its own copies of the reader and the query and does not touch the view
        // model.
        auto load = RunOffUiThread([reader = m_executionLog, query](std::stop_token token) {
            return reader->Load(query, token);
        }, source->Token());
        snapshot = co_await std::move(load);
    } catch (...) {
        // A cancelled load changes nothing; a failed one says so on the screen (the rows shown
        // before may no longer be what the ledger holds), and Retry or a later reload reads again.
        if (!shared->Alive || source->StopRequested()) co_return;
    }
    if (!shared->Alive || source->StopRequested()) co_return;

    // The hand-over: the rows are made, and those they replace detached, on the UI thread.
    QList<ExecSetRow*> rows;
    // No snapshot here means the read failed without being stopped. An exception while the rows
    // are made is treated as the same failure.
    bool failed = !snapshot;
    if (!failed) {
        try {
            rows = MapSets(*snapshot);
        } catch (...) {
            qDeleteAll(rows);
            rows.clear();
            failed = true;
        }
    }
    if (failed) {
        ShowFailedRead(accountId);
        // Cleared only if it is still this load's source; a newer load may have put its own there.
        if (m_pendingLoad == source) m_pendingLoad.reset();
        co_return;
    }
    ReplaceCachedSets(accountId, rows);
    // Named: g++ 12 may destroy a temporary of a co_await expression twice.
    std::function<void()> show = [this, accountId, rows] {
        // The rows are cached in either case, but shown only if their account is still the
        // selected one.
        if (m_selectedAccount != nullptr && m_selectedAccount->RecordId() == accountId) {
            SetSetsRead(LedgerRead<SetsRead>::Read({}));
            PopulateSets(rows);
        }
    };
    auto handOver = InvokeOnUiAsync(std::move(show));
    co_await std::move(handOver);
    if (m_pendingLoad == source) m_pendingLoad.reset();
}

// Takes over the new rows and lets the old ones go with deleteLater. The visible list may still
// point at the old rows, so for a shown account PopulateSets has to follow before they are
// deleted.
void VorerevTerminalViewModel::ReplaceCachedSets(const QString& accountId, QList<ExecSetRow*> rows) {
    const QList<ExecSetRow*> old = m_setCache.take(accountId);
    m_setCache.insert(accountId, std::move(rows));
    for (ExecSetRow* row : old) {
        // They stop following the language, and go once the new rows have taken their place.
        row->SetSettings(nullptr);
        row->deleteLater();
    }
}

void VorerevTerminalViewModel::ShowFailedRead(const QString& accountId) {
    const bool shown = m_selectedAccount != nullptr && m_selectedAccount->RecordId() == accountId;
    if (shown) {
        // Off the list before the rows it held go.
        m_currentSets.clear();
        // Set before the list is refilled, so the count texts show the "not read" text instead of
        // a count of zero.
        SetSetsRead(LedgerRead<SetsRead>::Failed());
        ApplySetStatusFilter();
    }
    // The cache is dropped even if another account is shown, so the next visit starts as not yet
    // read rather than with rows that may be out of date.
    const QList<ExecSetRow*> old = m_setCache.take(accountId);
    for (ExecSetRow* row : old) {
        row->SetSettings(nullptr);
        row->deleteLater();
    }
}

// Compares the state before and after, so a second read with the same result raises nothing.
void VorerevTerminalViewModel::SetSetsRead(LedgerRead<SetsRead> read) {
    const bool wasFailed = m_setsRead.HasFailed();
    const LedgerReadState was = m_setsRead.State();
    m_setsRead = std::move(read);
    if (was != m_setsRead.State()) RaiseCounts();
    if (wasFailed != m_setsRead.HasFailed()) OnPropertyChanged(QStringLiteral("LedgerReadFailed"));
}

QList<ExecSetRow*> VorerevTerminalViewModel::CachedSets(const QString& accountId) const {
    return m_setCache.value(accountId);
}

// Makes QObject rows with the view model as parent, so it has to run on the UI thread.
QList<ExecSetRow*> VorerevTerminalViewModel::MapSets(const Services::ExecutionLogSnapshot& snapshot) {
    QList<ExecSetRow*> rows;
    rows.reserve(static_cast<qsizetype>(snapshot.Sets.size()));
    const std::shared_ptr<const Norv::Base::ITimeProvider> clock = m_time;
    for (const auto& record : snapshot.Sets) {
        std::vector<Services::ExecOrderRow*> legs;
        legs.reserve(record.Legs.size());
        for (const auto& leg : record.Legs) legs.push_back(Services::ExecOrderRow::FromDto(leg, clock));
        auto* row = ExecSetRow::FromDto(record, legs, clock, this);
        // The legs are created first because the set takes them as input; from here the set owns
        // them.
        for (Services::ExecOrderRow* leg : legs) leg->setParent(row);
        row->SetSettings(m_settings);
        rows.append(row);
    }
    return rows;
}

void VorerevTerminalViewModel::AnnounceLanguage() {
    const auto announce = [](const QList<ExecSetRow*>& rows) {
        for (ExecSetRow* row : rows) {
            for (Services::ExecOrderRow* leg : row->Legs()) leg->OnLanguageChanged();
            row->OnLanguageChanged();
        }
    };
    // Covers the cached rows of each account, not just the selected one, so switching accounts
    // later does not bring back texts in the old language. A set's legs are told before the set
    // itself.
    for (const auto& rows : std::as_const(m_setCache)) announce(rows);
    for (const auto& rows : std::as_const(m_sampleSets)) announce(rows);
}

void VorerevTerminalViewModel::PopulateSets(const QList<ExecSetRow*>& sets) {
    for (ExecSetRow* row : sets) row->SetSettings(m_settings);
    // The unfiltered list of the account. The status filter picks from it, so changing the filter
    // needs no new read.
    m_currentSets = sets;
    // Done before the filter, so rows enter the visible list with their live figures already set.
    ApplyLiveLegProfits();
    ApplySetStatusFilter();
}

void VorerevTerminalViewModel::SetSetStatusFilter(const QString& value) {
    if (!SetProperty(m_setStatusFilter, value.isNull() ? QStringLiteral("all") : value, "SetStatusFilter")) return;
    Raise({"IsSetFilterAll", "IsSetFilterActive", "IsSetFilterFailed"});
    ApplySetStatusFilter();
}

bool VorerevTerminalViewModel::IsSetFilterAll() const { return EqualsIgnoreCase(m_setStatusFilter, "all"); }
bool VorerevTerminalViewModel::IsSetFilterActive() const { return EqualsIgnoreCase(m_setStatusFilter, "active"); }
bool VorerevTerminalViewModel::IsSetFilterFailed() const { return EqualsIgnoreCase(m_setStatusFilter, "failed"); }

void VorerevTerminalViewModel::ApplySetStatusFilter() {
    // The id is kept and not the pointer, because a reload brings new row objects for the same
    // sets.
    const QString selectedId = m_selectedSet != nullptr ? m_selectedSet->Id() : QString();
    const bool hadSelection = m_selectedSet != nullptr;
    // Read from the list before it is refilled, so sets that were open stay open when new rows
    // replace them.
    QSet<QString> expanded;
    for (QObject* object : m_sets->Rows()) {
        const auto* row = static_cast<const ExecSetRow*>(object);
        if (row->IsExpanded()) expanded.insert(row->Id());
    }

    const bool active = IsSetFilterActive();
    const bool failed = IsSetFilterFailed();
    QList<QObject*> kept;
    for (ExecSetRow* row : m_currentSets) {
        const ExecSetStatus status = row->Status();
        // "active" covers Running and Partial. Of four sets that are Running, Completed, Partial
        // and Failed, "active" keeps the first and third, "failed" the fourth, and "all" keeps the
        // four.
        if (active && status != ExecSetStatus::Running && status != ExecSetStatus::Partial) continue;
        if (failed && status != ExecSetStatus::Failed) continue;
        kept.append(row);
    }
    for (QObject* object : kept) {
        auto* row = static_cast<ExecSetRow*>(object);
        // Applied before the rows go into the list, so they appear in their final state.
        row->SetIsExpanded(expanded.contains(row->Id()));
    }
    m_sets->Refill(kept);

    ExecSetRow* next = nullptr;
    if (hadSelection) {
        for (QObject* object : kept) {
            auto* row = static_cast<ExecSetRow*>(object);
            if (row->Id() == selectedId) {
                next = row;
                break;
            }
        }
    }
    // If the selected set is filtered out or there was none, the first visible set is selected; an
    // empty list leaves no selection.
    if (next == nullptr && !kept.isEmpty()) next = static_cast<ExecSetRow*>(kept.first());
    SetSelectedSet(next);
    // A row the selection skipped while it was hidden must not keep an old mark.
    for (QObject* object : kept) static_cast<ExecSetRow*>(object)->SetIsSelected(object == next);
    // The selected set is opened after each filter run, also when it had been closed by hand.
    if (next != nullptr && !next->IsExpanded()) next->SetIsExpanded(true);
    RaiseCounts();
}

void VorerevTerminalViewModel::SetSelectedSet(ExecSetRow* value) {
    if (m_selectedSet == value) return;
    OnPropertyChanging(QStringLiteral("SelectedSet"));
    m_selectedSet = value;
    OnPropertyChanged(QStringLiteral("SelectedSet"));
    // Marks just the rows now in the list. Rows the filter hides keep their mark, which
    // ApplySetStatusFilter corrects when they return.
    for (QObject* object : m_sets->Rows()) {
        auto* row = static_cast<ExecSetRow*>(object);
        row->SetIsSelected(row == value);
    }
    Raise({"HasSelectedSet"});
}

QString VorerevTerminalViewModel::SetsCountText() const {
    // Without rows, because the ledger is still being read or the read failed, the "not read" text
    // takes the number's place, so that zero means a ledger that was read and held nothing to
    // show.
    if (!m_setsRead.Rows()) {
        const std::string format = m_settings->Translate(QStringLiteral("TerminalSetsPillFmt")).toStdString();
        return QString::fromStdString(Norv::Base::FormatIn(m_settings->Culture(), format, NotReadText()));
    }
    const auto sets = static_cast<long long>(m_sets->Count());
    // The text key depends on the number, so singular and plural can have their own wording.
    const std::string format = m_settings->Translate(CountKey(u"TerminalSetsPillFmt", sets)).toStdString();
    return QString::fromStdString(Norv::Base::FormatIn(m_settings->Culture(), format, sets));
}

QString VorerevTerminalViewModel::OrdersCountText() const {
    if (!m_setsRead.Rows()) {
        const std::string format = m_settings->Translate(QStringLiteral("TerminalOrdersPillFmt")).toStdString();
        return QString::fromStdString(Norv::Base::FormatIn(m_settings->Culture(), format, NotReadText()));
    }
    long long orders = 0;
    // Counts the legs of the sets that pass the filter: three visible sets with 2, 3 and 2 legs
    // give 7.
    for (QObject* object : m_sets->Rows()) orders += static_cast<const ExecSetRow*>(object)->Legs().size();
    const std::string format = m_settings->Translate(CountKey(u"TerminalOrdersPillFmt", orders)).toStdString();
    return QString::fromStdString(Norv::Base::FormatIn(m_settings->Culture(), format, orders));
}

// ---- Active strategies

void VorerevTerminalViewModel::RefreshActiveStrategies() {
    if (!m_instances) return;
    // The old connections are cut before new ones are made. Otherwise each refresh would add
    // another handler to the same rows, and one change would run it several times.
    for (const auto& connection : m_activeRowConnections) QObject::disconnect(connection);
    m_activeRowConnections.clear();
    for (const auto& connection : m_liveProfitConnections) QObject::disconnect(connection);
    m_liveProfitConnections.clear();
    QList<QObject*> rows;
    for (QObject* object : m_instances->Instances()->Rows()) {
        // Every row, ended or not: a leg is valued by the instance that holds it.
        m_liveProfitConnections.push_back(
            connect(static_cast<ObservableObject*>(object), &ObservableObject::PropertyChanged, this,
                    [this](const QString& name) {
                        if (name == QLatin1String("BrokerLiveProfits")) ApplyLiveLegProfits();
                    }));
        auto* row = qobject_cast<StrategyInstanceItem*>(object);
        // Ended instances stay out of the active list, but their live profits are still followed
        // through the connection above.
        if (row == nullptr || row->State() == StrategyInstanceState::Ended) continue;
        row->SetSettings(m_settings);
        rows.append(row);
        // Stop is refused while any row waits for the user; the aggregator flips the flag.
        m_activeRowConnections.push_back(connect(row, &StrategyInstanceItem::IsRuntimeManualInterventionChanged, this,
                                                 [this] {
                                                     if (m_stopStrategyCommand) m_stopStrategyCommand->NotifyCanExecuteChanged();
                                                 }));
    }
    m_activeStrategies->Reset(rows);
    Raise({"HasActiveStrategies", "HasNoActiveStrategies"});
    if (m_stopStrategyCommand != nullptr) m_stopStrategyCommand->NotifyCanExecuteChanged();
    // The set of known instances may have changed, so legs can gain or lose the instance that
    // values them.
    ApplyLiveLegProfits();
}

void VorerevTerminalViewModel::ApplyLiveLegProfits() {
    if (!m_instances) return;
    QHash<QString, const StrategyInstanceItem*> byId;
    for (QObject* object : m_instances->Instances()->Rows()) {
        const auto* row = static_cast<const StrategyInstanceItem*>(object);
        byId.insert(row->Id(), row);
    }
    // Runs over the unfiltered sets, so a set hidden now has the right figures when the filter
    // lets it in. A set whose instance is not known gets an empty figure, which also clears an
    // older value.
    for (ExecSetRow* set : std::as_const(m_currentSets)) {
        const StrategyInstanceItem* instance = byId.value(QString::fromStdString(set->Strategy().Id), nullptr);
        for (Services::ExecOrderRow* leg : set->Legs()) {
            // The instance view's figure of the same leg: its row's live profit, else not read.
            leg->SetLiveProfit(instance ? instance->LiveLegProfit(leg->AccountId().toStdString(),
                                                                  leg->Ticket().toStdString())
                                        : Figure());
        }
    }
}

// ---- Bind-account dialog

void VorerevTerminalViewModel::SetBindForm(AccountFormDialogViewModel* value) {
    if (m_bindForm == value) return;
    OnPropertyChanging(QStringLiteral("BindForm"));
    // Only swaps the pointer. Releasing the form that was there is left to the caller, which must
    // have kept it beforehand.
    m_bindForm = value;
    OnPropertyChanged(QStringLiteral("BindForm"));
}

void VorerevTerminalViewModel::SetIsBindModalOpen(bool value) { SetProperty(m_isBindModalOpen, value, "IsBindModalOpen"); }

void VorerevTerminalViewModel::DetachBindForm() {
    // Cuts the form's close request, so a form that has been replaced cannot close the dialog of
    // its successor.
    QObject::disconnect(m_bindFormConnection);
    m_bindFormConnection = {};
}

QCoro::Task<void> VorerevTerminalViewModel::DisposeForm(QPointer<AccountFormDialogViewModel> form) {
    if (form == nullptr) co_return;
    // Off the Home tab's children, so it outlives neither its own disposal nor its owner's.
    form->setParent(nullptr);
    auto disposal = form->DisposeAsync();
    co_await std::move(disposal);
    // Tested again after the wait, since the form may have been deleted meanwhile; the QPointer is
    // null then.
    if (form != nullptr) form->deleteLater();
}

void VorerevTerminalViewModel::OpenBindModal() {
    // Without a factory, as at design time, only the open flag changes.
    if (m_bindFormFactory) {
        DetachBindForm();
        QPointer<AccountFormDialogViewModel> previous = m_bindForm;
        AccountFormDialogViewModel* form = m_bindFormFactory();
        if (form != nullptr) {
            // A parent given by the factory is left in place; a form without one is adopted so
            // that it cannot outlive the view model unnoticed.
            if (form->parent() == nullptr) form->setParent(this);
            m_bindFormConnection = connect(form, &AccountFormDialogViewModel::CloseRequested, this,
                                           [this](QObject*) { OnBindFormCloseRequested(); });
        }
        SetBindForm(form);
        // The replaced dialog still holds what was typed into it.
        if (previous != nullptr && previous != form) [[maybe_unused]] auto released = DisposeForm(previous);
    }
    SetIsBindModalOpen(true);
}

void VorerevTerminalViewModel::CloseBindModal() {
    SetIsBindModalOpen(false);
    if (m_bindForm == nullptr) return;
    DetachBindForm();
    QPointer<AccountFormDialogViewModel> closed = m_bindForm;
    // Cleared before the form is released, so nothing bound to BindForm reads a form under
    // disposal.
    SetBindForm(nullptr);
    [[maybe_unused]] auto released = DisposeForm(closed);
}

// Runs inside a signal of the form that is to be closed. DisposeForm ends with deleteLater, so the
// form is still there when the signal returns.
void VorerevTerminalViewModel::OnBindFormCloseRequested() { CloseBindModal(); }

// ---- Disposal

QCoro::Task<void> VorerevTerminalViewModel::DisposeAsyncCore() {
    // Sources of new work go first, so that no account or lifecycle event starts another load
    // while the running ones are being waited for.
    for (auto& subscription : m_subscriptions) subscription.Dispose();
    m_subscriptions.clear();
    for (QObject* row : m_accounts->Rows()) static_cast<TerminalAccountItem*>(row)->Dispose();

    auto source = std::exchange(m_pendingLoad, nullptr);
    if (source) source->RequestStop();
    if (m_shared->Pending > 0) {
        // Its failure or cancellation is the load's own business; only its end matters here. A
        // load deaf to the stop must not hold a sign-out for ever: a load still running after
        // the limit finds its stop requested (or the model gone) and touches nothing.
        std::shared_ptr<Norv::Base::ITimeProvider> clock = m_time;
        if (!clock) clock = std::make_shared<Norv::Base::SystemTimeProvider>();
        // Qt's own queue, not the model's post: a disposal is awaited from an event loop that may
        // not run the model's queue (a test's manual one), and the wait must still end.
        const auto wait = BoundedWait::Start(*clock, DisposeLoadWaitLimit, std::make_shared<QtUiPost>());
        // LoadsSettled comes when the last PendingScope ends and finishes the wait early;
        // otherwise the time limit ends it.
        const auto settled = connect(this, &VorerevTerminalViewModel::LoadsSettled, this, [wait] { wait->Finish(); });
        BoundedWait::Awaiter awaiter{*wait};
        co_await awaiter;
        QObject::disconnect(settled);
    }
    source.reset();

    // The rows are cut off from the settings but not deleted here: they are children of the view
    // model and go with it.
    for (const auto& rows : std::as_const(m_setCache)) {
        for (ExecSetRow* row : rows) row->SetSettings(nullptr);
    }
    m_setCache.clear();

    if (m_bindForm != nullptr) {
        DetachBindForm();
        QPointer<AccountFormDialogViewModel> form = m_bindForm;
        auto released = DisposeForm(form);
        // Awaited here, unlike in CloseBindModal, so disposal is not complete until the open form
        // has finished its own.
        co_await std::move(released);
    }
}

} // namespace Norv::Vorerev::App::ViewModels::Home
