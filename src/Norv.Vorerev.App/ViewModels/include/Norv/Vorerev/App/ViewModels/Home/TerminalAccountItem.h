#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/Controls/EquityCurveRange.h"
#include "Norv/Vorerev/App/Controls/EquityPointList.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/UiPost.h"

// moc reads only the class; the value types stay out of its way.
#ifndef Q_MOC_RUN
#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregate.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountAggregateService.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformEvent.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountRecord.h"
#include "Norv/Vorerev/State/Repositories/EquityHistoryRecords.h"
#include "Norv/Vorerev/State/Repositories/IEquityHistoryRepository.h"
#endif

#include <QColor>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Norv::Vorerev::App {
class AsyncRelayCommand;
}

namespace Norv::Vorerev::App::ViewModels::Home {

// One bound broker account on the Home tab: its card texts, live figures and connection state,
// the connect/disconnect toggle, the remove action and the equity chart's data. It follows the
// account snapshot service when it has one, else the platform object directly (state and event
// streams, and a poll every second when it has a clock).
//
// Every property changes on the row's own (UI) thread: callbacks of other threads are posted
// there, and blocking calls (account query, series query, connect, disconnect, remove) run on
// worker threads and hand their results back. Money figures stay decimals; the texts are
// written in the invariant culture.
class TerminalAccountItem : public ObservableObject, public Norv::Base::IDisposable {
    Q_OBJECT
    Q_PROPERTY(QString AccountPrimaryDisplay READ AccountPrimaryDisplay NOTIFY AccountPrimaryDisplayChanged)
    Q_PROPERTY(QString AccountIdDisplay READ AccountIdDisplay NOTIFY AccountIdDisplayChanged)
    Q_PROPERTY(QString AccountSecondaryDisplay READ AccountSecondaryDisplay NOTIFY AccountSecondaryDisplayChanged)
    Q_PROPERTY(QString Initial READ Initial NOTIFY InitialChanged)
    Q_PROPERTY(QColor ColorBrush READ ColorBrush NOTIFY ColorBrushChanged)
    Q_PROPERTY(QString Platform READ Platform WRITE SetPlatform NOTIFY PlatformChanged)
    Q_PROPERTY(QString Broker READ Broker WRITE SetBroker NOTIFY BrokerChanged)
    Q_PROPERTY(Norv::Vorerev::App::ConnState Conn READ Conn WRITE SetConn NOTIFY ConnChanged)
    Q_PROPERTY(bool IsConnected READ IsConnected NOTIFY IsConnectedChanged)
    Q_PROPERTY(bool IsDisconnected READ IsDisconnected NOTIFY IsDisconnectedChanged)
    Q_PROPERTY(QString ConnText READ ConnText NOTIFY ConnTextChanged)
    Q_PROPERTY(QString ConnectionStatText READ ConnectionStatText NOTIFY ConnectionStatTextChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleConnectionCommand READ ToggleConnectionCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RemoveAccountCommand READ RemoveAccountCommand CONSTANT)
    Q_PROPERTY(QString EquityShort READ EquityShort NOTIFY EquityShortChanged)
    Q_PROPERTY(QString EquityFull READ EquityFull NOTIFY EquityFullChanged)
    Q_PROPERTY(QString BalanceFull READ BalanceFull NOTIFY BalanceFullChanged)
    Q_PROPERTY(QString MarginFull READ MarginFull NOTIFY MarginFullChanged)
    Q_PROPERTY(QString FreeMarginFull READ FreeMarginFull NOTIFY FreeMarginFullChanged)
    Q_PROPERTY(QString MarginLevelText READ MarginLevelText NOTIFY MarginLevelTextChanged)
    Q_PROPERTY(QString FloatingPnlText READ FloatingPnlText NOTIFY FloatingPnlTextChanged)
    Q_PROPERTY(QString FloatingPctText READ FloatingPctText NOTIFY FloatingPctTextChanged)
    Q_PROPERTY(bool FloatingIsUp READ FloatingIsUp NOTIFY FloatingIsUpChanged)
    Q_PROPERTY(Norv::Vorerev::App::FigureTone FloatingTone READ FloatingTone NOTIFY FloatingToneChanged)
    Q_PROPERTY(QString LeverageDisplay READ LeverageDisplay NOTIFY LeverageDisplayChanged)
    // Announced with Conn.
    Q_PROPERTY(bool IsConnecting READ IsConnecting NOTIFY IsConnectingChanged)
    Q_PROPERTY(bool IsErrored READ IsErrored NOTIFY IsErroredChanged)
    Q_PROPERTY(bool IsOffline READ IsOffline NOTIFY IsOfflineChanged)
    Q_PROPERTY(bool HasLiveValues READ HasLiveValues NOTIFY HasLiveValuesChanged)
    // The stored texts behind the titles.
    Q_PROPERTY(QString Id READ Id WRITE SetId NOTIFY IdChanged)
    Q_PROPERTY(QString Server READ Server WRITE SetServer NOTIFY ServerChanged)
    Q_PROPERTY(QString ColorHex READ ColorHex WRITE SetColorHex NOTIFY ColorHexChanged)
    // What the equity chart reads: the range (an EquityCurveRange as int), the stored series of
    // that range (a QVariant holding an EquityHistorySeries, or nothing) and the live points.
    Q_PROPERTY(int SelectedRange READ SelectedRangeValue WRITE SetSelectedRangeValue NOTIFY SelectedRangeChanged)
    Q_PROPERTY(QVariant LoadedSeries READ LoadedSeriesValue NOTIFY LoadedSeriesChanged)
    Q_PROPERTY(Norv::Vorerev::App::Controls::EquityPointList* LivePoints READ LivePoints CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::Controls::EquityPointList* EquityPoints READ LivePoints CONSTANT)
public:
    using PlatformPtr = std::shared_ptr<Platforms::Abstractions::IPlatformApi>;

    static inline const QString DefaultColorHex = QStringLiteral("#6B7280");
    // An account colour's brush: the parsed colour made opaque, grey 128 when unparsable.
    static QColor ParseColorBrush(const QString& hex);

    // A row of a stored account. ArgumentNullException naming "record" or "brokerSession" when
    // either is missing. Without a UI queue, work is posted to the row's own thread.
    TerminalAccountItem(const State::Repositories::BrokerAccountRecord* record, PlatformPtr platform,
                        std::shared_ptr<Services::IGlobalSession> brokerSession, AppSettingsViewModel* settings,
                        std::shared_ptr<Norv::Base::ITimeProvider> time,
                        std::shared_ptr<State::Repositories::IEquityHistoryRepository> equityHistory,
                        std::shared_ptr<Services::IAccountAggregateService> snapshots,
                        std::shared_ptr<IUiPost> uiPost = nullptr, QObject* parent = nullptr);
    // A design-time row: initial values only; both commands do nothing and never execute.
    explicit TerminalAccountItem(QObject* parent = nullptr);
    ~TerminalAccountItem() override;

    // ---- Stored values
    QString Id() const { return m_id; }
    void SetId(const QString& value);
    QString Broker() const { return m_broker; }
    void SetBroker(const QString& value);
    QString Platform() const { return m_platformName; }
    void SetPlatform(const QString& value);
    QString Server() const { return m_server; }
    void SetServer(const QString& value);
    QString ColorHex() const { return m_colorHex; }
    void SetColorHex(const QString& value);
    // The stored record's account id, else Id.
    QString RecordId() const;
    ConnState Conn() const { return m_conn; }
    void SetConn(ConnState value);
    std::optional<std::int32_t> PingMs() const { return m_pingMs; }
    void SetPingMs(std::optional<std::int32_t> value);
    std::int32_t Leverage() const { return m_leverage; }
    void SetLeverage(std::int32_t value);
    const Norv::Base::Decimal& Balance() const { return m_balance; }
    void SetBalance(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& Equity() const { return m_equity; }
    void SetEquity(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& Margin() const { return m_margin; }
    void SetMargin(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& FreeMargin() const { return m_freeMargin; }
    void SetFreeMargin(const Norv::Base::Decimal& value);
    const std::optional<Norv::Base::Decimal>& MarginLevel() const { return m_marginLevel; }
    void SetMarginLevel(const std::optional<Norv::Base::Decimal>& value);
    const Norv::Base::Decimal& FloatingPnl() const { return m_floatingPnl; }
    void SetFloatingPnl(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& FloatingPct() const { return m_floatingPct; }
    void SetFloatingPct(const Norv::Base::Decimal& value);
    Controls::EquityCurveRange SelectedRange() const { return m_selectedRange; }
    // A change reloads the stored series of the new range.
    void SetSelectedRange(Controls::EquityCurveRange value);
    int SelectedRangeValue() const { return static_cast<int>(m_selectedRange); }
    void SetSelectedRangeValue(int value) { SetSelectedRange(static_cast<Controls::EquityCurveRange>(value)); }
    const std::optional<State::Repositories::EquityHistorySeries>& LoadedSeries() const { return m_loadedSeries; }
    void SetLoadedSeries(std::optional<State::Repositories::EquityHistorySeries> value);
    QVariant LoadedSeriesValue() const;
    // At most Controls::EquityPointList::Capacity points, oldest first.
    Controls::EquityPointList* LivePoints() const { return m_livePoints; }
    AppSettingsViewModel* Settings() const { return m_settings; }
    // The language table the row's texts come from (none: the fixed English ones); a row follows
    // its language switches.
    void SetSettings(AppSettingsViewModel* settings);

    // ---- Computed texts
    QString AccountPrimaryDisplay() const;
    QString AccountIdDisplay() const;
    QString AccountSecondaryDisplay() const { return AccountIdDisplay(); }
    QString Initial() const;
    QColor ColorBrush() const;
    bool IsConnected() const { return m_conn == ConnState::Online; }
    bool IsDisconnected() const { return !IsConnected(); }
    bool IsConnecting() const { return m_conn == ConnState::Connecting; }
    bool IsErrored() const { return m_conn == ConnState::AuthError; }
    bool IsOffline() const { return m_conn == ConnState::Offline; }
    // The figures are shown once the account has been read since it connected; a later failed
    // read keeps the last figures read.
    bool HasLiveValues() const { return IsConnected() && m_hasReading; }
    bool HasReading() const { return m_hasReading; }
    // A row filled by hand (the preview's samples) says its figures are a reading.
    void SetHasReading(bool value);
    // The figures as read: not read until HasLiveValues.
    Figure BalanceFigure() const { return Figure::When(HasLiveValues(), m_balance); }
    Figure EquityFigure() const { return Figure::When(HasLiveValues(), m_equity); }
    Figure MarginFigure() const { return Figure::When(HasLiveValues(), m_margin); }
    Figure FreeMarginFigure() const { return Figure::When(HasLiveValues(), m_freeMargin); }
    Figure FloatingPnlFigure() const { return Figure::When(HasLiveValues(), m_floatingPnl); }
    Figure FloatingPctFigure() const { return Figure::When(HasLiveValues(), m_floatingPct); }
    FigureTone FloatingTone() const { return FigureFormat::Tone(FloatingPnlFigure()); }
    QString ConnText() const;
    QString ConnectionStatText() const;
    QString EquityShort() const;
    QString EquityFull() const;
    QString BalanceFull() const;
    QString MarginFull() const;
    QString FreeMarginFull() const;
    QString MarginLevelText() const;
    QString FloatingPnlText() const;
    QString FloatingPctText() const;
    bool FloatingIsUp() const;
    QString LeverageDisplay() const;

    CommandBase* ToggleConnectionCommand() const;
    CommandBase* RemoveAccountCommand() const;

    // ---- Updates (UI thread)
    void ApplyAggregateSnapshot(const Services::AccountAggregate& snapshot);
    void ApplyState(Platforms::Abstractions::PlatformConnectionState state);
    void ApplyEvent(const Platforms::Abstractions::PlatformEvent& event);
    void ApplyAccountInfo(const Platforms::Abstractions::BrokerAccountInfo& info);
    void RecordEquitySnapshot(const Norv::Base::Instant& at, const Norv::Base::Decimal& equity);

    static ConnState MapConnState(Platforms::Abstractions::PlatformConnectionState state);

    // ---- Asynchronous work (started on the UI thread; failures are swallowed)
    QCoro::Task<void> RefreshAccountInfoAsync();
    QCoro::Task<void> RunRefreshAsync();
    // Cancels the series load before it; only the newest load's series is stored.
    QCoro::Task<void> ReloadSeriesAsync(std::stop_token cancellation = {});
    QCoro::Task<void> ToggleConnectionAsync();
    QCoro::Task<void> RemoveAsync();

    // A poll tick as the timer gives it, on any thread. Starts a refresh (on the UI thread)
    // unless one still runs, the row is disposed or the platform is not connected.
    void OnRefreshTick();
    bool IsRefreshRunning() const;

    // Stops the poll, cancels the series load, leaves every stream. Later calls do nothing.
    void Dispose() override;
    bool IsDisposed() const;

signals:
    void AccountPrimaryDisplayChanged();
    void AccountIdDisplayChanged();
    void AccountSecondaryDisplayChanged();
    void InitialChanged();
    void ColorBrushChanged();
    void PlatformChanged();
    void BrokerChanged();
    void ConnChanged();
    void IsConnectedChanged();
    void IsDisconnectedChanged();
    void ConnTextChanged();
    void ConnectionStatTextChanged();
    void EquityShortChanged();
    void EquityFullChanged();
    void BalanceFullChanged();
    void MarginFullChanged();
    void FreeMarginFullChanged();
    void MarginLevelTextChanged();
    void FloatingPnlTextChanged();
    void FloatingPctTextChanged();
    void FloatingIsUpChanged();
    void LeverageDisplayChanged();
    void IsConnectingChanged();
    void IsErroredChanged();
    void IsOfflineChanged();
    void HasLiveValuesChanged();
    void FloatingToneChanged();
    void IdChanged();
    void ServerChanged();
    void ColorHexChanged();
    void SelectedRangeChanged();
    void LoadedSeriesChanged();

private:
    struct Shared;

    static void Tick(const std::shared_ptr<Shared>& shared, const PlatformPtr& platform,
                     const std::shared_ptr<IUiPost>& ui);
    QCoro::Task<void> RunReloadAsync(std::shared_ptr<Norv::Base::LinkedStopSource> source);
    void CreateCommands(bool live);
    void Raise(std::initializer_list<const char*> names);
    void RaiseTranslatedTexts();
    QString Unavailable() const;
    // A figure text, with the language table's dash for a figure not read.
    QString Shown(const QString& figureText) const;
    QString Translated(const char* key, const char* fallback) const;
    bool PlatformConnected() const;

    QString m_id = QStringLiteral("");
    QString m_broker = QStringLiteral("");
    QString m_platformName = QStringLiteral("");
    QString m_server = QStringLiteral("");
    QString m_colorHex = DefaultColorHex;
    ConnState m_conn = ConnState::Offline;
    std::optional<std::int32_t> m_pingMs;
    std::int32_t m_leverage = 0;
    Norv::Base::Decimal m_balance;
    Norv::Base::Decimal m_equity;
    Norv::Base::Decimal m_margin;
    Norv::Base::Decimal m_freeMargin;
    std::optional<Norv::Base::Decimal> m_marginLevel;
    bool m_hasReading = false;
    Norv::Base::Decimal m_floatingPnl;
    Norv::Base::Decimal m_floatingPct;
    Controls::EquityCurveRange m_selectedRange = Controls::EquityCurveRange::Hour1;
    std::optional<State::Repositories::EquityHistorySeries> m_loadedSeries;
    Controls::EquityPointList* m_livePoints = nullptr;

    PlatformPtr m_platform;
    std::shared_ptr<Services::IGlobalSession> m_session;
    QPointer<AppSettingsViewModel> m_settings;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<State::Repositories::IEquityHistoryRepository> m_equityHistory;
    std::shared_ptr<Services::IAccountAggregateService> m_snapshots;
    std::shared_ptr<IUiPost> m_uiPost;
    std::optional<Core::AccountId> m_storedAccountId;

    QMetaObject::Connection m_settingsConnection;
    Norv::Base::Subscription m_snapshotSubscription;
    std::vector<Norv::Base::Subscription> m_subscriptions;
    std::unique_ptr<Norv::Base::ITimer> m_pollTimer;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Norv::Base::LinkedStopSource> m_seriesSource;

    mutable QColor m_cachedBrush;
    mutable QString m_cachedBrushHex;
    mutable bool m_hasCachedBrush = false;

    AsyncRelayCommand* m_toggleCommand = nullptr;
    AsyncRelayCommand* m_removeCommand = nullptr;
};

} // namespace Norv::Vorerev::App::ViewModels::Home
