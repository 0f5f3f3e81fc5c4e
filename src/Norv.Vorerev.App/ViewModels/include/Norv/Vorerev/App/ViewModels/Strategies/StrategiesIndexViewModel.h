#pragma once

#include "Norv/Vorerev/App/LedgerRead.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyWizardViewModel.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Instances/StopOutcomeTeller.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceResumeCoordinator.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyCatalogItem.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#endif

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Norv::Vorerev::App {
class AsyncRelayCommand;
class RelayCommand;
}

namespace Norv::Vorerev::App::ViewModels::Strategies {

// Which instance rows the Strategy tab lists.
enum class StrategiesFilter : std::int32_t { All = 0, Hedging = 1, Waiting = 2, Ended = 3, NeedsAttention = 4 };

// The Strategy tab: the running instances (filtered), the strategy catalogue, and the wizard
// or instance detail it hosts on top. Everything changes on the UI thread; the commands that
// reach the host, the resume coordinator or the end guard run their blocking call off it.
class StrategiesIndexViewModel final : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(bool IsWizardOpen READ IsWizardOpen NOTIFY IsWizardOpenChanged)
    Q_PROPERTY(bool IsInstanceOpen READ IsInstanceOpen NOTIFY IsInstanceOpenChanged)
    Q_PROPERTY(bool IsIndexVisible READ IsIndexVisible NOTIFY IsIndexVisibleChanged)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Strategies::StrategyWizardViewModel* Wizard READ Wizard WRITE SetWizard
                   NOTIFY WizardChanged)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Strategies::StrategyInstanceViewModel* ActiveInstance READ
                   ActiveInstance WRITE SetActiveInstance NOTIFY ActiveInstanceChanged)
    Q_PROPERTY(bool IsAllSelected READ IsAllSelected NOTIFY IsAllSelectedChanged)
    Q_PROPERTY(bool IsHedgingSelected READ IsHedgingSelected NOTIFY IsHedgingSelectedChanged)
    Q_PROPERTY(bool IsWaitingSelected READ IsWaitingSelected NOTIFY IsWaitingSelectedChanged)
    Q_PROPERTY(bool IsEndedSelected READ IsEndedSelected NOTIFY IsEndedSelectedChanged)
    Q_PROPERTY(bool IsNeedsAttentionSelected READ IsNeedsAttentionSelected NOTIFY IsNeedsAttentionSelectedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SetFilterCommand READ SetFilterCommand CONSTANT)
    Q_PROPERTY(QString CountAll READ CountAll NOTIFY CountAllChanged)
    Q_PROPERTY(QString CountHedging READ CountHedging NOTIFY CountHedgingChanged)
    Q_PROPERTY(QString CountWaiting READ CountWaiting NOTIFY CountWaitingChanged)
    Q_PROPERTY(QString CountEnded READ CountEnded NOTIFY CountEndedChanged)
    Q_PROPERTY(QString CountNeedsAttention READ CountNeedsAttention NOTIFY CountNeedsAttentionChanged)
    Q_PROPERTY(QString RunningSummary READ RunningSummary NOTIFY RunningSummaryChanged)
    Q_PROPERTY(QString CatalogSummary READ CatalogSummary NOTIFY CatalogSummaryChanged)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Instances READ Instances CONSTANT)
    Q_PROPERTY(bool HasInstances READ HasInstances NOTIFY HasInstancesChanged)
    Q_PROPERTY(bool HasNoInstances READ HasNoInstances NOTIFY HasNoInstancesChanged)
    Q_PROPERTY(QString EmptyHint READ EmptyHint NOTIFY EmptyHintChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RefreshCommand READ RefreshCommand CONSTANT)
    Q_PROPERTY(bool LedgerReadFailed READ LedgerReadFailed NOTIFY LedgerReadFailedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RetryLedgerReadCommand READ RetryLedgerReadCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenInstanceCommand READ OpenInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RestartInstanceCommand READ RestartInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* PauseInstanceCommand READ PauseInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* StopInstanceCommand READ StopInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ResumeInstanceCommand READ ResumeInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* EndInstanceCommand READ EndInstanceCommand CONSTANT)
    Q_PROPERTY(QVariantList Catalog READ CatalogList NOTIFY CatalogChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenWizardCommand READ OpenWizardCommand CONSTANT)
    Q_PROPERTY(bool HasActiveStrategyInstance READ HasActiveStrategyInstance NOTIFY HasActiveStrategyInstanceChanged)
    Q_PROPERTY(QString StrategyCreationBlockedHint READ StrategyCreationBlockedHint NOTIFY
                   StrategyCreationBlockedHintChanged)
public:
    using StrategyCatalogItem = Services::StrategyCatalogItem;
    using StrategyInstanceItem = Services::StrategyInstanceItem;
    using HedgingConfigPtr = std::shared_ptr<const Engine::HedgingConfig>;

    struct Dependencies {
        std::shared_ptr<Services::IGlobalSession> Session;                     // required
        std::shared_ptr<Services::IStrategyInstancesService> Instances;        // required
        std::shared_ptr<Services::IInstanceResumeCoordinator> ResumeCoordinator; // required
        std::shared_ptr<Services::IInstanceEndGuard> EndGuard;                 // required
        std::shared_ptr<Norv::Base::ITimeProvider> Time;                       // required
        std::shared_ptr<IUiPost> UiPost;                                       // required
        std::shared_ptr<Services::IToastService> Toasts;                       // optional
        std::shared_ptr<Norv::Base::ILogger> Logger;                           // optional
        // Optional, handed to the instance view: without them its positions, past sets and set
        // log stay empty.
        std::shared_ptr<Services::IExecutionLogReader> Ledger;
        std::shared_ptr<State::Repositories::IOrdersRepository> Orders;
        // Optional, handed to the instance view: the broker's words on a failed request.
        std::shared_ptr<State::Repositories::IStrategyEventsRepository> Events;
        // Optional: the wizard's start lists an account check's issues in it.
        std::shared_ptr<Dialogs::IModalAlertService> Alerts;
        // Optional, handed to the instance view: its rows' closes at the brokers.
        std::shared_ptr<Services::IInstanceLegCloser> LegCloser;
    };

    // The wizard opened for a catalogue entry, with the stored configuration of a restart or
    // none; the view model takes ownership. Tests replace it; by default a StrategyWizardViewModel.
    using WizardFactory = std::function<StrategyWizardViewModel*(const StrategyCatalogItem&, HedgingConfigPtr,
                                                                 std::function<void()> cancel)>;

    // ArgumentNullException naming "settings", "session", "instances", "resumeCoordinator",
    // "endGuard", "time" or "uiPost". The settings object is not owned.
    StrategiesIndexViewModel(AppSettingsViewModel* settings, Dependencies deps, QObject* parent = nullptr);
    ~StrategiesIndexViewModel() override;

    // Loads the instance service off the UI thread, then lists its rows. A failure is logged
    // and shown; the screen stays usable and lists what the service holds.
    QCoro::Task<void> InitializeAsync();

    void SetWizardFactory(WizardFactory factory);

    AppSettingsViewModel* Settings() const { return m_settings; }

    // ---- Layers
    bool IsWizardOpen() const { return m_isWizardOpen; }
    bool IsInstanceOpen() const { return m_isInstanceOpen; }
    bool IsIndexVisible() const { return !m_isWizardOpen && !m_isInstanceOpen; }
    StrategyWizardViewModel* Wizard() const { return m_wizard; }
    // A different wizard replaces (and disposes) the current one; the flag is the caller's.
    void SetWizard(StrategyWizardViewModel* value);
    StrategyInstanceViewModel* ActiveInstance() const { return m_activeInstance; }
    void SetActiveInstance(StrategyInstanceViewModel* value);
    // The wizard layer closes to the index and its view model is disposed (cancel, back, a start).
    void CloseWizard();
    // The instance layer closes to the index (or the wizard under it) and its view model is disposed.
    void CloseInstance();
    // What the shell's open-instance action runs: the instance with that id, when listed.
    void OpenInstance(const QString& instanceId);

    // ---- Filter and lists
    StrategiesFilter Filter() const { return m_filter; }
    void SetFilter(StrategiesFilter value);
    // "hedging", "waiting", "ended"; anything else is All.
    static StrategiesFilter ParseFilter(const QString& key);
    bool IsAllSelected() const { return m_filter == StrategiesFilter::All; }
    bool IsHedgingSelected() const { return m_filter == StrategiesFilter::Hedging; }
    bool IsWaitingSelected() const { return m_filter == StrategiesFilter::Waiting; }
    bool IsEndedSelected() const { return m_filter == StrategiesFilter::Ended; }
    bool IsNeedsAttentionSelected() const { return m_filter == StrategiesFilter::NeedsAttention; }
    CommandBase* SetFilterCommand() const;
    QString CountAll() const;
    QString CountHedging() const;
    QString CountWaiting() const;
    QString CountNeedsAttention() const;
    QString CountEnded() const;
    QString RunningSummary() const;
    QString CatalogSummary() const;
    RowListModel* Instances() const { return m_instances; }
    // Neither while the load has failed: a failed load is not an empty list.
    bool HasInstances() const { return m_instancesRead.Rows() && m_instances->Count() > 0; }
    bool HasNoInstances() const { return m_instancesRead.Rows() && m_instances->Count() == 0; }
    QString EmptyHint() const;
    CommandBase* RefreshCommand() const;
    // The instances' load: until the first load answers and after a failure the counts read
    // "—" and no row is listed; a failure says so and RetryLedgerReadCommand loads again.
    LedgerReadState InstancesReadState() const { return m_instancesRead.State(); }
    bool LedgerReadFailed() const { return m_instancesRead.HasFailed(); }
    CommandBase* RetryLedgerReadCommand() const;
    // Makes Instances the service's rows that pass the filter, in the service's order, by
    // inserts and removals only (a row that stays keeps its card); then the flags and the hint.
    void ApplyFilter();
    // After the service's list or a row's state changed: the counts, summaries, the active
    // flag and the commands' executability, then ApplyFilter.
    void RefreshDerivedFromSource();

    // ---- Instance commands (parameter: an instance id)
    CommandBase* OpenInstanceCommand() const;
    CommandBase* RestartInstanceCommand() const;
    CommandBase* PauseInstanceCommand() const;
    CommandBase* StopInstanceCommand() const;
    CommandBase* ResumeInstanceCommand() const;
    // How a stop that left a leg to the user is told, over this list's ledger and toasts; Home's
    // console tells its stops through it too.
    std::shared_ptr<const Services::StopOutcomeTeller> StopTeller() const { return m_stopTeller; }
    // The row Close's closer and toasts, for the other screens that show a leg.
    std::shared_ptr<Services::IInstanceLegCloser> LegCloser() const { return m_legCloser; }
    std::shared_ptr<Services::IToastService> Toasts() const { return m_toasts; }
    CommandBase* EndInstanceCommand() const;
    bool CanOpenInstance(const QString& id) const;
    bool CanRestartInstance(const QString& id) const;
    bool CanPauseInstance(const QString& id) const;
    bool CanStopInstance(const QString& id) const;
    bool CanResumeInstance(const QString& id) const;
    bool CanEndInstance(const QString& id) const;

    // ---- Catalogue
    const std::vector<StrategyCatalogItem>& Catalog() const { return m_catalog; }
    QVariantList CatalogList() const;
    CommandBase* OpenWizardCommand() const;
    bool CanOpenWizard(const QString& catalogId) const;
    // Some listed row is not ended, or the host runs an instance that no row lists.
    bool HasActiveStrategyInstance() const;
    QString StrategyCreationBlockedHint() const;

    // The row of the service's list with that id, or null.
    StrategyInstanceItem* FindRow(const QString& id) const;

signals:
    void IsWizardOpenChanged();
    void IsInstanceOpenChanged();
    void IsIndexVisibleChanged();
    void WizardChanged();
    void ActiveInstanceChanged();
    void IsAllSelectedChanged();
    void IsHedgingSelectedChanged();
    void IsWaitingSelectedChanged();
    void IsEndedSelectedChanged();
    void CountAllChanged();
    void CountHedgingChanged();
    void CountWaitingChanged();
    void CountNeedsAttentionChanged();
    void IsNeedsAttentionSelectedChanged();
    void CountEndedChanged();
    void RunningSummaryChanged();
    void CatalogSummaryChanged();
    void HasInstancesChanged();
    void HasNoInstancesChanged();
    void EmptyHintChanged();
    void LedgerReadFailedChanged();
    void CatalogChanged();
    void HasActiveStrategyInstanceChanged();
    void StrategyCreationBlockedHintChanged();

protected:
    QCoro::Task<void> DisposeAsyncCore() override;

private:
    enum class InstanceAction { Pause, Stop, Resume, End };

    bool IsDisposed() const { return m_disposed; }
    void CreateCommands();
    void SubscribeSource();
    void RebuildCatalog();
    void OnLanguageChanged();
    void SetIsWizardOpen(bool value);
    void SetIsInstanceOpen(bool value);
    void OpenWizard(const QString& catalogId, HedgingConfigPtr config);
    void RestartInstance(const QString& id);
    StrategyWizardViewModel* MakeWizard(const StrategyCatalogItem& entry, HedgingConfigPtr config);
    QCoro::Task<void> RunInstanceActionAsync(InstanceAction action, QString instanceId);
    void ReportFailure(InstanceAction action, const QString& instanceId, const QString& message);
    void NotifyInstanceCommands();
    void Raise(std::initializer_list<const char*> names);
    bool IsHosted(const QString& id) const;
    Engine::StrategyInstanceStatus EffectiveStatus(const StrategyInstanceItem& row) const;
    bool PassesFilter(const StrategyInstanceItem& row) const;
    int CountState(Services::StrategyInstanceState state) const;
    // The rows of that state, or "—" after a failed load.
    QString StateCountText(Services::StrategyInstanceState state) const;
    QString FormatKey(const char* key, std::initializer_list<Norv::Base::FormatArg> args) const;
    struct InstancesRead;
    void SetInstancesRead(LedgerRead<InstancesRead> read);
    static QCoro::Task<void> DisposeChild(QPointer<ViewModelBase> child);

    AppSettingsViewModel* m_settings = nullptr;
    std::shared_ptr<Services::IGlobalSession> m_session;
    std::shared_ptr<Services::IStrategyInstancesService> m_service;
    std::shared_ptr<Services::IInstanceResumeCoordinator> m_resume;
    std::shared_ptr<Services::IInstanceEndGuard> m_endGuard;
    std::shared_ptr<Services::IInstanceLegCloser> m_legCloser;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<IUiPost> m_uiPost;
    std::shared_ptr<Services::IToastService> m_toasts;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<Services::IExecutionLogReader> m_ledger;
    std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> m_events;
    std::shared_ptr<const Services::StopOutcomeTeller> m_stopTeller;
    std::shared_ptr<Dialogs::IModalAlertService> m_alerts;
    WizardFactory m_wizardFactory;

    RowListModel* m_source = nullptr;  // the service's list, not owned
    RowListModel* m_instances = nullptr;
    std::vector<StrategyCatalogItem> m_catalog;
    StrategiesFilter m_filter = StrategiesFilter::All;
    bool m_isWizardOpen = false;
    bool m_isInstanceOpen = false;
    QPointer<StrategyWizardViewModel> m_wizard;
    QPointer<StrategyInstanceViewModel> m_activeInstance;
    bool m_lastActive = false;
    bool m_disposed = false;
    std::vector<QMetaObject::Connection> m_connections;

    RelayCommand* m_setFilterCommand = nullptr;
    RelayCommand* m_refreshCommand = nullptr;
    RelayCommand* m_retryLedgerReadCommand = nullptr;
    struct InstancesRead {};  // the rows are the service's; this only says its load did not fail
    // Not read until the first load answers: the service's rows before it may be another
    // screen's, and its counts are not the ledger's yet.
    LedgerRead<InstancesRead> m_instancesRead;
    RelayCommand* m_openInstanceCommand = nullptr;
    RelayCommand* m_restartInstanceCommand = nullptr;
    AsyncRelayCommand* m_pauseInstanceCommand = nullptr;
    AsyncRelayCommand* m_stopInstanceCommand = nullptr;
    AsyncRelayCommand* m_resumeInstanceCommand = nullptr;
    AsyncRelayCommand* m_endInstanceCommand = nullptr;
    RelayCommand* m_openWizardCommand = nullptr;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
