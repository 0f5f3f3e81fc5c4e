/*
 * Presents the strategy instances and the catalogue of strategies to start, and runs the commands
 * on their cards. The rows live in the service's model m_source; its events lead to
 * RefreshDerivedFromSource, which raises the counts, has the commands rechecked and lets
 * ApplyFilter bring the filtered list m_instances in line. Pause, stop, resume and end are checked
 * against the row and the session's host, then run off the UI thread and report on return. A
 * wizard and a detail view open as layers, at most one of each, and are disposed asynchronously
 * when replaced.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyCatalogDefaults.h"

#include <QSet>

#include <span>
#include <utility>

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::FormatArg;
using Engine::StrategyInstanceStatus;
using Services::StrategyInstanceItem;
using Services::StrategyInstanceState;

namespace {

// The length is passed along, so text with an embedded null character is not cut short.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Gives the log a readable name. The numbers are InstanceAction values cast to int, so this switch
// has to be kept in step with the order of that enum.
const char* ActionName(int action) {
    switch (action) {
    case 0: return "Pause";
    case 1: return "Stop";
    case 2: return "Resume";
    default: return "End";
    }
}

// Commands take the instance id; a row object passed by a card counts as its id.
QString InstanceIdOf(const QVariant& parameter) {
    // A variant that holds no object gives a null pointer here, and qobject_cast of null is null,
    // so a plain text parameter falls through to toString.
    if (auto* row = qobject_cast<StrategyInstanceItem*>(parameter.value<QObject*>())) return row->Id();
    return parameter.toString();
}

} // namespace

StrategiesIndexViewModel::StrategiesIndexViewModel(AppSettingsViewModel* settings, Dependencies deps, QObject* parent)
    : ViewModelBase(parent) {
    if (settings == nullptr) throw Norv::Base::ArgumentNullException("settings");
    // These six pass through Required, while toasts, ledger, orders, events, alerts and the leg
    // closer are taken as given. That is why m_toasts is tested before this class calls it.
    m_session = Norv::Base::Required(std::move(deps.Session), "session");
    m_service = Norv::Base::Required(std::move(deps.Instances), "instances");
    m_resume = Norv::Base::Required(std::move(deps.ResumeCoordinator), "resumeCoordinator");
    m_endGuard = Norv::Base::Required(std::move(deps.EndGuard), "endGuard");
    m_time = Norv::Base::Required(std::move(deps.Time), "time");
    m_uiPost = Norv::Base::Required(std::move(deps.UiPost), "uiPost");
    m_toasts = std::move(deps.Toasts);
    m_logger = deps.Logger ? std::move(deps.Logger) : Norv::Base::NullLogger();
    m_ledger = std::move(deps.Ledger);
    m_orders = std::move(deps.Orders);
    m_events = std::move(deps.Events);
    // Has to follow the four assignments it reads from. It is shared so that a stop still running
    // on a worker can keep it alive after this object is gone.
    m_stopTeller = std::make_shared<const Services::StopOutcomeTeller>(m_orders, m_events, m_toasts, m_logger);
    m_alerts = std::move(deps.Alerts);
    m_legCloser = std::move(deps.LegCloser);
    m_settings = settings;

    // Must exist before the ApplyFilter call at the end of the constructor, which walks it.
    m_instances = new RowListModel(StrategyInstanceItem::staticMetaObject, this);
    CreateCommands();
    RebuildCatalog();
    connect(m_settings, &AppSettingsViewModel::LanguageChanged, this, &StrategiesIndexViewModel::OnLanguageChanged);
    SubscribeSource();
    // Needs m_source, which SubscribeSource has just set. It is the starting value that
    // RefreshDerivedFromSource compares with, so an unchanged state raises nothing on the first
    // refresh.
    m_lastActive = HasActiveStrategyInstance();
    ApplyFilter();
}

StrategiesIndexViewModel::~StrategiesIndexViewModel() {
    // QObject would drop these connections too, but only in its own destructor, when the members
    // that the handlers use are already destroyed.
    for (auto& connection : m_connections) QObject::disconnect(connection);
}

QCoro::Task<void> StrategiesIndexViewModel::InitializeAsync() {
    if (IsDisposed()) co_return;
    const std::stop_token lifetime = LifetimeToken();
    auto service = m_service;
    // The object can be destroyed while the load runs. After the await this pointer is tested
    // before any member is touched, and the worker gets its own copy of the service pointer
    // instead of reaching through this object.
    QPointer<StrategiesIndexViewModel> self(this);
    try {
        auto load = RunOffUiThread([service](std::stop_token token) { service->EnsureInitialized(token); }, lifetime);
        co_await std::move(load);
        if (self == nullptr || IsDisposed()) co_return;
        // The rows themselves stay in m_source; an empty value is enough here because it only
        // records that the read succeeded.
        SetInstancesRead(LedgerRead<InstancesRead>::Read({}));
    } catch (const Norv::Base::OperationCanceledException&) {
        // A cancelled load leaves the read state as it was, shows no message and skips the refresh
        // below.
        co_return;
    } catch (const std::exception& error) {
        if (self == nullptr || IsDisposed()) co_return;
        m_logger->LogError(Norv::Base::EventId{}, std::current_exception(), "Loading the strategy instances failed.");
        if (m_toasts) m_toasts->Error(FormatKey("ToastInstanceActionFailedFmt", {std::string(error.what())}));
        // The list says so in its place: the rows it would show are not what the ledger holds.
        SetInstancesRead(LedgerRead<InstancesRead>::Failed());
    }
    if (self == nullptr || IsDisposed()) co_return;
    // Reached after success and after failure alike: the counts and the list depend on the read
    // state as well as on the rows, so a failed load must refresh them too.
    RefreshDerivedFromSource();
}

void StrategiesIndexViewModel::SetInstancesRead(LedgerRead<InstancesRead> read) {
    const LedgerReadState was = m_instancesRead.State();
    m_instancesRead = std::move(read);
    // Only the kind of result is compared. A second successful read therefore raises nothing here,
    // and changed rows are announced through the refresh.
    if (was == m_instancesRead.State()) return;
    Raise({"LedgerReadFailed", "HasInstances", "HasNoInstances"});
}

void StrategiesIndexViewModel::SetWizardFactory(WizardFactory factory) { m_wizardFactory = std::move(factory); }

// ---- Commands

void StrategiesIndexViewModel::CreateCommands() {
    m_setFilterCommand = new RelayCommand(
        [this](const QVariant& parameter) { SetFilter(ParseFilter(parameter.toString())); }, {}, this);
    // Kept without an action: the list follows the service's change events on its own.
    m_refreshCommand = new RelayCommand([] {}, {}, this);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and InitializeAsync deals with standard exceptions itself.
    m_retryLedgerReadCommand = new RelayCommand([this] { [[maybe_unused]] auto load = InitializeAsync(); }, {}, this);
    m_openInstanceCommand = new RelayCommand([this](const QVariant& p) { OpenInstance(InstanceIdOf(p)); },
                                             [this](const QVariant& p) { return CanOpenInstance(InstanceIdOf(p)); },
                                             this);
    m_restartInstanceCommand = new RelayCommand(
        [this](const QVariant& p) { RestartInstance(InstanceIdOf(p)); },
        [this](const QVariant& p) { return CanRestartInstance(InstanceIdOf(p)); }, this);
    // Builds the four asynchronous commands from one pattern. The action is captured by value,
    // because the lambdas outlive this call, and the permission test uses the same Can methods
    // that RunInstanceActionAsync asks again when it starts.
    const auto make = [this](InstanceAction action) {
        return new AsyncRelayCommand(
            [this, action](QVariant p) { return RunInstanceActionAsync(action, InstanceIdOf(p)); },
            [this, action](const QVariant& p) {
                const QString id = InstanceIdOf(p);
                switch (action) {
                case InstanceAction::Pause: return CanPauseInstance(id);
                case InstanceAction::Stop: return CanStopInstance(id);
                case InstanceAction::Resume: return CanResumeInstance(id);
                case InstanceAction::End: return CanEndInstance(id);
                }
                return false;
            },
            this);
    };
    m_pauseInstanceCommand = make(InstanceAction::Pause);
    m_stopInstanceCommand = make(InstanceAction::Stop);
    m_resumeInstanceCommand = make(InstanceAction::Resume);
    m_endInstanceCommand = make(InstanceAction::End);
    m_openWizardCommand = new RelayCommand([this](const QVariant& p) { OpenWizard(p.toString(), nullptr); },
                                           [this](const QVariant& p) { return CanOpenWizard(p.toString()); }, this);
}

CommandBase* StrategiesIndexViewModel::SetFilterCommand() const { return m_setFilterCommand; }
CommandBase* StrategiesIndexViewModel::RefreshCommand() const { return m_refreshCommand; }
CommandBase* StrategiesIndexViewModel::RetryLedgerReadCommand() const { return m_retryLedgerReadCommand; }
CommandBase* StrategiesIndexViewModel::OpenInstanceCommand() const { return m_openInstanceCommand; }
CommandBase* StrategiesIndexViewModel::RestartInstanceCommand() const { return m_restartInstanceCommand; }
CommandBase* StrategiesIndexViewModel::PauseInstanceCommand() const { return m_pauseInstanceCommand; }
CommandBase* StrategiesIndexViewModel::StopInstanceCommand() const { return m_stopInstanceCommand; }
CommandBase* StrategiesIndexViewModel::ResumeInstanceCommand() const { return m_resumeInstanceCommand; }
CommandBase* StrategiesIndexViewModel::EndInstanceCommand() const { return m_endInstanceCommand; }
CommandBase* StrategiesIndexViewModel::OpenWizardCommand() const { return m_openWizardCommand; }

void StrategiesIndexViewModel::NotifyInstanceCommands() {
    // These are the commands whose permission depends on the rows, the host or the catalogue. The
    // filter, refresh and retry commands have no permission test, so they are left out.
    for (CommandBase* command : std::initializer_list<CommandBase*>{
             m_openInstanceCommand, m_restartInstanceCommand, m_pauseInstanceCommand, m_stopInstanceCommand,
             m_resumeInstanceCommand, m_endInstanceCommand, m_openWizardCommand}) {
        if (command != nullptr) command->NotifyCanExecuteChanged();
    }
}

// Tells whether the session's host is driving this very instance. A missing host, missing instance
// information or an empty id all count as no.
bool StrategiesIndexViewModel::IsHosted(const QString& id) const {
    if (id.isEmpty()) return false;
    const auto host = m_session->StrategyHost();
    if (!host) return false;
    const auto info = host->CurrentInstanceInfo();
    return info && Utf8(info->InstanceId) == id;
}

// For the hosted instance the host's live status wins over the one stored in the row, which may
// lag behind. The host is fetched again and tested because it can go away after IsHosted has
// answered; the row's status is then used.
StrategyInstanceStatus StrategiesIndexViewModel::EffectiveStatus(const StrategyInstanceItem& row) const {
    if (IsHosted(row.Id())) {
        if (const auto host = m_session->StrategyHost()) {
            if (const auto status = host->CurrentStatus()) return *status;
        }
    }
    return row.DetailedStatus();
}

bool StrategiesIndexViewModel::CanOpenInstance(const QString& id) const { return FindRow(id) != nullptr; }

bool StrategiesIndexViewModel::CanRestartInstance(const QString& id) const {
    const StrategyInstanceItem* row = FindRow(id);
    // A restart needs an ended row that still has its configuration, and no other active instance,
    // since only one may exist at a time.
    return row != nullptr && row->State() == StrategyInstanceState::Ended && row->Config() != nullptr &&
           !HasActiveStrategyInstance();
}

bool StrategiesIndexViewModel::CanPauseInstance(const QString& id) const {
    const StrategyInstanceItem* row = FindRow(id);
    if (row == nullptr || !IsHosted(id)) return false;
    // Paused is in this list because the same command works as a toggle: RunInstanceActionAsync
    // resumes a host that is already paused and pauses it otherwise.
    switch (EffectiveStatus(*row)) {
    case StrategyInstanceStatus::WaitingEntry:
    case StrategyInstanceStatus::Hedging:
    case StrategyInstanceStatus::Cooldown:
    case StrategyInstanceStatus::Paused: return true;
    default: return false;
    }
}

bool StrategiesIndexViewModel::CanStopInstance(const QString& id) const {
    const StrategyInstanceItem* row = FindRow(id);
    // A row that waits for manual intervention is offered End instead, and one that is already
    // stopping cannot be stopped twice.
    return row != nullptr && IsHosted(id) && !row->IsRuntimeManualIntervention() &&
           EffectiveStatus(*row) != StrategyInstanceStatus::Stopping;
}

bool StrategiesIndexViewModel::CanResumeInstance(const QString& id) const {
    const StrategyInstanceItem* row = FindRow(id);
    return row != nullptr && row->CanResume();
}

bool StrategiesIndexViewModel::CanEndInstance(const QString& id) const {
    const StrategyInstanceItem* row = FindRow(id);
    if (row == nullptr || row->State() == StrategyInstanceState::Ended) return false;
    // A parked row is offered End whenever no engine drives it, resumable or not.
    return row->IsRuntimeManualIntervention() || (row->IsParked() && !IsHosted(id));
}

// Runs one card action from the check to the report. The id is taken by value so that the
// coroutine frame owns it across the await; a reference could outlive the caller's string.
// Permission and disposal are tested before the work starts, the work itself runs off the UI
// thread, and the result is reported only if this object still lives and is not disposed.
QCoro::Task<void> StrategiesIndexViewModel::RunInstanceActionAsync(InstanceAction action, QString instanceId) {
    if (IsDisposed()) co_return;
    // The row is checked again now: a card may have been pressed for a row that moved on.
    bool allowed = false;
    switch (action) {
    case InstanceAction::Pause: allowed = CanPauseInstance(instanceId); break;
    case InstanceAction::Stop: allowed = CanStopInstance(instanceId); break;
    case InstanceAction::Resume: allowed = CanResumeInstance(instanceId); break;
    case InstanceAction::End: allowed = CanEndInstance(instanceId); break;
    }
    if (!allowed) co_return;
    const std::stop_token lifetime = LifetimeToken();
    QPointer<StrategiesIndexViewModel> self(this);
    // Copies of the shared pointers go into the worker's lambda, so it does not touch this object,
    // which may be destroyed before the work ends.
    auto session = m_session;
    auto resume = m_resume;
    auto endGuard = m_endGuard;
    QString failure;
    // Set only by a stop that left a leg to the user: the sets it left, as the ledger holds them.
    std::optional<std::vector<Services::StopOutcomeTeller::LeftSet>> left;
    auto teller = m_stopTeller;
    try {
        auto work = RunOffUiThread(
            [session, resume, endGuard, teller, action, id = instanceId.toStdString()](
                std::stop_token token) -> std::optional<std::vector<Services::StopOutcomeTeller::LeftSet>> {
                // Resume and End work by id alone and need no running host, so they are handled
                // before the host is looked up.
                if (action == InstanceAction::Resume) {
                    (void)resume->Resume(id, token);
                    return std::nullopt;
                }
                if (action == InstanceAction::End) {
                    (void)endGuard->End(id, token);
                    return std::nullopt;
                }
                // The host may have moved on while the call waited for a worker.
                const auto host = session->StrategyHost();
                const auto info = host ? host->CurrentInstanceInfo() : nullptr;
                // Pause and stop act on the host and not on an id. If the host has changed from
                // instance "a" to "b" in the meantime, a stop meant for "a" would hit "b", so the
                // action ends quietly here.
                if (!info || info->InstanceId != id) return std::nullopt;
                if (action == InstanceAction::Stop) {
                    // Has to be read before the stop, since the stop changes what is open.
                    // ReadLeft gets this earlier list when the outcome is LeftToUser; any other
                    // outcome leaves nothing to tell.
                    const auto open = teller->OpenSets(id);
                    if (session->StopStrategy(Engine::StopReason::UserStop, token) != Engine::StopOutcome::LeftToUser) {
                        return std::nullopt;
                    }
                    return teller->ReadLeft(open);
                }
                // The status is read now and not when the button was pressed, so the toggle
                // follows what the host is doing at this moment.
                if (host->CurrentStatus() == StrategyInstanceStatus::Paused) {
                    host->Resume(token);
                } else {
                    host->Pause(token);
                }
                return std::nullopt;
            },
            lifetime);
        left = co_await std::move(work);
    } catch (const Norv::Base::OperationCanceledException&) {
        // A cancellation caused by the end of this object's own lifetime stays silent. One that
        // comes from elsewhere is shown to the user as a failure.
        if (lifetime.stop_requested()) co_return;
        failure = QStringLiteral("cancelled");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        // The logger is a member, so it may be reached only while this object exists.
        if (self != nullptr) {
            m_logger->LogError(Norv::Base::EventId{}, std::current_exception(),
                               "Strategy command {Command} failed for instance {InstanceId}.",
                               std::string(ActionName(static_cast<int>(action))), instanceId.toStdString());
        }
    }
    if (self == nullptr || IsDisposed()) co_return;
    // Tests for null and not for empty: an exception with an empty message still gives a non-null
    // string, and that failure must be reported too.
    if (!failure.isNull()) ReportFailure(action, instanceId, failure);
    // A stop that could not close a leg is no end: the user is told the instance needs them.
    if (left) m_stopTeller->Tell(*left, *m_settings);
    // Runs after success and failure, since either can leave the host in a state that allows
    // different commands.
    NotifyInstanceCommands();
}

void StrategiesIndexViewModel::ReportFailure(InstanceAction, const QString&, const QString& message) {
    if (!m_toasts) return;
    const QByteArray utf8 = message.toUtf8();
    m_toasts->Error(FormatKey("ToastInstanceActionFailedFmt", {std::string(utf8.constData(), utf8.size())}));
}

// ---- Layers

void StrategiesIndexViewModel::SetIsWizardOpen(bool value) {
    if (m_isWizardOpen == value) return;
    m_isWizardOpen = value;
    Raise({"IsWizardOpen", "IsIndexVisible"});
}

void StrategiesIndexViewModel::SetIsInstanceOpen(bool value) {
    if (m_isInstanceOpen == value) return;
    m_isInstanceOpen = value;
    Raise({"IsInstanceOpen", "IsIndexVisible"});
}

// Takes a child layer out of ownership, waits for its asynchronous disposal and then deletes it.
// The caller must already have cleared or replaced its own pointer, because the child is going
// away from here on.
QCoro::Task<void> StrategiesIndexViewModel::DisposeChild(QPointer<ViewModelBase> child) {
    if (child == nullptr) co_return;
    // Off this object's children, so it does not die with a parent that is still disposing it.
    child->setParent(nullptr);
    auto disposal = child->DisposeAsync();
    co_await std::move(disposal);
    // The child is tested again because it may have been destroyed during the await. deleteLater
    // postpones the deletion to the event loop, as the close may have been called from inside the
    // child itself.
    if (child != nullptr) child->deleteLater();
}

void StrategiesIndexViewModel::SetWizard(StrategyWizardViewModel* value) {
    if (m_wizard == value) return;
    QPointer<ViewModelBase> previous = m_wizard.data();
    // Only an object without a parent is adopted, so a wizard that already has an owner keeps it.
    if (value != nullptr && value->parent() == nullptr) value->setParent(this);
    m_wizard = value;
    Raise({"Wizard"});
    // Comes after the new value is announced, so views have been told to let go of the old wizard
    // before its disposal begins. The task is not awaited, and closing does not block on it.
    if (previous != nullptr) [[maybe_unused]] auto released = DisposeChild(previous);
}

void StrategiesIndexViewModel::SetActiveInstance(StrategyInstanceViewModel* value) {
    if (m_activeInstance == value) return;
    QPointer<ViewModelBase> previous = m_activeInstance.data();
    if (value != nullptr && value->parent() == nullptr) value->setParent(this);
    m_activeInstance = value;
    Raise({"ActiveInstance"});
    if (previous != nullptr) [[maybe_unused]] auto released = DisposeChild(previous);
}

void StrategiesIndexViewModel::CloseWizard() {
    // The layer is hidden first and released second, so it is not on show with an empty wizard
    // behind it.
    SetIsWizardOpen(false);
    SetWizard(nullptr);
}

void StrategiesIndexViewModel::CloseInstance() {
    SetIsInstanceOpen(false);
    SetActiveInstance(nullptr);
}

void StrategiesIndexViewModel::OpenInstance(const QString& instanceId) {
    if (IsDisposed()) return;
    StrategyInstanceItem* row = FindRow(instanceId);
    if (row == nullptr) return;
    StrategyInstanceViewModel::Dependencies deps{m_session, m_time,   m_toasts, m_logger,
                                                 m_uiPost,  m_ledger, m_orders, m_events,
                                                 m_resumeInstanceCommand, m_endInstanceCommand, m_legCloser};
    // The callbacks below can be called after this object is gone, so they hold a guarded pointer
    // instead of this. The restart callback keeps the id and not the row, and RestartInstance
    // looks the row up again when it is called.
    QPointer<StrategiesIndexViewModel> self(this);
    auto* detail = new StrategyInstanceViewModel(
        row, m_settings, std::move(deps),
        [self] {
            if (self != nullptr) self->CloseInstance();
        },
        [self, instanceId](const HedgingConfigPtr&) {
            if (self != nullptr) self->RestartInstance(instanceId);
        },
        this);
    // The detail is set before the open flag, so that the layer has its content when it appears.
    SetActiveInstance(detail);
    SetIsInstanceOpen(true);
}

void StrategiesIndexViewModel::RestartInstance(const QString& id) {
    if (!CanRestartInstance(id)) return;
    const StrategyInstanceItem* row = FindRow(id);
    // Taken before the detail closes. After CloseInstance neither the row nor the id is used,
    // which matters because the id may be a reference into a callback owned by the detail being
    // released.
    HedgingConfigPtr config = row->Config();
    CloseInstance();
    OpenWizard(QStringLiteral("hedging"), std::move(config));
}

StrategyWizardViewModel* StrategiesIndexViewModel::MakeWizard(const StrategyCatalogItem& entry,
                                                              HedgingConfigPtr config) {
    QPointer<StrategiesIndexViewModel> self(this);
    auto cancel = [self] {
        if (self != nullptr) self->CloseWizard();
    };
    // A factory replaces all that follows: it gets the configuration and the cancel callback
    // itself, and neither the start services nor LoadConfiguration is applied to its wizard here.
    if (m_wizardFactory) return m_wizardFactory(entry, std::move(config), std::move(cancel));
    auto* wizard = new StrategyWizardViewModel(m_settings, entry, m_session, m_time, m_uiPost, std::move(cancel));
    // After a start the wizard closes to the index, where the service adds the new card. The
    // close is posted: the wizard calls back from inside its own start.
    auto uiPost = m_uiPost;
    wizard->SetStartServices(
        m_alerts,
        [self, uiPost](const std::string&) {
            uiPost->Post([self] {
                if (self != nullptr) self->CloseWizard();
            });
        },
        m_logger);
    // A configuration is present on a restart; a new wizard gets none and keeps its own starting
    // values.
    if (config) wizard->LoadConfiguration(*config);
    return wizard;
}

void StrategiesIndexViewModel::OpenWizard(const QString& catalogId, HedgingConfigPtr config) {
    if (IsDisposed()) return;
    // A restart carries its own configuration; a new wizard needs an entry that can be configured.
    if (!config && !CanOpenWizard(catalogId)) return;
    // A restart skips the check that the catalogue entry is available, but the rule of one active
    // instance still holds for it.
    if (config && HasActiveStrategyInstance()) return;
    // Points into m_catalog, which RebuildCatalog replaces on a language change, so it must not be
    // kept beyond this call.
    const StrategyCatalogItem* entry = nullptr;
    for (const StrategyCatalogItem& item : m_catalog) {
        if (item.Id == catalogId) {
            entry = &item;
            break;
        }
    }
    if (entry == nullptr) return;
    StrategyWizardViewModel* wizard = MakeWizard(*entry, std::move(config));
    // A factory may return nothing. The wizard that is open, if there is one, then stays
    // untouched.
    if (wizard == nullptr) return;
    SetWizard(wizard);
    SetIsWizardOpen(true);
}

// ---- Filter and lists

StrategiesFilter StrategiesIndexViewModel::ParseFilter(const QString& key) {
    // Keys must match exactly, case included. Any other text, an empty one too, selects all rows.
    if (key == QLatin1String("hedging")) return StrategiesFilter::Hedging;
    if (key == QLatin1String("waiting")) return StrategiesFilter::Waiting;
    if (key == QLatin1String("ended")) return StrategiesFilter::Ended;
    if (key == QLatin1String("needsAttention")) return StrategiesFilter::NeedsAttention;
    return StrategiesFilter::All;
}

void StrategiesIndexViewModel::SetFilter(StrategiesFilter value) {
    if (m_filter == value) return;
    m_filter = value;
    Raise({"IsAllSelected", "IsHedgingSelected", "IsWaitingSelected", "IsEndedSelected", "IsNeedsAttentionSelected"});
    ApplyFilter();
}

bool StrategiesIndexViewModel::PassesFilter(const StrategyInstanceItem& row) const {
    switch (m_filter) {
    case StrategiesFilter::Hedging: return row.State() == StrategyInstanceState::Hedging;
    case StrategiesFilter::Waiting: return row.State() == StrategyInstanceState::Waiting;
    case StrategiesFilter::Ended: return row.State() == StrategyInstanceState::Ended;
    case StrategiesFilter::NeedsAttention: return row.State() == StrategyInstanceState::NeedsAttention;
    case StrategiesFilter::All: break;
    }
    return true;
}

void StrategiesIndexViewModel::ApplyFilter() {
    QList<QObject*> target;
    // While the read state offers no rows, the target stays empty and the list is emptied with it,
    // even if the source model still holds rows.
    if (m_source != nullptr && m_instancesRead.Rows()) {
        target.reserve(m_source->Count());
        for (QObject* row : m_source->Rows()) {
            // This cast is unchecked here and wherever the source is walked, so the source model
            // may hold nothing but StrategyInstanceItem rows.
            if (PassesFilter(*static_cast<const StrategyInstanceItem*>(row))) target.append(row);
        }
    }
    const bool hadInstances = HasInstances();
    // Rows that leave go first, then the list is walked in the target's order: a row out of
    // place moves by a removal and an insert, so every kept row stays the same object.
    QSet<const QObject*> wanted;
    wanted.reserve(target.size());
    for (QObject* row : std::as_const(target)) wanted.insert(row);
    // Walks backwards, so a removal does not shift the positions that are still to be visited.
    for (int i = m_instances->Count() - 1; i >= 0; --i) {
        if (!wanted.contains(m_instances->At(i))) m_instances->RemoveAt(i);
    }
    // Before step i the first i entries already match the target, so a misplaced row is found
    // further down and its removal leaves position i valid. With the list A, B, C and the target
    // C, A, B, step 0 takes C from position 2 and inserts it at 0, and the other two steps find A
    // and B in place.
    for (int i = 0; i < target.size(); ++i) {
        QObject* row = target.at(i);
        if (i < m_instances->Count() && m_instances->At(i) == row) continue;
        const int listed = m_instances->IndexOf(row);
        if (listed >= 0) m_instances->RemoveAt(listed);
        m_instances->Insert(i, row);
    }
    // Compared with the value from before the edits, so views switch between list and empty text
    // only when the answer really changed.
    if (hadInstances != HasInstances()) Raise({"HasInstances", "HasNoInstances"});
    Raise({"EmptyHint"});
}

void StrategiesIndexViewModel::RefreshDerivedFromSource() {
    if (IsDisposed()) return;
    Raise({"CountAll", "CountHedging", "CountWaiting", "CountEnded", "CountNeedsAttention", "RunningSummary"});
    const bool active = HasActiveStrategyInstance();
    // This property depends on the host as well as the rows, so it is compared with the last
    // announced value instead of being raised at every refresh.
    if (active != m_lastActive) {
        m_lastActive = active;
        Raise({"HasActiveStrategyInstance"});
    }
    NotifyInstanceCommands();
    ApplyFilter();
}

int StrategiesIndexViewModel::CountState(StrategyInstanceState state) const {
    if (m_source == nullptr) return 0;
    int count = 0;
    // Counts the whole source and not the filtered list, so the numbers stay the same when the
    // user picks another filter.
    for (QObject* row : m_source->Rows()) {
        if (static_cast<const StrategyInstanceItem*>(row)->State() == state) ++count;
    }
    return count;
}

// Counts of the rows read; "—" after a failed load.
QString StrategiesIndexViewModel::CountAll() const {
    return FigureFormat::Number(m_instancesRead.FigureOf([this](const InstancesRead&) {
        return static_cast<long long>(m_source ? m_source->Count() : 0);
    }), "F0");
}
QString StrategiesIndexViewModel::CountHedging() const { return StateCountText(StrategyInstanceState::Hedging); }
QString StrategiesIndexViewModel::CountWaiting() const { return StateCountText(StrategyInstanceState::Waiting); }
QString StrategiesIndexViewModel::CountEnded() const { return StateCountText(StrategyInstanceState::Ended); }
QString StrategiesIndexViewModel::CountNeedsAttention() const {
    return StateCountText(StrategyInstanceState::NeedsAttention);
}

QString StrategiesIndexViewModel::StateCountText(StrategyInstanceState state) const {
    return FigureFormat::Number(m_instancesRead.FigureOf([this, state](const InstancesRead&) {
        return static_cast<long long>(CountState(state));
    }), "F0");
}

QString StrategiesIndexViewModel::RunningSummary() const {
    if (!m_instancesRead.Rows()) {
        // Both placeholders get the mark for a figure that was not read, so a failed load is not
        // mistaken for zero instances.
        const std::string notRead = FigureFormat::NotRead.toStdString();
        return FormatKey("IxRunningSummaryFmt", {notRead, notRead});
    }
    const int total = m_source ? m_source->Count() : 0;
    // Every row that has not ended counts as active: with five rows, two of them ended, the format
    // receives 3 and 5.
    const int active = total - CountState(StrategyInstanceState::Ended);
    return FormatKey("IxRunningSummaryFmt", {active, total});
}

QString StrategiesIndexViewModel::CatalogSummary() const {
    int ready = 0;
    for (const StrategyCatalogItem& item : m_catalog) {
        if (item.Available) ++ready;
    }
    return FormatKey("IxCatalogSummaryFmt", {static_cast<int>(m_catalog.size()), ready});
}

QString StrategiesIndexViewModel::EmptyHint() const {
    switch (m_filter) {
    case StrategiesFilter::Hedging: return m_settings->Translate(QStringLiteral("IxEmptyHedging"));
    case StrategiesFilter::Waiting: return m_settings->Translate(QStringLiteral("IxEmptyWaiting"));
    case StrategiesFilter::Ended: return m_settings->Translate(QStringLiteral("IxEmptyEnded"));
    case StrategiesFilter::NeedsAttention: return m_settings->Translate(QStringLiteral("IxEmptyNeedsAttention"));
    case StrategiesFilter::All: break;
    }
    return m_settings->Translate(QStringLiteral("IxEmptyAll"));
}

StrategyInstanceItem* StrategiesIndexViewModel::FindRow(const QString& id) const {
    // Searches the source and not the filtered list, so the commands of an open instance go on
    // working when the filter hides its card.
    if (id.isEmpty() || m_source == nullptr) return nullptr;
    for (QObject* row : m_source->Rows()) {
        auto* item = static_cast<StrategyInstanceItem*>(row);
        if (item->Id() == id) return item;
    }
    return nullptr;
}

// ---- Catalogue

void StrategiesIndexViewModel::RebuildCatalog() { m_catalog = StrategyCatalogDefaults::Build(*m_settings); }

QVariantList StrategiesIndexViewModel::CatalogList() const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(m_catalog.size()));
    for (const StrategyCatalogItem& item : m_catalog) list.append(QVariant::fromValue(item));
    return list;
}

bool StrategiesIndexViewModel::CanOpenWizard(const QString& catalogId) const {
    // Refuses any entry while an instance is active, then asks for a catalogue entry with this id
    // that is also marked available.
    if (catalogId.isEmpty() || HasActiveStrategyInstance()) return false;
    for (const StrategyCatalogItem& item : m_catalog) {
        if (item.Id == catalogId && item.Available) return true;
    }
    return false;
}

// Answers whether an instance stands in the way of a new one. The rows are asked first, where
// anything not ended counts; the host is asked only when they show none, for an instance that runs
// before its row has arrived.
bool StrategiesIndexViewModel::HasActiveStrategyInstance() const {
    if (m_source != nullptr) {
        for (QObject* row : m_source->Rows()) {
            if (static_cast<const StrategyInstanceItem*>(row)->State() != StrategyInstanceState::Ended) return true;
        }
    }
    const auto host = m_session->StrategyHost();
    if (!host || !host->IsRunning()) return false;
    // Read without the host's lock.
    const auto info = host->CurrentInstanceInfo();
    if (!info || info->InstanceId.empty()) return false;
    // At this point every row in the source has ended. If the host's instance has a row, that row
    // says it is over and nothing is active; only an instance without a row still counts.
    return FindRow(Utf8(info->InstanceId)) == nullptr;
}

QString StrategiesIndexViewModel::StrategyCreationBlockedHint() const {
    return m_settings->Translate(QStringLiteral("StrategySingleInstanceOnly"));
}

void StrategiesIndexViewModel::OnLanguageChanged() {
    if (IsDisposed()) return;
    // The catalogue is built from the settings and stored, so it must be rebuilt before the names
    // are raised, or views would reread the old texts.
    RebuildCatalog();
    Raise({"Catalog", "RunningSummary", "CatalogSummary", "EmptyHint", "StrategyCreationBlockedHint"});
}

// ---- Source

void StrategiesIndexViewModel::SubscribeSource() {
    m_source = m_service->Instances();
    // Without a source there is nothing to connect to, and the methods that read m_source test it
    // for null.
    if (m_source == nullptr) return;
    const auto refresh = [this] { RefreshDerivedFromSource(); };
    // Each connection is kept so that disposal and the destructor can break it by hand. Rows that
    // come, go, move or are reset all lead to the same full refresh.
    m_connections.push_back(connect(m_source, &QAbstractItemModel::rowsInserted, this, refresh));
    m_connections.push_back(connect(m_source, &QAbstractItemModel::rowsRemoved, this, refresh));
    m_connections.push_back(connect(m_source, &QAbstractItemModel::rowsMoved, this, refresh));
    m_connections.push_back(connect(m_source, &QAbstractItemModel::modelReset, this, refresh));
    m_connections.push_back(connect(m_service.get(), &Services::IStrategyInstancesService::ItemStateChanged, this,
                                    [this](const QString&) { RefreshDerivedFromSource(); }));
    // What the commands' executability reads of a row besides its state.
    const QList<int> commandRoles{m_source->RoleOf("DetailedStatus"), m_source->RoleOf("CanResume"),
                                  m_source->RoleOf("IsRuntimeManualIntervention"), m_source->RoleOf("IsPaused")};
    // A changed row is a frequent event, so only a change to one of the command roles has the
    // commands rechecked, once per event. State changes arrive through ItemStateChanged, which
    // also updates the counts and the list.
    m_connections.push_back(connect(m_source, &QAbstractItemModel::dataChanged, this,
                                    [this, commandRoles](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                                        for (int role : roles) {
                                            if (commandRoles.contains(role)) {
                                                NotifyInstanceCommands();
                                                return;
                                            }
                                        }
                                    }));
}

// ---- Helpers

void StrategiesIndexViewModel::Raise(std::initializer_list<const char*> names) {
    for (const char* name : names) OnPropertyChanged(QString::fromLatin1(name));
}

QString StrategiesIndexViewModel::FormatKey(const char* key, std::initializer_list<FormatArg> args) const {
    const QString text = m_settings->Translate(QString::fromLatin1(key));
    const QByteArray format = text.toUtf8();
    try {
        // The view points into the local byte array, which has to stay alive until the call
        // returns.
        return Utf8(Norv::Base::FormatComposite(std::string_view(format.constData(), format.size()),
                                                std::span<const FormatArg>(args.begin(), args.size()),
                                                m_settings->Culture()));
    } catch (const Norv::Base::FormatException&) {
        // A translation with a malformed placeholder is shown unformatted, so a bad text does not
        // break the page or hide an error message.
        return text;
    }
}

// ---- Disposal

QCoro::Task<void> StrategiesIndexViewModel::DisposeAsyncCore() {
    m_disposed = true;
    // Done before the first await, so that events from the source no longer reach this object
    // while its children are being disposed.
    for (auto& connection : m_connections) QObject::disconnect(connection);
    m_connections.clear();
    m_instances->Clear();
    // The children move to guarded locals and the members are cleared first, so other code that
    // runs during the awaits does not find a layer that is half disposed.
    QPointer<ViewModelBase> wizard = m_wizard.data();
    QPointer<ViewModelBase> instance = m_activeInstance.data();
    m_wizard = nullptr;
    m_activeInstance = nullptr;
    if (wizard != nullptr) {
        auto released = DisposeChild(wizard);
        // Unlike the setters, disposal waits for each child in turn, so it is complete only when
        // the wizard and the detail have both finished.
        co_await std::move(released);
    }
    if (instance != nullptr) {
        auto released = DisposeChild(instance);
        co_await std::move(released);
    }
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
