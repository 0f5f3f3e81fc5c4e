#pragma once

#include "Norv/Vorerev/App/LedgerRead.h"
#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/Controls/RunRuleText.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/ManualEntryPanel.h"

// moc reads only the class; the value types stay out of its way.
#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Instances/StopOutcomeTeller.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapping.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#endif

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App {
class AsyncRelayCommand;
class RelayCommand;
} // namespace Norv::Vorerev::App

namespace Norv::Vorerev::App::ViewModels::Strategies {
class PreCheckItem;
}

namespace Norv::Vorerev::App::ViewModels::Strategies {

class PositionRow;
class QuoteRow;
class TwoStepConfirm;

// The detail screen of one strategy instance: its row, the state the engine reports while it
// hosts the instance (the row's own state otherwise), the figures taken from its configuration,
// the legs' live quotes with both basis series, the pre-trade checks of the engine's entry
// guards and the commands that steer the hosted instance.
//
// It lives on the UI thread and never waits there: quotes, guard reports and lifecycle events
// arrive on other threads and are handed over by the UI queue (a burst of ticks hands over only
// the newest state), and every command that reaches the host or the session runs on a worker.
class StrategyInstanceViewModel final : public ScreenModelBase {
    Q_OBJECT
    // Entry and exit action block
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(bool IsWaiting READ IsWaiting NOTIFY IsWaitingChanged)
    Q_PROPERTY(bool IsHedging READ IsHedging NOTIFY IsHedgingChanged)
    Q_PROPERTY(bool AutoExecute READ AutoExecute CONSTANT)
    Q_PROPERTY(bool ManualExecute READ ManualExecute CONSTANT)
    Q_PROPERTY(QString ModePill READ ModePill NOTIFY ModePillChanged)
    Q_PROPERTY(bool IsAutomaticClose READ IsAutomaticClose CONSTANT)
    Q_PROPERTY(bool IsManualClose READ IsManualClose CONSTANT)
    Q_PROPERTY(QString ExitTargetPill READ ExitTargetPill NOTIFY ExitTargetPillChanged)
    Q_PROPERTY(QString AutoBannerText READ AutoBannerText NOTIFY AutoBannerTextChanged)
    Q_PROPERTY(QString ManualWaitingText READ ManualWaitingText NOTIFY ManualWaitingTextChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ForceCloseCommand READ ForceCloseCommand CONSTANT)
    Q_PROPERTY(bool ForceCloseArmed READ ForceCloseArmed NOTIFY ForceCloseArmedChanged)
    Q_PROPERTY(QString ForceCloseButtonText READ ForceCloseButtonText NOTIFY ForceCloseButtonTextChanged)
    Q_PROPERTY(QString ForceCloseButtonHint READ ForceCloseButtonHint NOTIFY ForceCloseButtonHintChanged)
    // Ended summary
    Q_PROPERTY(QString EndedChipText READ EndedChipText NOTIFY EndedChipTextChanged)
    Q_PROPERTY(QString CreatedAt READ CreatedAt CONSTANT)
    Q_PROPERTY(QString EndedAt READ EndedAt NOTIFY EndedAtChanged)
    Q_PROPERTY(QString Runtime READ Runtime NOTIFY RuntimeChanged)
    Q_PROPERTY(QString FilledText READ FilledText NOTIFY FilledTextChanged)
    Q_PROPERTY(QString PnlText READ PnlText NOTIFY PnlTextChanged)
    Q_PROPERTY(QList<QObject*> Accounts READ Accounts CONSTANT)
    // Set log
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* InstanceExecutionSets READ InstanceExecutionSets CONSTANT)
    Q_PROPERTY(QString InstanceExecutionSetsCountText READ InstanceExecutionSetsCountText NOTIFY
                   InstanceExecutionSetsCountTextChanged)
    Q_PROPERTY(QString InstanceExecutionOrdersCountText READ InstanceExecutionOrdersCountText NOTIFY
                   InstanceExecutionOrdersCountTextChanged)
    Q_PROPERTY(bool HasNoInstanceExecutionSets READ HasNoInstanceExecutionSets NOTIFY HasNoInstanceExecutionSetsChanged)
    Q_PROPERTY(bool HasInstanceExecutionSets READ HasInstanceExecutionSets NOTIFY HasInstanceExecutionSetsChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleInstanceExecutionSetCommand READ ToggleInstanceExecutionSetCommand
                   CONSTANT)
    // Header
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* BackCommand READ BackCommand CONSTANT)
    Q_PROPERTY(QString StrategyName READ StrategyName NOTIFY StrategyNameChanged)
    Q_PROPERTY(QString Label READ Label CONSTANT)
    Q_PROPERTY(QString Id READ Id CONSTANT)
    Q_PROPERTY(QString BrokerLine READ BrokerLine CONSTANT)
    Q_PROPERTY(bool HasBrokerLine READ HasBrokerLine CONSTANT)
    Q_PROPERTY(QString TimestampLabel READ TimestampLabel NOTIFY TimestampLabelChanged)
    Q_PROPERTY(QString StateLabel READ StateLabel NOTIFY StateLabelChanged)
    Q_PROPERTY(Norv::Vorerev::App::BadgeKind StateKind READ StateKind NOTIFY StateKindChanged)
    Q_PROPERTY(bool IsActive READ IsActive NOTIFY IsActiveChanged)
    Q_PROPERTY(bool IsEnded READ IsEnded NOTIFY IsEndedChanged)
    Q_PROPERTY(bool IsPaused READ IsPaused NOTIFY IsPausedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* PauseCommand READ PauseCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* StopCommand READ StopCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RestartCommand READ RestartCommand CONSTANT)
    // The card's actions for a parked instance or a set left to the user: they replace pause
    // and stop while offered.
    Q_PROPERTY(bool OffersParkedActions READ OffersParkedActions NOTIFY OffersParkedActionsChanged)
    Q_PROPERTY(bool OffersParkedResume READ OffersParkedResume NOTIFY OffersParkedResumeChanged)
    Q_PROPERTY(bool OffersEnd READ OffersEnd NOTIFY OffersEndChanged)
    Q_PROPERTY(QString EndText READ EndText NOTIFY EndTextChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ResumeParkedCommand READ ResumeParkedCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* EndCommand READ EndCommand CONSTANT)
    // Running summary
    Q_PROPERTY(QString Symbol READ Symbol CONSTANT)
    Q_PROPERTY(QString ThresholdText READ ThresholdText NOTIFY ThresholdTextChanged)
    Q_PROPERTY(QString ExitText READ ExitText NOTIFY ExitTextChanged)
    Q_PROPERTY(bool RealizedPnlIsPositive READ RealizedPnlIsPositive NOTIFY RealizedPnlIsPositiveChanged)
    Q_PROPERTY(bool RealizedPnlIsNegative READ RealizedPnlIsNegative NOTIFY RealizedPnlIsNegativeChanged)
    Q_PROPERTY(QString LotAText READ LotAText CONSTANT)
    Q_PROPERTY(QString LotBText READ LotBText CONSTANT)
    Q_PROPERTY(QString ModeText READ ModeText NOTIFY ModeTextChanged)
    Q_PROPERTY(QString RealizedPnlText READ RealizedPnlText NOTIFY RealizedPnlTextChanged)
    Q_PROPERTY(QString FloatingPnlSubLine READ FloatingPnlSubLine NOTIFY FloatingPnlSubLineChanged)
    Q_PROPERTY(bool HasFloatingPnl READ HasFloatingPnl NOTIFY HasFloatingPnlChanged)
    Q_PROPERTY(bool PnlIsPositive READ PnlIsPositive NOTIFY PnlIsPositiveChanged)
    Q_PROPERTY(bool PnlIsNegative READ PnlIsNegative NOTIFY PnlIsNegativeChanged)
    // Rails and tables
    Q_PROPERTY(bool LedgerReadFailed READ LedgerReadFailed NOTIFY LedgerReadFailedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RetryLedgerReadCommand READ RetryLedgerReadCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* PastSets READ PastSets CONSTANT)
    Q_PROPERTY(QString PastSetsCountText READ PastSetsCountText NOTIFY PastSetsCountTextChanged)
    Q_PROPERTY(bool HasNoPastSets READ HasNoPastSets NOTIFY HasNoPastSetsChanged)
    Q_PROPERTY(bool HasPastSets READ HasPastSets NOTIFY HasPastSetsChanged)
    Q_PROPERTY(QObject* SelectedPastSet READ SelectedPastSet NOTIFY SelectedPastSetChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectPastSetCommand READ SelectPastSetCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Positions READ Positions CONSTANT)
    Q_PROPERTY(bool PositionsReadFailed READ PositionsReadFailed NOTIFY PositionsReadFailedChanged)
    Q_PROPERTY(QString PositionsNetText READ PositionsNetText NOTIFY PositionsNetTextChanged)
    Q_PROPERTY(bool PositionsNetIsPositive READ PositionsNetIsPositive NOTIFY PositionsNetIsPositiveChanged)
    Q_PROPERTY(Norv::Vorerev::App::FigureTone PositionsNetTone READ PositionsNetTone NOTIFY PositionsNetIsPositiveChanged)
    Q_PROPERTY(bool PositionsNetIsStale READ PositionsNetIsStale NOTIFY PositionsNetIsStaleChanged)
    Q_PROPERTY(QString PositionsNetAgeText READ PositionsNetAgeText NOTIFY PositionsNetAgeTextChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ClosePositionCommand READ ClosePositionCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* PreChecks READ PreChecks CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Quotes READ Quotes CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Strategies::ManualEntryPanel* ManualEntry READ ManualEntry WRITE SetManualEntry
                   NOTIFY ManualEntryChanged)
    Q_PROPERTY(bool HasManualEntry READ HasManualEntry NOTIFY HasManualEntryChanged)
    Q_PROPERTY(bool CanManualEntryOpen READ CanManualEntryOpen NOTIFY CanManualEntryOpenChanged)
    // Instance view and its chart
    Q_PROPERTY(bool HasOrphanLegs READ HasOrphanLegs WRITE SetHasOrphanLegs NOTIFY HasOrphanLegsChanged)
    // Why the orphan legs are the user's to close: the broker's refusal, one leg open, a lost link.
    Q_PROPERTY(QString OrphanLegsBannerText READ OrphanLegsBannerText NOTIFY OrphanLegsBannerTextChanged)
    Q_PROPERTY(bool ShowStateCols READ ShowStateCols NOTIFY ShowStateColsChanged)
    Q_PROPERTY(bool ShowPositionsPanel READ ShowPositionsPanel NOTIFY ShowPositionsPanelChanged)
    Q_PROPERTY(QString PanelTitle READ PanelTitle NOTIFY PanelTitleChanged)
    Q_PROPERTY(QString FeedsText READ FeedsText NOTIFY FeedsTextChanged)
    Q_PROPERTY(bool FeedsLive READ FeedsLive NOTIFY FeedsLiveChanged)
    Q_PROPERTY(QString FeedsAgeText READ FeedsAgeText NOTIFY FeedsAgeTextChanged)
    Q_PROPERTY(QString OpenLegsText READ OpenLegsText NOTIFY OpenLegsTextChanged)
    // Legs of a set are open (the positions table lists them): a waiting instance that holds
    // them, paused with its set open, holds a hedge rather than waiting for an entry.
    Q_PROPERTY(bool HoldsOpenLegs READ HoldsOpenLegs NOTIFY HoldsOpenLegsChanged)
    Q_PROPERTY(QString PreChecksCountText READ PreChecksCountText NOTIFY PreChecksCountTextChanged)
    Q_PROPERTY(int Filled READ Filled NOTIFY FilledChanged)
    Q_PROPERTY(double EntryMinDouble READ EntryMinDouble CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::BasisEntrySide BasisChartEntrySide READ BasisChartEntrySide CONSTANT)
    Q_PROPERTY(QList<double> BasisChartPointsLong READ BasisChartPointsLong WRITE SetBasisChartPointsLong NOTIFY
                   BasisChartPointsLongChanged)
    Q_PROPERTY(QList<double> BasisChartPointsShort READ BasisChartPointsShort WRITE SetBasisChartPointsShort NOTIFY
                   BasisChartPointsShortChanged)
    Q_PROPERTY(QString BasisChartLegendText READ BasisChartLegendText NOTIFY BasisChartLegendTextChanged)
    // Announced with the P&L and the filled count; nothing binds a value to them.
    Q_PROPERTY(QString FloatingPnlText READ FloatingPnlText NOTIFY FloatingPnlTextChanged)
    Q_PROPERTY(QString Throughput READ Throughput NOTIFY ThroughputChanged)
    // Written by the view: whether it is on screen. Off screen, the quotes, checks, run time and
    // ages wait (each change would cost the window a frame for nothing seen) and are brought up
    // to date at once when it is back.
    Q_PROPERTY(bool IsOnScreen READ IsOnScreen WRITE SetIsOnScreen NOTIFY IsOnScreenChanged)

public:
    using BackAction = std::function<void()>;
    using RestartAction = std::function<void(std::shared_ptr<const Engine::HedgingConfig>)>;

    // The most points a basis series keeps.
    static constexpr int MaxBasisPoints = 600;
    static inline const Norv::Base::TimeSpan ArmWindow = Norv::Base::TimeSpan::FromSeconds(3);
    static inline const Norv::Base::TimeSpan RuntimeTick = Norv::Base::TimeSpan::FromSeconds(1);
    // How often the ages of stale figures are judged again; a fresh figure is judged again at
    // the moment it turns stale, so a feed that goes quiet is marked with no quote needed.
    static inline const Norv::Base::TimeSpan FigureBeat = Norv::Base::TimeSpan::FromSeconds(1);

    // The engine's entry guards in the order it reports them; the checks list starts with these.
    static const std::vector<std::string>& EngineGuardIds();

    struct Dependencies {
        std::shared_ptr<Services::IGlobalSession> Session;        // required
        std::shared_ptr<Norv::Base::ITimeProvider> Time;          // required
        std::shared_ptr<Services::IToastService> Toasts;          // optional
        std::shared_ptr<Norv::Base::ILogger> Logger;              // optional
        std::shared_ptr<IUiPost> UiPost;                          // optional: this object's thread
        // Optional: without them the positions, past sets and set log stay empty and a row
        // close of an unhosted instance records nothing.
        std::shared_ptr<Services::IExecutionLogReader> Ledger;
        std::shared_ptr<State::Repositories::IOrdersRepository> Orders;
        // Optional: where the broker's words on a refused send or a failed close are read; without
        // it the failure toasts name the order's status instead.
        std::shared_ptr<State::Repositories::IStrategyEventsRepository> Events;
        // Optional: the instance list's Resume and End, which take the instance's id; without
        // them this screen's Resume and End of a parked instance never run.
        QPointer<CommandBase> ResumeInstance;
        QPointer<CommandBase> EndInstance;
        // Optional: closes a leg at its broker and books it, for the rows' Close and for "Close hedge
        // set" of an instance no engine runs; without it those closes reach no broker.
        std::shared_ptr<Services::IInstanceLegCloser> LegCloser;
    };

    // The ledger statuses of the orders the positions table lists.
    static bool IsPositionStatus(std::string_view status);
    // The ledger statuses of the sets the set log and the past sets list: active ones, then finished.
    static bool IsActiveSetStatus(std::string_view status);

    // row, settings, Session and Time are required: ArgumentNullException naming "row",
    // "settings", "session" or "time". The row and the settings object are not owned.
    StrategyInstanceViewModel(Services::StrategyInstanceItem* row, AppSettingsViewModel* settings, Dependencies deps,
                              BackAction back = nullptr, RestartAction restart = nullptr, QObject* parent = nullptr);
    ~StrategyInstanceViewModel() override;

    Services::StrategyInstanceItem* Row() const { return m_row; }
    AppSettingsViewModel* Settings() const { return m_settings; }

    // ---- State
    // The engine's mapping of its status while it hosts this instance, else the row's.
    Services::StrategyInstanceStateMapping EffectiveStateMapping() const;
    // The engine's status while it hosts this instance, else the row's detailed status.
    Engine::StrategyInstanceStatus EffectiveStatus() const;
    bool IsHosted() const;
    bool IsWaiting() const;
    bool IsHedging() const;
    bool IsActive() const;
    bool IsEnded() const;
    bool IsPaused() const;
    BadgeKind StateKind() const;
    QString StateLabel() const;
    QString LocalizedStatePrefix() const;
    QString LocalizeStatusSubLabel(const QString& subLabel) const;
    bool ShowStateCols() const;
    bool ShowPositionsPanel() const;
    QString PanelTitle() const;

    // ---- Identity and times
    QString StrategyName() const;
    QString Label() const;
    QString Id() const;
    QString BrokerLine() const;
    bool HasBrokerLine() const;
    QString Symbol() const;
    QString CreatedAt() const;
    QString EndedAt() const;
    QString TimestampLabel() const;
    QString Runtime() const;
    static QString FormatLiveRuntime(Norv::Base::TimeSpan elapsed);
    QString EndReason() const;
    QString EndedChipText() const;
    QList<QObject*> Accounts() const;

    // ---- Configuration
    bool AutoExecute() const { return m_autoExecute; }
    bool ManualExecute() const { return !m_autoExecute; }
    bool IsAutomaticClose() const { return m_automaticClose; }
    bool IsManualClose() const { return !m_automaticClose; }
    QString ModePill() const;
    QString ModeText() const;
    QString EntryBandText() const;
    QString ThresholdText() const { return EntryBandText(); }
    QString ExitText() const;
    QString ExitTargetPill() const;
    Controls::ExitRule ExitRule() const;
    QString AutoBannerText() const;
    QString ManualWaitingText() const;
    QString LotAText() const;
    QString LotBText() const;
    double EntryMinDouble() const { return m_bandMin.ToDouble(); }
    BasisEntrySide BasisChartEntrySide() const { return m_entrySide; }
    // Of the configuration's instrument, else the fallback by symbol (XAU 2, JPY 3, else 5).
    int PriceDigits() const { return m_digits; }
    // Of the configuration's instrument, else 10^-digits of the fallback digits.
    const Norv::Base::Decimal& PointSize() const { return m_pointSize; }
    static int FallbackDigits(const QString& symbol);
    // How old a quote, and a figure worked out at it, may be on this screen before it is marked
    // stale: the configuration's quote age limit (the one the engine decides on), no longer than
    // the stale figure age; that age without a limit of the configuration's.
    static Norv::Base::TimeSpan StaleQuoteAge(const Engine::HedgingConfig* config);
    const Norv::Base::TimeSpan& StaleQuoteAge() const { return m_staleQuoteAge; }

    // ---- P&L
    QString PnlText() const;
    QString RealizedPnlText() const;
    // The realised figure's own sign; both false while it is not read.
    bool RealizedPnlIsPositive() const;
    bool RealizedPnlIsNegative() const;
    QString FloatingPnlSubLine() const;
    QString FloatingPnlText() const;
    bool HasFloatingPnl() const;
    bool PnlIsPositive() const;
    bool PnlIsNegative() const;
    QString FilledText() const;
    int Filled() const;
    QString Throughput() const { return {}; }
    QString FeedsText() const;
    // Every leg has quoted and no quote is stale: only then is the feed dot the live one.
    bool FeedsLive() const;
    // The oldest stale leg and its age ("B · 52 s old"), else empty.
    QString FeedsAgeText() const;
    QString OpenLegsText() const;
    int OpenLegs() const { return m_openLegs; }
    bool HoldsOpenLegs() const { return m_openLegs > 0; }
    // The ledger order id of each row of Positions, in the list's order.
    const std::vector<std::string>& PositionOrderIds() const { return m_positionIds; }

    bool IsOnScreen() const { return m_onScreen; }
    void SetIsOnScreen(bool value);

    // ---- Force close
    bool ForceCloseArmed() const { return m_forceCloseArmed; }
    QString ForceCloseButtonText() const;
    QString ForceCloseButtonHint() const;

    // ---- Collections
    RowListModel* InstanceExecutionSets() const { return m_executionSets; }
    QString InstanceExecutionSetsCountText() const;
    QString InstanceExecutionOrdersCountText() const;
    // Empty only once a read found no sets: a read that failed is neither empty nor full.
    bool HasNoInstanceExecutionSets() const { return m_setsRead.Rows() && m_executionSets->Count() == 0; }
    bool HasInstanceExecutionSets() const { return m_setsRead.Rows() && m_executionSets->Count() > 0; }
    RowListModel* PastSets() const { return m_pastSets; }
    QString PastSetsCountText() const;
    bool HasNoPastSets() const { return m_setsRead.Rows() && m_pastSets->Count() == 0; }
    bool HasPastSets() const { return m_setsRead.Rows() && m_pastSets->Count() > 0; }
    // The sets' ledger read: the lists show only what a read gave; after a failure they say so,
    // their counts read "—" and RetryLedgerReadCommand reads again.
    LedgerReadState SetsReadState() const { return m_setsRead.State(); }
    bool LedgerReadFailed() const { return m_setsRead.HasFailed(); }
    CommandBase* RetryLedgerReadCommand() const { return m_retryLedgerCommand; }
    QObject* SelectedPastSet() const { return m_selectedPastSet; }
    // Marks the rows whose id is this one; an empty id changes nothing.
    void SelectPastSet(const QString& id);
    RowListModel* Positions() const { return m_positions; }
    // The open legs' ledger read: the table shows only what a read gave; after a failure it
    // says so, the open-leg count and the net read "—", and RetryLedgerReadCommand reads again.
    LedgerReadState PositionsReadState() const { return m_positionsRead.State(); }
    bool PositionsReadFailed() const { return m_positionsRead.HasFailed(); }
    // The open legs' profit: not read while any leg's profit is not, nor while the legs are not.
    const Figure& PositionsNet() const { return m_positionsNet; }
    QString PositionsNetText() const;
    FigureTone PositionsNetTone() const { return FigureFormat::Tone(m_positionsNet); }
    bool PositionsNetIsPositive() const { return PositionsNetTone() == FigureTone::Up; }
    // The net is as old as its oldest leg profit.
    bool PositionsNetIsStale() const {
        return m_figuresNow && m_positionsNet.IsStaleAt(*m_figuresNow, m_staleQuoteAge);
    }
    QString PositionsNetAgeText() const;
    RowListModel* PreChecks() const { return m_preChecks; }
    QString PreChecksCountText() const { return QString::number(m_preChecks->Count()); }
    RowListModel* Quotes() const { return m_quotes; }
    ManualEntryPanel* ManualEntry() const { return m_manualEntry; }
    void SetManualEntry(ManualEntryPanel* value);
    bool HasManualEntry() const { return m_manualEntry != nullptr; }
    bool CanManualEntryOpen() const;

    bool HasOrphanLegs() const { return m_hasOrphanLegs; }
    void SetHasOrphanLegs(bool value);
    const QString& OrphanLegsBannerText() const { return m_orphanLegsBannerText; }

    // ---- Basis series (newest last)
    QList<double> BasisChartPointsLong() const { return m_basisLong; }
    void SetBasisChartPointsLong(const QList<double>& value);
    QList<double> BasisChartPointsShort() const { return m_basisShort; }
    void SetBasisChartPointsShort(const QList<double>& value);
    QString BasisChartLegendText() const;

    // The last quote of a leg (0 is A), with the spread in points rounded to two decimals.
    struct LegQuote {
        Norv::Base::Decimal Bid;
        Norv::Base::Decimal Ask;
        std::optional<Norv::Base::Decimal> SpreadPips;
        Norv::Base::Instant At;
    };
    std::optional<LegQuote> LastQuote(int leg) const;
    // The basis of each direction in whole points (ties to even), once legs A and B have quoted.
    std::optional<Norv::Base::Decimal> BasisALongPips() const { return m_basisALongPips; }
    std::optional<Norv::Base::Decimal> BasisAShortPips() const { return m_basisAShortPips; }

    // ---- Operations (UI thread)
    // The leg's tick as the platform delivers it: the work is done on the calling thread, the
    // UI queue gets the newest state once per burst.
    void OnLegTick(int leg, const Norv::Base::Decimal& bid, const Norv::Base::Decimal& ask, const Norv::Base::Instant& at);
    // The engine's report of its entry guards; ignored for any other instance.
    void OnGuardReport(const Engine::Deciders::EntryGuardSnapshot& snapshot);
    // The guard id of each row of PreChecks, in the list's order.
    const std::vector<std::string>& PreCheckIds() const { return m_preCheckIds; }
    static QString GuardLabelKey(const std::string& guardId);

    // Opens both legs in a direction when the instance can open; true when the engine took it.
    // The manual entry panel calls it behind the gate both plans share.
    QCoro::Task<bool> OpenManualAsync(Engine::HedgingDirection direction);

    CommandBase* BackCommand() const;
    CommandBase* PauseCommand() const;
    CommandBase* StopCommand() const;
    CommandBase* RestartCommand() const;
    CommandBase* ResumeParkedCommand() const;
    CommandBase* EndCommand() const;
    bool OffersParkedActions() const;
    bool OffersParkedResume() const;
    bool OffersEnd() const;
    QString EndText() const;
    CommandBase* ForceCloseCommand() const;
    CommandBase* ToggleInstanceExecutionSetCommand() const;
    CommandBase* SelectPastSetCommand() const;
    // Takes a PositionRow: the first run arms the row, a run on the armed row closes that one
    // order at its broker.
    CommandBase* ClosePositionCommand() const;
    QObject* ArmedPosition() const;

    // Reads the instance's positions, past sets and set log from the ledger on a worker; the
    // newest request's result replaces the lists.
    void ReloadLedger();
    // How many sets touched by the user's requests are still watched for what the broker did.
    int WatchedSets() const { return static_cast<int>(m_watches.size()); }

signals:
    void IsWaitingChanged();
    void IsHedgingChanged();
    void ModePillChanged();
    void ExitTargetPillChanged();
    void AutoBannerTextChanged();
    void ManualWaitingTextChanged();
    void ForceCloseArmedChanged();
    void ForceCloseButtonTextChanged();
    void ForceCloseButtonHintChanged();
    void EndedChipTextChanged();
    void EndedAtChanged();
    void RuntimeChanged();
    void FilledTextChanged();
    void PnlTextChanged();
    void InstanceExecutionSetsCountTextChanged();
    void InstanceExecutionOrdersCountTextChanged();
    void HasNoInstanceExecutionSetsChanged();
    void HasInstanceExecutionSetsChanged();
    void StrategyNameChanged();
    void TimestampLabelChanged();
    void StateLabelChanged();
    void StateKindChanged();
    void IsActiveChanged();
    void IsEndedChanged();
    void IsPausedChanged();
    void ThresholdTextChanged();
    void ExitTextChanged();
    void OffersParkedActionsChanged();
    void OffersParkedResumeChanged();
    void OffersEndChanged();
    void EndTextChanged();
    void RealizedPnlIsPositiveChanged();
    void RealizedPnlIsNegativeChanged();
    void ModeTextChanged();
    void RealizedPnlTextChanged();
    void FloatingPnlSubLineChanged();
    void HasFloatingPnlChanged();
    void PnlIsPositiveChanged();
    void PnlIsNegativeChanged();
    void PastSetsCountTextChanged();
    void LedgerReadFailedChanged();
    void PositionsReadFailedChanged();
    void HasNoPastSetsChanged();
    void HasPastSetsChanged();
    void SelectedPastSetChanged();
    void PositionsNetTextChanged();
    void PositionsNetIsPositiveChanged();
    void ManualEntryChanged();
    void HasManualEntryChanged();
    void CanManualEntryOpenChanged();
    void HasOrphanLegsChanged();
    void OrphanLegsBannerTextChanged();
    void ShowStateColsChanged();
    void ShowPositionsPanelChanged();
    void PanelTitleChanged();
    void FeedsTextChanged();
    void FeedsLiveChanged();
    void FeedsAgeTextChanged();
    void PositionsNetIsStaleChanged();
    void PositionsNetAgeTextChanged();
    void OpenLegsTextChanged();
    void HoldsOpenLegsChanged();
    void PreChecksCountTextChanged();
    void FilledChanged();
    void BasisChartPointsLongChanged();
    void BasisChartPointsShortChanged();
    void BasisChartLegendTextChanged();
    void FloatingPnlTextChanged();
    void ThroughputChanged();
    void IsOnScreenChanged();
    // The quote feeds are subscribed (or found unavailable); for tests and the previewer.
    void FeedsReady();
    // A ledger reload's result is in the lists (also after a failed read, which keeps them).
    void LedgerReloaded();
    // A row close has ended and its toast is shown.
    void PositionCloseFinished();

protected:
    QCoro::Task<void> DisposeAsyncCore() override;

private:
    struct Shared;
    struct Feed;
    struct LedgerSnapshot;
    struct SetOutcome;
    struct LegValuation;

    // A set a request of the user touched, watched until its legs are settled: a close or stop
    // that failed, or a send the broker refused, is then told with the broker's reason. A stop
    // that left a leg to the user is told by the stop itself (the engine is done with the set).
    enum class WatchKind { Open, Close };
    struct RequestWatch {
        std::uint64_t Id = 0;
        WatchKind Kind = WatchKind::Close;
        std::string SetId;
        QString Plan;  // the manual open's direction text
    };
    void Watch(WatchKind kind, const std::set<std::string>& setIds, const QString& plan = {});
    void CheckWatches();
    void ApplyOutcomes(const std::vector<SetOutcome>& outcomes);
    QString LegReasons(const std::vector<std::pair<std::string, std::string>>& legs) const;

    void ReadConfiguration();
    void SetProfitCurrency(const QString& code);
    void CreateCommands();
    void Subscribe();
    void SubscribeFeedsAsync();
    void StartRuntimeTimer();
    void StartFigureBeat();
    // Judges every live figure's age at the clock's time now and announces what changed.
    void AgeFigures();
    void ArmFigureBeat(const Norv::Base::Instant& now);
    // The time the engine's profit of a leg was worked out at: its leg's latest quote here,
    // else the screen's opening (the profit is at least that old).
    Norv::Base::Instant EngineProfitReadAt(int leg) const;
    void StopRuntimeTimer();
    void Raise(std::initializer_list<const char*> names);
    void RaiseState();
    void RaiseLanguage();
    // Works the orphan-legs notice out again from the rows and the accounts' links.
    void UpdateOrphanLegsBanner();
    void OnRowChanged(const QString& name);
    void ApplyFeed();
    void TakePendingReport();
    void NotifyCommands();
    void RaiseActions();
    void OpenLegsChanged();
    void ApplyOpenSetCheck();
    void RefreshManualEntryAvailability();
    void SetForceCloseArmed(bool value);
    void BuildRows();
    void ApplyGuardReport(const Engine::Deciders::EntryGuardSnapshot& snapshot);
    static void PostGuarded(const std::shared_ptr<Shared>& shared, std::function<void(StrategyInstanceViewModel&)> action);
    void PostGuarded(std::function<void(StrategyInstanceViewModel&)> action);
    QString Tr(const char* key) const;
    QString FormatKey(const char* key, std::initializer_list<Norv::Base::FormatArg> args, bool settingsCulture) const;
    void ShowToast(StatusKind kind, const QString& text) const;

    QCoro::Task<void> RunPauseAsync();
    QCoro::Task<void> RunStopAsync();
    bool EngineClosesTheSet() const;
    bool CanCloseHedgeSet() const;
    QCoro::Task<void> CloseEveryOpenLegAsync();
    QCoro::Task<void> SendForceCloseAsync();
    QCoro::Task<void> ClosePositionAsync(QPointer<QObject> target);
    void ApplyLedger(const LedgerSnapshot& snapshot);
    void ApplyPositions(const LedgerSnapshot& snapshot);
    // The legs' read failed: the rows go (any armed close with them) and the table says so.
    void ShowPositionsFailed();
    void ApplySets(const LedgerSnapshot& snapshot);
    void ApplyLiveProfits(const Services::StrategyInstanceItem::LiveLegProfits& profits);
    // Every filled leg is valued at each of its quotes by its broker's own profit rule, on a
    // worker, and its price and figure change together when that valuation is back; one
    // valuation runs at a time and the newest quotes are valued once more when it ends. A leg
    // with no fill shows no price: its first comes with its first valuation.
    void ValueLegsAtQuotes();
    void ApplyValuations(const std::vector<LegValuation>& legs);
    // The engine's profit of a leg on the row, with the read time it was worked out at.
    void StampEngineProfit(Strategies::PositionRow& row, const Norv::Base::Decimal& profit);
    void RecomputePositionsNet();
    void RemovePosition(const std::string& orderId);
    int LegIndexOf(const QString& accountId) const;
    QString ForceCloseRefusalText(const Engine::ManualCloseResult& result) const;
    QString ManualOpenRefusalText(const Engine::ManualOpenResult& result, const QString& plan) const;

    // Inputs
    QPointer<Services::StrategyInstanceItem> m_row;
    QPointer<AppSettingsViewModel> m_settings;
    std::shared_ptr<Services::IGlobalSession> m_session;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<Services::IToastService> m_toasts;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<IUiPost> m_uiPost;
    std::shared_ptr<Services::IExecutionLogReader> m_ledger;
    std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> m_events;
    std::shared_ptr<Services::IInstanceLegCloser> m_legCloser;
    std::shared_ptr<const Services::StopOutcomeTeller> m_stopTeller;
    BackAction m_back;
    RestartAction m_restart;
    std::string m_instanceId;

    // Configuration values
    std::shared_ptr<const Engine::HedgingConfig> m_config;  // the row's, else the built-in profile's
    bool m_autoExecute = false;
    bool m_automaticClose = false;
    Norv::Base::Decimal m_bandMin;
    Norv::Base::Decimal m_bandMax;
    Norv::Base::Decimal m_profitTarget;
    bool m_holdingEnabled = false;
    int m_holdingSeconds = 0;
    bool m_profitEnabled = false;
    // The deposit currency leg A's account (else leg B's) reports; empty until one does.
    QString m_profitCurrency;
    Norv::Base::Decimal m_lotA;
    Norv::Base::Decimal m_lotB;
    BasisEntrySide m_entrySide = BasisEntrySide::Both;
    int m_digits = 5;
    Norv::Base::Decimal m_pointSize;
    Norv::Base::TimeSpan m_staleQuoteAge = Platforms::Abstractions::StaleFigureAge;

    // Bindable state
    RowListModel* m_executionSets = nullptr;
    RowListModel* m_pastSets = nullptr;
    struct SetsRead {};  // the lists' rows are the read's; this only says they were read
    LedgerRead<SetsRead> m_setsRead;
    CommandBase* m_retryLedgerCommand = nullptr;
    RowListModel* m_positions = nullptr;
    RowListModel* m_preChecks = nullptr;
    RowListModel* m_quotes = nullptr;
    QPointer<ManualEntryPanel> m_manualEntry;
    QPointer<QObject> m_selectedPastSet;
    TwoStepConfirm* m_forceClose = nullptr;
    TwoStepConfirm* m_closePosition = nullptr;
    std::vector<std::string> m_positionIds;
    // Orders the broker closed on a row close that the ledger may not show yet.
    std::set<std::string> m_brokerClosed;
    std::uint64_t m_ledgerGeneration = 0;
    bool m_valuing = false;
    bool m_valueAgain = false;
    std::vector<QObject*> m_setLogLegs;
    bool m_hasOrphanLegs = false;
    QString m_orphanLegsBannerText;
    bool m_forceCloseArmed = false;
    int m_openLegs = 0;
    struct PositionsRead {};  // the table's rows are the read's; this only says they were read
    LedgerRead<PositionsRead> m_positionsRead;
    Figure m_positionsNet = Figure::Known(Norv::Base::Decimal());
    QList<double> m_basisLong;
    QList<double> m_basisShort;
    std::optional<Norv::Base::Decimal> m_basisALongPips;
    std::optional<Norv::Base::Decimal> m_basisAShortPips;
    std::vector<std::optional<LegQuote>> m_lastQuotes;
    std::vector<std::string> m_preCheckIds;
    std::optional<Engine::Deciders::EntryGuardSnapshot> m_lastReport;
    bool m_lastCanManualEntryOpen = false;
    bool m_ended = false;
    bool m_onScreen = true;
    std::vector<RequestWatch> m_watches;
    std::uint64_t m_nextWatchId = 0;

    // Internal
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Feed> m_feed;
    std::vector<Norv::Base::Subscription> m_subscriptions;
    std::unique_ptr<Norv::Base::ITimer> m_runtimeTimer;
    std::unique_ptr<Norv::Base::ITimer> m_figureBeat;
    // The clock's time at the last beat; the live figures' ages are judged at it.
    std::optional<Norv::Base::Instant> m_figuresNow;
    Norv::Base::Instant m_openedAt;
    bool m_feedsLive = false;
    QString m_feedsAgeText;
    bool m_positionsNetStale = false;
    QString m_positionsNetAgeText;
    std::vector<QMetaObject::Connection> m_connections;

    RelayCommand* m_backCommand = nullptr;
    AsyncRelayCommand* m_pauseCommand = nullptr;
    AsyncRelayCommand* m_stopCommand = nullptr;
    RelayCommand* m_restartCommand = nullptr;
    RelayCommand* m_resumeParkedCommand = nullptr;
    RelayCommand* m_endCommand = nullptr;
    QPointer<CommandBase> m_resumeInstance;
    QPointer<CommandBase> m_endInstance;
    RelayCommand* m_toggleSetCommand = nullptr;
    RelayCommand* m_selectPastSetCommand = nullptr;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
