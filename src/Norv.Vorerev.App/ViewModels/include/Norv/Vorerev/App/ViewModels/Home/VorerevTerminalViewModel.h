#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/LedgerRead.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/Home/AccountFormDialogViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalAccountItem.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"

// moc reads only the class; the value types stay out of its way.
#ifndef Q_MOC_RUN
#include "Norv/Base/Cancellation.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountAggregateService.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StopOutcomeTeller.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/State/Repositories/IEquityHistoryRepository.h"
#endif

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace Norv::Vorerev::App {
class AsyncRelayCommand;
class RelayCommand;
} // namespace Norv::Vorerev::App

namespace Norv::Vorerev::App::ViewModels::Home {

// The Home tab: one row per bound account (searchable, filtered by platform), the selected
// account's recent execution sets from the ledger (cached per account, filtered by status),
// the strategy instances that have not ended with pause, resume and stop, and the bind-account
// dialog.
//
// It lives on the UI thread and never waits there: the ledger load and the strategy commands run
// on worker threads and come back by a queued hand-over; notifications of other threads are
// posted. The set cache belongs to the UI thread: rows are made, and the rows they replace
// detached, in the hand-over. A newer selection cancels the load before it, and a load whose
// account is no longer selected changes only the cache.
//
// Pause, resume and stop take the instance id of the row they were pressed on (a string, or the
// row) and act only while the strategy host runs that instance; for any other row they cannot
// execute.
//
// The selected account's sets are what a ledger read gave: until one did, and after one failed,
// the list is empty, its counts read "—", and after a failure LedgerReadFailed is set and
// RetryLedgerReadCommand reads again. A failed read never passes for an account without sets.
class VorerevTerminalViewModel final : public ScreenModelBase {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Accounts READ Accounts CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* FilteredAccounts READ FilteredAccounts CONSTANT)
    Q_PROPERTY(QString SearchText READ SearchText WRITE SetSearchText NOTIFY SearchTextChanged)
    Q_PROPERTY(QString PlatformFilter READ PlatformFilter WRITE SetPlatformFilter NOTIFY PlatformFilterChanged)
    Q_PROPERTY(bool IsAllSelected READ IsAllSelected NOTIFY IsAllSelectedChanged)
    Q_PROPERTY(bool IsMt4Selected READ IsMt4Selected NOTIFY IsMt4SelectedChanged)
    Q_PROPERTY(bool IsMt5Selected READ IsMt5Selected NOTIFY IsMt5SelectedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SetPlatformFilterCommand READ SetPlatformFilterCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectAccountCommand READ SelectAccountCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenBindModalCommand READ OpenBindModalCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CloseBindModalCommand READ CloseBindModalCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Home::TerminalAccountItem* SelectedAccount READ SelectedAccount WRITE
                   SetSelectedAccount NOTIFY SelectedAccountChanged)
    Q_PROPERTY(bool HasSelectedAccount READ HasSelectedAccount NOTIFY HasSelectedAccountChanged)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Sets READ Sets CONSTANT)
    Q_PROPERTY(QString SetsCountText READ SetsCountText NOTIFY SetsCountTextChanged)
    Q_PROPERTY(QString OrdersCountText READ OrdersCountText NOTIFY OrdersCountTextChanged)
    Q_PROPERTY(bool LedgerReadFailed READ LedgerReadFailed NOTIFY LedgerReadFailedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RetryLedgerReadCommand READ RetryLedgerReadCommand CONSTANT)
    Q_PROPERTY(QString SetStatusFilter READ SetStatusFilter WRITE SetSetStatusFilter NOTIFY SetStatusFilterChanged)
    Q_PROPERTY(bool IsSetFilterAll READ IsSetFilterAll NOTIFY IsSetFilterAllChanged)
    Q_PROPERTY(bool IsSetFilterActive READ IsSetFilterActive NOTIFY IsSetFilterActiveChanged)
    Q_PROPERTY(bool IsSetFilterFailed READ IsSetFilterFailed NOTIFY IsSetFilterFailedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SetStatusFilterCommand READ SetStatusFilterCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::Services::ExecSetRow* SelectedSet READ SelectedSet WRITE SetSelectedSet
                   NOTIFY SelectedSetChanged)
    Q_PROPERTY(bool HasSelectedSet READ HasSelectedSet NOTIFY HasSelectedSetChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleSetCommand READ ToggleSetCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* ActiveStrategies READ ActiveStrategies CONSTANT)
    Q_PROPERTY(bool HasActiveStrategies READ HasActiveStrategies NOTIFY HasActiveStrategiesChanged)
    Q_PROPERTY(bool HasNoActiveStrategies READ HasNoActiveStrategies NOTIFY HasNoActiveStrategiesChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenInstanceDetailCommand READ OpenInstanceDetailCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* PauseStrategyCommand READ PauseStrategyCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ResumeStrategyCommand READ ResumeStrategyCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* StopStrategyCommand READ StopStrategyCommand CONSTANT)
    // A parked row's Resume and End: the instance list's own commands, given the row's id.
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ResumeParkedStrategyCommand READ ResumeParkedStrategyCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* EndStrategyCommand READ EndStrategyCommand CONSTANT)
    // A shown leg's own Close (takes the leg's row); runs only with a closer and for a leg its
    // row says can be closed.
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CloseLegCommand READ CloseLegCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Home::AccountFormDialogViewModel* BindForm READ BindForm WRITE
                   SetBindForm NOTIFY BindFormChanged)
    Q_PROPERTY(bool IsBindModalOpen READ IsBindModalOpen NOTIFY IsBindModalOpenChanged)
public:
    // Each call returns a new dialog view model; the Home tab takes ownership of it.
    using BindFormFactory = std::function<AccountFormDialogViewModel*()>;
    using OpenInstanceAction = std::function<void(const QString& instanceId)>;

    static constexpr int MaxSetsPerLoad = 50;
    // How long disposal waits for the ledger loads it asked to stop.
    static inline const Norv::Base::TimeSpan DisposeLoadWaitLimit = Norv::Base::TimeSpan::FromSeconds(5);

    // The first three are required: ArgumentNullException naming "brokerSession", "settings" or
    // "bindFormFactory". The four strategy commands (open, pause, resume, stop) exist only with the
    // instance service. Without a
    // UI queue, work is posted to this object's thread.
    VorerevTerminalViewModel(std::shared_ptr<Services::IGlobalSession> brokerSession, AppSettingsViewModel* settings,
                             BindFormFactory bindFormFactory, std::shared_ptr<Norv::Base::ITimeProvider> time = nullptr,
                             std::shared_ptr<State::Repositories::IEquityHistoryRepository> equityHistory = nullptr,
                             std::shared_ptr<Services::IExecutionLogReader> executionLog = nullptr,
                             std::shared_ptr<Services::IStrategyInstancesService> instances = nullptr,
                             OpenInstanceAction openInstance = nullptr,
                             std::shared_ptr<Services::IAccountAggregateService> snapshots = nullptr,
                             std::shared_ptr<IUiPost> uiPost = nullptr, QObject* parent = nullptr);
    ~VorerevTerminalViewModel() override;

    // The previewer's instance over the fixed sample accounts and sets, with its own settings
    // object (owned by it) and no services.
    static VorerevTerminalViewModel* CreateDesignTime(QObject* parent = nullptr);

    AppSettingsViewModel* Settings() const { return m_settings; }
    RowListModel* Accounts() const { return m_accounts; }
    RowListModel* FilteredAccounts() const { return m_filteredAccounts; }
    RowListModel* Sets() const { return m_sets; }
    RowListModel* ActiveStrategies() const { return m_activeStrategies; }

    QString SearchText() const { return m_searchText; }
    void SetSearchText(const QString& value);
    QString PlatformFilter() const { return m_platformFilter; }
    void SetPlatformFilter(const QString& value);
    bool IsAllSelected() const;
    bool IsMt4Selected() const;
    bool IsMt5Selected() const;

    TerminalAccountItem* SelectedAccount() const { return m_selectedAccount; }
    void SetSelectedAccount(TerminalAccountItem* value);
    bool HasSelectedAccount() const { return m_selectedAccount != nullptr; }

    QString SetStatusFilter() const { return m_setStatusFilter; }
    void SetSetStatusFilter(const QString& value);
    bool IsSetFilterAll() const;
    bool IsSetFilterActive() const;
    bool IsSetFilterFailed() const;
    Services::ExecSetRow* SelectedSet() const { return m_selectedSet; }
    void SetSelectedSet(Services::ExecSetRow* value);
    bool HasSelectedSet() const { return m_selectedSet != nullptr; }
    QString SetsCountText() const;
    QString OrdersCountText() const;
    // The selected account's ledger read.
    LedgerReadState SetsReadState() const { return m_setsRead.State(); }
    bool LedgerReadFailed() const { return m_setsRead.HasFailed(); }
    CommandBase* RetryLedgerReadCommand() const;

    bool HasActiveStrategies() const { return m_activeStrategies->Count() > 0; }
    bool HasNoActiveStrategies() const { return !HasActiveStrategies(); }

    AccountFormDialogViewModel* BindForm() const { return m_bindForm; }
    void SetBindForm(AccountFormDialogViewModel* value);
    bool IsBindModalOpen() const { return m_isBindModalOpen; }

    CommandBase* OpenBindModalCommand() const;
    CommandBase* CloseBindModalCommand() const;
    CommandBase* SetPlatformFilterCommand() const;
    CommandBase* SelectAccountCommand() const;
    CommandBase* ToggleSetCommand() const;
    CommandBase* SetStatusFilterCommand() const;
    // The console's four commands; null without the instance service.
    CommandBase* OpenInstanceDetailCommand() const;
    CommandBase* PauseStrategyCommand() const;
    CommandBase* ResumeStrategyCommand() const;
    CommandBase* StopStrategyCommand() const;
    CommandBase* ResumeParkedStrategyCommand() const;
    CommandBase* EndStrategyCommand() const;
    CommandBase* CloseLegCommand() const;
    // The instance list's Resume and End (each takes an instance id); until given, the
    // console's Resume and End of a parked row never run.
    void SetInstanceActions(CommandBase* resume, CommandBase* end);
    // How the console's Stop tells a leg it left to the user: the instance list's, so both say
    // it alike through the same toasts. Until given, such a stop tells nothing.
    void SetStopTeller(std::shared_ptr<const Services::StopOutcomeTeller> teller);
    // How a leg's Close closes it and tells what its broker did: the instance screen's closer and
    // toasts. Until given, no leg's Close runs.
    void SetLegCloser(std::shared_ptr<Services::IInstanceLegCloser> closer, std::shared_ptr<Services::IToastService> toasts);

    // ---- Operations (UI thread)
    void ApplyFilter();
    void RefreshAccounts();
    void ReloadSetsForAccount();
    // Loads, maps and caches the sets of one account (by its record id).
    QCoro::Task<void> LoadRealSetsForAccountAsync(QString accountId, std::stop_token cancellation);
    // Makes the list the current set list (the rows stay owned where they are) and filters it.
    void PopulateSets(const QList<Services::ExecSetRow*>& sets);
    void ApplySetStatusFilter();
    // New rows owned by this view model.
    QList<Services::ExecSetRow*> MapSets(const Services::ExecutionLogSnapshot& snapshot);
    // The rows held (cached and the preview's samples) say their texts again in the new language.
    void AnnounceLanguage();
    void RefreshActiveStrategies();
    // The open legs of the sets shown take their live profits from their instances' rows.
    void ApplyLiveLegProfits();
    void OpenBindModal();
    void CloseBindModal();
    void OnBindFormCloseRequested();
    // At once on the UI thread, else posted.
    void RunOnUiThread(std::function<void()> action);
    // At once on the UI thread; else posted, and the awaiter resumes on the UI thread after it.
    QCoro::Task<void> InvokeOnUiAsync(std::function<void()> action);

    // The sets cached for an account record id, in ledger order; empty when none are.
    QList<Services::ExecSetRow*> CachedSets(const QString& accountId) const;
    // Ledger loads that have not ended yet.
    int PendingLoadCount() const;

signals:
    void SearchTextChanged();
    void PlatformFilterChanged();
    void IsAllSelectedChanged();
    void IsMt4SelectedChanged();
    void IsMt5SelectedChanged();
    void SelectedAccountChanged();
    void HasSelectedAccountChanged();
    void SetsCountTextChanged();
    void OrdersCountTextChanged();
    void LedgerReadFailedChanged();
    void SetStatusFilterChanged();
    void IsSetFilterAllChanged();
    void IsSetFilterActiveChanged();
    void IsSetFilterFailedChanged();
    void SelectedSetChanged();
    void HasSelectedSetChanged();
    void HasActiveStrategiesChanged();
    void HasNoActiveStrategiesChanged();
    void BindFormChanged();
    void IsBindModalOpenChanged();
    // The last pending ledger load has ended.
    void LoadsSettled();

protected:
    QCoro::Task<void> DisposeAsyncCore() override;

private:
    struct DesignTime {};
    struct Shared;
    enum class StrategyAction { Pause, Resume, Stop };

    VorerevTerminalViewModel(DesignTime, QObject* parent);

    void CreateCommands();
    void CreateStrategyCommands();
    void Raise(std::initializer_list<const char*> names);
    void RaiseCounts();
    // Posts to the UI thread; the action runs only while this view model exists.
    void PostGuarded(std::function<void(VorerevTerminalViewModel&)> action);
    static void PostGuarded(const std::shared_ptr<Shared>& shared, std::function<void(VorerevTerminalViewModel&)> action);
    void StartLoad(const QString& accountId);
    void ReplaceCachedSets(const QString& accountId, QList<Services::ExecSetRow*> rows);
    // The account's read failed: its cached rows go, and when it is the one shown, the list
    // says so instead of showing them.
    void ShowFailedRead(const QString& accountId);
    struct SetsRead {};  // the list's rows are the read's; this only says they were read
    void SetSetsRead(LedgerRead<SetsRead> read);
    void SetIsBindModalOpen(bool value);
    void DetachBindForm();
    static QCoro::Task<void> DisposeForm(QPointer<AccountFormDialogViewModel> form);

    static QString InstanceIdOf(const QVariant& parameter);
    bool IsHostedInstance(const QString& instanceId) const;
    bool AnyManualIntervention() const;
    void NotifyStrategyCommands();
    QCoro::Task<void> RunStrategyCommandAsync(StrategyAction action, QString instanceId);
    QCoro::Task<void> CloseLegAsync(QPointer<Services::ExecOrderRow> leg);

    // Inputs
    std::shared_ptr<Services::IGlobalSession> m_session;
    QPointer<AppSettingsViewModel> m_settings;
    BindFormFactory m_bindFormFactory;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<State::Repositories::IEquityHistoryRepository> m_equityHistory;
    std::shared_ptr<Services::IExecutionLogReader> m_executionLog;
    std::shared_ptr<Services::IStrategyInstancesService> m_instances;
    OpenInstanceAction m_openInstance;
    std::shared_ptr<Services::IAccountAggregateService> m_snapshots;
    std::shared_ptr<IUiPost> m_uiPost;

    // Bindable state
    RowListModel* m_accounts = nullptr;
    RowListModel* m_filteredAccounts = nullptr;
    RowListModel* m_sets = nullptr;
    RowListModel* m_activeStrategies = nullptr;
    QString m_searchText = QStringLiteral("");
    QString m_platformFilter = QStringLiteral("All");
    QPointer<TerminalAccountItem> m_selectedAccount;
    QString m_setStatusFilter = QStringLiteral("all");
    QPointer<Services::ExecSetRow> m_selectedSet;
    QPointer<AccountFormDialogViewModel> m_bindForm;
    bool m_isBindModalOpen = false;

    // Internal state
    QList<Services::ExecSetRow*> m_currentSets;
    LedgerRead<SetsRead> m_setsRead;
    QHash<QString, QList<Services::ExecSetRow*>> m_setCache;
    std::shared_ptr<Norv::Base::LinkedStopSource> m_pendingLoad;
    QHash<QString, QList<Services::ExecSetRow*>> m_sampleSets;
    std::vector<Norv::Base::Subscription> m_subscriptions;
    QMetaObject::Connection m_bindFormConnection;
    std::vector<QMetaObject::Connection> m_activeRowConnections;
    std::vector<QMetaObject::Connection> m_liveProfitConnections;
    std::shared_ptr<Shared> m_shared;

    RelayCommand* m_openBindModalCommand = nullptr;
    RelayCommand* m_closeBindModalCommand = nullptr;
    RelayCommand* m_setPlatformFilterCommand = nullptr;
    RelayCommand* m_selectAccountCommand = nullptr;
    RelayCommand* m_toggleSetCommand = nullptr;
    RelayCommand* m_setStatusFilterCommand = nullptr;
    RelayCommand* m_retryLedgerReadCommand = nullptr;
    RelayCommand* m_openInstanceDetailCommand = nullptr;
    AsyncRelayCommand* m_pauseStrategyCommand = nullptr;
    AsyncRelayCommand* m_resumeStrategyCommand = nullptr;
    AsyncRelayCommand* m_stopStrategyCommand = nullptr;
    RelayCommand* m_resumeParkedStrategyCommand = nullptr;
    RelayCommand* m_endStrategyCommand = nullptr;
    AsyncRelayCommand* m_closeLegCommand = nullptr;
    std::shared_ptr<Services::IInstanceLegCloser> m_legCloser;
    std::shared_ptr<Services::IToastService> m_toasts;
    QPointer<CommandBase> m_resumeInstance;
    QPointer<CommandBase> m_endInstance;
    std::shared_ptr<const Services::StopOutcomeTeller> m_stopTeller;
};

} // namespace Norv::Vorerev::App::ViewModels::Home
