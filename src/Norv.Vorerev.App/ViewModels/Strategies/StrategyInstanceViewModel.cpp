/*
 * Builds, refreshes and tears down the view model behind one strategy instance's screen. It reads
 * the configuration into display fields, creates the commands, then listens to the row, the
 * settings, the engine's events and the feeds. Engine events and timer ticks pass through
 * PostGuarded, which drops them once the view model is gone, while row and settings signals
 * connect directly. OnRowChanged turns a row property into the property notices, command checks
 * and ledger reloads that depend on it. The constructor's order matters because later steps use
 * what earlier ones set up, and both teardown paths clear Alive first.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"

#include "Strategies/StrategyInstanceViewModelParts.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/ScreenBeat.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/OrphanLegsBanner.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/TwoStepConfirm.h"

#include <span>
#include <utility>

// The instance screen's construction, commands, subscriptions and change notices; the other
// concerns live beside it in StrategyInstanceViewModel<Concern>.cpp.

namespace Norv::Vorerev::App::ViewModels::Strategies {

using namespace InstanceViewParts;

namespace {

// Divides by ten once per digit and stays in Decimal throughout, with no detour through binary
// floating point: 2 digits give 0.01, 5 give 0.00001. Zero or negative digits skip the loop and
// give 1.
Decimal PowerOfTenInverse(int digits) {
    Decimal point = Decimal::One();
    for (int i = 0; i < digits; ++i) point = point / Decimal(10);
    return point;
}

} // namespace

// Judges by the upper-cased name, and the prefix is tested before the suffix: "xauusd" gives 2,
// "USDJPY" gives 3, "EURUSD" gives 5, and "XAUJPY" gives 2 because the first match wins.
int StrategyInstanceViewModel::FallbackDigits(const QString& symbol) {
    const QString upper = Upper(symbol);
    if (upper.startsWith(QStringLiteral("XAU"))) return 2;
    if (upper.endsWith(QStringLiteral("JPY"))) return 3;
    return 5;
}

StrategyInstanceViewModel::StrategyInstanceViewModel(Services::StrategyInstanceItem* row, AppSettingsViewModel* settings,
                                                     Dependencies deps, BackAction back, RestartAction restart,
                                                     QObject* parent)
    : ScreenModelBase(parent),
      m_executionSets(new RowListModel(Services::ExecSetRow::staticMetaObject, this)),
      m_pastSets(new RowListModel(Services::ExecSetRow::staticMetaObject, this)),
      m_positions(new RowListModel(Strategies::PositionRow::staticMetaObject, this)),
      m_preChecks(new RowListModel(Strategies::PreCheckItem::staticMetaObject, this)),
      m_quotes(new RowListModel(QuoteRow::staticMetaObject, this)),
      m_shared(std::make_shared<Shared>()),
      m_feed(std::make_shared<Feed>()) {
    // The four required inputs are checked before anything is stored or subscribed, so a throw
    // here leaves no callback behind.
    if (row == nullptr) throw Norv::Base::ArgumentNullException("row");
    if (settings == nullptr) throw Norv::Base::ArgumentNullException("settings");
    if (!deps.Session) throw Norv::Base::ArgumentNullException("session");
    if (!deps.Time) throw Norv::Base::ArgumentNullException("time");
    m_row = row;
    m_settings = settings;
    m_session = std::move(deps.Session);
    m_time = std::move(deps.Time);
    m_toasts = std::move(deps.Toasts);
    m_logger = deps.Logger ? std::move(deps.Logger) : Norv::Base::NullLogger();
    m_uiPost = deps.UiPost ? std::move(deps.UiPost) : std::make_shared<QtUiPost>(this);
    m_ledger = std::move(deps.Ledger);
    m_orders = std::move(deps.Orders);
    m_events = std::move(deps.Events);
    // Built from the members, not from deps: orders, events and toasts were moved out just above,
    // so this line has to stay below those moves.
    m_stopTeller = std::make_shared<const Services::StopOutcomeTeller>(m_orders, m_events, m_toasts, m_logger);
    m_legCloser = std::move(deps.LegCloser);
    m_resumeInstance = deps.ResumeInstance;
    m_endInstance = deps.EndInstance;
    m_back = std::move(back);
    m_restart = std::move(restart);
    m_instanceId = row->Id().toStdString();
    // Posted callbacks hold this shared block instead of the view model. Owner and Ui must be set
    // before Subscribe or the run time timer can post through it.
    m_shared->Owner = this;
    m_shared->Ui = m_uiPost;
    m_openedAt = m_time->GetUtcNow();

    // Has to run before the point size is copied into the feed block below.
    ReadConfiguration();
    m_lastQuotes.assign(row->Accounts().size(), std::nullopt);
    {
        // The feed block gets one quote slot and one leg slot per account, so a row with two
        // accounts starts with two empty quotes and two default leg subscriptions. An empty slot
        // means no quote yet, which is not the same as a price of zero.
        std::lock_guard lock(m_feed->Mutex);
        m_feed->Point = m_pointSize;
        m_feed->Quotes.assign(row->Accounts().size(), std::nullopt);
        m_feed->Legs.assign(row->Accounts().size(), Feed::LegSubscription{});
    }
    // Comes before the rows, the banner and the subscriptions, because NotifyCommands and
    // SetHasOrphanLegs use the command pointers without a null check.
    CreateCommands();
    BuildRows();
    UpdateOrphanLegsBanner();
    StartFigureBeat();
    AgeFigures();
    Subscribe();
    // Seeded from the row so that RaiseState does not take an instance that had already ended for
    // one that ends now. Such an instance gets no run time timer.
    m_ended = row->State() == StrategyInstanceState::Ended;
    if (!m_ended) StartRuntimeTimer();
    // The baseline for RefreshManualEntryAvailability: without it the first notice could pass for
    // a change of availability.
    m_lastCanManualEntryOpen = CanManualEntryOpen();
    SubscribeFeedsAsync();
    ReloadLedger();
}

// Repeats the release steps for an object destroyed without DisposeAsyncCore. After that call the
// subscription and connection lists are empty, so the loops find nothing to do.
StrategyInstanceViewModel::~StrategyInstanceViewModel() {
    m_shared->Alive = false;
    StopRuntimeTimer();
    if (m_figureBeat) m_figureBeat->Dispose();
    for (auto& subscription : m_subscriptions) subscription.Dispose();
    for (const auto& connection : m_connections) QObject::disconnect(connection);
    std::vector<Norv::Base::Subscription> feeds;
    {
        // The subscriptions are taken out under the lock but disposed after it is released.
        // Disposing inside could deadlock if it waited for a callback that needs the same mutex.
        // Closed is set in the same step, so whoever holds the lock sees either an open feed or a
        // closed one without subscriptions.
        std::lock_guard lock(m_feed->Mutex);
        m_feed->Closed = true;
        feeds = std::move(m_feed->Subscriptions);
    }
    for (auto& subscription : feeds) subscription.Dispose();
}

// There is no co_await inside, so the teardown runs in one go and no other work of this thread can
// slip in between its steps.
QCoro::Task<void> StrategyInstanceViewModel::DisposeAsyncCore() {
    m_shared->Alive = false;
    StopRuntimeTimer();
    if (m_figureBeat) {
        m_figureBeat->Dispose();
        m_figureBeat.reset();
    }
    // Both confirmations are let go here, since an armed one would otherwise wait for its expiry
    // on a screen that is already closed.
    if (m_forceClose) m_forceClose->Disarm();  // and its expiry timer
    if (m_closePosition) m_closePosition->Disarm();
    ++m_ledgerGeneration;  // a load still running hands over nothing
    for (auto& subscription : m_subscriptions) subscription.Dispose();
    m_subscriptions.clear();
    for (const auto& connection : m_connections) QObject::disconnect(connection);
    m_connections.clear();
    std::vector<Norv::Base::Subscription> feeds;
    {
        std::lock_guard lock(m_feed->Mutex);
        m_feed->Closed = true;
        feeds = std::move(m_feed->Subscriptions);
    }
    for (auto& subscription : feeds) subscription.Dispose();
    co_return;
}

// ---- Construction

void StrategyInstanceViewModel::ReadConfiguration() {
    // Two sources are used below and must not be mixed up. m_config may be the built-in profile
    // and supplies the rules, the lots and the quote age, while the row's own configuration alone
    // decides the chart side, the digits and the point size.
    m_config = m_row->Config();
    if (!m_config) {
        // The built-in profile of the instance's symbol stands in for a missing configuration.
        if (auto provider = m_session->HedgingDefaultsProvider()) {
            if (auto defaults = provider->ForSymbol(m_row->Symbol().toStdString()); defaults && defaults->Config) {
                // A copy under its own shared pointer, so the screen's configuration does not hang
                // on the lifetime of what the provider returned.
                m_config = std::make_shared<const Engine::HedgingConfig>(*defaults->Config);
            }
        }
    }
    if (m_config) {
        // Each section is optional. One that is absent leaves its members at the values they had
        // before this call.
        if (const auto& entry = m_config->EntryRule) {
            m_autoExecute = entry->AutoEntry;
            if (entry->BasisRange) {
                m_bandMin = entry->BasisRange->MinPoints;
                m_bandMax = entry->BasisRange->MaxPoints;
            }
        }
        if (const auto& close = m_config->CloseRule) {
            m_automaticClose = close->Mode == Engine::CloseMode::Automatic;
            // The conditions are read whatever the close mode is, so the stored limits are loaded
            // even if the mode is not automatic.
            if (close->Automatic && close->Automatic->Conditions) {
                const auto& conditions = *close->Automatic->Conditions;
                m_holdingEnabled = conditions.MinHoldingEnabled;
                m_holdingSeconds = conditions.MinHoldingSeconds;
                m_profitEnabled = conditions.MinProfitEnabled;
                m_profitTarget = conditions.MinProfitAmount;
            }
        }
        if (const auto& accounts = m_config->Accounts) {
            // A and B are tested separately, so a configuration with just one of them still sets
            // that lot.
            if (accounts->A) m_lotA = accounts->A->VolumeLots;
            if (accounts->B) m_lotB = accounts->B->VolumeLots;
        }
    }
    // The chart's side follows the row's own configuration only.
    const auto& own = m_row->Config();
    // Both covers a missing rule as well as a direction other than the two below. A row without
    // its own configuration therefore keeps Both even if the built-in profile names a direction.
    m_entrySide = BasisEntrySide::Both;
    if (own && own->EntryRule) {
        if (own->EntryRule->Direction == Engine::EntryDirection::ALongBShort) m_entrySide = BasisEntrySide::LongOnly;
        if (own->EntryRule->Direction == Engine::EntryDirection::AShortBLong) m_entrySide = BasisEntrySide::ShortOnly;
    }
    // Prices and points: the stored instrument, else one digits fallback for all three uses.
    m_digits = FallbackDigits(m_row->Symbol());
    m_pointSize = PowerOfTenInverse(m_digits);
    if (own && own->Instrument) {
        m_digits = own->Instrument->Digits;
        // A stored point size counts only if it is above zero. Otherwise the one derived from the
        // fallback digits stays, such as 0.001 for a symbol ending in JPY, so m_pointSize is
        // positive in either case.
        if (own->Instrument->PointSize > Decimal()) m_pointSize = own->Instrument->PointSize;
    }
    m_staleQuoteAge = StaleQuoteAge(m_config.get());
}

// Gives the shorter of the configured quote age and the platform's own limit, so a configuration
// can tighten the limit but not loosen it. A missing section, or a value of zero or less, counts
// as not configured. If 500 ms is configured and the platform's limit is longer, the result is 500
// ms.
TimeSpan StrategyInstanceViewModel::StaleQuoteAge(const Engine::HedgingConfig* config) {
    const TimeSpan watchdog = Platforms::Abstractions::StaleFigureAge;
    if (!config || !config->MarketProtection || config->MarketProtection->MaxQuoteAgeMs <= 0) return watchdog;
    const TimeSpan limit = TimeSpan::FromMilliseconds(config->MarketProtection->MaxQuoteAgeMs);
    return limit < watchdog ? limit : watchdog;
}

// The guards given to the commands read live state. After a change to that state NotifyCommands or
// a narrower notice has to follow, or the buttons keep showing the old answer.
void StrategyInstanceViewModel::CreateCommands() {
    m_backCommand = new RelayCommand([this] {
        if (m_back) m_back();
    }, {}, this);
    m_pauseCommand = new AsyncRelayCommand([this](QVariant) { return RunPauseAsync(); },
                                           [this](const QVariant&) {
                                               // An instance that is not hosted is refused before
                                               // its status is looked at. Paused is in the list so
                                               // that the command stays available while the
                                               // instance is paused; a status not listed, such as
                                               // Stopping, refuses it.
                                               if (!IsHosted()) return false;
                                               const auto status = EffectiveStatus();
                                               return status == StrategyInstanceStatus::WaitingEntry ||
                                                      status == StrategyInstanceStatus::Hedging ||
                                                      status == StrategyInstanceStatus::Cooldown ||
                                                      status == StrategyInstanceStatus::Paused;
                                           },
                                           this);
    m_stopCommand = new AsyncRelayCommand([this](QVariant) { return RunStopAsync(); },
                                          [this](const QVariant&) {
                                              // Orphan legs block the stop, which is why
                                              // SetHasOrphanLegs notifies this command itself.
                                              return IsHosted() && !IsEnded() && !m_hasOrphanLegs &&
                                                     EffectiveStatus() != StrategyInstanceStatus::Stopping;
                                          },
                                          this);
    m_restartCommand = new RelayCommand(
        [this](const QVariant&) {
            // The guard's conditions are repeated here, so the restart callback is handed a
            // configuration only from an ended row, even if the action runs without the guard
            // being asked first.
            if (!m_row || m_row->State() != StrategyInstanceState::Ended || !m_row->Config()) return;
            if (m_restart) m_restart(m_row->Config());
        },
        [this](const QVariant&) {
            return m_row && m_row->State() == StrategyInstanceState::Ended && m_row->Config() != nullptr;
        },
        this);
    TwoStepConfirm::Options options;
    options.Expiry = ArmWindow;
    // Force close has one target, the screen itself. The options for closing a position leave the
    // target unset, because there it is the row that was pressed.
    options.FixedTarget = this;
    m_forceClose = new TwoStepConfirm(
        m_time, m_uiPost, [this](QPointer<QObject>) { return SendForceCloseAsync(); },
        [this](QObject*) { return CanCloseHedgeSet(); },
        [this](QObject*, bool armed) { SetForceCloseArmed(armed); }, options, this);
    TwoStepConfirm::Options rowOptions;
    rowOptions.Expiry = ArmWindow;
    m_closePosition = new TwoStepConfirm(
        m_time, m_uiPost, [this](QPointer<QObject> target) { return ClosePositionAsync(std::move(target)); },
        [](QObject* target) {
            // The cast gives null for no object and for one of another type, and both count as not
            // closable.
            const auto* row = qobject_cast<Strategies::PositionRow*>(target);
            return row != nullptr && row->CanCloseAtBroker();
        },
        [](QObject* target, bool armed) {
            if (auto* row = qobject_cast<Strategies::PositionRow*>(target)) row->SetIsCloseArmed(armed);
        },
        rowOptions, this);
    m_toggleSetCommand = new RelayCommand(
        [](const QVariant& parameter) {
            // The parameter carries a plain QObject pointer. Anything that is not an ExecSetRow
            // casts to null, and the command then does nothing.
            if (auto* set = qobject_cast<Services::ExecSetRow*>(parameter.value<QObject*>())) {
                set->SetIsExpanded(!set->IsExpanded());
            }
        },
        {}, this);
    m_selectPastSetCommand =
        new RelayCommand([this](const QVariant& parameter) { SelectPastSet(parameter.toString()); }, {}, this);
    m_retryLedgerCommand = new RelayCommand([this] { ReloadLedger(); }, {}, this);
    // Resume and End of a parked instance are the list's own commands for this instance, so the
    // screen runs exactly what the card runs, once, under the same checks.
    const auto forward = [this](QPointer<CommandBase> target) {
        // The wrapper is created even if there is no target, so the getters still return a
        // command; it just cannot execute. The same happens if the target is deleted later,
        // because the QPointer turns null.
        auto* command = new RelayCommand(
            [this, target](const QVariant&) {
                // The target is asked again right before it runs, with this instance's id, as its
                // answer may have changed since the button was last updated.
                if (target && target->CanExecute(Id())) target->Execute(Id());
            },
            [this, target](const QVariant&) { return target && m_row && target->CanExecute(Id()); }, this);
        if (target) {
            connect(target, &CommandBase::CanExecuteChanged, command, &CommandBase::NotifyCanExecuteChanged);
            // The running state is passed on too, so the button here is asked again when the same
            // command starts or finishes from the card.
            connect(target, &CommandBase::IsRunningChanged, command, &CommandBase::NotifyCanExecuteChanged);
        }
        return command;
    };
    m_resumeParkedCommand = forward(m_resumeInstance);
    m_endCommand = forward(m_endInstance);
    // Without a ledger nothing reads the lists: they hold what they are given.
    if (!m_ledger) m_setsRead = LedgerRead<SetsRead>::Read({});
    if (!m_orders) m_positionsRead = LedgerRead<PositionsRead>::Read({});
    else m_positionsRead = LedgerRead<PositionsRead>();
    // The net starts as a known 0 only if the positions count as read, which is the case without
    // an order source. With one, an unread list leaves the figure unknown, so the screen does not
    // claim a zero it has not seen.
    m_positionsNet = m_positionsRead.Rows() ? Figure::Known(Decimal()) : Figure();
}

CommandBase* StrategyInstanceViewModel::BackCommand() const { return m_backCommand; }
CommandBase* StrategyInstanceViewModel::PauseCommand() const { return m_pauseCommand; }
CommandBase* StrategyInstanceViewModel::StopCommand() const { return m_stopCommand; }
CommandBase* StrategyInstanceViewModel::RestartCommand() const { return m_restartCommand; }
CommandBase* StrategyInstanceViewModel::ResumeParkedCommand() const { return m_resumeParkedCommand; }
CommandBase* StrategyInstanceViewModel::EndCommand() const { return m_endCommand; }
// Gives null until CreateCommands has built the confirmation.
CommandBase* StrategyInstanceViewModel::ForceCloseCommand() const {
    return m_forceClose ? m_forceClose->Command() : nullptr;
}
CommandBase* StrategyInstanceViewModel::ToggleInstanceExecutionSetCommand() const { return m_toggleSetCommand; }
CommandBase* StrategyInstanceViewModel::SelectPastSetCommand() const { return m_selectPastSetCommand; }
CommandBase* StrategyInstanceViewModel::ClosePositionCommand() const {
    return m_closePosition ? m_closePosition->Command() : nullptr;
}
QObject* StrategyInstanceViewModel::ArmedPosition() const {
    return m_closePosition ? m_closePosition->ArmedTarget() : nullptr;
}

// Goes through all rows, so selecting one also clears the mark on the others. If several rows
// share the id, all are marked and the first becomes SelectedPastSet. An unknown id clears the
// selection, while an empty one changes nothing.
void StrategyInstanceViewModel::SelectPastSet(const QString& id) {
    if (id.isEmpty()) return;
    QObject* first = nullptr;
    for (QObject* object : m_pastSets->Rows()) {
        // The unchecked cast holds because this list model was created for ExecSetRow; no other
        // row type may be added to it.
        auto* row = static_cast<Services::ExecSetRow*>(object);
        const bool match = row->Id() == id;
        row->SetIsSelected(match);
        if (match && first == nullptr) first = row;
    }
    m_selectedPastSet = first;
    Raise({"SelectedPastSet"});
}

void StrategyInstanceViewModel::Subscribe() {
    // The engine callbacks capture this block and not the view model, because an event may still
    // arrive while the screen is being torn down.
    auto shared = m_shared;
    if (auto events = m_session->StrategyEvents()) {
        m_subscriptions.push_back(events->LifecycleEvents().Subscribe([shared](const Engine::StrategyLifecycleEvent&) {
            PostGuarded(shared, [](StrategyInstanceViewModel& vm) {
                vm.RaiseState();
                vm.NotifyCommands();
                vm.ReloadLedger();
                vm.CheckWatches();  // the engine moved on: a watched set may have settled
            });
        }));
        // A copy of the id lets the filter below run on the publisher's thread without touching
        // the row or the view model.
        const std::string id = m_instanceId;
        m_subscriptions.push_back(
            events->EntryGuardSnapshots().Subscribe([shared, id](const Engine::Deciders::EntryGuardSnapshot& snapshot) {
                if (snapshot.InstanceId != id) return;
                bool post = false;
                {
                    // A filled slot means that a task is already queued. If three reports arrive
                    // before it runs, the first one posts, the next two only replace the value,
                    // and the task finds the third. The slot has to be emptied before a later
                    // report posts again.
                    std::lock_guard lock(shared->Mutex);
                    post = !shared->PendingReport.has_value();
                    shared->PendingReport = snapshot;
                }
                if (!post) return;  // the one already queued takes the newest report
                PostGuarded(shared, [](StrategyInstanceViewModel& vm) { vm.TakePendingReport(); });
            }));
    }
    // The connection handles are kept so that DisposeAsyncCore can cut them while the object still
    // exists, instead of waiting for Qt to do so at destruction.
    m_connections.push_back(connect(m_row, &ObservableObject::PropertyChanged, this,
                                    [this](const QString& name) { OnRowChanged(name); }));
    m_connections.push_back(
        connect(m_settings, &AppSettingsViewModel::LanguageChanged, this, [this] { RaiseLanguage(); }));
    for (const Services::StrategyAccount* account : m_row->Accounts()) {
        m_connections.push_back(connect(account, &Services::StrategyAccount::ConnChanged, this,
                                        [this] { UpdateOrphanLegsBanner(); }));
    }
    // The counts and their texts follow the list's own signal, so code that fills or clears the
    // list need not raise them.
    m_connections.push_back(connect(m_pastSets, &RowListModel::CountChanged, this,
                                    [this] { Raise({"PastSetsCountText", "HasPastSets", "HasNoPastSets"}); }));
    m_connections.push_back(connect(m_executionSets, &RowListModel::CountChanged, this, [this] {
        Raise({"InstanceExecutionSetsCountText", "InstanceExecutionOrdersCountText", "HasInstanceExecutionSets",
               "HasNoInstanceExecutionSets"});
    }));
}

void StrategyInstanceViewModel::SetIsOnScreen(bool value) {
    if (m_onScreen == value) return;
    // Stored before the refresh below, because RaiseState reads it to decide whether to raise
    // Runtime.
    m_onScreen = value;
    Raise({"IsOnScreen"});
    // Hiding ends here: from now on OnRowChanged skips the moving figures. A disposed view model
    // records the flag but refreshes nothing.
    if (!value || IsDisposed()) return;
    // Back on screen: what waited shows at once, before the next frame.
    ApplyFeed();
    TakePendingReport();
    RaiseState();
    NotifyCommands();
    // Makes up for the basis and floating figure notices that OnRowChanged dropped while off
    // screen; Runtime has already gone out through RaiseState.
    Raise({"ManualWaitingText", "PnlText", "PnlIsPositive", "PnlIsNegative", "FloatingPnlText", "HasFloatingPnl",
           "FloatingPnlSubLine"});
}

void StrategyInstanceViewModel::StartRuntimeTimer() {
    auto shared = m_shared;
    m_runtimeTimer = m_time->CreateTimer(
        [shared] {
            PostGuarded(shared, [](StrategyInstanceViewModel& vm) {
                // Visibility is tested when the posted action runs, not when the timer fires, so a
                // tick queued just before the screen was hidden raises nothing.
                if (vm.m_onScreen) vm.Raise({"Runtime"});
            });
        },
        // On the screen's beat, so the run time changes in the pulse's frame.
        UntilScreenBeat(*m_time, RuntimeTick), RuntimeTick);
}

// Resetting the pointer makes a second call do nothing, which matters because the end of the
// instance and the teardown both come through here.
void StrategyInstanceViewModel::StopRuntimeTimer() {
    if (m_runtimeTimer) {
        m_runtimeTimer->Dispose();
        m_runtimeTimer.reset();
    }
}

// ---- Posting

void StrategyInstanceViewModel::PostGuarded(std::function<void(StrategyInstanceViewModel&)> action) {
    PostGuarded(m_shared, std::move(action));
}

void StrategyInstanceViewModel::PostGuarded(const std::shared_ptr<Shared>& shared,
                                            std::function<void(StrategyInstanceViewModel&)> action) {
    // The checks sit inside the posted task because the owner may go away while the task waits in
    // the queue. The captured shared pointer keeps Alive readable after that, and Alive must be
    // tested before Owner is followed. This holds as long as posted work and teardown run on the
    // same thread.
    shared->Ui->Post([shared, action = std::move(action)] {
        if (shared->Alive && !shared->Owner->IsDisposed()) action(*shared->Owner);
    });
}

// ---- Notices

void StrategyInstanceViewModel::Raise(std::initializer_list<const char*> names) {
    // The names are plain strings that have to match the property names exactly, since the
    // compiler cannot check them.
    for (const char* name : names) OnPropertyChanged(QString::fromLatin1(name));
}

void StrategyInstanceViewModel::RaiseState() {
    Raise({"IsWaiting", "IsHedging", "IsActive", "IsEnded", "IsPaused", "StateKind", "StateLabel", "TimestampLabel",
           "ShowStateCols", "ShowPositionsPanel", "PanelTitle", "EndedAt", "EndedChipText"});
    // The run time moves by itself: off screen it waits for the view, whatever else changed.
    if (m_onScreen) Raise({"Runtime"});
    const bool ended = m_row && m_row->State() == StrategyInstanceState::Ended;
    // The end is acted on once. m_ended is not set back here, so later state notices leave the
    // stopped timer alone.
    if (ended && !m_ended) {
        m_ended = true;
        StopRuntimeTimer();
    }
    RefreshManualEntryAvailability();
}

// Texts worked out when they are read need only a notice. The banner, the manual entry panel and
// the list rows hold text of their own, so they are refreshed one by one.
void StrategyInstanceViewModel::RaiseLanguage() {
    Raise({"ModePill", "ExitTargetPill", "AutoBannerText", "ManualWaitingText", "ForceCloseButtonText",
           "ForceCloseButtonHint", "EndedChipText", "StrategyName", "TimestampLabel", "StateLabel", "ThresholdText",
           "ExitText", "ModeText", "FloatingPnlSubLine", "PanelTitle", "FeedsText", "OpenLegsText",
           "BasisChartLegendText", "PositionsNetText", "PreChecksCountText", "PastSetsCountText",
           "InstanceExecutionSetsCountText", "InstanceExecutionOrdersCountText", "FeedsAgeText",
           "PositionsNetAgeText", "EndText"});
    // These are stored copies and would stay in the old language if they were not built again.
    m_feedsAgeText = FeedsAgeText();
    m_positionsNetAgeText = PositionsNetAgeText();
    UpdateOrphanLegsBanner();
    if (m_manualEntry) m_manualEntry->RefreshLocalizedText();
    // Applying the last report again renews the checks in the new language. Without a report only
    // the labels and the row texts are renewed, and m_preCheckIds must then run parallel to the
    // rows: entry i names the guard of row i.
    if (m_lastReport) {
        ApplyGuardReport(*m_lastReport);
    } else {
        for (int i = 0; i < m_preChecks->Count(); ++i) {
            auto* item = static_cast<Strategies::PreCheckItem*>(m_preChecks->At(i));
            item->SetLabel(m_settings->Translate(GuardLabelKey(m_preCheckIds[static_cast<std::size_t>(i)])));
            item->RefreshLocalizedText();
        }
    }
    // The set log's rows follow the settings object they are handed.
    for (QObject* object : m_executionSets->Rows()) {
        static_cast<Services::ExecSetRow*>(object)->SetSettings(m_settings);
    }
}

// A name is handled by one branch and an unlisted name is ignored. The ledger is reloaded for
// fills, realised results, manual intervention and state changes, but not for figures that move by
// themselves.
void StrategyInstanceViewModel::OnRowChanged(const QString& name) {
    // The row's run time, basis and floating figure move by themselves; off screen they wait for
    // the view (SetIsOnScreen).
    const bool moving = name == QLatin1String("Runtime") || name == QLatin1String("BasisALong") ||
                        name == QLatin1String("BasisAShort") || name == QLatin1String("FloatingPnl");
    // Off screen, "FloatingPnl" stops here, while "RealizedPnl" goes on and reloads the ledger
    // even though nobody is looking.
    if (moving && !m_onScreen) return;
    if (name == QLatin1String("RealizedPnl") || name == QLatin1String("FloatingPnl")) {
        Raise({"PnlText", "PnlIsPositive", "PnlIsNegative", "RealizedPnlText", "RealizedPnlIsPositive",
               "RealizedPnlIsNegative", "FloatingPnlText", "HasFloatingPnl",
               "FloatingPnlSubLine"});
        // A realised change means a leg was closed.
        if (name == QLatin1String("RealizedPnl")) ReloadLedger();
        return;
    }
    // Whether the figure is known changes the same texts as its value does, but no leg was closed,
    // so the ledger is not read again.
    if (name == QLatin1String("IsPnlKnown")) {
        Raise({"PnlText", "PnlIsPositive", "PnlIsNegative", "RealizedPnlText", "RealizedPnlIsPositive",
               "RealizedPnlIsNegative", "FloatingPnlText", "HasFloatingPnl",
               "FloatingPnlSubLine"});
        return;
    }
    if (name == QLatin1String("IsPnlStale") || name == QLatin1String("PnlAgeText")) {
        Raise({"FloatingPnlSubLine"});
        return;
    }
    if (name == QLatin1String("IsFilledKnown")) {
        Raise({"FilledText"});
        return;
    }
    if (name == QLatin1String("Filled")) {
        Raise({"Filled", "FilledText", "Throughput"});
        ReloadLedger();
        return;
    }
    if (name == QLatin1String("BrokerLiveProfits")) {
        // Live profits are taken only while the instance is hosted and the row holds a set of
        // them; otherwise the notice is dropped.
        if (m_row && m_row->BrokerLiveProfits() && IsHosted()) ApplyLiveProfits(*m_row->BrokerLiveProfits());
        return;
    }
    if (name == QLatin1String("IsRuntimeManualIntervention") || name == QLatin1String("CanResume") ||
        name == QLatin1String("IsParked") || name == QLatin1String("NeedsAttention")) {
        RaiseActions();
        if (name == QLatin1String("IsRuntimeManualIntervention")) ReloadLedger();
        return;
    }
    if (name == QLatin1String("BasisALong") || name == QLatin1String("BasisAShort")) {
        Raise({"ManualWaitingText"});
        return;
    }
    if (name == QLatin1String("State") || name == QLatin1String("DetailedStatus") ||
        name == QLatin1String("SubLabel") || name == QLatin1String("IsPaused") ||
        name == QLatin1String("IsEndedRecoverable") || name == QLatin1String("EndedAt") ||
        name == QLatin1String("Runtime")) {
        RaiseState();
        NotifyCommands();
        if (name == QLatin1String("State") || name == QLatin1String("IsPaused")) RaiseActions();
        // The run time and the end time alter no orders. Reloading for them would read the ledger
        // again at each run time notice.
        if (name != QLatin1String("Runtime") && name != QLatin1String("EndedAt")) ReloadLedger();
    }
}

// Asks again the commands whose guards read the instance's state. Apart from the force close, the
// pointers are used unchecked, so CreateCommands must have run.
void StrategyInstanceViewModel::NotifyCommands() {
    for (AsyncRelayCommand* command : {m_pauseCommand, m_stopCommand}) command->NotifyCanExecuteChanged();
    // An armed force close that can no longer run lets go.
    if (m_forceClose) m_forceClose->Revalidate();
    m_restartCommand->NotifyCanExecuteChanged();
    m_resumeParkedCommand->NotifyCanExecuteChanged();
    m_endCommand->NotifyCanExecuteChanged();
}

// Narrower than NotifyCommands: it covers the actions of a parked instance, whose offer follows
// flags of the row.
void StrategyInstanceViewModel::RaiseActions() {
    Raise({"OffersParkedActions", "OffersParkedResume", "OffersEnd"});
    m_resumeParkedCommand->NotifyCanExecuteChanged();
    m_endCommand->NotifyCanExecuteChanged();
}

// The card's rule: while the row offers the take-over or the guarded close, those are the
// instance's actions here too, in place of pause and stop.
bool StrategyInstanceViewModel::OffersParkedActions() const { return OffersParkedResume() || OffersEnd(); }
bool StrategyInstanceViewModel::OffersParkedResume() const { return m_row && m_row->OffersParkedResume(); }
bool StrategyInstanceViewModel::OffersEnd() const { return m_row && m_row->OffersEnd(); }
QString StrategyInstanceViewModel::EndText() const { return m_settings->Translate(QStringLiteral("IxEndInstance")); }

void StrategyInstanceViewModel::RefreshManualEntryAvailability() {
    const bool value = CanManualEntryOpen();
    const bool changed = value != m_lastCanManualEntryOpen;
    Raise({"CanManualEntryOpen"});
    // Stored before the panel is called, so a refresh that the panel sets off in turn compares
    // with the current answer and does not report the same change twice.
    m_lastCanManualEntryOpen = value;
    if (!m_manualEntry) return;
    // Only a real change lets the gate of an accepted open go; any other notice re-asks the plans.
    if (changed) {
        m_manualEntry->OnAvailabilityChanged();
    } else {
        m_manualEntry->RefreshCommands();
    }
}

// ---- Stored properties

void StrategyInstanceViewModel::SetManualEntry(ManualEntryPanel* value) {
    if (m_manualEntry == value) return;
    // Sent before the assignment, so a listener can still read the old panel.
    OnPropertyChanging(QStringLiteral("ManualEntry"));
    m_manualEntry = value;
    Raise({"ManualEntry", "HasManualEntry"});
}

// After a failed read of the positions, zero open legs proves nothing, so the entry stays shut
// until a read succeeds.
bool StrategyInstanceViewModel::CanManualEntryOpen() const {
    // A set still open (an account lost while it was, say) takes no second one.
    return IsHosted() && EffectiveStatus() == StrategyInstanceStatus::WaitingEntry && m_openLegs == 0 &&
           !m_positionsRead.HasFailed();
}

void StrategyInstanceViewModel::SetHasOrphanLegs(bool value) {
    // Setting the same value again ends here, so repeated banner updates cause no extra notices.
    if (m_hasOrphanLegs == value) return;
    OnPropertyChanging(QStringLiteral("HasOrphanLegs"));
    m_hasOrphanLegs = value;
    Raise({"HasOrphanLegs", "ShowStateCols", "ShowPositionsPanel"});
    // The guards of stop and of manual entry are not tied to this flag by a signal, so both are
    // refreshed by hand.
    m_stopCommand->NotifyCanExecuteChanged();
    RefreshManualEntryAvailability();
}

// ---- Texts

QString StrategyInstanceViewModel::Tr(const char* key) const { return m_settings->Translate(QString::fromLatin1(key)); }

QString StrategyInstanceViewModel::FormatKey(const char* key, std::initializer_list<FormatArg> args,
                                             bool settingsCulture) const {
    const QString text = Tr(key);
    const QByteArray format = text.toUtf8();
    // The current culture is the settings' one here: the UI thread formats in the chosen language.
    (void)settingsCulture;
    try {
        // The view points into the UTF-8 copy made above, which has to live until the formatting
        // is done.
        return Utf8(Norv::Base::FormatComposite(std::string_view(format.constData(), format.size()),
                                                std::span<const FormatArg>(args.begin(), args.size()),
                                                m_settings->Culture()));
    } catch (const Norv::Base::FormatException&) {
        // The translation itself is the format string, so a bad placeholder in one language ends
        // up here. The raw text is shown instead of letting the exception leave a property getter.
        return text;
    }
}

void StrategyInstanceViewModel::ShowToast(StatusKind kind, const QString& text) const {
    // The toast service is optional; without it the message is dropped.
    if (m_toasts) m_toasts->Show(kind, text);
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
