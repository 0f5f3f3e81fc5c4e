#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/LanguageTable.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/ScreenBeat.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapper.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/OrphanLegsBanner.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PastSetRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/TwoStepConfirm.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"
#include "Norv/Vorerev/Core/Symbol.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <limits>
#include <span>
#include <utility>

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Decimal;
using Norv::Base::FormatArg;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Engine::StrategyInstanceStatus;
using Services::StrategyInstanceItem;
using Services::StrategyInstanceState;
using Services::StrategyInstanceStateMapper;
using Services::StrategyInstanceStateMapping;

namespace {

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Number(const Decimal& value, std::string_view format) { return Utf8(Norv::Base::FormatNumber(value, format)); }

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

// ASCII letters folded; the symbol rules compare without regard to case.
QString Upper(const QString& text) { return text.toUpper(); }

// A figure that could not be read.
const QString UnreadFigure = QStringLiteral("—");

// The sub-status texts the engine and the row service write, and the language key of each.
const QHash<QString, QString>& SubLabelKeys() {
    static const QHash<QString, QString> keys = [] {
        QHash<QString, QString> map{
            {QStringLiteral("Configuring"), QStringLiteral("InSubInitializing")},
            {QStringLiteral("Ready"), QStringLiteral("InSubInitializing")},
            {QStringLiteral("Initializing"), QStringLiteral("InSubInitializing")},
            {StrategyInstanceStateMapper::StartingLabel, QStringLiteral("InSubInitializing")},
            {QStringLiteral("WaitingEntry"), QStringLiteral("InSubPreTrade")},
            {QStringLiteral("Cooldown"), QStringLiteral("InSubCoolingDown")},
            {QStringLiteral("Paused"), QStringLiteral("InSubPaused")},
            {QStringLiteral("Opening"), QStringLiteral("InSubOpeningLegs")},
            {QStringLiteral("Hedging"), QStringLiteral("InSubOpen")},
            {QStringLiteral("Closing"), QStringLiteral("InSubClosingLegs")},
            {QStringLiteral("Stopping"), QStringLiteral("InSubStoppingWindingDown")},
            {QStringLiteral("Finished"), QStringLiteral("InSubFinished")},
            {QStringLiteral("Failed"), QStringLiteral("InSubFailed")},
            {QStringLiteral("Interrupted"), QStringLiteral("InSubInterrupted")},
            {QStringLiteral("Cancelled"), QStringLiteral("InSubCancelled")},
            {StrategyInstanceStateMapper::ParkedOpenLegsLabel, QStringLiteral("InOpenPositions")},
            {StrategyInstanceStateMapper::NoPositionLabel, QStringLiteral("IxNoPositionOpened")},
        };
        // The English texts of the sub-status and stop-reason keys stand for their keys.
        const LanguageTable& table = LanguageTable::Instance();
        for (int row = 0; row < table.Count(); ++row) {
            const QString& key = table.Key(row);
            if (key.startsWith(QStringLiteral("InSub")) || key.startsWith(QStringLiteral("InStopReason"))) {
                if (!map.contains(table.English(row))) map.insert(table.English(row), key);
            }
        }
        return map;
    }();
    return keys;
}

Decimal PowerOfTenInverse(int digits) {
    Decimal point = Decimal::One();
    for (int i = 0; i < digits; ++i) point = point / Decimal(10);
    return point;
}

// The ids of the instance's sets, or of those with a leg still open; none when the ledger
// cannot be read (nothing is then watched). Blocks on the store: workers only.
std::set<std::string> SetIdsOf(const std::shared_ptr<State::Repositories::IOrdersRepository>& orders,
                               const std::string& instanceId, const std::shared_ptr<Norv::Base::ILogger>& logger,
                               bool openOnly) {
    std::set<std::string> ids;
    if (!orders) return ids;
    try {
        for (const auto& order : orders->ListByInstance(instanceId)) {
            if (!openOnly || Engine::IsOpenOrderStatus(order.Status)) ids.insert(order.ExecutionSetId);
        }
    } catch (const std::exception& error) {
        logger->LogWarning("Sets of instance {InstanceId} could not be read for a request: {Error}", instanceId,
                           error.what());
        ids.clear();
    }
    return ids;
}

std::set<std::string> OpenSetIds(const std::shared_ptr<State::Repositories::IOrdersRepository>& orders,
                                 const std::string& instanceId, const std::shared_ptr<Norv::Base::ILogger>& logger) {
    return SetIdsOf(orders, instanceId, logger, true);
}

// The broker's words on a leg's failure: the order's own, else the newest ledger row of one of
// these kinds about the order (its message, else its status), else the leg's status.
std::string FailureReason(const State::Repositories::OrderRecord& leg,
                          const std::vector<State::Repositories::StrategyEventRecord>& events,
                          std::initializer_list<std::string_view> kinds) {
    if (leg.FailureMessage && !leg.FailureMessage->empty()) return *leg.FailureMessage;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->OrderId != leg.Id || std::find(kinds.begin(), kinds.end(), it->Kind) == kinds.end()) continue;
        if (!it->PayloadJson) break;
        const auto payload = QJsonDocument::fromJson(QByteArray::fromStdString(*it->PayloadJson)).object();
        for (const char* field : {"message", "status"}) {
            const QString text = payload.value(QLatin1String(field)).toString().trimmed();
            if (!text.isEmpty()) return text.toStdString();
        }
        break;
    }
    return leg.FailureCode && !leg.FailureCode->empty() ? *leg.FailureCode : leg.Status;
}

// "A" for a stored "A" or "LegA".
std::string RoleLetter(const std::string& role) {
    return role.starts_with("Leg") ? role.substr(3) : role;
}

} // namespace

// What posted work checks before it touches the view model; Alive and Owner belong to the UI
// thread. The newest guard report waits here for the UI queue.
struct StrategyInstanceViewModel::Shared {
    StrategyInstanceViewModel* Owner = nullptr;
    std::shared_ptr<IUiPost> Ui;
    bool Alive = true;

    std::mutex Mutex;
    std::optional<Engine::Deciders::EntryGuardSnapshot> PendingReport;
};

// The quotes of the legs, worked on the platforms' threads; the UI queue takes the newest state
// once per burst.
struct StrategyInstanceViewModel::Feed {
    std::mutex Mutex;
    bool Closed = false;
    bool Posted = false;
    Decimal Point;
    std::vector<std::optional<LegQuote>> Quotes;
    QList<double> Long;
    QList<double> Short;
    std::optional<Decimal> ALongPips;
    std::optional<Decimal> AShortPips;
    std::vector<Norv::Base::Subscription> Subscriptions;
    // Per leg: a quote subscription refused while its account was down is asked for again
    // when the account is back; one attempt at a time, and once more when the account came
    // back while an attempt was failing.
    struct LegSubscription {
        bool Subscribed = false;
        bool InFlight = false;
        bool Again = false;
    };
    std::vector<LegSubscription> Legs;

    // Blocks on the broker's answer: a worker's call.
    void SubscribeLeg(int leg, const std::shared_ptr<Platforms::Abstractions::IPlatformApi>& platform,
                      const std::string& symbol, const std::shared_ptr<StrategyInstanceViewModel::Shared>& shared,
                      const std::shared_ptr<Feed>& self, const std::shared_ptr<Norv::Base::ILogger>& logger) {
        const auto index = static_cast<std::size_t>(leg);
        {
            std::lock_guard lock(Mutex);
            if (Closed || index >= Legs.size() || Legs[index].Subscribed) return;
            if (Legs[index].InFlight) {
                Legs[index].Again = true;
                return;
            }
            Legs[index].InFlight = true;
        }
        while (true) {
            std::optional<Norv::Base::Subscription> subscription;
            std::string error;
            try {
                subscription = platform->SubscribeQuotes(
                    Core::Symbol(symbol), [self, shared, leg](const Platforms::Abstractions::QuoteTick& tick) {
                        self->Tick(leg, tick.Bid, tick.Ask, tick.Time, shared, self);
                    });
            } catch (const std::exception& failure) {
                error = failure.what();
            }
            std::unique_lock lock(Mutex);
            auto& state = Legs[index];
            if (subscription) {
                state.InFlight = false;
                if (Closed) {
                    lock.unlock();
                    subscription->Dispose();
                    return;
                }
                state.Subscribed = true;
                Subscriptions.push_back(std::move(*subscription));
                return;
            }
            if (Closed || !state.Again) {
                state.InFlight = false;
                lock.unlock();
                // Not connected: this leg shows no quotes until its account is back.
                logger->LogWarning("Quote feed of leg {Leg} unavailable: {Error}", leg, error);
                return;
            }
            state.Again = false;
        }
    }

    void Tick(int leg, const Decimal& bid, const Decimal& ask, const Instant& at,
              const std::shared_ptr<StrategyInstanceViewModel::Shared>& shared,
              const std::shared_ptr<Feed>& self) {
        bool post = false;
        {
            std::lock_guard lock(Mutex);
            if (Closed || leg < 0 || leg >= static_cast<int>(Quotes.size())) return;
            LegQuote quote{bid, ask, std::nullopt, at};
            if ((Point > Decimal())) {
                quote.SpreadPips = Decimal::Round((ask - bid) / Point, 2, Norv::Base::MidpointRounding::ToEven);
            }
            Quotes[static_cast<std::size_t>(leg)] = quote;
            if (Quotes.size() >= 2 && Quotes[0] && Quotes[1] && (Point > Decimal())) {
                const Decimal aLong = (Quotes[1]->Bid - Quotes[0]->Ask) / Point;
                const Decimal aShort = (Quotes[0]->Bid - Quotes[1]->Ask) / Point;
                ALongPips = Decimal::Round(aLong, 0, Norv::Base::MidpointRounding::ToEven);
                AShortPips = Decimal::Round(aShort, 0, Norv::Base::MidpointRounding::ToEven);
                // New arrays each time: the chart compares by identity.
                QList<double> longSeries;
                QList<double> shortSeries;
                const qsizetype keep = std::min<qsizetype>(Long.size(), MaxBasisPoints - 1);
                longSeries.reserve(keep + 1);
                shortSeries.reserve(keep + 1);
                longSeries.append(Long.mid(Long.size() - keep));
                shortSeries.append(Short.mid(Short.size() - keep));
                longSeries.append(aLong.ToDouble());
                shortSeries.append(aShort.ToDouble());
                Long = std::move(longSeries);
                Short = std::move(shortSeries);
            }
            if (!Posted) {
                Posted = true;
                post = true;
            }
        }
        if (post) {
            PostGuarded(shared, [self](StrategyInstanceViewModel& vm) {
                if (vm.m_feed == self) vm.ApplyFeed();
            });
        }
    }
};

const std::vector<std::string>& StrategyInstanceViewModel::EngineGuardIds() {
    static const std::vector<std::string> ids{"active-set", "cooldown", "allowed-hours",
                                              "direction", "basis-range", "market-protection"};
    return ids;
}

QString StrategyInstanceViewModel::GuardLabelKey(const std::string& guardId) {
    // "basis-range" → "PcLabelBasisRange"
    QString key = QStringLiteral("PcLabel");
    bool upper = true;
    for (const char c : guardId) {
        if (c == '-' || c == '_') {
            upper = true;
            continue;
        }
        key += upper ? QChar(c).toUpper() : QChar(c);
        upper = false;
    }
    return key;
}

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
      m_pastSets(new RowListModel(Strategies::PastSetRow::staticMetaObject, this)),
      m_positions(new RowListModel(Strategies::PositionRow::staticMetaObject, this)),
      m_preChecks(new RowListModel(Strategies::PreCheckItem::staticMetaObject, this)),
      m_quotes(new RowListModel(QuoteRow::staticMetaObject, this)),
      m_shared(std::make_shared<Shared>()),
      m_feed(std::make_shared<Feed>()) {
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
    m_legCloser = std::move(deps.LegCloser);
    m_resumeInstance = deps.ResumeInstance;
    m_endInstance = deps.EndInstance;
    m_back = std::move(back);
    m_restart = std::move(restart);
    m_instanceId = row->Id().toStdString();
    m_shared->Owner = this;
    m_shared->Ui = m_uiPost;
    m_openedAt = m_time->GetUtcNow();

    ReadConfiguration();
    m_lastQuotes.assign(row->Accounts().size(), std::nullopt);
    {
        std::lock_guard lock(m_feed->Mutex);
        m_feed->Point = m_pointSize;
        m_feed->Quotes.assign(row->Accounts().size(), std::nullopt);
        m_feed->Legs.assign(row->Accounts().size(), Feed::LegSubscription{});
    }
    CreateCommands();
    BuildRows();
    UpdateOrphanLegsBanner();
    StartFigureBeat();
    AgeFigures();
    Subscribe();
    m_ended = row->State() == StrategyInstanceState::Ended;
    if (!m_ended) StartRuntimeTimer();
    m_lastCanManualEntryOpen = CanManualEntryOpen();
    SubscribeFeedsAsync();
    ReloadLedger();
}

StrategyInstanceViewModel::~StrategyInstanceViewModel() {
    m_shared->Alive = false;
    StopRuntimeTimer();
    if (m_figureBeat) m_figureBeat->Dispose();
    for (auto& subscription : m_subscriptions) subscription.Dispose();
    for (const auto& connection : m_connections) QObject::disconnect(connection);
    std::vector<Norv::Base::Subscription> feeds;
    {
        std::lock_guard lock(m_feed->Mutex);
        m_feed->Closed = true;
        feeds = std::move(m_feed->Subscriptions);
    }
    for (auto& subscription : feeds) subscription.Dispose();
}

QCoro::Task<void> StrategyInstanceViewModel::DisposeAsyncCore() {
    m_shared->Alive = false;
    StopRuntimeTimer();
    if (m_figureBeat) {
        m_figureBeat->Dispose();
        m_figureBeat.reset();
    }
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
    m_config = m_row->Config();
    if (!m_config) {
        // The built-in profile of the instance's symbol stands in for a missing configuration.
        if (auto provider = m_session->HedgingDefaultsProvider()) {
            if (auto defaults = provider->ForSymbol(m_row->Symbol().toStdString()); defaults && defaults->Config) {
                m_config = std::make_shared<const Engine::HedgingConfig>(*defaults->Config);
            }
        }
    }
    if (m_config) {
        if (const auto& entry = m_config->EntryRule) {
            m_autoExecute = entry->AutoEntry;
            if (entry->BasisRange) {
                m_bandMin = entry->BasisRange->MinPoints;
                m_bandMax = entry->BasisRange->MaxPoints;
            }
        }
        if (const auto& close = m_config->CloseRule) {
            m_automaticClose = close->Mode == Engine::CloseMode::Automatic;
            if (close->Automatic && close->Automatic->Conditions) {
                const auto& conditions = *close->Automatic->Conditions;
                m_holdingEnabled = conditions.MinHoldingEnabled;
                m_holdingSeconds = conditions.MinHoldingSeconds;
                m_profitEnabled = conditions.MinProfitEnabled;
                m_profitTarget = conditions.MinProfitAmount;
            }
        }
        if (const auto& accounts = m_config->Accounts) {
            if (accounts->A) m_lotA = accounts->A->VolumeLots;
            if (accounts->B) m_lotB = accounts->B->VolumeLots;
        }
    }
    // The chart's side follows the row's own configuration only.
    const auto& own = m_row->Config();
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
        if (own->Instrument->PointSize > Decimal()) m_pointSize = own->Instrument->PointSize;
    }
}

void StrategyInstanceViewModel::CreateCommands() {
    m_backCommand = new RelayCommand([this] {
        if (m_back) m_back();
    }, {}, this);
    m_pauseCommand = new AsyncRelayCommand([this](QVariant) { return RunPauseAsync(); },
                                           [this](const QVariant&) {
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
                                              return IsHosted() && !IsEnded() && !m_hasOrphanLegs &&
                                                     EffectiveStatus() != StrategyInstanceStatus::Stopping;
                                          },
                                          this);
    m_restartCommand = new RelayCommand(
        [this](const QVariant&) {
            if (!m_row || m_row->State() != StrategyInstanceState::Ended || !m_row->Config()) return;
            if (m_restart) m_restart(m_row->Config());
        },
        [this](const QVariant&) {
            return m_row && m_row->State() == StrategyInstanceState::Ended && m_row->Config() != nullptr;
        },
        this);
    TwoStepConfirm::Options options;
    options.Expiry = ArmWindow;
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
            const auto* row = qobject_cast<Strategies::PositionRow*>(target);
            return row != nullptr && row->CanCloseAtBroker();
        },
        [](QObject* target, bool armed) {
            if (auto* row = qobject_cast<Strategies::PositionRow*>(target)) row->SetIsCloseArmed(armed);
        },
        rowOptions, this);
    m_toggleSetCommand = new RelayCommand(
        [](const QVariant& parameter) {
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
        auto* command = new RelayCommand(
            [this, target](const QVariant&) {
                if (target && target->CanExecute(Id())) target->Execute(Id());
            },
            [this, target](const QVariant&) { return target && m_row && target->CanExecute(Id()); }, this);
        if (target) {
            connect(target, &CommandBase::CanExecuteChanged, command, &CommandBase::NotifyCanExecuteChanged);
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
    m_positionsNet = m_positionsRead.Rows() ? Figure::Known(Decimal()) : Figure();
}

CommandBase* StrategyInstanceViewModel::BackCommand() const { return m_backCommand; }
CommandBase* StrategyInstanceViewModel::PauseCommand() const { return m_pauseCommand; }
CommandBase* StrategyInstanceViewModel::StopCommand() const { return m_stopCommand; }
CommandBase* StrategyInstanceViewModel::RestartCommand() const { return m_restartCommand; }
CommandBase* StrategyInstanceViewModel::ResumeParkedCommand() const { return m_resumeParkedCommand; }
CommandBase* StrategyInstanceViewModel::EndCommand() const { return m_endCommand; }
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

void StrategyInstanceViewModel::SelectPastSet(const QString& id) {
    if (id.isEmpty()) return;
    QObject* first = nullptr;
    for (QObject* object : m_pastSets->Rows()) {
        auto* row = static_cast<Strategies::PastSetRow*>(object);
        const bool match = row->Id() == id;
        row->SetIsSelected(match);
        if (match && first == nullptr) first = row;
    }
    m_selectedPastSet = first;
    Raise({"SelectedPastSet"});
}

void StrategyInstanceViewModel::Subscribe() {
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
        const std::string id = m_instanceId;
        m_subscriptions.push_back(
            events->EntryGuardSnapshots().Subscribe([shared, id](const Engine::Deciders::EntryGuardSnapshot& snapshot) {
                if (snapshot.InstanceId != id) return;
                bool post = false;
                {
                    std::lock_guard lock(shared->Mutex);
                    post = !shared->PendingReport.has_value();
                    shared->PendingReport = snapshot;
                }
                if (!post) return;  // the one already queued takes the newest report
                PostGuarded(shared, [](StrategyInstanceViewModel& vm) { vm.TakePendingReport(); });
            }));
    }
    m_connections.push_back(connect(m_row, &ObservableObject::PropertyChanged, this,
                                    [this](const QString& name) { OnRowChanged(name); }));
    m_connections.push_back(
        connect(m_settings, &AppSettingsViewModel::LanguageChanged, this, [this] { RaiseLanguage(); }));
    for (const Services::StrategyAccount* account : m_row->Accounts()) {
        m_connections.push_back(connect(account, &Services::StrategyAccount::ConnChanged, this,
                                        [this] { UpdateOrphanLegsBanner(); }));
    }
    m_connections.push_back(connect(m_pastSets, &RowListModel::CountChanged, this,
                                    [this] { Raise({"PastSetsCountText", "HasPastSets", "HasNoPastSets"}); }));
    m_connections.push_back(connect(m_executionSets, &RowListModel::CountChanged, this, [this] {
        Raise({"InstanceExecutionSetsCountText", "InstanceExecutionOrdersCountText", "HasInstanceExecutionSets",
               "HasNoInstanceExecutionSets"});
    }));
}

void StrategyInstanceViewModel::SubscribeFeedsAsync() {
    // Which symbol each leg trades: the configuration's, else the row's.
    std::vector<std::pair<std::string, std::string>> legs;
    const auto& own = m_row->Config();
    for (std::size_t i = 0; i < m_row->Accounts().size(); ++i) {
        std::string symbol = m_row->Symbol().toStdString();
        if (own && own->Accounts) {
            if (i == 0 && own->Accounts->A) symbol = own->Accounts->A->Symbol;
            if (i == 1 && own->Accounts->B) symbol = own->Accounts->B->Symbol;
            if (i == 2 && own->Accounts->C && own->Accounts->C->Symbol) symbol = *own->Accounts->C->Symbol;
        }
        legs.emplace_back(m_row->Accounts()[i]->AccountId().toStdString(), symbol);
    }
    auto session = m_session;
    auto feed = m_feed;
    auto shared = m_shared;
    auto logger = m_logger;
    // Finding the platforms takes the session's lock: a worker does it.
    App::Detail::RunOnWorkerThenResumeHere(
        [session, feed, shared, logger, legs] {
            bool currencyWatched = false;
            for (std::size_t i = 0; i < legs.size(); ++i) {
                {
                    std::lock_guard lock(feed->Mutex);
                    if (feed->Closed) return;
                }
                auto platform = session->GetAccountApi(Core::AccountId(legs[i].first));
                if (!platform) continue;
                if (!currencyWatched && i < 2) {
                    // The profit amount is money of the first hedge leg's deposit currency.
                    currencyWatched = true;
                    auto last = std::make_shared<std::pair<std::mutex, std::string>>();
                    auto events = platform->Events().Subscribe(
                        [shared, last](const Platforms::Abstractions::PlatformEvent& event) {
                            const auto* account = event.As<Platforms::Abstractions::PlatformEvent::AccountUpdate>();
                            if (account == nullptr || !account->Info.BaseCurrencyKnown) return;
                            const std::string code = account->Info.Balance.Ccy;
                            {
                                std::lock_guard lock(last->first);
                                if (last->second == code) return;
                                last->second = code;
                            }
                            PostGuarded(shared, [code](StrategyInstanceViewModel& vm) {
                                vm.SetProfitCurrency(QString::fromStdString(code));
                            });
                        });
                    std::unique_lock lock(feed->Mutex);
                    if (feed->Closed) {
                        lock.unlock();
                        events.Dispose();
                        return;
                    }
                    feed->Subscriptions.push_back(std::move(events));
                }
                const int leg = static_cast<int>(i);
                const std::string symbol = legs[i].second;
                // Watched before the first attempt, so a reconnect between a refusal and the watch
                // is not missed. The retry runs on a worker: the subscription waits on the broker.
                const std::weak_ptr<Platforms::Abstractions::IPlatformApi> weakPlatform = platform;
                using ConnectionState = Platforms::Abstractions::PlatformConnectionState;
                auto states = platform->ConnectionStates().Subscribe(
                    [feed, shared, logger, weakPlatform, leg, symbol](const ConnectionState& state) {
                        if (state != ConnectionState::Connected) return;
                        {
                            std::lock_guard lock(feed->Mutex);
                            const auto index = static_cast<std::size_t>(leg);
                            if (feed->Closed || index >= feed->Legs.size() || feed->Legs[index].Subscribed) return;
                        }
                        PostGuarded(shared, [feed, shared, logger, weakPlatform, leg, symbol](StrategyInstanceViewModel&) {
                            App::Detail::RunOnWorkerThenResumeHere(
                                [feed, shared, logger, weakPlatform, leg, symbol] {
                                    if (auto current = weakPlatform.lock()) {
                                        feed->SubscribeLeg(leg, current, symbol, shared, feed, logger);
                                    }
                                },
                                [] {});
                        });
                    });
                {
                    std::unique_lock lock(feed->Mutex);
                    if (feed->Closed) {
                        lock.unlock();
                        states.Dispose();
                        return;
                    }
                    feed->Subscriptions.push_back(std::move(states));
                }
                feed->SubscribeLeg(leg, platform, symbol, shared, feed, logger);
            }
        },
        [shared] {
            if (shared->Alive && !shared->Owner->IsDisposed()) emit shared->Owner->FeedsReady();
        });
}

void StrategyInstanceViewModel::TakePendingReport() {
    // Off screen, the report stays pending (and no other is posted) until the view is back.
    if (!m_onScreen) return;
    std::optional<Engine::Deciders::EntryGuardSnapshot> report;
    {
        std::lock_guard lock(m_shared->Mutex);
        report.swap(m_shared->PendingReport);
    }
    if (report) OnGuardReport(*report);
}

void StrategyInstanceViewModel::SetIsOnScreen(bool value) {
    if (m_onScreen == value) return;
    m_onScreen = value;
    Raise({"IsOnScreen"});
    if (!value || IsDisposed()) return;
    // Back on screen: what waited shows at once, before the next frame.
    ApplyFeed();
    TakePendingReport();
    RaiseState();
    NotifyCommands();
    Raise({"ManualWaitingText", "PnlText", "PnlIsPositive", "PnlIsNegative", "FloatingPnlText", "HasFloatingPnl",
           "FloatingPnlSubLine"});
}

void StrategyInstanceViewModel::StartRuntimeTimer() {
    auto shared = m_shared;
    m_runtimeTimer = m_time->CreateTimer(
        [shared] {
            PostGuarded(shared, [](StrategyInstanceViewModel& vm) {
                if (vm.m_onScreen) vm.Raise({"Runtime"});
            });
        },
        // On the screen's beat, so the run time changes in the pulse's frame.
        UntilScreenBeat(*m_time, RuntimeTick), RuntimeTick);
}

void StrategyInstanceViewModel::StartFigureBeat() {
    auto shared = m_shared;
    // Armed by each judgement for the next one (ArmFigureBeat).
    m_figureBeat = m_time->CreateTimer(
        // Off screen the beat is not armed again; the return judges the ages afresh.
        [shared] {
            PostGuarded(shared, [](StrategyInstanceViewModel& vm) {
                if (vm.m_onScreen) vm.AgeFigures();
            });
        },
        Norv::Base::InfiniteTimeSpan, Norv::Base::InfiniteTimeSpan);
}

void StrategyInstanceViewModel::ArmFigureBeat(const Instant& now) {
    if (!m_figureBeat) return;
    // Every beat while a figure is stale (its age moves on), and at the moment the next fresh
    // one turns stale; none while nothing is live.
    std::optional<TimeSpan> next;
    const auto consider = [&](const std::optional<Instant>& readAt) {
        if (!readAt) return;
        const TimeSpan age = now - *readAt;
        const TimeSpan wait = age > Platforms::Abstractions::StaleFigureAge
                                  ? FigureBeat
                                  : Platforms::Abstractions::StaleFigureAge - age + TimeSpan(1);
        if (!next || wait < *next) next = wait;
    };
    for (QObject* object : m_quotes->Rows()) consider(static_cast<QuoteRow*>(object)->LastTickAt());
    for (QObject* object : m_positions->Rows()) {
        for (const auto& readAt : static_cast<Strategies::PositionRow*>(object)->ReadTimes()) consider(readAt);
    }
    m_figureBeat->Change(next.value_or(Norv::Base::InfiniteTimeSpan), Norv::Base::InfiniteTimeSpan);
}

void StrategyInstanceViewModel::AgeFigures() {
    const Instant now = m_time->GetUtcNow();
    m_figuresNow = now;
    for (QObject* object : m_quotes->Rows()) static_cast<QuoteRow*>(object)->AgeTo(now);
    for (QObject* object : m_positions->Rows()) static_cast<Strategies::PositionRow*>(object)->AgeTo(now);
    if (m_manualEntry && m_quotes->Count() >= 2) {
        m_manualEntry->SetStale(static_cast<QuoteRow*>(m_quotes->At(0))->IsStale() ||
                                static_cast<QuoteRow*>(m_quotes->At(1))->IsStale());
    }
    const bool live = FeedsLive();
    const QString feedsAge = FeedsAgeText();
    if (live != m_feedsLive) {
        m_feedsLive = live;
        Raise({"FeedsLive"});
    }
    if (feedsAge != m_feedsAgeText) {
        m_feedsAgeText = feedsAge;
        Raise({"FeedsAgeText"});
    }
    const bool netStale = PositionsNetIsStale();
    const QString netAge = PositionsNetAgeText();
    if (netStale != m_positionsNetStale) {
        m_positionsNetStale = netStale;
        Raise({"PositionsNetIsStale"});
    }
    if (netAge != m_positionsNetAgeText) {
        m_positionsNetAgeText = netAge;
        Raise({"PositionsNetAgeText"});
    }
    ArmFigureBeat(now);
}

Instant StrategyInstanceViewModel::EngineProfitReadAt(int leg) const {
    if (leg >= 0 && leg < static_cast<int>(m_lastQuotes.size())) {
        if (const auto& quote = m_lastQuotes[static_cast<std::size_t>(leg)]) return quote->At;
    }
    return m_openedAt;
}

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
    shared->Ui->Post([shared, action = std::move(action)] {
        if (shared->Alive && !shared->Owner->IsDisposed()) action(*shared->Owner);
    });
}

// ---- Notices

void StrategyInstanceViewModel::Raise(std::initializer_list<const char*> names) {
    for (const char* name : names) OnPropertyChanged(QString::fromLatin1(name));
}

void StrategyInstanceViewModel::RaiseState() {
    Raise({"IsWaiting", "IsHedging", "IsActive", "IsEnded", "IsPaused", "StateKind", "StateLabel", "TimestampLabel",
           "ShowStateCols", "ShowPositionsPanel", "PanelTitle", "EndedAt", "EndedChipText"});
    // The run time moves by itself: off screen it waits for the view, whatever else changed.
    if (m_onScreen) Raise({"Runtime"});
    const bool ended = m_row && m_row->State() == StrategyInstanceState::Ended;
    if (ended && !m_ended) {
        m_ended = true;
        StopRuntimeTimer();
    }
    RefreshManualEntryAvailability();
}

void StrategyInstanceViewModel::RaiseLanguage() {
    Raise({"ModePill", "ExitTargetPill", "AutoBannerText", "ManualWaitingText", "ForceCloseButtonText",
           "ForceCloseButtonHint", "EndedChipText", "StrategyName", "TimestampLabel", "StateLabel", "ThresholdText",
           "ExitText", "ModeText", "FloatingPnlSubLine", "PanelTitle", "FeedsText", "OpenLegsText",
           "BasisChartLegendText", "PositionsNetText", "PreChecksCountText", "PastSetsCountText",
           "InstanceExecutionSetsCountText", "InstanceExecutionOrdersCountText", "FeedsAgeText",
           "PositionsNetAgeText", "EndText"});
    m_feedsAgeText = FeedsAgeText();
    m_positionsNetAgeText = PositionsNetAgeText();
    UpdateOrphanLegsBanner();
    if (m_manualEntry) m_manualEntry->RefreshLocalizedText();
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

void StrategyInstanceViewModel::OnRowChanged(const QString& name) {
    // The row's run time, basis and floating figure move by themselves; off screen they wait for
    // the view (SetIsOnScreen).
    const bool moving = name == QLatin1String("Runtime") || name == QLatin1String("BasisALong") ||
                        name == QLatin1String("BasisAShort") || name == QLatin1String("FloatingPnl");
    if (moving && !m_onScreen) return;
    if (name == QLatin1String("RealizedPnl") || name == QLatin1String("FloatingPnl")) {
        Raise({"PnlText", "PnlIsPositive", "PnlIsNegative", "RealizedPnlText", "RealizedPnlIsPositive",
               "RealizedPnlIsNegative", "FloatingPnlText", "HasFloatingPnl",
               "FloatingPnlSubLine"});
        // A realised change means a leg was closed.
        if (name == QLatin1String("RealizedPnl")) ReloadLedger();
        return;
    }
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
        if (name != QLatin1String("Runtime") && name != QLatin1String("EndedAt")) ReloadLedger();
    }
}

void StrategyInstanceViewModel::NotifyCommands() {
    for (AsyncRelayCommand* command : {m_pauseCommand, m_stopCommand}) command->NotifyCanExecuteChanged();
    // An armed force close that can no longer run lets go.
    if (m_forceClose) m_forceClose->Revalidate();
    m_restartCommand->NotifyCanExecuteChanged();
    m_resumeParkedCommand->NotifyCanExecuteChanged();
    m_endCommand->NotifyCanExecuteChanged();
}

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
    m_lastCanManualEntryOpen = value;
    if (!m_manualEntry) return;
    // Only a real change lets the gate of an accepted open go; any other notice re-asks the plans.
    if (changed) {
        m_manualEntry->OnAvailabilityChanged();
    } else {
        m_manualEntry->RefreshCommands();
    }
}

// ---- State

bool StrategyInstanceViewModel::IsHosted() const {
    const auto host = m_session->StrategyHost();
    if (!host) return false;
    const auto info = host->CurrentInstanceInfo();  // no lock
    return info && info->InstanceId == m_instanceId;
}

StrategyInstanceStateMapping StrategyInstanceViewModel::EffectiveStateMapping() const {
    // A row that needs the user (open legs no close settled, a refused close) reads so here as on
    // its card and in the console, whatever the engine's own status says.
    const bool rowNeedsAttention = m_row && m_row->State() == StrategyInstanceState::NeedsAttention;
    if (const auto host = rowNeedsAttention ? nullptr : m_session->StrategyHost()) {
        const auto info = host->CurrentInstanceInfo();
        if (info && info->InstanceId == m_instanceId) {
            if (const auto status = host->CurrentStatus()) return StrategyInstanceStateMapper::Map(*status);
        }
    }
    StrategyInstanceStateMapping mapping;
    if (!m_row) {
        mapping.State = StrategyInstanceState::Ended;
        return mapping;
    }
    mapping.State = m_row->State();
    mapping.Label = m_row->SubLabel();
    mapping.IsPaused = m_row->IsPaused();
    mapping.IsParked = m_row->IsParked();
    mapping.NeedsAttention = m_row->NeedsAttention();
    mapping.IsEndedRecoverable = m_row->IsEndedRecoverable();
    return mapping;
}

StrategyInstanceStatus StrategyInstanceViewModel::EffectiveStatus() const {
    if (const auto host = m_session->StrategyHost()) {
        const auto info = host->CurrentInstanceInfo();
        if (info && info->InstanceId == m_instanceId) {
            if (const auto status = host->CurrentStatus()) return *status;
        }
    }
    return m_row ? m_row->DetailedStatus() : StrategyInstanceStatus::Finished;
}

bool StrategyInstanceViewModel::IsWaiting() const { return EffectiveStateMapping().State == StrategyInstanceState::Waiting; }
bool StrategyInstanceViewModel::IsHedging() const { return EffectiveStateMapping().State == StrategyInstanceState::Hedging; }
bool StrategyInstanceViewModel::IsActive() const { return EffectiveStateMapping().State != StrategyInstanceState::Ended; }
bool StrategyInstanceViewModel::IsEnded() const { return EffectiveStateMapping().State == StrategyInstanceState::Ended; }
bool StrategyInstanceViewModel::IsPaused() const { return EffectiveStateMapping().IsPaused; }

BadgeKind StrategyInstanceViewModel::StateKind() const {
    switch (EffectiveStateMapping().State) {
    case StrategyInstanceState::Waiting: return BadgeKind::Waiting;
    case StrategyInstanceState::Hedging: return BadgeKind::Hedging;
    case StrategyInstanceState::NeedsAttention: return BadgeKind::Failed;
    case StrategyInstanceState::Ended: break;
    }
    return BadgeKind::Ended;
}

QString StrategyInstanceViewModel::LocalizedStatePrefix() const {
    switch (EffectiveStateMapping().State) {
    case StrategyInstanceState::Waiting: return Tr("IxFilterWaiting");
    case StrategyInstanceState::Hedging: return Tr("IxFilterHedging");
    case StrategyInstanceState::NeedsAttention: return Tr("IxFilterNeedsAttention");
    default: return Tr("IxFilterEnded");
    }
}

QString StrategyInstanceViewModel::LocalizeStatusSubLabel(const QString& subLabel) const {
    const auto& keys = SubLabelKeys();
    const auto found = keys.constFind(subLabel.trimmed());
    if (found == keys.constEnd()) return subLabel;
    return m_settings->Translate(*found);
}

QString StrategyInstanceViewModel::StateLabel() const {
    const auto mapping = EffectiveStateMapping();
    const QString prefix = LocalizedStatePrefix();
    if (IsBlank(mapping.Label)) return prefix;
    const QByteArray a = prefix.toUtf8();
    const QByteArray b = LocalizeStatusSubLabel(mapping.Label).toUtf8();
    return FormatKey("InStateLabelFmt", {std::string(a.constData(), a.size()), std::string(b.constData(), b.size())},
                     true);
}

bool StrategyInstanceViewModel::ShowStateCols() const {
    const auto mapping = EffectiveStateMapping();
    if (mapping.State != StrategyInstanceState::Ended || m_hasOrphanLegs || m_openLegs > 0) return true;
    return mapping.IsEndedRecoverable;
}

bool StrategyInstanceViewModel::ShowPositionsPanel() const {
    const auto mapping = EffectiveStateMapping();
    // Open legs stay in view whatever the run's state says (a pause while an account is lost).
    // A parked row the service found flat has no legs to list.
    const bool parkedWithLegs = mapping.IsParked && mapping.Label != StrategyInstanceStateMapper::NoPositionLabel;
    if (mapping.State == StrategyInstanceState::Hedging || m_hasOrphanLegs || parkedWithLegs || m_openLegs > 0) {
        return true;
    }
    return mapping.IsEndedRecoverable;
}

QString StrategyInstanceViewModel::PanelTitle() const {
    // Legs still open (paused with the set open) are watched for their exit, not for a signal.
    return Tr(IsWaiting() && m_openLegs == 0 ? "InPanelTitleWaiting" : "InPanelTitleHedging");
}

// ---- Identity and times

QString StrategyInstanceViewModel::StrategyName() const {
    if (!m_row) return {};
    const QString translated = m_settings->TranslateStrategyTypeName(m_row->TypeCode());
    return translated.isEmpty() ? m_row->TypeCode() : translated;
}
QString StrategyInstanceViewModel::Label() const { return m_row ? m_row->Label() : QString(); }
QString StrategyInstanceViewModel::Id() const { return m_row ? m_row->Id() : QString(); }
QString StrategyInstanceViewModel::BrokerLine() const { return m_row ? m_row->BrokerLine() : QString(); }
bool StrategyInstanceViewModel::HasBrokerLine() const { return m_row && !m_row->BrokerLine().isEmpty(); }
QString StrategyInstanceViewModel::Symbol() const { return m_row ? m_row->Symbol() : QString(); }
QString StrategyInstanceViewModel::CreatedAt() const { return m_row ? m_row->StartedAt() : QString(); }
QString StrategyInstanceViewModel::EndedAt() const {
    return m_row && m_row->EndedAt() ? *m_row->EndedAt() : QString();
}
QList<QObject*> StrategyInstanceViewModel::Accounts() const { return m_row ? m_row->AccountObjects() : QList<QObject*>(); }

QString StrategyInstanceViewModel::TimestampLabel() const {
    if (IsEnded()) return Tr("InEndedPrefix") + EndedAt();
    return Tr("InStartedPrefix") + CreatedAt();
}

QString StrategyInstanceViewModel::FormatLiveRuntime(TimeSpan elapsed) {
    const std::int64_t total = std::max<std::int64_t>(0, static_cast<std::int64_t>(elapsed.TotalSeconds()));
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = total / 60;
    if (hours >= 1) return QStringLiteral("%1h %2m").arg(hours).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    if (minutes >= 1) return QStringLiteral("%1m %2s").arg(minutes).arg(total % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1s").arg(total);
}

QString StrategyInstanceViewModel::Runtime() const {
    if (!m_row) return {};
    if (m_row->State() == StrategyInstanceState::Ended) return m_row->Runtime();
    return FormatLiveRuntime(m_time->GetUtcNow() - m_row->StartedAtUtc());
}

QString StrategyInstanceViewModel::EndReason() const {
    if (!m_row || IsBlank(m_row->SubLabel())) return {};
    return LocalizeStatusSubLabel(m_row->SubLabel());
}

QString StrategyInstanceViewModel::EndedChipText() const {
    const QString reason = EndReason();
    if (IsBlank(reason)) return Tr("IxFilterEnded");
    const QByteArray utf8 = reason.toUtf8();
    return FormatKey("InEndedChipFmt", {std::string(utf8.constData(), utf8.size())}, true);
}

// ---- Configuration texts

QString StrategyInstanceViewModel::ModePill() const { return Tr(m_autoExecute ? "InModePillAuto" : "InModePillManual"); }
QString StrategyInstanceViewModel::ModeText() const { return Tr(m_autoExecute ? "InModeAuto" : "InModeManual"); }

namespace {
QString WithUnit(const QString& number, const QString& unitText) {
    QString unit = unitText.trimmed();
    if (unit.isEmpty()) unit = QStringLiteral("points");
    if (unit == QStringLiteral("点")) return number + unit;
    return number + QLatin1Char(' ') + unit;
}
} // namespace

QString StrategyInstanceViewModel::EntryBandText() const {
    QString band = Number(m_bandMin, "0.#");
    if (m_bandMin != m_bandMax) band = band + QStringLiteral("–") + Number(m_bandMax, "0.#");
    else band = Number(m_bandMax, "0.#");
    return WithUnit(band, Tr("InPointUnit"));
}

Controls::ExitRule StrategyInstanceViewModel::ExitRule() const {
    Controls::ExitRule rule;
    rule.Manual = !m_automaticClose;
    rule.HoldingEnabled = m_holdingEnabled;
    rule.HoldingSeconds = m_holdingSeconds;
    rule.ProfitEnabled = m_profitEnabled;
    rule.ProfitAmount = m_profitTarget;
    rule.Currency = m_profitCurrency;
    return rule;
}

QString StrategyInstanceViewModel::ExitText() const {
    if (!m_automaticClose) return Tr("InExitManual");
    return Controls::ExitRuleSummary(ExitRule(), [this](const QString& key) { return m_settings->Translate(key); });
}

QString StrategyInstanceViewModel::ExitTargetPill() const {
    if (!m_automaticClose) return Tr("InExitManualPill");
    const QByteArray rule = ExitText().toUtf8();
    return FormatKey("InExitRulePillFmt", {std::string(rule.constData(), rule.size())}, false);
}

void StrategyInstanceViewModel::SetProfitCurrency(const QString& code) {
    if (m_profitCurrency == code) return;
    m_profitCurrency = code;
    Raise({"ExitText", "ExitTargetPill"});
}

QString StrategyInstanceViewModel::AutoBannerText() const {
    const QByteArray band = EntryBandText().toUtf8();
    return FormatKey("InAutoBannerFmt", {std::string(band.constData(), band.size())}, false);
}

QString StrategyInstanceViewModel::ManualWaitingText() const {
    const QByteArray band = EntryBandText().toUtf8();
    return FormatKey("InManualWaitingFmt",
                     {m_row ? m_row->EffectiveBasis() : Decimal(), std::string(band.constData(), band.size())}, false);
}

QString StrategyInstanceViewModel::LotAText() const { return Number(m_lotA, "F2"); }
QString StrategyInstanceViewModel::LotBText() const { return Number(m_lotB, "F2"); }

// ---- P&L

QString StrategyInstanceViewModel::PnlText() const { return m_row ? m_row->PnlText() : QString(); }
bool StrategyInstanceViewModel::RealizedPnlIsPositive() const {
    return m_row && m_row->IsRealizedPnlKnown() && m_row->RealizedPnl() > Decimal();
}
bool StrategyInstanceViewModel::RealizedPnlIsNegative() const {
    return m_row && m_row->IsRealizedPnlKnown() && m_row->RealizedPnl().IsNegative();
}
QString StrategyInstanceViewModel::RealizedPnlText() const {
    if (!m_row) return {};
    return m_row->IsRealizedPnlKnown() ? StrategyInstanceItem::FormatPnl(m_row->RealizedPnl()) : UnreadFigure;
}
QString StrategyInstanceViewModel::FloatingPnlText() const {
    if (!m_row) return {};
    return m_row->IsFloatingPnlKnown() ? StrategyInstanceItem::FormatPnl(m_row->FloatingPnl()) : UnreadFigure;
}
QString StrategyInstanceViewModel::FloatingPnlSubLine() const {
    const QString line = Tr("InFloatingPnlPrefix") + QLatin1Char(' ') + FloatingPnlText();
    // Worked out from stale quotes: the line says how old the figure is.
    if (m_row && m_row->IsPnlStale() && !m_row->PnlAgeText().isEmpty()) {
        return line + QStringLiteral(" · ") + m_row->PnlAgeText();
    }
    return line;
}
bool StrategyInstanceViewModel::HasFloatingPnl() const {
    return m_row && (!m_row->IsFloatingPnlKnown() || !m_row->FloatingPnl().IsZero());
}
bool StrategyInstanceViewModel::PnlIsPositive() const { return m_row && m_row->PnlIsPositive(); }
bool StrategyInstanceViewModel::PnlIsNegative() const { return m_row && m_row->PnlIsNegative(); }
QString StrategyInstanceViewModel::FilledText() const { return m_row ? m_row->FilledText() : QString::number(0); }
int StrategyInstanceViewModel::Filled() const { return m_row ? m_row->Filled() : 0; }

QString StrategyInstanceViewModel::FeedsText() const {
    return FormatKey("InFeedsTextFmt", {static_cast<int>(m_row ? m_row->Accounts().size() : 0)}, true);
}

bool StrategyInstanceViewModel::FeedsLive() const {
    if (m_quotes->Count() == 0) return false;
    for (QObject* object : m_quotes->Rows()) {
        const auto* row = static_cast<const QuoteRow*>(object);
        if (!row->HasTick() || row->IsStale()) return false;
    }
    return true;
}

QString StrategyInstanceViewModel::FeedsAgeText() const {
    const QuoteRow* oldest = nullptr;
    for (QObject* object : m_quotes->Rows()) {
        const auto* row = static_cast<const QuoteRow*>(object);
        if (row->IsStale() && (!oldest || *row->LastTickAt() < *oldest->LastTickAt())) oldest = row;
    }
    return oldest ? oldest->RoleLabel() + QStringLiteral(" · ") + oldest->AgeText() : QString();
}

QString StrategyInstanceViewModel::PositionsNetAgeText() const {
    return m_figuresNow ? FigureFormat::StaleAge(m_positionsNet, *m_figuresNow, *m_settings) : QString();
}

QString StrategyInstanceViewModel::OpenLegsText() const {
    if (!m_positionsRead.Rows()) return FormatKey("InOpenLegsCountFmt", {FigureFormat::NotRead.toStdString()}, true);
    return FormatKey("InOpenLegsCountFmt", {m_openLegs}, true);
}

QString StrategyInstanceViewModel::PositionsNetText() const {
    return FigureFormat::Money(m_positionsNet, FigureFormat::MoneySign::Signed);
}

namespace {
std::string NotReadText() { return FigureFormat::NotRead.toStdString(); }
} // namespace

QString StrategyInstanceViewModel::InstanceExecutionSetsCountText() const {
    if (!m_setsRead.Rows()) return FormatKey("TerminalSetsPillFmt", {NotReadText()}, true);
    return FormatKey("TerminalSetsPillFmt", {m_executionSets->Count()}, true);
}

QString StrategyInstanceViewModel::InstanceExecutionOrdersCountText() const {
    if (!m_setsRead.Rows()) return FormatKey("TerminalOrdersPillFmt", {NotReadText()}, true);
    int legs = 0;
    for (QObject* object : m_executionSets->Rows()) {
        legs += static_cast<int>(static_cast<const Services::ExecSetRow*>(object)->Legs().size());
    }
    return FormatKey("TerminalOrdersPillFmt", {legs}, true);
}

QString StrategyInstanceViewModel::PastSetsCountText() const {
    return FigureFormat::Number(m_setsRead.FigureOf([this](const SetsRead&) { return m_pastSets->Count(); }), "F0");
}

QString StrategyInstanceViewModel::BasisChartLegendText() const {
    const QString text = Tr("InBasisChartLegend");
    const QByteArray format = text.toUtf8();
    try {
        return Utf8(Norv::Base::Format(std::string_view(format.constData(), format.size()),
                                       static_cast<int>(m_basisLong.size())));
    } catch (const Norv::Base::FormatException&) {
        return text;
    }
}

// ---- Force close texts

QString StrategyInstanceViewModel::ForceCloseButtonText() const {
    return Tr(m_forceCloseArmed ? "InForceCloseHedgeConfirm" : "InForceCloseHedge");
}

QString StrategyInstanceViewModel::ForceCloseButtonHint() const {
    if (m_forceCloseArmed) return Tr("InForceCloseHedgeConfirmHint");
    return Tr(m_automaticClose ? "InForceCloseHedgeHint" : "InForceCloseHedgeManualHint");
}

void StrategyInstanceViewModel::SetForceCloseArmed(bool value) {
    if (m_forceCloseArmed == value) return;
    m_forceCloseArmed = value;
    Raise({"ForceCloseArmed", "ForceCloseButtonText", "ForceCloseButtonHint"});
}

// ---- Stored properties

void StrategyInstanceViewModel::SetManualEntry(ManualEntryPanel* value) {
    if (m_manualEntry == value) return;
    OnPropertyChanging(QStringLiteral("ManualEntry"));
    m_manualEntry = value;
    Raise({"ManualEntry", "HasManualEntry"});
}

bool StrategyInstanceViewModel::CanManualEntryOpen() const {
    // A set still open (an account lost while it was, say) takes no second one.
    return IsHosted() && EffectiveStatus() == StrategyInstanceStatus::WaitingEntry && m_openLegs == 0 &&
           !m_positionsRead.HasFailed();
}

void StrategyInstanceViewModel::SetHasOrphanLegs(bool value) {
    if (m_hasOrphanLegs == value) return;
    OnPropertyChanging(QStringLiteral("HasOrphanLegs"));
    m_hasOrphanLegs = value;
    Raise({"HasOrphanLegs", "ShowStateCols", "ShowPositionsPanel"});
    m_stopCommand->NotifyCanExecuteChanged();
    RefreshManualEntryAvailability();
}

void StrategyInstanceViewModel::UpdateOrphanLegsBanner() {
    Strategies::OrphanLegsBanner::Facts facts;
    facts.OpenLegs = m_positions->Count();
    for (QObject* object : m_positions->Rows()) {
        const auto* row = static_cast<const Strategies::PositionRow*>(object);
        if (row->LedgerStatus() != Engine::OrderStatus::CloseFailed) continue;
        const QString reason = row->FailureMessage().trimmed();
        if (reason.isEmpty()) facts.RefusedWithoutReason = true;
        else if (!facts.Refusals.contains(reason)) facts.Refusals.append(reason);
    }
    // The row goes with the session at shut-down while a posted refresh may still run.
    if (m_row) {
        for (const Services::StrategyAccount* account : m_row->Accounts()) {
            if (account->Conn() != ConnState::Online) facts.AnyLinkDown = true;
        }
    }
    QString text = Strategies::OrphanLegsBanner::Text(facts, *m_settings);
    if (text == m_orphanLegsBannerText) return;
    m_orphanLegsBannerText = std::move(text);
    Raise({"OrphanLegsBannerText"});
}

// The same shared points again change nothing. Compared by their data, not with QList's ==:
// Qt 6.4 compares two empty lists with memcmp on a null pointer.
void StrategyInstanceViewModel::SetBasisChartPointsLong(const QList<double>& value) {
    if (m_basisLong.constData() == value.constData() && m_basisLong.size() == value.size()) return;
    OnPropertyChanging(QStringLiteral("BasisChartPointsLong"));
    m_basisLong = value;
    Raise({"BasisChartPointsLong", "BasisChartLegendText"});
}

void StrategyInstanceViewModel::SetBasisChartPointsShort(const QList<double>& value) {
    if (m_basisShort.constData() == value.constData() && m_basisShort.size() == value.size()) return;
    OnPropertyChanging(QStringLiteral("BasisChartPointsShort"));
    m_basisShort = value;
    Raise({"BasisChartPointsShort"});
}

// ---- Quotes

void StrategyInstanceViewModel::OnLegTick(int leg, const Decimal& bid, const Decimal& ask, const Instant& at) {
    m_feed->Tick(leg, bid, ask, at, m_shared, m_feed);
}

std::optional<StrategyInstanceViewModel::LegQuote> StrategyInstanceViewModel::LastQuote(int leg) const {
    if (leg < 0 || leg >= static_cast<int>(m_lastQuotes.size())) return std::nullopt;
    return m_lastQuotes[static_cast<std::size_t>(leg)];
}

void StrategyInstanceViewModel::ApplyFeed() {
    // Off screen, the feed keeps its newest state and posts nothing more (its one hand-over is
    // still pending) until the view is back.
    if (!m_onScreen) return;
    QList<double> longSeries;
    QList<double> shortSeries;
    std::optional<Decimal> aLong;
    std::optional<Decimal> aShort;
    {
        std::lock_guard lock(m_feed->Mutex);
        m_feed->Posted = false;
        m_lastQuotes = m_feed->Quotes;
        longSeries = m_feed->Long;
        shortSeries = m_feed->Short;
        aLong = m_feed->ALongPips;
        aShort = m_feed->AShortPips;
    }
    m_basisALongPips = aLong;
    m_basisAShortPips = aShort;
    // Only the legs whose quote moved since the last hand-over.
    for (int i = 0; i < m_quotes->Count() && i < static_cast<int>(m_lastQuotes.size()); ++i) {
        const auto& quote = m_lastQuotes[static_cast<std::size_t>(i)];
        auto* row = static_cast<QuoteRow*>(m_quotes->At(i));
        if (!quote || (row->LastTickAt() == quote->At && row->Bid() == quote->Bid && row->Ask() == quote->Ask)) continue;
        row->ApplyTick(quote->Bid, quote->Ask, m_pointSize, quote->At);
    }
    if (m_manualEntry && m_quotes->Count() >= 2) {
        m_manualEntry->UpdateBasis(*static_cast<QuoteRow*>(m_quotes->At(0)), *static_cast<QuoteRow*>(m_quotes->At(1)),
                                   m_pointSize);
    }
    if (longSeries.constData() != m_basisLong.constData() || longSeries.size() != m_basisLong.size()) {
        SetBasisChartPointsLong(longSeries);
    }
    if (shortSeries.constData() != m_basisShort.constData() || shortSeries.size() != m_basisShort.size()) {
        SetBasisChartPointsShort(shortSeries);
    }
    UpdatePositionPrices();
    // A quote that arrives again is fresh at once, not at the next beat.
    AgeFigures();
    const bool canOpen = CanManualEntryOpen();
    if (canOpen != m_lastCanManualEntryOpen) RefreshManualEntryAvailability();
}

// ---- Pre-trade checks

void StrategyInstanceViewModel::BuildRows() {
    // One quote card per leg account, in the instance's order: A, B, then C for any further one.
    QList<QObject*> quotes;
    const auto& accounts = m_row->Accounts();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Services::StrategyAccount* account = accounts[i];
        const LegRole role = i == 0 ? LegRole::LegA : i == 1 ? LegRole::LegB : LegRole::LegC;
        QuoteRow::Account identity{account->AccountId(), account->Login().value_or(QString()), account->Server(),
                                   account->BrokerName(), account->ColorHex()};
        quotes.append(new QuoteRow(role, identity, m_digits, this, m_settings.data()));
    }
    m_quotes->Reset(quotes);
    if (accounts.size() == 2) {
        m_manualEntry = new ManualEntryPanel(
            m_settings, [this](Engine::HedgingDirection direction) { return OpenManualAsync(direction); },
            [this] { return CanManualEntryOpen(); }, this);
    }
    // Nothing is known before the engine's first report: every check waits.
    QList<QObject*> checks;
    m_preCheckIds.clear();
    for (const auto& id : EngineGuardIds()) {
        auto* item = new Strategies::PreCheckItem(m_settings, Strategies::PreCheckState::Wait, this);
        item->SetLabel(m_settings->Translate(GuardLabelKey(id)));
        checks.append(item);
        m_preCheckIds.push_back(id);
    }
    m_preChecks->Reset(checks);
}

void StrategyInstanceViewModel::OnGuardReport(const Engine::Deciders::EntryGuardSnapshot& snapshot) {
    if (snapshot.InstanceId != m_instanceId || !snapshot.Evaluations) return;
    m_lastReport = snapshot;
    ApplyGuardReport(snapshot);
}

void StrategyInstanceViewModel::ApplyGuardReport(const Engine::Deciders::EntryGuardSnapshot& snapshot) {
    const int before = m_preChecks->Count();
    const auto& evaluations = *snapshot.Evaluations;
    for (std::size_t place = 0; place < evaluations.size(); ++place) {
        const auto& evaluation = evaluations[place];
        const int index = static_cast<int>(place);
        int found = -1;
        for (int i = index; i < static_cast<int>(m_preCheckIds.size()); ++i) {
            if (m_preCheckIds[static_cast<std::size_t>(i)] == evaluation.GuardId) {
                found = i;
                break;
            }
        }
        Strategies::PreCheckItem* item = nullptr;
        if (found < 0) {
            item = new Strategies::PreCheckItem(m_settings, Strategies::PreCheckState::Wait, this);
            m_preChecks->Insert(index, item);
            m_preCheckIds.insert(m_preCheckIds.begin() + index, evaluation.GuardId);
        } else {
            item = static_cast<Strategies::PreCheckItem*>(m_preChecks->At(found));
            if (found != index) {
                // Moved to the report's place; the row object stays.
                m_preChecks->RemoveAt(found);
                m_preChecks->Insert(index, item);
                m_preCheckIds.erase(m_preCheckIds.begin() + found);
                m_preCheckIds.insert(m_preCheckIds.begin() + index, evaluation.GuardId);
            }
        }
        item->SetLabel(m_settings->Translate(GuardLabelKey(evaluation.GuardId)));
        item->SetState(Strategies::PreCheckItem::StateFromGuardStatus(static_cast<int>(evaluation.State)));
        item->SetCurrentValueText(Utf8(evaluation.CurrentValueText));
        item->SetThresholdText(Utf8(evaluation.ThresholdText));
    }
    // Guards the report no longer names.
    while (m_preChecks->Count() > static_cast<int>(evaluations.size())) {
        const int last = m_preChecks->Count() - 1;
        QObject* gone = m_preChecks->At(last);
        m_preChecks->RemoveAt(last);
        m_preCheckIds.pop_back();
        gone->deleteLater();
    }
    if (m_preChecks->Count() != before) Raise({"PreChecksCountText"});
    ApplyOpenSetCheck();
}

void StrategyInstanceViewModel::OpenLegsChanged() {
    Raise({"OpenLegsText", "HoldsOpenLegs", "ShowStateCols", "ShowPositionsPanel", "PanelTitle"});
    ApplyOpenSetCheck();
    RefreshManualEntryAvailability();
}

void StrategyInstanceViewModel::ApplyOpenSetCheck() {
    static const std::string ActiveSetGuard = "active-set";
    const auto found = std::find(m_preCheckIds.begin(), m_preCheckIds.end(), ActiveSetGuard);
    if (found == m_preCheckIds.end()) return;
    auto* item = static_cast<Strategies::PreCheckItem*>(m_preChecks->At(static_cast<int>(found - m_preCheckIds.begin())));
    if (m_openLegs > 0) {
        // The legs this screen holds open are an active set, whatever the engine last reported
        // (a report from before the set, or none while an account is lost).
        item->SetState(Strategies::PreCheckState::Fail);
        item->SetCurrentValueText(QStringLiteral("active"));
        item->SetThresholdText(QStringLiteral("must be none"));
        return;
    }
    if (m_lastReport && m_lastReport->Evaluations) {
        for (const auto& evaluation : *m_lastReport->Evaluations) {
            if (evaluation.GuardId != ActiveSetGuard) continue;
            item->SetState(Strategies::PreCheckItem::StateFromGuardStatus(static_cast<int>(evaluation.State)));
            item->SetCurrentValueText(Utf8(evaluation.CurrentValueText));
            item->SetThresholdText(Utf8(evaluation.ThresholdText));
            return;
        }
    }
    item->SetState(Strategies::PreCheckState::Wait);
    item->SetCurrentValueText(QString());
    item->SetThresholdText(QString());
}

// ---- Commands

QCoro::Task<void> StrategyInstanceViewModel::RunPauseAsync() {
    if (IsDisposed() || !IsHosted()) co_return;
    const bool resume = EffectiveStatus() == StrategyInstanceStatus::Paused;
    const std::stop_token lifetime = LifetimeToken();
    auto host = m_session->StrategyHost();
    auto logger = m_logger;
    const std::string id = m_instanceId;
    try {
        auto work = RunOffUiThread(
            [host, logger, id, resume](std::stop_token token) {
                const auto info = host->CurrentInstanceInfo();
                if (!info || info->InstanceId != id) {
                    logger->LogWarning("Pause of instance {InstanceId} not sent: the host runs another.", id);
                    return;
                }
                try {
                    if (resume) host->Resume(token);
                    else host->Pause(token);
                } catch (const Norv::Base::OperationCanceledException&) {
                    throw;
                } catch (const std::exception& error) {
                    logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                       "Pause or resume failed for instance {InstanceId}.", id);
                }
            },
            lifetime);
        co_await std::move(work);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (lifetime.stop_requested()) co_return;
        throw;
    }
    if (!IsDisposed()) {
        RaiseState();
        NotifyCommands();
    }
}

QCoro::Task<void> StrategyInstanceViewModel::RunStopAsync() {
    if (IsDisposed() || !IsHosted()) co_return;
    const std::stop_token lifetime = LifetimeToken();
    auto session = m_session;
    auto host = m_session->StrategyHost();
    auto logger = m_logger;
    auto orders = m_orders;
    const std::string id = m_instanceId;
    std::set<std::string> closing;
    try {
        auto work = RunOffUiThread(
            [session, host, logger, orders, id](std::stop_token token) -> std::set<std::string> {
                // The host may have moved on while the call waited for a worker.
                const auto info = host->CurrentInstanceInfo();
                if (!info || info->InstanceId != id) {
                    logger->LogWarning("Stop of instance {InstanceId} not sent: the host runs another.", id);
                    return {};
                }
                // The stop closes what is open: those sets are watched for a close that fails.
                auto open = OpenSetIds(orders, id, logger);
                try {
                    session->StopStrategy(Engine::StopReason::UserStop, token);
                } catch (const Norv::Base::OperationCanceledException&) {
                    throw;
                } catch (const std::exception&) {
                    logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                       "Stop failed for instance {InstanceId}.", id);
                    return {};
                }
                return open;
            },
            lifetime);
        closing = co_await std::move(work);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (lifetime.stop_requested()) co_return;
        throw;
    }
    if (!IsDisposed()) Watch(WatchKind::Close, closing);
}

// While the engine runs the instance it alone closes its legs (it takes a force close wherever a
// set holds an open leg, a set left to the user included): a close sent beside it would race its
// own. The screen's status may lag the engine's, so it does not decide this.
bool StrategyInstanceViewModel::EngineClosesTheSet() const { return IsHosted(); }

// Whenever a set holds an open leg: the engine closes it while it runs the instance; otherwise
// (an instance no engine runs: parked, ended, restarted) each open leg with a ticket is closed at
// its broker, as its row's own Close does.
bool StrategyInstanceViewModel::CanCloseHedgeSet() const {
    if (EngineClosesTheSet() && EffectiveStatus() == StrategyInstanceStatus::Hedging) return true;
    for (QObject* object : m_positions->Rows()) {
        const auto* row = qobject_cast<Strategies::PositionRow*>(object);
        if (row && row->CanCloseAtBroker()) return true;
    }
    return false;
}

QCoro::Task<void> StrategyInstanceViewModel::CloseEveryOpenLegAsync() {
    QList<QPointer<QObject>> rows;
    for (QObject* object : m_positions->Rows()) {
        const auto* row = qobject_cast<Strategies::PositionRow*>(object);
        if (row && row->CanCloseAtBroker()) rows.append(QPointer<QObject>(object));
    }
    for (const QPointer<QObject>& row : rows) {
        if (IsDisposed()) co_return;
        if (row) co_await ClosePositionAsync(row);
    }
}

QCoro::Task<void> StrategyInstanceViewModel::SendForceCloseAsync() {
    if (IsDisposed()) co_return;
    if (!EngineClosesTheSet()) {
        co_await CloseEveryOpenLegAsync();
        co_return;
    }
    const std::stop_token lifetime = LifetimeToken();
    auto session = m_session;
    auto host = m_session->StrategyHost();
    auto orders = m_orders;
    auto logger = m_logger;
    const std::string id = m_instanceId;
    std::optional<Engine::ManualCloseResult> result;
    std::set<std::string> targets;
    QString failure;
    try {
        using Answer = std::pair<std::optional<Engine::ManualCloseResult>, std::set<std::string>>;
        auto work = RunOffUiThread(
            [session, host, orders, logger, id](std::stop_token token) -> Answer {
                const auto info = host ? host->CurrentInstanceInfo() : nullptr;
                if (!info || info->InstanceId != id) {
                    return {Engine::ManualCloseResult::Rejected(Engine::ManualOrderRejectReason::NoActiveStrategy,
                                                                "no_active_instance"),
                            {}};
                }
                // The sets open now are the ones the close is about.
                auto open = OpenSetIds(orders, id, logger);
                return {session->ForceCloseManual(token), std::move(open)};
            },
            lifetime);
        auto answer = co_await std::move(work);
        result = std::move(answer.first);
        targets = std::move(answer.second);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (lifetime.stop_requested()) co_return;
        failure = QStringLiteral("cancelled");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        m_logger->LogError(Norv::Base::EventId{}, std::current_exception(),
                           "Manual force-close failed for instance {InstanceId}.", id);
    }
    if (IsDisposed()) co_return;
    if (!failure.isNull()) {
        const QByteArray utf8 = failure.toUtf8();
        ShowToast(StatusKind::Danger,
                  FormatKey("ToastForceCloseFailedFmt", {std::string(utf8.constData(), utf8.size())}, true));
        co_return;
    }
    if (result && result->Submitted) {
        // Sent is all the engine's answer says; what the broker did is told once the set settles.
        ShowToast(StatusKind::Info, Tr("ToastForceCloseSubmitted"));
        RaiseState();
        NotifyCommands();
        ReloadLedger();
        Watch(WatchKind::Close, targets);
        co_return;
    }
    if (result) ShowToast(StatusKind::Warning, ForceCloseRefusalText(*result));
}

QString StrategyInstanceViewModel::ForceCloseRefusalText(const Engine::ManualCloseResult& result) const {
    const std::string detail = result.Detail.value_or("");
    using Reason = Engine::ManualOrderRejectReason;
    switch (result.RejectReason.value_or(Reason::InternalError)) {
    case Reason::NoActiveStrategy: return Tr("ToastForceCloseNoStrategy");
    case Reason::StatusNotEligible: return FormatKey("ToastForceCloseNotEligibleFmt", {detail}, true);
    case Reason::NoActiveExecutionSet: return FormatKey("ToastForceCloseNoActiveSetFmt", {detail}, true);
    case Reason::InternalError: return FormatKey("ToastForceCloseInternalFmt", {detail}, true);
    default: break;
    }
    return FormatKey("ToastForceCloseRejectedFmt", {Engine::ToString(*result.RejectReason), detail}, true);
}

QString StrategyInstanceViewModel::ManualOpenRefusalText(const Engine::ManualOpenResult& result,
                                                         const QString& plan) const {
    const QByteArray planUtf8 = plan.toUtf8();
    const std::string name(planUtf8.constData(), planUtf8.size());
    const std::string detail = result.Detail.value_or("");
    using Reason = Engine::ManualOrderRejectReason;
    switch (result.RejectReason.value_or(Reason::InternalError)) {
    case Reason::NoActiveStrategy: return FormatKey("ToastManualOpenNoStrategyFmt", {name}, true);
    case Reason::StatusNotEligible: return FormatKey("ToastManualOpenNotEligibleFmt", {name, detail}, true);
    case Reason::ExecutionSetActive: return FormatKey("ToastManualOpenSetActiveFmt", {name, detail}, true);
    case Reason::QuoteStale: return FormatKey("ToastManualOpenQuoteStaleFmt", {name, detail}, true);
    case Reason::PreflightRejected: return FormatKey("ToastManualOpenPreflightFmt", {name, detail}, true);
    case Reason::InternalError: return FormatKey("ToastManualOpenInternalFmt", {name, detail}, true);
    default: break;
    }
    return FormatKey("ToastManualOpenRejectedFmt", {name, Engine::ToString(*result.RejectReason), detail}, true);
}

QCoro::Task<bool> StrategyInstanceViewModel::OpenManualAsync(Engine::HedgingDirection direction) {
    if (IsDisposed() || !CanManualEntryOpen()) co_return false;
    const QString plan =
        Tr(direction == Engine::HedgingDirection::ALongBShort ? "PlanALongBShort" : "PlanAShortBLong");
    const std::stop_token lifetime = LifetimeToken();
    auto session = m_session;
    auto host = m_session->StrategyHost();
    const std::string id = m_instanceId;
    auto orders = m_orders;
    auto logger = m_logger;
    const std::int64_t started = m_time->GetTimestamp();
    std::optional<Engine::ManualOpenResult> result;
    std::set<std::string> opened;
    QString failure;
    try {
        using Answer = std::pair<std::optional<Engine::ManualOpenResult>, std::set<std::string>>;
        auto work = RunOffUiThread(
            [session, host, orders, logger, id, direction](std::stop_token token) -> Answer {
                const auto info = host ? host->CurrentInstanceInfo() : nullptr;
                if (!info || info->InstanceId != id) {
                    return {Engine::ManualOpenResult::Rejected(Engine::ManualOrderRejectReason::NoActiveStrategy,
                                                               "no_active_instance"),
                            {}};
                }
                // The set the open made is the one the ledger did not hold before it.
                const auto before = SetIdsOf(orders, id, logger, false);
                auto answer = session->ForceOpenManual(direction, token);
                std::set<std::string> made;
                if (answer.Submitted) {
                    for (auto& set : SetIdsOf(orders, id, logger, false)) {
                        if (!before.contains(set)) made.insert(set);
                    }
                }
                return {std::move(answer), std::move(made)};
            },
            lifetime);
        auto answer = co_await std::move(work);
        result = std::move(answer.first);
        opened = std::move(answer.second);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (lifetime.stop_requested()) co_return false;
        failure = QStringLiteral("cancelled");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (IsDisposed()) co_return false;
    const auto elapsedMs = static_cast<std::int64_t>(m_time->GetElapsedTime(started).TotalMilliseconds());
    const bool accepted = result && result->Submitted;
    if (accepted) {
        m_logger->LogInformation("Manual open of instance {InstanceId} submitted in {ElapsedMs} ms.", id, elapsedMs);
        const QByteArray utf8 = plan.toUtf8();
        // Submitted, not filled: a refusal of the broker is told once the set's sends are answered.
        ShowToast(StatusKind::Info,
                  FormatKey("ToastManualOpenSubmittedFmt", {std::string(utf8.constData(), utf8.size())}, true));
        Watch(WatchKind::Open, opened, plan);
    } else {
        m_logger->LogWarning("Manual open of instance {InstanceId} refused after {ElapsedMs} ms.", id, elapsedMs);
        if (result) {
            ShowToast(StatusKind::Warning, ManualOpenRefusalText(*result, plan));
        } else {
            ShowToast(StatusKind::Warning,
                      ManualOpenRefusalText(Engine::ManualOpenResult::Rejected(
                                                Engine::ManualOrderRejectReason::InternalError, failure.toStdString()),
                                            plan));
        }
    }
    co_return accepted;
}

// ---- Ledger: positions, past sets and the set log

namespace {

// A ticket the broker wrote as digits; 0 for anything else.
std::int64_t TicketNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : 0;
}

} // namespace

bool StrategyInstanceViewModel::IsPositionStatus(std::string_view status) { return Engine::IsOpenOrderStatus(status); }
// A set the set state machine can still move (one left to the user among them) goes ahead; one
// it is done with, or whose status this build cannot read, after.
bool StrategyInstanceViewModel::IsActiveSetStatus(std::string_view status) {
    const auto parsed = Core::TryParseEnum<Engine::ExecutionSetStatus>(status);
    return parsed && !Engine::StateMachines::ExecutionSetFsm::IsTerminal(*parsed);
}

BadgeKind StrategyInstanceViewModel::PastSetKind(std::string_view status) {
    const auto parsed = Core::TryParseEnum<Engine::ExecutionSetStatus>(status);
    if (!parsed) return BadgeKind::Neutral;
    switch (*parsed) {
    case Engine::ExecutionSetStatus::Pending: return BadgeKind::Pending;
    case Engine::ExecutionSetStatus::Opening:
    case Engine::ExecutionSetStatus::Hedging:
    case Engine::ExecutionSetStatus::Closing: return BadgeKind::Running;
    case Engine::ExecutionSetStatus::Closed: return BadgeKind::Completed;
    case Engine::ExecutionSetStatus::OpenCompensating:
    case Engine::ExecutionSetStatus::ManualIntervention: return BadgeKind::Partial;
    case Engine::ExecutionSetStatus::Failed: return BadgeKind::Failed;
    case Engine::ExecutionSetStatus::Cancelled: return BadgeKind::Canceled;
    }
    return BadgeKind::Neutral;
}

// What one ledger load read, on the worker.
struct StrategyInstanceViewModel::LedgerSnapshot {
    std::uint64_t Generation = 0;
    bool Failed = false;        // neither part could be read
    bool OrdersFailed = false;  // the open legs could not be read
    bool SetsFailed = false;    // the sets could not be read
    bool Hosted = false;
    bool HasOrders = false;
    std::vector<State::Repositories::OrderRecord> Positions;  // the ledger's order
    std::set<std::string> ListedIds;                          // every order the ledger holds open
    StrategyInstanceItem::LiveLegProfits ProfitByOrder;  // by account and ticket
    Instant ProfitsReadAt;  // when the brokers' open orders were read (unmanaged legs)
    bool EngineValued = false;  // the profits are the hedging engine's
    bool HasSets = false;
    std::vector<Services::ExecSetDto> Sets;                   // active first, then newest first
};

void StrategyInstanceViewModel::ReloadLedger() {
    if (IsDisposed() || (!m_ledger && !m_orders)) return;
    const std::uint64_t generation = ++m_ledgerGeneration;
    auto shared = m_shared;
    auto session = m_session;
    auto ledger = m_ledger;
    auto orders = m_orders;
    auto logger = m_logger;
    auto time = m_time;
    const std::string id = m_instanceId;
    // The store and the brokers block: a worker reads, the UI queue takes the result.
    App::Detail::RunOnWorkerThenResumeHere(
        [shared, session, ledger, orders, logger, time, id, generation] {
            auto snapshot = std::make_shared<LedgerSnapshot>();
            snapshot->Generation = generation;
            try {
                const auto host = session->StrategyHost();
                const auto info = host ? host->CurrentInstanceInfo() : nullptr;
                snapshot->Hosted = info && info->InstanceId == id;
                if (orders) {
                    // Each list fails on its own: the other still shows what it read.
                    try {
                        for (auto& order : orders->ListByInstance(id)) {
                            if (!IsPositionStatus(order.Status)) continue;
                            snapshot->ListedIds.insert(order.Id);
                            snapshot->Positions.push_back(std::move(order));
                        }
                        snapshot->HasOrders = true;
                    } catch (const std::exception& error) {
                        snapshot->OrdersFailed = true;
                        snapshot->Positions.clear();
                        snapshot->ListedIds.clear();
                        logger->LogWarning("Open legs of instance {InstanceId} could not be read: {Error}", id,
                                           error.what());
                    }
                }
                if (snapshot->OrdersFailed) {
                    // No legs to price.
                } else if (snapshot->Hosted && host->CurrentStatus() == StrategyInstanceStatus::Hedging) {
                    // The engine's own figures for the legs it manages, worked out at each quote.
                    if (const auto profits = host->GetCurrentLiveLegProfits()) snapshot->ProfitByOrder = *profits;
                    snapshot->EngineValued = true;
                } else {
                    // Unmanaged legs, or legs an engine no longer values (paused, closing, failed):
                    // the broker's open orders carry their profit, as of this read.
                    snapshot->ProfitsReadAt = time->GetUtcNow();
                    std::set<std::string> accounts;
                    for (const auto& order : snapshot->Positions) accounts.insert(order.AccountId.ToString());
                    for (const auto& account : accounts) {
                        const auto platform = session->GetAccountApi(Core::AccountId(account));
                        if (!platform || platform->State() != Platforms::Abstractions::PlatformConnectionState::Connected) {
                            continue;
                        }
                        try {
                            for (const auto& open : platform->QueryOpenOrders({})) {
                                if (open.Profit) {
                                    snapshot->ProfitByOrder[Core::AccountTicket(account, open.OrderId.ToString())] =
                                        *open.Profit;
                                }
                            }
                        } catch (const std::exception& error) {
                            logger->LogWarning("Open orders of account {AccountId} unavailable: {Error}", account,
                                               error.what());
                        }
                    }
                }
                if (ledger) {
                    try {
                        Services::ExecutionLogQuery query;
                        query.MaxSets = std::numeric_limits<std::int32_t>::max();
                        query.InstanceId = id;
                        auto loaded = ledger->Load(query);
                        snapshot->HasSets = true;
                        // The reader gives newest first; active sets go ahead, each group keeping that order.
                        std::stable_partition(loaded.Sets.begin(), loaded.Sets.end(), [](const auto& set) {
                            return IsActiveSetStatus(set.LedgerStatus);
                        });
                        snapshot->Sets = std::move(loaded.Sets);
                    } catch (const std::exception& error) {
                        snapshot->SetsFailed = true;
                        snapshot->HasSets = false;
                        snapshot->Sets.clear();
                        logger->LogWarning("Sets of instance {InstanceId} could not be read: {Error}", id, error.what());
                    }
                }
            } catch (const std::exception& error) {
                // Neither list says what the ledger holds now; each says the read failed.
                snapshot->Failed = true;
                logger->LogWarning("Ledger reload of instance {InstanceId} failed: {Error}", id, error.what());
            }
            PostGuarded(shared, [snapshot](StrategyInstanceViewModel& vm) {
                if (snapshot->Generation != vm.m_ledgerGeneration) return;  // a newer load is coming
                vm.ApplyLedger(*snapshot);
            });
        },
        [] {});
}

void StrategyInstanceViewModel::ApplyLedger(const LedgerSnapshot& snapshot) {
    const bool wasFailed = m_setsRead.HasFailed();
    const bool positionsWereFailed = m_positionsRead.HasFailed();
    // What a list showed may no longer be what the ledger holds: a failed read says so instead.
    if (snapshot.Failed || snapshot.OrdersFailed) {
        if (m_orders) ShowPositionsFailed();
    } else if (snapshot.HasOrders) {
        const bool wasRead = m_positionsRead.Rows() != nullptr;
        m_positionsRead = LedgerRead<PositionsRead>::Read({});
        ApplyPositions(snapshot);
        if (!wasRead) Raise({"OpenLegsText"});  // a count now, even if the same number
    }
    if (snapshot.Failed || snapshot.SetsFailed) {
        if (m_ledger) {
            m_setsRead = LedgerRead<SetsRead>::Failed();
            ApplySets(LedgerSnapshot{});
        }
    } else if (snapshot.HasSets) {
        m_setsRead = LedgerRead<SetsRead>::Read({});
        ApplySets(snapshot);
    }
    if (positionsWereFailed != m_positionsRead.HasFailed()) Raise({"PositionsReadFailed"});
    Raise({"PastSetsCountText", "HasPastSets", "HasNoPastSets", "InstanceExecutionSetsCountText",
           "InstanceExecutionOrdersCountText", "HasInstanceExecutionSets", "HasNoInstanceExecutionSets"});
    if (wasFailed != m_setsRead.HasFailed()) emit LedgerReadFailedChanged();
    emit LedgerReloaded();
}

int StrategyInstanceViewModel::LegIndexOf(const QString& accountId) const {
    if (!m_row) return -1;
    const auto& accounts = m_row->Accounts();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (accounts[i]->AccountId() == accountId) return static_cast<int>(i);
    }
    return -1;
}

void StrategyInstanceViewModel::ApplyPositions(const LedgerSnapshot& snapshot) {
    // A broker-closed order leaves the reconciled set once the ledger no longer holds it open.
    for (auto it = m_brokerClosed.begin(); it != m_brokerClosed.end();) {
        it = snapshot.ListedIds.contains(*it) ? std::next(it) : m_brokerClosed.erase(it);
    }
    std::map<std::string, Strategies::PositionRow*> existing;
    for (std::size_t i = 0; i < m_positionIds.size(); ++i) {
        existing[m_positionIds[i]] = static_cast<Strategies::PositionRow*>(m_positions->At(static_cast<int>(i)));
    }
    QList<QObject*> rows;
    std::vector<std::string> ids;
    bool unmanaged = !snapshot.Hosted || (m_row && m_row->IsRuntimeManualIntervention());
    for (const auto& order : snapshot.Positions) {
        if (m_brokerClosed.contains(order.Id)) continue;
        Strategies::PositionRow* row = nullptr;
        if (auto found = existing.find(order.Id); found != existing.end()) {
            row = found->second;
            existing.erase(found);
        } else {
            const QString accountId = Utf8(order.AccountId.ToString());
            const int leg = LegIndexOf(accountId);
            Strategies::PositionRow::Account account;
            account.AccountId = accountId;
            if (leg >= 0) {
                const Services::StrategyAccount* bound = m_row->Accounts()[static_cast<std::size_t>(leg)];
                account.IsBound = true;
                account.Login = bound->Login().value_or(QString());
                account.Server = bound->Server();
                account.Broker = bound->BrokerName();
                account.Platform = bound->Platform();
                account.ColorHex = bound->ColorHex();
            }
            Strategies::PositionRow::Order fixed;
            fixed.Role = Services::ExecutionLogReader::MapLegRole(order.Role);
            fixed.Symbol = Utf8(order.Symbol.ToString());
            fixed.Side = Upper(Utf8(order.Side));
            fixed.Digits = m_digits;
            row = new Strategies::PositionRow(std::move(account), std::move(fixed), m_settings, this);
            if (m_figuresNow) row->AgeTo(*m_figuresNow);
        }
        row->SetTicket(TicketNumber(order.PlatformOrderId));
        row->SetBrokerOrderId(order.PlatformOrderId ? Utf8(*order.PlatformOrderId) : QString());
        row->SetStatus(Utf8(order.Status));
        row->SetFailureMessage(Utf8(order.FailureMessage.value_or(std::string())));
        row->SetFill(order.FilledPrice, order.FilledVolume);
        std::optional<Decimal> difference;
        if (order.RequestedPrice && order.FilledPrice) {
            // Positive when filled worse than asked.
            difference = order.Side == "Sell" ? *order.RequestedPrice - *order.FilledPrice
                                              : *order.FilledPrice - *order.RequestedPrice;
        }
        row->SetSlippage(difference, m_pointSize > Decimal() ? std::optional<Decimal>(m_pointSize) : std::nullopt);
        if (order.PlatformOrderId) {
            const Core::AccountTicket key(order.AccountId.ToString(), *order.PlatformOrderId);
            if (auto profit = snapshot.ProfitByOrder.find(key); profit != snapshot.ProfitByOrder.end()) {
                if (snapshot.EngineValued) StampEngineProfit(*row, profit->second);
                else row->SetPnl(Figure::Read(profit->second, snapshot.ProfitsReadAt));
            }
        }
        rows.append(row);
        ids.push_back(order.Id);
    }
    const bool changed = !m_positions->Holds(rows);
    if (changed) m_positions->Reset(rows);
    m_positionIds = std::move(ids);
    for (auto& [id, gone] : existing) {
        if (m_closePosition && m_closePosition->IsArmed(gone)) m_closePosition->Disarm();
        gone->deleteLater();
    }
    UpdatePositionPrices();
    RecomputePositionsNet();
    if (m_openLegs != m_positions->Count()) {
        m_openLegs = m_positions->Count();
        OpenLegsChanged();
    }
    if (m_closePosition) m_closePosition->Revalidate();
    if (m_forceClose) m_forceClose->Revalidate();
    // Legs no running engine manages are the user's to close.
    SetHasOrphanLegs(m_positions->Count() > 0 && unmanaged);
    UpdateOrphanLegsBanner();
}

void StrategyInstanceViewModel::ShowPositionsFailed() {
    m_positionsRead = LedgerRead<PositionsRead>::Failed();
    if (m_closePosition) m_closePosition->Disarm();
    const QList<QObject*> gone = m_positions->Rows();
    m_positions->Clear();
    m_positionIds.clear();
    for (QObject* row : gone) row->deleteLater();
    m_openLegs = 0;
    OpenLegsChanged();
    RecomputePositionsNet();
    // The orphan-legs notice stays as the last read left it: nothing read says the legs are gone.
}

void StrategyInstanceViewModel::ApplySets(const LedgerSnapshot& snapshot) {
    const QString selected = m_selectedPastSet ? static_cast<Strategies::PastSetRow*>(m_selectedPastSet.data())->Id()
                                               : QString();
    // The set log: new rows each time, all collapsed.
    const QList<QObject*> oldSets = m_executionSets->Rows();
    std::vector<QObject*> oldLegs = std::move(m_setLogLegs);
    m_setLogLegs.clear();
    QList<QObject*> setRows;
    QList<QObject*> pastRows;
    const QString symbol = Symbol();
    for (const auto& set : snapshot.Sets) {
        std::vector<Services::ExecOrderRow*> legs;
        for (const auto& leg : set.Legs) {
            auto* row = Services::ExecOrderRow::FromDto(leg, m_time, this);
            row->SetSettings(m_settings);
            legs.push_back(row);
            m_setLogLegs.push_back(row);
        }
        auto* setRow = Services::ExecSetRow::FromDto(set, std::move(legs), m_time, this);
        setRow->SetSettings(m_settings);
        setRows.append(setRow);

        auto* past = new Strategies::PastSetRow(m_time, this);
        past->SetId(Utf8(set.Id));
        past->SetStatus(PastSetKind(set.LedgerStatus));
        past->SetClosedAtBroker(set.ClosedAtBroker);
        past->SetLegs(Accounts());
        past->SetSymbol(symbol);
        // The set's A leg lot, else the configured one.
        Decimal lot = m_lotA;
        for (const auto& leg : set.Legs) {
            if (leg.Role == LegRole::LegA) {
                lot = leg.Lot;
                break;
            }
        }
        past->SetLot(lot);
        past->SetLatencyMs(set.LatencyMs);
        past->SetPnl(set.Pnl);
        past->SetCreatedAt(set.Created);
        past->SetSettings(m_settings);
        pastRows.append(past);
    }
    m_executionSets->Reset(setRows);
    const QList<QObject*> oldPast = m_pastSets->Rows();
    m_selectedPastSet = nullptr;
    m_pastSets->Reset(pastRows);
    if (!selected.isEmpty()) SelectPastSet(selected);
    else Raise({"SelectedPastSet"});
    for (QObject* row : oldSets) row->deleteLater();
    for (QObject* row : oldLegs) row->deleteLater();
    for (QObject* row : oldPast) row->deleteLater();
}

void StrategyInstanceViewModel::ApplyLiveProfits(const StrategyInstanceItem::LiveLegProfits& profits) {
    for (QObject* object : m_positions->Rows()) {
        auto* row = static_cast<Strategies::PositionRow*>(object);
        // Two brokers may share a ticket: the leg is found under its account and ticket.
        const QByteArray account = row->AccountId().toUtf8();
        const QByteArray ticket = row->BrokerOrderId().toUtf8();
        const Core::AccountTicket key(std::string_view(account.constData(), static_cast<std::size_t>(account.size())),
                                      std::string_view(ticket.constData(), static_cast<std::size_t>(ticket.size())));
        if (auto found = profits.find(key); found != profits.end()) StampEngineProfit(*row, found->second);
    }
    RecomputePositionsNet();
}

void StrategyInstanceViewModel::UpdatePositionPrices() {
    const bool hosted = IsHosted() && !m_hasOrphanLegs;
    for (QObject* object : m_positions->Rows()) {
        auto* row = static_cast<Strategies::PositionRow*>(object);
        const int leg = LegIndexOf(row->AccountId());
        if (leg < 0 || leg >= static_cast<int>(m_lastQuotes.size())) continue;
        const auto& quote = m_lastQuotes[static_cast<std::size_t>(leg)];
        if (!quote) continue;
        // A long position closes at the bid, a short one at the ask.
        const Decimal& price = row->IsLong() ? quote->Bid : quote->Ask;
        row->SetCurrentPrice(price, quote->At);
        // A hedging engine works its profit out again at each quote: the figure is the quote's age.
        if (hosted && row->Pnl().IsKnown()) StampEngineProfit(*row, *row->Pnl().Value());
    }
    RecomputePositionsNet();
}

void StrategyInstanceViewModel::StampEngineProfit(Strategies::PositionRow& row, const Decimal& profit) {
    const Figure shown = row.Pnl();
    // Only a hedging engine keeps working its figures out: paused or stopping, a figure it still
    // reports keeps the age it had.
    if (shown == Figure::Known(profit) && shown.ReadAt() && EffectiveStatus() != StrategyInstanceStatus::Hedging) {
        return;
    }
    row.SetPnl(Figure::Read(profit, EngineProfitReadAt(LegIndexOf(row.AccountId()))));
}

void StrategyInstanceViewModel::RecomputePositionsNet() {
    Figure net = m_positionsRead.Rows() ? Figure::Known(Decimal()) : Figure();
    if (m_positionsRead.Rows()) {
        for (QObject* object : m_positions->Rows()) net += static_cast<Strategies::PositionRow*>(object)->Pnl();
    }
    if (net.SameReading(m_positionsNet)) return;
    const bool moved = !(net == m_positionsNet);
    m_positionsNet = net;
    if (moved) Raise({"PositionsNetText", "PositionsNetIsPositive"});
    if (m_figuresNow) AgeFigures();
}

void StrategyInstanceViewModel::RemovePosition(const std::string& orderId) {
    const auto found = std::find(m_positionIds.begin(), m_positionIds.end(), orderId);
    if (found == m_positionIds.end()) return;
    const int index = static_cast<int>(found - m_positionIds.begin());
    QObject* row = m_positions->At(index);
    if (m_closePosition && m_closePosition->IsArmed(row)) m_closePosition->Disarm();
    m_positions->RemoveAt(index);
    m_positionIds.erase(found);
    row->deleteLater();
    RecomputePositionsNet();
    m_openLegs = m_positions->Count();
    OpenLegsChanged();
    if (m_forceClose) m_forceClose->Revalidate();
    if (m_positions->Count() == 0) SetHasOrphanLegs(false);
    UpdateOrphanLegsBanner();
}

// ---- Row close

QCoro::Task<void> StrategyInstanceViewModel::ClosePositionAsync(QPointer<QObject> target) {
    auto* row = qobject_cast<Strategies::PositionRow*>(target.data());
    if (IsDisposed() || row == nullptr || !row->CanCloseAtBroker()) co_return;
    const int index = m_positions->IndexOf(row);
    if (index < 0) co_return;
    const std::string orderId = m_positionIds[static_cast<std::size_t>(index)];
    const QString ticketText = row->Ticket() >= 1 ? QString::number(row->Ticket()) : row->BrokerOrderId();
    const QByteArray accountName = row->AccountName().toUtf8();
    const std::stop_token lifetime = LifetimeToken();
    auto closer = m_legCloser;
    using Outcome = Services::LegCloseOutcome;
    Outcome outcome;
    if (closer) {
        try {
            // The service closes at the broker and books what the broker did.
            auto work = RunOffUiThread([closer, orderId](std::stop_token token) { return closer->CloseOnce(orderId, token); },
                                       lifetime);
            outcome = co_await std::move(work);
        } catch (const Norv::Base::OperationCanceledException&) {
            co_return;
        }
    }
    if (IsDisposed()) co_return;
    const QByteArray ticketUtf8 = ticketText.toUtf8();
    const std::string ticketArg(ticketUtf8.constData(), ticketUtf8.size());
    // An order is named by its account and ticket: the other broker may hold the same ticket.
    const std::string accountArg(accountName.constData(), accountName.size());
    using Platforms::Abstractions::CloseOrderStatus;
    if (outcome.What == Outcome::Kind::NoPlatform) {
        ShowToast(StatusKind::Warning, FormatKey("ToastPtCloseNoApiFmt", {accountArg, ticketArg}, true));
    } else if (outcome.What == Outcome::Kind::Result && outcome.Status == CloseOrderStatus::PartiallyClosed) {
        // The ticket stays open with the rest of its volume, and so does its row.
        ShowToast(StatusKind::Warning, FormatKey("ToastPtClosePartialFmt", {accountArg, ticketArg}, true));
        ReloadLedger();
    } else if (outcome.What == Outcome::Kind::Result && outcome.Status == CloseOrderStatus::Closed) {
        ShowToast(StatusKind::Success, FormatKey("ToastPtCloseSubmittedFmt", {accountArg, ticketArg}, true));
        if (outcome.GoneAtBroker) {
            m_brokerClosed.insert(orderId);
            RemovePosition(orderId);
        }
        ReloadLedger();
    } else if (outcome.What == Outcome::Kind::Result && outcome.Status == CloseOrderStatus::OrderNotFound) {
        if (outcome.GoneAtBroker) {
            m_brokerClosed.insert(orderId);
            RemovePosition(orderId);
        }
        ReloadLedger();
        ShowToast(StatusKind::Warning, FormatKey("ToastPtCloseRejectedFmt", {accountArg, ticketArg, outcome.Message}, true));
    } else {
        ShowToast(StatusKind::Warning, FormatKey("ToastPtCloseRejectedFmt", {accountArg, ticketArg, outcome.Message}, true));
    }
    emit PositionCloseFinished();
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
        return Utf8(Norv::Base::FormatComposite(std::string_view(format.constData(), format.size()),
                                                std::span<const FormatArg>(args.begin(), args.size()),
                                                m_settings->Culture()));
    } catch (const Norv::Base::FormatException&) {
        return text;
    }
}

void StrategyInstanceViewModel::ShowToast(StatusKind kind, const QString& text) const {
    if (m_toasts) m_toasts->Show(kind, text);
}

// ---- What became of a request

// One watched set as the ledger holds it now.
struct StrategyInstanceViewModel::SetOutcome {
    std::uint64_t WatchId = 0;
    bool Sending = false;  // a send not yet answered
    bool Closing = false;  // a close under way
    bool Open = false;     // a leg open and not being closed
    std::vector<std::pair<std::string, std::string>> Refused;      // role, the broker's reason
    std::vector<std::pair<std::string, std::string>> CloseFailed;  // role, the broker's reason
};

void StrategyInstanceViewModel::Watch(WatchKind kind, const std::set<std::string>& setIds, const QString& plan) {
    for (const auto& setId : setIds) {
        const bool watched = std::any_of(m_watches.begin(), m_watches.end(), [&](const RequestWatch& watch) {
            return watch.Kind == kind && watch.SetId == setId;
        });
        if (!watched) m_watches.push_back(RequestWatch{++m_nextWatchId, kind, setId, plan});
    }
    CheckWatches();
}

void StrategyInstanceViewModel::CheckWatches() {
    if (IsDisposed() || m_watches.empty() || !m_orders) return;
    auto watches = m_watches;
    auto orders = m_orders;
    auto events = m_events;
    auto logger = m_logger;
    auto shared = m_shared;
    // The store blocks: a worker reads, the UI queue tells.
    App::Detail::RunOnWorkerThenResumeHere(
        [watches, orders, events, logger, shared] {
            using Engine::OrderStatus;
            auto outcomes = std::make_shared<std::vector<SetOutcome>>();
            for (const auto& watch : watches) {
                try {
                    SetOutcome outcome;
                    outcome.WatchId = watch.Id;
                    const auto legs = orders->ListByExecutionSet(watch.SetId);
                    std::vector<State::Repositories::StrategyEventRecord> log;
                    if (events) {
                        try {
                            log = events->ListByExecutionSet(watch.SetId);
                        } catch (const std::exception& error) {
                            // The reasons fall back to the orders' own.
                            logger->LogWarning("Events of set {SetId} could not be read: {Error}", watch.SetId,
                                               error.what());
                        }
                    }
                    for (const auto& leg : legs) {
                        // A text naming no status reads as unconfirmed: nothing says where the leg stands.
                        switch (Services::LegStatus::FromStored(leg.Status)) {
                        case OrderStatus::Pending:
                        case OrderStatus::Submitted:
                        case OrderStatus::Unknown:
                        case OrderStatus::PartiallyFilled: outcome.Sending = true; break;
                        case OrderStatus::Closing: outcome.Closing = true; break;
                        case OrderStatus::CloseFailed:
                            outcome.CloseFailed.emplace_back(RoleLetter(leg.Role),
                                                             FailureReason(leg, log, {"order.close_failed"}));
                            break;
                        case OrderStatus::OpenFailed:
                            outcome.Refused.emplace_back(
                                RoleLetter(leg.Role), FailureReason(leg, log, {"order.submit.rejected", "order.rejected"}));
                            break;
                        case OrderStatus::Opened:
                        case OrderStatus::ModifyTpSlPending:
                        case OrderStatus::ModifyTpSlFailed: outcome.Open = true; break;
                        case OrderStatus::Closed: break;
                        }
                    }
                    outcomes->push_back(std::move(outcome));
                } catch (const std::exception& error) {
                    logger->LogWarning("Legs of set {SetId} could not be read: {Error}", watch.SetId, error.what());
                }
            }
            PostGuarded(shared, [outcomes](StrategyInstanceViewModel& vm) { vm.ApplyOutcomes(*outcomes); });
        },
        [] {});
}

void StrategyInstanceViewModel::ApplyOutcomes(const std::vector<SetOutcome>& outcomes) {
    bool added = false;
    for (const auto& outcome : outcomes) {
        const auto found = std::find_if(m_watches.begin(), m_watches.end(),
                                        [&](const RequestWatch& watch) { return watch.Id == outcome.WatchId; });
        if (found == m_watches.end()) continue;  // an earlier look told it
        const RequestWatch watch = *found;
        if (watch.Kind == WatchKind::Open) {
            if (outcome.Sending) continue;
            m_watches.erase(found);
            if (outcome.Refused.empty()) continue;
            const QByteArray plan = watch.Plan.toUtf8();
            const QByteArray reasons = LegReasons(outcome.Refused).toUtf8();
            ShowToast(StatusKind::Danger, FormatKey("ToastManualOpenFailedFmt",
                                                    {std::string(plan.constData(), plan.size()),
                                                     std::string(reasons.constData(), reasons.size())},
                                                    true));
            if (outcome.Open || outcome.Closing || !outcome.CloseFailed.empty()) {
                // The leg the refusal left alone is closed again; a close that fails there is told too.
                m_watches.push_back(RequestWatch{++m_nextWatchId, WatchKind::Close, watch.SetId, {}});
                added = true;
            }
            continue;
        }
        // A close is told once none is under way and it either failed or left nothing open.
        if (outcome.Sending || outcome.Closing || (outcome.CloseFailed.empty() && outcome.Open)) continue;
        m_watches.erase(found);
        if (outcome.CloseFailed.empty()) continue;
        const QByteArray reasons = LegReasons(outcome.CloseFailed).toUtf8();
        ShowToast(StatusKind::Danger,
                  FormatKey("ToastSetNeedsAttentionFmt",
                            {watch.SetId, std::string(reasons.constData(), reasons.size())},
                            true));
    }
    if (added) CheckWatches();
}

QString StrategyInstanceViewModel::LegReasons(const std::vector<std::pair<std::string, std::string>>& legs) const {
    QStringList parts;
    for (const auto& [role, reason] : legs) parts.push_back(FormatKey("ToastLegReasonFmt", {role, reason}, true));
    return parts.join(QStringLiteral(" · "));
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
