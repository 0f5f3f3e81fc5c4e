#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigEnums.h"
#include "Norv/Vorerev/Engine/Runtime/LiveLegProfits.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#endif
#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceState.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services {

// The row of one strategy instance. The strategy-instance service builds it and changes it on
// the UI thread; screens read it and set Settings (the instance screen may also set State and
// EndedAt). A setter stores and announces only a change, followed by the names that depend on
// it, and raises no "changing" notification. Settings is not owned. Decimal figures reach QML
// as their invariant text; the configuration and the live leg profits stay C++ members.
class StrategyInstanceItem final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(QString Id READ Id CONSTANT)
    Q_PROPERTY(QString TypeCode READ TypeCode CONSTANT)
    Q_PROPERTY(QString Name READ Name CONSTANT)
    Q_PROPERTY(QString Label READ Label CONSTANT)
    Q_PROPERTY(QString BrokerLine READ BrokerLine CONSTANT)
    Q_PROPERTY(bool HasBrokerLine READ HasBrokerLine CONSTANT)
    Q_PROPERTY(QString Symbol READ Symbol CONSTANT)
    Q_PROPERTY(QList<QObject*> Accounts READ AccountObjects CONSTANT)
    Q_PROPERTY(QString StartedAt READ StartedAt CONSTANT)
    Q_PROPERTY(QDateTime StartedAtUtc READ StartedAtUtcValue CONSTANT)
    Q_PROPERTY(int EntryDirection READ EntryDirectionValue CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::Services::Instances::StrategyInstanceState State READ State WRITE SetState NOTIFY StateChanged)
    Q_PROPERTY(int DetailedStatus READ DetailedStatusValue NOTIFY DetailedStatusChanged)
    Q_PROPERTY(QString SubLabel READ SubLabel NOTIFY SubLabelChanged)
    Q_PROPERTY(QString Runtime READ Runtime NOTIFY RuntimeChanged)
    Q_PROPERTY(QVariant EndedAt READ EndedAtValue NOTIFY EndedAtChanged)
    Q_PROPERTY(QDateTime EndedAtUtc READ EndedAtUtcValue NOTIFY EndedAtUtcChanged)
    Q_PROPERTY(int Filled READ Filled NOTIFY FilledChanged)
    Q_PROPERTY(QString RealizedPnl READ RealizedPnlInvariant NOTIFY RealizedPnlChanged)
    Q_PROPERTY(QString FloatingPnl READ FloatingPnlInvariant NOTIFY FloatingPnlChanged)
    Q_PROPERTY(QString BasisALong READ BasisALongInvariant NOTIFY BasisALongChanged)
    Q_PROPERTY(QString BasisAShort READ BasisAShortInvariant NOTIFY BasisAShortChanged)
    Q_PROPERTY(bool IsPaused READ IsPaused NOTIFY IsPausedChanged)
    Q_PROPERTY(bool IsParked READ IsParked NOTIFY IsParkedChanged)
    Q_PROPERTY(bool IsReconciling READ IsReconciling NOTIFY IsReconcilingChanged)
    Q_PROPERTY(bool NeedsAttention READ NeedsAttention NOTIFY NeedsAttentionChanged)
    Q_PROPERTY(bool CanResume READ CanResume NOTIFY CanResumeChanged)
    Q_PROPERTY(bool IsRuntimeManualIntervention READ IsRuntimeManualIntervention NOTIFY IsRuntimeManualInterventionChanged)
    Q_PROPERTY(bool IsEndedNoPosition READ IsEndedNoPosition NOTIFY IsEndedNoPositionChanged)
    Q_PROPERTY(bool IsEndedRecoverable READ IsEndedRecoverable NOTIFY IsEndedRecoverableChanged)
    // The state shown is the last one read: the latest ledger read failed and is being tried again.
    Q_PROPERTY(bool IsLedgerUnread READ IsLedgerUnread NOTIFY IsLedgerUnreadChanged)
    Q_PROPERTY(bool IsWaiting READ IsWaiting NOTIFY IsWaitingChanged)
    Q_PROPERTY(bool IsHedging READ IsHedging NOTIFY IsHedgingChanged)
    Q_PROPERTY(bool IsEnded READ IsEnded NOTIFY IsEndedChanged)
    // What the user may do with it (the card's, the console's and the screen's one rule).
    Q_PROPERTY(bool OffersPause READ OffersPause NOTIFY OffersPauseChanged)
    Q_PROPERTY(bool OffersRunResume READ OffersRunResume NOTIFY OffersRunResumeChanged)
    Q_PROPERTY(bool OffersStop READ OffersStop NOTIFY OffersStopChanged)
    Q_PROPERTY(bool OffersParkedResume READ OffersParkedResume NOTIFY OffersParkedResumeChanged)
    Q_PROPERTY(bool OffersEnd READ OffersEnd NOTIFY OffersEndChanged)
    Q_PROPERTY(bool IsActive READ IsActive NOTIFY IsActiveChanged)
    Q_PROPERTY(Norv::Vorerev::App::BadgeKind StateKind READ StateKind NOTIFY StateKindChanged)
    Q_PROPERTY(QString StateText READ StateText NOTIFY StateTextChanged)
    Q_PROPERTY(QString StrategyDisplayName READ StrategyDisplayName NOTIFY StrategyDisplayNameChanged)
    Q_PROPERTY(QString StartTimestamp READ StartTimestamp NOTIFY StartTimestampChanged)
    Q_PROPERTY(QString FilledText READ FilledText NOTIFY FilledTextChanged)
    Q_PROPERTY(QString LegsCountText READ LegsCountText NOTIFY LegsCountTextChanged)
    Q_PROPERTY(int EffectiveDirection READ EffectiveDirectionValue NOTIFY EffectiveDirectionChanged)
    Q_PROPERTY(QString EffectiveBasis READ EffectiveBasisInvariant NOTIFY EffectiveBasisChanged)
    Q_PROPERTY(QString BasisText READ BasisText NOTIFY BasisTextChanged)
    Q_PROPERTY(QString Pnl READ PnlInvariant NOTIFY PnlChanged)
    Q_PROPERTY(QString PnlText READ PnlText NOTIFY PnlTextChanged)
    Q_PROPERTY(bool PnlIsPositive READ PnlIsPositive NOTIFY PnlIsPositiveChanged)
    Q_PROPERTY(bool PnlIsNegative READ PnlIsNegative NOTIFY PnlIsNegativeChanged)
    Q_PROPERTY(bool IsFilledKnown READ IsFilledKnown NOTIFY IsFilledKnownChanged)
    Q_PROPERTY(bool IsPnlKnown READ IsPnlKnown NOTIFY IsPnlKnownChanged)
    Q_PROPERTY(bool IsBasisStale READ IsBasisStale NOTIFY IsBasisStaleChanged)
    Q_PROPERTY(QString BasisAgeText READ BasisAgeText NOTIFY BasisAgeTextChanged)
    Q_PROPERTY(bool IsPnlStale READ IsPnlStale NOTIFY IsPnlStaleChanged)
    Q_PROPERTY(QString PnlAgeText READ PnlAgeText NOTIFY PnlAgeTextChanged)
public:
    using LiveLegProfits = Engine::LiveLegProfits;  // by account and ticket

    explicit StrategyInstanceItem(QObject* parent = nullptr);
    ~StrategyInstanceItem() override;

    // ---- Set while the row is built (no announcement).
    QString Id() const { return m_id; }
    void SetId(const QString& value) { m_id = value; }
    QString TypeCode() const { return m_typeCode; }
    void SetTypeCode(const QString& value) { m_typeCode = value; }
    QString Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    QString Label() const { return m_label; }
    void SetLabel(const QString& value) { m_label = value; }
    QString BrokerLine() const { return m_brokerLine; }
    void SetBrokerLine(const QString& value) { m_brokerLine = value; }
    QString Symbol() const { return m_symbol; }
    void SetSymbol(const QString& value) { m_symbol = value; }
    const std::shared_ptr<const Engine::HedgingConfig>& Config() const { return m_config; }
    void SetConfig(std::shared_ptr<const Engine::HedgingConfig> value) { m_config = std::move(value); }
    // The chips, owned by the row.
    const std::vector<StrategyAccount*>& Accounts() const { return m_accounts; }
    QList<QObject*> AccountObjects() const;
    void SetAccounts(std::vector<StrategyAccount*> accounts);
    QString StartedAt() const { return m_startedAt; }
    void SetStartedAt(const QString& value) { m_startedAt = value; }
    const Norv::Base::Instant& StartedAtUtc() const { return m_startedAtUtc; }
    QDateTime StartedAtUtcValue() const;
    void SetStartedAtUtc(const Norv::Base::Instant& value) { m_startedAtUtc = value; }
    Engine::EntryDirection EntryDirection() const { return m_entryDirection; }
    int EntryDirectionValue() const { return static_cast<int>(m_entryDirection); }
    void SetEntryDirection(Engine::EntryDirection value) { m_entryDirection = value; }

    const ITranslator* Settings() const { return m_settings; }
    // A different object: the row stops hearing the old one, hears the new one (when it is a
    // notifying object) and announces its translated texts once.
    void SetSettings(const ITranslator* settings);
    // Announces "StateText", "StrategyDisplayName", "LegsCountText" and "BasisText".
    void OnLocalizedDisplayChanged();

    // ---- Observable.
    StrategyInstanceState State() const { return m_state; }
    void SetState(StrategyInstanceState value);
    Engine::StrategyInstanceStatus DetailedStatus() const { return m_detailedStatus; }
    int DetailedStatusValue() const { return static_cast<int>(m_detailedStatus); }
    void SetDetailedStatus(Engine::StrategyInstanceStatus value);
    QString SubLabel() const { return m_subLabel; }
    void SetSubLabel(const QString& value);
    QString Runtime() const { return m_runtime; }
    void SetRuntime(const QString& value);
    const std::optional<QString>& EndedAt() const { return m_endedAt; }
    QVariant EndedAtValue() const { return m_endedAt ? QVariant(*m_endedAt) : QVariant(); }
    void SetEndedAt(const std::optional<QString>& value);
    const std::optional<Norv::Base::Instant>& EndedAtUtc() const { return m_endedAtUtc; }
    QDateTime EndedAtUtcValue() const;
    void SetEndedAtUtc(const std::optional<Norv::Base::Instant>& value);
    int Filled() const { return m_filled; }
    void SetFilled(int value);
    // What the ledger's closed legs booked: not read (a dash) until a read of the instance's
    // orders succeeds; a read that finds nothing booked is a known zero.
    const Figure& RealizedPnl() const { return m_realizedPnl; }
    void SetRealizedPnl(const Figure& value);
    const Norv::Base::Decimal& FloatingPnl() const { return m_floatingPnl; }
    void SetFloatingPnl(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& BasisALong() const { return m_basisALong; }
    void SetBasisALong(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& BasisAShort() const { return m_basisAShort; }
    void SetBasisAShort(const Norv::Base::Decimal& value);
    const std::shared_ptr<const LiveLegProfits>& BrokerLiveProfits() const { return m_brokerLiveProfits; }
    void SetBrokerLiveProfits(std::shared_ptr<const LiveLegProfits> value);
    // One open leg's profit among the live ones, under its account and ticket; null without one.
    static const Norv::Base::Decimal* FindLiveLegProfit(const LiveLegProfits& profits, std::string_view accountId,
                                                        std::string_view ticket);
    // The leg's live profit as the row holds it (the engine's, or its broker's read), as old as
    // the row's floating figure; not read while the row holds none for that leg.
    Figure LiveLegProfit(std::string_view accountId, std::string_view ticket) const;
    bool IsPaused() const { return m_isPaused; }
    void SetIsPaused(bool value);
    bool IsParked() const { return m_isParked; }
    void SetIsParked(bool value);
    bool IsReconciling() const { return m_isReconciling; }
    void SetIsReconciling(bool value);
    bool NeedsAttention() const { return m_needsAttention; }
    void SetNeedsAttention(bool value);
    bool CanResume() const { return m_canResume; }
    void SetCanResume(bool value);
    bool IsRuntimeManualIntervention() const { return m_isRuntimeManualIntervention; }
    void SetIsRuntimeManualIntervention(bool value);
    bool IsEndedNoPosition() const { return m_isEndedNoPosition; }
    void SetIsEndedNoPosition(bool value);
    bool IsEndedRecoverable() const { return m_isEndedRecoverable; }
    void SetIsEndedRecoverable(bool value);
    bool IsLedgerUnread() const { return m_isLedgerUnread; }
    void SetIsLedgerUnread(bool value);
    // The last known exposure: some leg may be open at its broker (the one open-status list over
    // the instance's orders). Unknown counts as open, so a row is never shown flat on a guess.
    bool HoldsOpenLegs() const { return m_holdsOpenLegs; }
    void SetHoldsOpenLegs(bool value) { m_holdsOpenLegs = value; }
    // Whether a figure was read at all: an unread one shows "—", never a number.
    bool IsFilledKnown() const { return m_isFilledKnown; }
    void SetIsFilledKnown(bool value);
    bool IsFloatingPnlKnown() const { return m_isFloatingPnlKnown; }
    void SetIsFloatingPnlKnown(bool value);
    bool IsPnlKnown() const { return m_realizedPnl.IsKnown() && m_isFloatingPnlKnown; }

    // ---- Live figures: the basis and the floating profit are as old as the quotes (or the
    // broker reads) they were worked out from; the row's last beat (AgeTo) judges their age.
    void SetBasisReadAt(const std::optional<Norv::Base::Instant>& value);
    void SetFloatingPnlReadAt(const std::optional<Norv::Base::Instant>& value);
    Figure BasisFigure() const;
    Figure FloatingPnlFigure() const;
    bool IsBasisStale() const { return m_figuresNow && BasisFigure().IsStaleAt(*m_figuresNow); }
    QString BasisAgeText() const;
    bool IsPnlStale() const { return m_figuresNow && FloatingPnlFigure().IsStaleAt(*m_figuresNow); }
    QString PnlAgeText() const;
    void AgeTo(const Norv::Base::Instant& now);

    // Empty while not read.
    QString RealizedPnlInvariant() const {
        return m_realizedPnl.IsKnown() ? QString::fromStdString(m_realizedPnl.Value()->ToString()) : QString();
    }
    QString FloatingPnlInvariant() const { return QString::fromStdString(m_floatingPnl.ToString()); }
    QString BasisALongInvariant() const { return QString::fromStdString(m_basisALong.ToString()); }
    QString BasisAShortInvariant() const { return QString::fromStdString(m_basisAShort.ToString()); }

    // ---- Derived.
    bool IsWaiting() const { return m_state == StrategyInstanceState::Waiting; }
    bool IsHedging() const { return m_state == StrategyInstanceState::Hedging; }
    bool IsEnded() const { return m_state == StrategyInstanceState::Ended; }
    bool IsActive() const { return m_state != StrategyInstanceState::Ended; }
    BadgeKind StateKind() const;
    QString StateText() const;
    QString StrategyDisplayName() const;
    QString StartTimestamp() const;
    QString FilledText() const;
    QString LegsCountText() const;
    Engine::HedgingDirection EffectiveDirection() const;
    int EffectiveDirectionValue() const { return static_cast<int>(EffectiveDirection()); }
    Norv::Base::Decimal EffectiveBasis() const;
    QString EffectiveBasisInvariant() const { return QString::fromStdString(EffectiveBasis().ToString()); }
    QString BasisText() const;
    Norv::Base::Decimal Pnl() const { return m_realizedPnl.ValueOr(Norv::Base::Decimal()) + m_floatingPnl; }
    QString PnlInvariant() const { return QString::fromStdString(Pnl().ToString()); }
    QString PnlText() const;
    bool PnlIsPositive() const { return IsPnlKnown() && Pnl() > Norv::Base::Decimal(); }
    bool PnlIsNegative() const { return IsPnlKnown() && Pnl() < Norv::Base::Decimal(); }
    bool HasBrokerLine() const { return !m_brokerLine.isEmpty(); }

    // ---- What the user may do with the instance: one rule for its card and its screen.
    // Pause, resume and stop of a run going its normal way.
    bool OffersPause() const { return OffersRunControls() && !m_isPaused; }
    bool OffersRunResume() const { return OffersRunControls() && m_isPaused; }
    bool OffersStop() const { return OffersRunControls() && !m_isRuntimeManualIntervention; }
    // The resume gate's take-over of open legs no engine drives.
    bool OffersParkedResume() const { return m_canResume; }
    // The guarded close of a set left to the user or of legs no engine drives.
    bool OffersEnd() const { return !IsEnded() && (m_isRuntimeManualIntervention || m_isParked); }

    bool OffersRunControls() const { return !IsEnded() && !m_canResume && !m_isParked && !m_needsAttention; }

    // "—" for 0; else "+$" or "-$" (ASCII hyphen) and the absolute value as "N2", invariant.
    static QString FormatPnl(const Norv::Base::Decimal& value);

signals:
    void StateChanged();
    void DetailedStatusChanged();
    void SubLabelChanged();
    void RuntimeChanged();
    void EndedAtChanged();
    void EndedAtUtcChanged();
    void FilledChanged();
    void RealizedPnlChanged();
    void FloatingPnlChanged();
    void BasisALongChanged();
    void BasisAShortChanged();
    void IsPausedChanged();
    void IsParkedChanged();
    void IsReconcilingChanged();
    void NeedsAttentionChanged();
    void CanResumeChanged();
    void IsRuntimeManualInterventionChanged();
    void IsEndedNoPositionChanged();
    void IsEndedRecoverableChanged();
    void IsLedgerUnreadChanged();
    void IsWaitingChanged();
    void IsHedgingChanged();
    void IsEndedChanged();
    void OffersPauseChanged();
    void OffersRunResumeChanged();
    void OffersStopChanged();
    void OffersParkedResumeChanged();
    void OffersEndChanged();
    void IsActiveChanged();
    void StateKindChanged();
    void StateTextChanged();
    void StrategyDisplayNameChanged();
    void StartTimestampChanged();
    void FilledTextChanged();
    void LegsCountTextChanged();
    void EffectiveDirectionChanged();
    void EffectiveBasisChanged();
    void BasisTextChanged();
    void PnlChanged();
    void PnlTextChanged();
    void PnlIsPositiveChanged();
    void PnlIsNegativeChanged();
    void IsFilledKnownChanged();
    void IsPnlKnownChanged();
    void IsBasisStaleChanged();
    void BasisAgeTextChanged();
    void IsPnlStaleChanged();
    void PnlAgeTextChanged();

private:
    template<class T>
    bool Change(T& field, const T& value, const char* name);
    void Announce(std::initializer_list<const char*> names);
    void AnnounceOffers();
    QString Tr(const char* key, const char* fallback) const;
    struct AgeState {
        bool BasisStale;
        QString BasisAge;
        bool PnlStale;
        QString PnlAge;
    };
    AgeState Ages() const;
    void RaiseAges(const AgeState& was);

    QString m_id;
    QString m_typeCode;
    QString m_name;
    QString m_label;
    QString m_brokerLine;
    QString m_symbol;
    std::shared_ptr<const Engine::HedgingConfig> m_config;
    std::vector<StrategyAccount*> m_accounts;
    QString m_startedAt;
    Norv::Base::Instant m_startedAtUtc;
    Engine::EntryDirection m_entryDirection = Engine::EntryDirection::Auto;
    const ITranslator* m_settings = nullptr;
    QMetaObject::Connection m_settingsConnection;

    StrategyInstanceState m_state = StrategyInstanceState::Waiting;
    Engine::StrategyInstanceStatus m_detailedStatus = Engine::StrategyInstanceStatus::Configuring;
    QString m_subLabel;
    QString m_runtime;
    std::optional<QString> m_endedAt;
    std::optional<Norv::Base::Instant> m_endedAtUtc;
    int m_filled = 0;
    Figure m_realizedPnl;
    Norv::Base::Decimal m_floatingPnl;
    Norv::Base::Decimal m_basisALong;
    Norv::Base::Decimal m_basisAShort;
    std::shared_ptr<const LiveLegProfits> m_brokerLiveProfits;
    bool m_isPaused = false;
    bool m_isParked = false;
    bool m_isReconciling = false;
    bool m_needsAttention = false;
    bool m_canResume = false;
    bool m_isRuntimeManualIntervention = false;
    bool m_isEndedNoPosition = false;
    bool m_isEndedRecoverable = false;
    bool m_isLedgerUnread = false;
    bool m_holdsOpenLegs = true;
    bool m_isFilledKnown = true;
    bool m_isFloatingPnlKnown = true;
    std::optional<Norv::Base::Instant> m_basisReadAt;
    std::optional<Norv::Base::Instant> m_floatingReadAt;
    std::optional<Norv::Base::Instant> m_figuresNow;
};

} // namespace Norv::Vorerev::App::Services
