#pragma once

// moc reads only the class; the value types stay out of its way.
#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"
#endif
#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"

#include <QList>
#include <QVariantList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace Norv::Vorerev::App::Services {

// The expandable history row of one execution set. Built once by FromDto with the order rows
// of its legs (not owned: the builder may list the same rows elsewhere); afterwards only
// IsExpanded and the translated texts change. Belongs to the UI thread. Settings is not owned.
class ExecSetRow final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(QString Id READ Id WRITE SetId NOTIFY StoredValuesChanged)
    Q_PROPERTY(QVariant LatencyMs READ LatencyValue CONSTANT)
    Q_PROPERTY(QList<QObject*> Legs READ LegObjects WRITE SetLegObjects NOTIFY StoredValuesChanged)
    Q_PROPERTY(QVariantList Accounts READ AccountValues WRITE SetAccountValues NOTIFY StoredValuesChanged)
    Q_PROPERTY(Norv::Vorerev::App::BadgeKind StatusKind READ StatusKind CONSTANT)
    Q_PROPERTY(QString StrategyIdText READ StrategyIdText CONSTANT)
    Q_PROPERTY(QString TimeText READ TimeText CONSTANT)
    Q_PROPERTY(QString SymbolsText READ SymbolsText CONSTANT)
    Q_PROPERTY(QString OrderCountText READ OrderCountText CONSTANT)
    Q_PROPERTY(QString LatencyText READ LatencyText CONSTANT)
    Q_PROPERTY(QString PnlText READ PnlText CONSTANT)
    Q_PROPERTY(QString SubmittedTimeText READ SubmittedTimeText CONSTANT)
    Q_PROPERTY(QString OpenConfirmedTimeText READ OpenConfirmedTimeText CONSTANT)
    Q_PROPERTY(QString OpenConfirmedOffsetText READ OpenConfirmedOffsetText CONSTANT)
    Q_PROPERTY(QString CloseSubmittedTimeText READ CloseSubmittedTimeText CONSTANT)
    Q_PROPERTY(QString CloseSubmittedOffsetText READ CloseSubmittedOffsetText CONSTANT)
    Q_PROPERTY(QString FilledTimeText READ FilledTimeText CONSTANT)
    Q_PROPERTY(QString CloseConfirmedOffsetText READ CloseConfirmedOffsetText CONSTANT)
    Q_PROPERTY(QString FinalStepTimeText READ FinalStepTimeText CONSTANT)
    Q_PROPERTY(QString FinalStepOffsetText READ FinalStepOffsetText CONSTANT)
    Q_PROPERTY(QString CommissionText READ CommissionText CONSTANT)
    Q_PROPERTY(QString SwapText READ SwapText CONSTANT)
    Q_PROPERTY(QString NetText READ NetText CONSTANT)
    Q_PROPERTY(QString OrderTypesText READ OrderTypesText CONSTANT)
    Q_PROPERTY(QString Bridge READ Bridge CONSTANT)
    Q_PROPERTY(bool PnlIsPositive READ PnlIsPositive CONSTANT)
    Q_PROPERTY(bool PnlIsNegative READ PnlIsNegative CONSTANT)
    Q_PROPERTY(bool CandidateBasisIsPositive READ CandidateBasisIsPositive CONSTANT)
    Q_PROPERTY(bool CandidateBasisIsNegative READ CandidateBasisIsNegative CONSTANT)
    Q_PROPERTY(bool EntryBasisIsPositive READ EntryBasisIsPositive CONSTANT)
    Q_PROPERTY(bool EntryBasisIsNegative READ EntryBasisIsNegative CONSTANT)
    Q_PROPERTY(bool ExitBasisIsPositive READ ExitBasisIsPositive CONSTANT)
    Q_PROPERTY(bool ExitBasisIsNegative READ ExitBasisIsNegative CONSTANT)
    Q_PROPERTY(bool FinalStepIsFailure READ FinalStepIsFailure CONSTANT)
    Q_PROPERTY(bool NetIsPositive READ NetIsPositive CONSTANT)
    Q_PROPERTY(bool NetIsNegative READ NetIsNegative CONSTANT)
    Q_PROPERTY(bool HasFeeBreakdown READ HasFeeBreakdown CONSTANT)
    Q_PROPERTY(QString StatusText READ StatusText NOTIFY StatusTextChanged)
    Q_PROPERTY(QString DateText READ DateText NOTIFY DateTextChanged)
    Q_PROPERTY(QString AccountCountLabel READ AccountCountLabel NOTIFY AccountCountLabelChanged)
    Q_PROPERTY(QString FinalStepLabel READ FinalStepLabel NOTIFY FinalStepLabelChanged)
    Q_PROPERTY(QString FinalStepLabelUpper READ FinalStepLabelUpper NOTIFY FinalStepLabelUpperChanged)
    Q_PROPERTY(QString LegsHeaderText READ LegsHeaderText NOTIFY LegsHeaderTextChanged)
    Q_PROPERTY(QString StrategyKindDisplay READ StrategyKindDisplay NOTIFY StrategyKindDisplayChanged)
    Q_PROPERTY(QString CandidateBasisText READ CandidateBasisText NOTIFY CandidateBasisTextChanged)
    Q_PROPERTY(QString EntryBasisText READ EntryBasisText NOTIFY EntryBasisTextChanged)
    Q_PROPERTY(QString ExitBasisText READ ExitBasisText NOTIFY ExitBasisTextChanged)
    Q_PROPERTY(bool IsExpanded READ IsExpanded WRITE SetIsExpanded NOTIFY IsExpandedChanged)
    // The names the Home set table and its detail pane read. Their translated texts change
    // with the language only, so they share the signals of the texts above.
    Q_PROPERTY(QList<QObject*> Orders READ LegObjects CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::Services::ExecStrategyRef Strategy READ Strategy CONSTANT)
    Q_PROPERTY(QString Created READ CreatedText NOTIFY DateTextChanged)
    Q_PROPERTY(QList<QObject*> AccountChips READ AccountChipObjects CONSTANT)
    Q_PROPERTY(QString LegCountText READ LegCountText NOTIFY LegsHeaderTextChanged)
    Q_PROPERTY(bool PnlIsUp READ PnlIsPositive CONSTANT)
    Q_PROPERTY(bool PnlIsDown READ PnlIsNegative CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::FigureTone PnlTone READ PnlTone CONSTANT)
    Q_PROPERTY(QString SlippageSummaryText READ SlippageSummaryText NOTIFY StatusTextChanged)
    Q_PROPERTY(bool NetSlippageIsImprovement READ NetSlippageIsImprovement CONSTANT)
    Q_PROPERTY(bool NetSlippageIsAdverse READ NetSlippageIsAdverse CONSTANT)
    Q_PROPERTY(bool IsSelected READ IsSelected NOTIFY IsSelectedChanged)
    // The instance screen's past sets rail: one line of symbol, lot and latency.
    Q_PROPERTY(QString MetaText READ MetaText NOTIFY MetaTextChanged)
public:
    static ExecSetRow* FromDto(const ExecSetDto& dto, std::vector<ExecOrderRow*> legs,
                               std::shared_ptr<const Norv::Base::ITimeProvider> clock = nullptr,
                               QObject* parent = nullptr);

    const ITranslator* Settings() const { return m_settings; }
    // Stores the settings, hands them to every leg (each then announces its texts), then
    // announces this row's texts.
    void SetSettings(const ITranslator* settings);
    void OnLanguageChanged();

    bool IsExpanded() const { return m_isExpanded; }
    void SetIsExpanded(bool value);
    // The set the Home screen shows in its detail pane.
    bool IsSelected() const { return m_isSelected; }
    void SetIsSelected(bool value);

    // Stored values.
    QString Id() const { return m_id; }
    const ExecStrategyRef& Strategy() const { return *m_strategy; }
    const Norv::Base::Instant& Created() const { return m_dto.Created; }
    const std::vector<std::string>& Symbols() const { return m_dto.Symbols; }
    const std::vector<ExecAccountRef>& Accounts() const { return *m_accounts; }
    const std::vector<ExecOrderRow*>& Legs() const { return m_legs; }
    QList<QObject*> LegObjects() const;
    // The accounts as ExecAccountRef values, for QML.
    QVariantList AccountValues() const;

    // Plain stores: the builder's values, written without an announcement (their NOTIFY
    // signals are never raised). Objects that are not order rows are left out of Legs.
    void SetId(const QString& value);
    void SetLegObjects(const QList<QObject*>& legs);
    void SetAccountValues(const QVariantList& accounts);
    const Norv::Base::Decimal& Volume() const { return m_dto.Volume; }
    // The set's profit: not read while a filled leg's profit is not stored.
    const Figure& PnlFigure() const { return m_dto.Pnl; }
    std::optional<int> LatencyMs() const { return m_dto.LatencyMs; }
    // Null while not read.
    QVariant LatencyValue() const { return m_dto.LatencyMs ? QVariant(*m_dto.LatencyMs) : QVariant(); }
    ExecSetStatus Status() const { return m_dto.Status; }
    const std::optional<Norv::Base::Decimal>& CandidateBasisPoints() const { return m_dto.CandidateBasisPoints; }
    const std::optional<Norv::Base::Decimal>& EntryBasisPoints() const { return m_dto.EntryBasisPoints; }
    const std::optional<Norv::Base::Decimal>& ExitBasisPoints() const { return m_dto.ExitBasisPoints; }
    const std::optional<Norv::Base::Instant>& OpenSubmittedAt() const { return m_dto.OpenSubmittedAt; }
    const std::optional<Norv::Base::Instant>& OpenConfirmedAt() const { return m_dto.OpenConfirmedAt; }
    const std::optional<Norv::Base::Instant>& CloseSubmittedAt() const { return m_dto.CloseSubmittedAt; }
    const std::optional<Norv::Base::Instant>& CloseConfirmedAt() const { return m_dto.CloseConfirmedAt; }

    // Derived values.
    Norv::Base::Decimal Commission() const;
    Norv::Base::Decimal Swap() const;
    Figure Net() const;
    // What every screen says about a set's status (History, the instance view and Home ask
    // here): a completed set with a leg its broker closed without figures reads "closed at
    // broker" in the neutral colour. Without a translator the English text.
    static BadgeKind StatusKindOf(ExecSetStatus status, bool closedAtBroker);
    static QString StatusTextOf(ExecSetStatus status, bool closedAtBroker, const ITranslator* translator);

    BadgeKind StatusKind() const;
    bool ShowsClosedAtBroker() const;
    Norv::Base::Instant EffectiveOpenSubmittedAt() const;
    std::optional<Norv::Base::Instant> EffectiveOpenConfirmedAt() const;

    // "Today · 14:02:11": the day as DateText says it, the local time to the second.
    QString CreatedText() const;
    // One leg per account, the first of each, in the legs' order.
    QList<QObject*> AccountChipObjects() const;
    QString LegCountText() const;
    FigureTone PnlTone() const;
    // Summed over the legs with slippage read; none read shows "—".
    bool HasSlippageData() const;
    Norv::Base::Decimal NetSlippagePoints() const;
    bool NetSlippageIsAdverse() const;
    bool NetSlippageIsImprovement() const;
    QString SlippageSummaryText() const;
    // "XAUUSD · 0.10 lot · 87ms": the set's symbols, its A leg's lot (else its first leg's) and
    // its latency; "—" for what the set does not hold.
    QString MetaText() const;

    QString StrategyIdText() const;
    QString TimeText() const;
    QString SymbolsText() const;
    QString OrderCountText() const;
    QString LatencyText() const;
    QString PnlText() const;
    QString SubmittedTimeText() const;
    QString OpenConfirmedTimeText() const;
    QString OpenConfirmedOffsetText() const;
    QString CloseSubmittedTimeText() const;
    QString CloseSubmittedOffsetText() const;
    QString FilledTimeText() const;
    QString CloseConfirmedOffsetText() const;
    QString FinalStepTimeText() const;
    QString FinalStepOffsetText() const;
    QString CommissionText() const;
    QString SwapText() const;
    QString NetText() const;
    QString OrderTypesText() const;
    QString Bridge() const;
    QString StatusText() const;
    QString DateText() const;
    QString AccountCountLabel() const;
    QString FinalStepLabel() const;
    QString FinalStepLabelUpper() const;
    QString LegsHeaderText() const;
    QString StrategyKindDisplay() const;
    QString CandidateBasisText() const;
    QString EntryBasisText() const;
    QString ExitBasisText() const;
    bool PnlIsPositive() const;
    bool PnlIsNegative() const;
    bool CandidateBasisIsPositive() const;
    bool CandidateBasisIsNegative() const;
    bool EntryBasisIsPositive() const;
    bool EntryBasisIsNegative() const;
    bool ExitBasisIsPositive() const;
    bool ExitBasisIsNegative() const;
    bool FinalStepIsFailure() const;
    bool NetIsPositive() const;
    bool NetIsNegative() const;
    bool HasFeeBreakdown() const;
signals:
    void StatusTextChanged();
    void DateTextChanged();
    void AccountCountLabelChanged();
    void FinalStepLabelChanged();
    void FinalStepLabelUpperChanged();
    void LegsHeaderTextChanged();
    void StrategyKindDisplayChanged();
    void CandidateBasisTextChanged();
    void EntryBasisTextChanged();
    void ExitBasisTextChanged();
    void MetaTextChanged();
    void IsExpandedChanged();
    void IsSelectedChanged();
    // The one notify signal of the plain stores; never raised (one connection per listed row).
    void StoredValuesChanged();
private:
    ExecSetRow(const ExecSetDto& dto, std::vector<ExecOrderRow*> legs,
               std::shared_ptr<const Norv::Base::ITimeProvider> clock, QObject* parent);

    QString Tr(const char* key, const QString& fallback) const;
    QString FormatBasis(const std::optional<Norv::Base::Decimal>& basis) const;

    ExecSetDto m_dto;  // without its leg records (the rows stand for them), strategy and accounts
    // Shared with the other sets that show the same ones.
    std::shared_ptr<const ExecStrategyRef> m_strategy;
    std::shared_ptr<const std::vector<ExecAccountRef>> m_accounts;
    enum class FinalStep { InFlight, Failed, CloseRefused, CloseConfirmed, OpenConfirmed };
    FinalStep LastStep() const;

    std::vector<ExecOrderRow*> m_legs;
    std::shared_ptr<const Norv::Base::ITimeProvider> m_clock;
    const ITranslator* m_settings = nullptr;
    bool m_isExpanded = false;
    bool m_isSelected = false;
    QString m_id;
};

} // namespace Norv::Vorerev::App::Services
