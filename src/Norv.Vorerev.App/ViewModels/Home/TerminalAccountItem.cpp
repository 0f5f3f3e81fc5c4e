/*
 * Keeps one account row current from either an aggregate snapshot service or, without it, the
 * platform's own states, events and a one-second poll. Callbacks from these sources capture the
 * shared block, not the row, and post to the UI, where the row is touched only if still alive.
 * Setters then store each value and announce the texts that depend on it. Equity history is loaded
 * separately, a newer load stopping the older one. Dispose ends all sources; the destructor calls
 * it and then marks the row dead.
 */
#include "Norv/Vorerev/App/ViewModels/Home/TerminalAccountItem.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/Accounts/ColorHash.h"

#include <utility>

namespace Norv::Vorerev::App::ViewModels::Home {

QColor TerminalAccountItem::ParseColorBrush(const QString& hex) {
    QColor color = QColor::fromString(hex.trimmed());
    // Unreadable text gives mid grey, and a valid colour is forced opaque.
    if (!color.isValid()) return QColor(128, 128, 128);
    color.setAlpha(255);
    return color;
}

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Platforms::Abstractions::BrokerAccountInfo;
using Platforms::Abstractions::PlatformConnectionState;
using Platforms::Abstractions::PlatformEvent;
using State::Repositories::EquityHistorySeries;

// What outlives the row: posted work and late ticks check it before touching the row. Alive
// and Row are read and written on the UI thread only.
struct TerminalAccountItem::Shared {
    TerminalAccountItem* Row = nullptr;
    bool Alive = true;
    // These two are atomic because Tick uses them straight from the timer callback, before
    // anything has been posted to the UI.
    std::atomic<bool> Disposed{false};
    std::atomic<bool> RefreshRunning{false};
};

TerminalAccountItem::TerminalAccountItem(QObject* parent)
    : ObservableObject(parent), m_livePoints(new Controls::EquityPointList(this)), m_shared(std::make_shared<Shared>()) {
    m_shared->Row = this;
    // A row without an account still gets both command objects, so bindings have something to
    // hold, but neither can be executed.
    CreateCommands(false);
}

TerminalAccountItem::TerminalAccountItem(const State::Repositories::BrokerAccountRecord* record, PlatformPtr platform,
                                         std::shared_ptr<Services::IGlobalSession> brokerSession,
                                         AppSettingsViewModel* settings, std::shared_ptr<Norv::Base::ITimeProvider> time,
                                         std::shared_ptr<State::Repositories::IEquityHistoryRepository> equityHistory,
                                         std::shared_ptr<Services::IAccountAggregateService> snapshots,
                                         std::shared_ptr<IUiPost> uiPost, QObject* parent)
    : ObservableObject(parent), m_livePoints(new Controls::EquityPointList(this)), m_shared(std::make_shared<Shared>()) {
    m_shared->Row = this;
    if (record == nullptr) {
        throw Norv::Base::ArgumentNullException("record");
    }
    if (!brokerSession) {
        throw Norv::Base::ArgumentNullException("brokerSession");
    }

    // A blank company name falls back to the server for the broker text but to the login for the
    // colour. Rows of one company thus share a colour, while rows without a company take theirs
    // from the login.
    const bool companyBlank = Norv::Base::IsBlank(record->CompanyName);
    m_id = QString::fromStdString(record->Login);
    m_broker = QString::fromStdString(companyBlank ? record->Server : record->CompanyName);
    m_platformName = QString::fromStdString(record->Platform).toUpper();
    m_server = QString::fromStdString(record->Server);
    m_colorHex = QString::fromStdString(
        Services::ColorHash::DeriveHex(companyBlank ? record->Login : record->CompanyName, 0.65, 0.5));
    m_storedAccountId = Core::AccountId(record->Id);

    m_platform = std::move(platform);
    m_session = std::move(brokerSession);
    m_time = std::move(time);
    m_equityHistory = std::move(equityHistory);
    m_snapshots = std::move(snapshots);
    // The default poster is tied to this row as its context object; a caller may pass its own to
    // control how work reaches the UI.
    m_uiPost = uiPost ? std::move(uiPost) : std::make_shared<QtUiPost>(this);

    SetSettings(settings);
    CreateCommands(true);

    // The snapshot service takes precedence over the platform. With it, no platform subscription
    // or timer is set up here, so the row is not fed the same figures twice.
    if (m_snapshots) {
        m_snapshots->EnsureWatcher(*m_storedAccountId);
        // The callback holds the shared block and the poster by shared pointer. It may run after
        // the row is gone, so it must not capture this; Row is followed only once Alive has been
        // checked inside the posted work.
        auto shared = m_shared;
        auto ui = m_uiPost;
        m_snapshotSubscription =
            m_snapshots->Watch(*m_storedAccountId, [shared, ui](const Services::AccountAggregate& snapshot) {
                ui->Post([shared, snapshot] {
                    if (shared->Alive) shared->Row->ApplyAggregateSnapshot(snapshot);
                });
            });
    } else if (m_platform) {
        // The member is set directly because nothing can be bound to the row during construction.
        // Later changes go through SetConn, which notifies.
        m_conn = MapConnState(m_platform->State());
        auto shared = m_shared;
        auto ui = m_uiPost;
        m_subscriptions.push_back(m_platform->ConnectionStates().Subscribe([shared, ui](const PlatformConnectionState& state) {
            ui->Post([shared, state] {
                if (shared->Alive) shared->Row->ApplyState(state);
            });
        }));
        m_subscriptions.push_back(m_platform->Events().Subscribe([shared, ui](const PlatformEvent& event) {
            // Quotes come by the hundred; only account figures matter here.
            if (const auto* update = event.As<PlatformEvent::AccountUpdate>()) {
                ui->Post([shared, info = update->Info] {
                    if (shared->Alive) shared->Row->ApplyAccountInfo(info);
                });
            }
        }));
        if (m_time) {
            auto platformObject = m_platform;
            m_pollTimer = m_time->CreateTimer([shared, platformObject, ui] { Tick(shared, platformObject, ui); },
                                              Norv::Base::TimeSpan::FromSeconds(1), Norv::Base::TimeSpan::FromSeconds(1));
        }
        // A platform that is already connected may send no state change, so the first figures are
        // asked for at once. Nobody awaits this task, which is why the refresh handles its own
        // query failures.
        if (IsConnected()) {
            [[maybe_unused]] auto refresh = RefreshAccountInfoAsync();
        }
    }

    if (m_equityHistory && m_storedAccountId && m_time) {
        [[maybe_unused]] auto reload = ReloadSeriesAsync();
    }
}

TerminalAccountItem::~TerminalAccountItem() {
    // Dispose goes first so the sources stop producing work. Clearing Alive then turns work that
    // is already queued into a no-op, since the queued lambdas hold the shared block and not the
    // row.
    Dispose();
    m_shared->Alive = false;
}

void TerminalAccountItem::CreateCommands(bool live) {
    if (!live) {
        const auto never = [](const QVariant&) { return false; };
        const auto nothing = [](QVariant) -> QCoro::Task<void> { co_return; };
        m_toggleCommand = new AsyncRelayCommand(nothing, never, this);
        m_removeCommand = new AsyncRelayCommand(nothing, never, this);
        return;
    }
    // Toggling needs a platform, while removal needs a stored account and a session. The
    // coroutines repeat these checks, as they can be called without the command.
    m_toggleCommand = new AsyncRelayCommand([this](QVariant) { return ToggleConnectionAsync(); },
                                            [this](const QVariant&) { return m_platform != nullptr; }, this);
    m_removeCommand = new AsyncRelayCommand([this](QVariant) { return RemoveAsync(); },
                                            [this](const QVariant&) { return m_storedAccountId && m_session; }, this);
}

CommandBase* TerminalAccountItem::ToggleConnectionCommand() const { return m_toggleCommand; }
CommandBase* TerminalAccountItem::RemoveAccountCommand() const { return m_removeCommand; }

// ---- Notification helpers

void TerminalAccountItem::Raise(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
}

void TerminalAccountItem::RaiseTranslatedTexts() {
    Raise({"ConnText", "ConnectionStatText", "BalanceFull", "EquityFull", "EquityShort", "MarginFull",
           "FreeMarginFull", "MarginLevelText", "LeverageDisplay"});
}

void TerminalAccountItem::SetSettings(AppSettingsViewModel* settings) {
    // The same object again would only add a duplicate connection. Otherwise the old one is cut
    // before the new LanguageChanged connection is made.
    if (m_settings == settings) return;
    QObject::disconnect(m_settingsConnection);
    m_settingsConnection = {};
    m_settings = settings;
    if (settings != nullptr) {
        m_settingsConnection =
            connect(settings, &AppSettingsViewModel::LanguageChanged, this, &TerminalAccountItem::RaiseTranslatedTexts);
    }
    RaiseTranslatedTexts();
}

QString TerminalAccountItem::Translated(const char* key, const char* fallback) const {
    return m_settings != nullptr ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromUtf8(fallback);
}

QString TerminalAccountItem::Unavailable() const { return Translated("AccountValueUnavailable", "\u2014"); }

// The formatter reports a missing figure with its NotRead text, which is swapped here for the
// translated wording. Any other text passes through unchanged.
QString TerminalAccountItem::Shown(const QString& figureText) const {
    return figureText == FigureFormat::NotRead ? Unavailable() : figureText;
}

// ---- Stored values

void TerminalAccountItem::SetId(const QString& value) {
    if (SetProperty(m_id, value, "Id")) Raise({"AccountIdDisplay", "AccountSecondaryDisplay"});
}

void TerminalAccountItem::SetBroker(const QString& value) {
    // The broker stands in for a blank server in the primary text and the initial, so both are
    // announced with it.
    if (SetProperty(m_broker, value, "Broker")) Raise({"Initial", "AccountPrimaryDisplay", "AccountSecondaryDisplay"});
}

void TerminalAccountItem::SetPlatform(const QString& value) { SetProperty(m_platformName, value, "Platform"); }

void TerminalAccountItem::SetServer(const QString& value) {
    if (SetProperty(m_server, value, "Server")) Raise({"Initial", "AccountPrimaryDisplay"});
}

void TerminalAccountItem::SetColorHex(const QString& value) {
    if (SetProperty(m_colorHex, value, "ColorHex")) Raise({"ColorBrush"});
}

QString TerminalAccountItem::RecordId() const {
    return m_storedAccountId ? QString::fromStdString(m_storedAccountId->ToString()) : m_id;
}

void TerminalAccountItem::SetConn(ConnState value) {
    // An unchanged state must return before the reading flag is touched.
    if (m_conn == value) return;
    // Figures read before a loss of the connection are not shown again until it is read anew.
    if (value != ConnState::Online) m_hasReading = false;
    // The reading flag is already cleared when Conn is announced, so a listener that reads figures
    // during that signal does not meet an old reading. Going online does not set the flag;
    // ApplyAccountInfo does that once figures arrive.
    if (!SetProperty(m_conn, value, "Conn")) return;
    Raise({"ConnText", "ConnectionStatText", "IsConnected", "IsDisconnected", "IsConnecting", "IsErrored", "IsOffline",
           "HasLiveValues", "EquityShort", "EquityFull", "BalanceFull", "MarginFull", "FreeMarginFull",
           "MarginLevelText", "FloatingPnlText", "FloatingPctText", "LeverageDisplay", "FloatingTone"});
}

void TerminalAccountItem::SetHasReading(bool value) {
    if (m_hasReading == value) return;
    m_hasReading = value;
    // None of these values has changed, but their texts depend on whether a reading exists, so all
    // are announced together.
    Raise({"HasLiveValues", "EquityShort", "EquityFull", "BalanceFull", "MarginFull", "FreeMarginFull",
           "MarginLevelText", "FloatingPnlText", "FloatingPctText", "LeverageDisplay", "FloatingTone"});
}

void TerminalAccountItem::SetPingMs(std::optional<std::int32_t> value) {
    if (SetProperty(m_pingMs, value, "PingMs")) Raise({"ConnectionStatText"});
}

void TerminalAccountItem::SetLeverage(std::int32_t value) {
    if (SetProperty(m_leverage, value, "Leverage")) Raise({"LeverageDisplay"});
}

void TerminalAccountItem::SetBalance(const Decimal& value) {
    if (SetProperty(m_balance, value, "Balance")) Raise({"BalanceFull"});
}

void TerminalAccountItem::SetEquity(const Decimal& value) {
    if (SetProperty(m_equity, value, "Equity")) Raise({"EquityFull", "EquityShort"});
}

void TerminalAccountItem::SetMargin(const Decimal& value) {
    if (SetProperty(m_margin, value, "Margin")) Raise({"MarginFull"});
}

void TerminalAccountItem::SetFreeMargin(const Decimal& value) {
    if (SetProperty(m_freeMargin, value, "FreeMargin")) Raise({"FreeMarginFull"});
}

void TerminalAccountItem::SetMarginLevel(const std::optional<Decimal>& value) {
    if (SetProperty(m_marginLevel, value, "MarginLevel")) Raise({"MarginLevelText"});
}

void TerminalAccountItem::SetFloatingPnl(const Decimal& value) {
    if (SetProperty(m_floatingPnl, value, "FloatingPnl")) Raise({"FloatingPnlText", "FloatingIsUp", "FloatingTone"});
}

void TerminalAccountItem::SetFloatingPct(const Decimal& value) {
    if (SetProperty(m_floatingPct, value, "FloatingPct")) Raise({"FloatingPctText"});
}

void TerminalAccountItem::SetSelectedRange(Controls::EquityCurveRange value) {
    // Only a real change of range starts a load. The previous series stays in place until the new
    // one has arrived.
    if (SetProperty(m_selectedRange, value, "SelectedRange")) {
        [[maybe_unused]] auto reload = ReloadSeriesAsync();
    }
}

void TerminalAccountItem::SetLoadedSeries(std::optional<EquityHistorySeries> value) {
    SetProperty(m_loadedSeries, std::move(value), "LoadedSeries");
}

QVariant TerminalAccountItem::LoadedSeriesValue() const {
    return m_loadedSeries ? QVariant::fromValue(*m_loadedSeries) : QVariant();
}

// ---- Computed texts

QString TerminalAccountItem::AccountPrimaryDisplay() const {
    return m_server.trimmed().isEmpty() ? m_broker : m_server;
}

QString TerminalAccountItem::AccountIdDisplay() const { return QStringLiteral("#") + m_id; }

QString TerminalAccountItem::Initial() const {
    const QString primary = AccountPrimaryDisplay();
    if (primary.isEmpty()) return QStringLiteral("?");
    // A whole character, also outside the basic plane.
    return primary.left(primary.at(0).isHighSurrogate() && primary.size() > 1 ? 2 : 1);
}

QColor TerminalAccountItem::ColorBrush() const {
    // The cache is keyed by the hex text. The extra flag is needed because an empty hex would
    // otherwise equal the cache's initial empty key and return a colour that was never parsed.
    if (m_hasCachedBrush && m_cachedBrushHex == m_colorHex) return m_cachedBrush;
    m_cachedBrushHex = m_colorHex;
    m_cachedBrush = ParseColorBrush(m_colorHex);
    m_hasCachedBrush = true;
    return m_cachedBrush;
}

QString TerminalAccountItem::ConnText() const {
    switch (m_conn) {
    case ConnState::Online: return Translated("ConnStateOnline", "Connected");
    case ConnState::Connecting: return Translated("ConnStateConnecting", "Connecting\u2026");
    case ConnState::AuthError: return Translated("ConnStateError", "Auth error");
    default: return Translated("ConnStateOffline", "Offline");
    }
}

QString TerminalAccountItem::ConnectionStatText() const {
    // Online, a known ping replaces the state text, for example "42ms"; without a ping the plain
    // state text is used.
    if (m_conn == ConnState::Online && m_pingMs) return QString::number(*m_pingMs) + QStringLiteral("ms");
    if (m_conn == ConnState::AuthError) return Translated("ConnStateError", "Error");
    return ConnText();
}

// Every figure goes through the one formatter: "—" until the account is read since it connected.
QString TerminalAccountItem::EquityShort() const { return Shown(FigureFormat::Money(EquityFigure(), FigureFormat::MoneySign::None, "N0")); }
QString TerminalAccountItem::EquityFull() const { return Shown(FigureFormat::Money(EquityFigure(), FigureFormat::MoneySign::None, "N2")); }
QString TerminalAccountItem::BalanceFull() const { return Shown(FigureFormat::Money(BalanceFigure(), FigureFormat::MoneySign::None, "N2")); }
QString TerminalAccountItem::MarginFull() const { return Shown(FigureFormat::Money(MarginFigure(), FigureFormat::MoneySign::None, "N2")); }
QString TerminalAccountItem::FreeMarginFull() const {
    return Shown(FigureFormat::Money(FreeMarginFigure(), FigureFormat::MoneySign::None, "N2"));
}

QString TerminalAccountItem::MarginLevelText() const {
    // ApplyAccountInfo stores a level of zero or less as no value, so it is handed on as missing
    // and not as a real 0 percent.
    const Figure level = HasLiveValues() ? Figure::From(m_marginLevel) : Figure();
    return Shown(FigureFormat::Percent(level, false));
}

QString TerminalAccountItem::FloatingPnlText() const {
    // A loss keeps its minus after the dollar sign: "$-12.34".
    return Shown(FigureFormat::Money(FloatingPnlFigure(), FigureFormat::MoneySign::Signed));
}

QString TerminalAccountItem::FloatingPctText() const {
    // Unlike the other figures, this one is empty without live values and does not show the
    // unavailable mark.
    if (!HasLiveValues()) return QStringLiteral("");
    return FigureFormat::Percent(FloatingPctFigure(), true);
}

// Zero counts as up.
bool TerminalAccountItem::FloatingIsUp() const { return m_floatingPnl >= Decimal(); }

QString TerminalAccountItem::LeverageDisplay() const {
    const QString label = Translated("LeverageLabel", "Leverage");
    // A leverage of 0 means it is not known and shows as unavailable; 500 shows as "1:500" after
    // the label.
    if (HasLiveValues() && m_leverage > 0) return label + QStringLiteral(" 1:") + QString::number(m_leverage);
    return label + QStringLiteral(" ") + Unavailable();
}

// ---- Updates

ConnState TerminalAccountItem::MapConnState(PlatformConnectionState state) {
    // Reconnecting is shown as Connecting. No platform state maps to AuthError, which
    // ToggleConnectionAsync sets itself after a failed attempt.
    switch (state) {
    case PlatformConnectionState::Connected: return ConnState::Online;
    case PlatformConnectionState::Connecting:
    case PlatformConnectionState::Reconnecting: return ConnState::Connecting;
    default: return ConnState::Offline;
    }
}

void TerminalAccountItem::ApplyAggregateSnapshot(const Services::AccountAggregate& snapshot) {
    // The state must be applied before the figures, because ApplyAccountInfo marks them as a
    // reading only when the row is already online. In the reverse order, a snapshot that brings
    // the row online would leave its own figures unmarked.
    SetConn(MapConnState(snapshot.Conn));
    if (snapshot.Info) ApplyAccountInfo(*snapshot.Info);
}

void TerminalAccountItem::ApplyState(PlatformConnectionState state) {
    SetConn(MapConnState(state));
    // The reading flag is down after any offline spell, so a fresh query is made at once and does
    // not wait for the next event or poll.
    if (state == PlatformConnectionState::Connected) {
        [[maybe_unused]] auto refresh = RefreshAccountInfoAsync();
    }
}

void TerminalAccountItem::ApplyEvent(const PlatformEvent& event) {
    if (const auto* update = event.As<PlatformEvent::AccountUpdate>()) ApplyAccountInfo(update->Info);
}

void TerminalAccountItem::ApplyAccountInfo(const BrokerAccountInfo& info) {
    SetBalance(info.Balance.Amount);
    SetEquity(info.Equity.Amount);
    SetMargin(info.Margin.Amount);
    SetFreeMargin(info.FreeMargin.Amount);
    SetMarginLevel(info.MarginLevel > Decimal() ? std::optional<Decimal>(info.MarginLevel) : std::nullopt);
    SetLeverage(info.Leverage);
    // A missing credit counts as zero. Credit raises equity without being profit, so it is taken
    // out when the broker gives no profit figure: equity 1050, balance 1000 and credit 20 give
    // 1050 - 1000 - 20 = 30, which is 3 percent of the balance.
    const Decimal credit = info.Credit ? info.Credit->Amount : Decimal();
    const Decimal floating = info.Profit ? info.Profit->Amount : info.Equity.Amount - info.Balance.Amount - credit;
    SetFloatingPnl(floating);
    // A zero balance gives 0 percent, which avoids a division by zero.
    SetFloatingPct(info.Balance.Amount != Decimal() ? floating / info.Balance.Amount * Decimal(100) : Decimal());
    // Read while offline it is no reading of the connection to come.
    if (IsConnected()) SetHasReading(true);
    // The chart point takes the time carried by the reading, not the time of its arrival here, and
    // is added even when the row is not online.
    RecordEquitySnapshot(info.Time, info.Equity.Amount);
}

void TerminalAccountItem::RecordEquitySnapshot(const Instant& at, const Decimal& equity) {
    // The list drops its oldest point once it holds its capacity (720).
    m_livePoints->AppendSample(Controls::EquityPoint::Value{at, equity});
}

// ---- Poll

void TerminalAccountItem::Tick(const std::shared_ptr<Shared>& shared, const PlatformPtr& platform,
                               const std::shared_ptr<IUiPost>& ui) {
    // Runs in the timer callback, so it uses only its arguments and atomics and leaves the row
    // alone. A disposed row or a platform that is not connected ends the tick before anything is
    // posted.
    if (shared->Disposed.load() || !platform || platform->State() != PlatformConnectionState::Connected) return;
    // The exchange claims the refresh in one step. If an earlier one is still running, this tick
    // is skipped, so a query slower than one second does not pile up more behind it.
    if (shared->RefreshRunning.exchange(true)) return;
    ui->Post([shared] {
        // The row may have gone between the post and this call. The claim is given back, and the
        // row pointer is not followed.
        if (!shared->Alive) {
            shared->RefreshRunning = false;
            return;
        }
        [[maybe_unused]] auto refresh = shared->Row->RunRefreshAsync();
    });
}

// Takes the same path as the timer, with the same guards, so a manual tick can also be skipped.
void TerminalAccountItem::OnRefreshTick() { Tick(m_shared, m_platform, m_uiPost); }

bool TerminalAccountItem::IsRefreshRunning() const { return m_shared->RefreshRunning.load(); }

bool TerminalAccountItem::PlatformConnected() const {
    return m_platform && m_platform->State() == PlatformConnectionState::Connected;
}

QCoro::Task<void> TerminalAccountItem::RunRefreshAsync() {
    // The local copy keeps the shared block valid if the row is destroyed during one of the awaits
    // below. From then on m_shared itself must not be read.
    auto shared = m_shared;
    // Named tasks: g++ 12 may destroy a temporary of a co_await expression twice.
    auto refresh = RefreshAccountInfoAsync();
    co_await std::move(refresh);
    // Alive has to be tested first, as the other operands are members of a row that may no longer
    // exist after the await.
    if (shared->Alive && m_equityHistory && m_storedAccountId && m_time) {
        auto reload = ReloadSeriesAsync();
        co_await std::move(reload);
    }
    // The claim taken in Tick is released only after both loads. A failed account query is
    // swallowed inside the refresh, so this line is still reached and polling goes on.
    shared->RefreshRunning = false;
}

QCoro::Task<void> TerminalAccountItem::RefreshAccountInfoAsync() {
    if (!PlatformConnected()) co_return;
    auto shared = m_shared;
    // Copied so the background query keeps its platform even if the row is destroyed meanwhile.
    auto platform = m_platform;
    try {
        auto query = RunOffUiThread([platform](std::stop_token) { return platform->QueryAccount({}); });
        const BrokerAccountInfo info = co_await std::move(query);
        // The query ran off the UI thread and the row may have been destroyed since, so its answer
        // is dropped when Alive is false.
        if (shared->Alive) ApplyAccountInfo(info);
    } catch (...) {
        // The row keeps its previous figures; the next poll tries again.
    }
}

// ---- Equity series

QCoro::Task<void> TerminalAccountItem::ReloadSeriesAsync(std::stop_token cancellation) {
    // Without a repository, a stored id or a clock there is nothing to query, and the call ends
    // quietly.
    if (!m_equityHistory || !m_storedAccountId || !m_time) co_return;
    auto source = std::make_shared<Norv::Base::LinkedStopSource>(cancellation);
    // The new source is put in place before the old one is told to stop, so the older load already
    // finds itself replaced. Its answer is then discarded even if the repository returns one
    // despite the stop.
    if (auto previous = std::exchange(m_seriesSource, source)) previous->RequestStop();
    auto run = RunReloadAsync(std::move(source));
    co_await std::move(run);
}

QCoro::Task<void> TerminalAccountItem::RunReloadAsync(std::shared_ptr<Norv::Base::LinkedStopSource> source) {
    auto shared = m_shared;
    // The window ends now and reaches back by the span of the selected range: with 24 hours at
    // 12:00, it starts at 12:00 the day before. It is fixed before the query, so a later range
    // change needs a new load.
    const Instant end = m_time->GetUtcNow();
    const Instant start = end - Controls::EquityCurveRangeExtensions::ToTimeSpan(m_selectedRange);
    try {
        auto query = RunOffUiThread(
            [repository = m_equityHistory, id = m_storedAccountId->ToString(), start, end](std::stop_token token) {
                return repository->QueryRange(id, start, end, token);
            },
            source->Token());
        EquityHistorySeries series = co_await std::move(query);
        // A newer range's load replaced this one: its answer is the one to show.
        if (shared->Alive && !source->StopRequested()) SetLoadedSeries(std::move(series));
    } catch (...) {
    }
    // Only the load that still owns the slot clears it. A newer load may have put its own source
    // there, and resetting that would leave it with no way to be stopped. Alive comes first
    // because the slot belongs to the row.
    if (shared->Alive && m_seriesSource == source) m_seriesSource.reset();
}

// ---- Commands

QCoro::Task<void> TerminalAccountItem::ToggleConnectionAsync() {
    if (!m_platform) co_return;
    auto shared = m_shared;
    auto platform = m_platform;
    bool failed = false;
    try {
        // The platform's own state decides the direction, not the row's displayed state, which can
        // lag behind it by a posted update.
        if (platform->State() == PlatformConnectionState::Connected) {
            if (m_session && m_storedAccountId) {
                // The session's account guard may refuse and show its own dialog.
                auto disconnect = RunOffUiThread([session = m_session, id = *m_storedAccountId](std::stop_token) {
                    session->RequestUiDisconnect(id, {});
                });
                co_await std::move(disconnect);
            } else {
                // Without a session or a stored account there is nobody to ask, so the platform is
                // disconnected directly.
                auto disconnect = RunOffUiThread([platform](std::stop_token) { platform->Disconnect({}); });
                co_await std::move(disconnect);
            }
        } else {
            // Shown before the background call so the user sees a reaction at once. The final
            // state comes from the source the row is subscribed to, or from the failure branch
            // below.
            SetConn(ConnState::Connecting);
            auto connect = RunOffUiThread([platform](std::stop_token) { platform->Connect({}); });
            co_await std::move(connect);
        }
    } catch (...) {
        failed = true;
    }
    // Any exception counts as a failure, but it is shown as AuthError only if the platform is not
    // connected. A disconnect that throws and leaves the connection up therefore keeps the row's
    // state. Alive is checked before the row is touched, while platform is a local copy.
    if (failed && shared->Alive && platform->State() != PlatformConnectionState::Connected) {
        SetConn(ConnState::AuthError);
    }
}

QCoro::Task<void> TerminalAccountItem::RemoveAsync() {
    if (!m_storedAccountId || !m_session) co_return;
    try {
        // On success the session announces the removal and the Home tab rebuilds its rows.
        auto remove = RunOffUiThread(
            [session = m_session, id = *m_storedAccountId](std::stop_token) { session->RemoveAccount(id, {}); });
        // The row does not remove itself or change its state here.
        co_await std::move(remove);
    } catch (...) {
        // What the session still holds stays listed.
    }
}

// ---- Lifetime

void TerminalAccountItem::Dispose() {
    // The first call wins and later ones do nothing, so an explicit Dispose followed by the
    // destructor is fine. The flag is set before the timer is stopped, so a tick already under way
    // can see it.
    if (m_shared->Disposed.exchange(true)) return;
    if (m_pollTimer) {
        m_pollTimer->Dispose();
        m_pollTimer.reset();
    }
    if (m_seriesSource) {
        // The stop request also keeps a load that finishes later from publishing its series. With
        // the slot emptied, that load's own cleanup no longer matches and leaves it alone.
        m_seriesSource->RequestStop();
        m_seriesSource.reset();
    }
    QObject::disconnect(m_settingsConnection);
    m_settingsConnection = {};
    m_snapshotSubscription.Dispose();
    // Each subscription is disposed before the list is cleared, so ending the callbacks does not
    // depend on what its destructor does.
    for (auto& subscription : m_subscriptions) subscription.Dispose();
    m_subscriptions.clear();
}

bool TerminalAccountItem::IsDisposed() const { return m_shared->Disposed.load(); }

} // namespace Norv::Vorerev::App::ViewModels::Home
