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

#include <QString>

#include <memory>
#include <optional>

namespace Norv::Vorerev::App::Services {

// The history row of one order (leg). Built once by FromDto; afterwards only IsExpanded and,
// on a language switch, the translated texts change. Every text is computed when read from the
// stored values, so a language switch needs no rebuild. Belongs to the UI thread.
//
// Settings is not owned: the settings object outlives every row. Without it every text uses
// its English fallback and dates the invariant culture.
class ExecOrderRow final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(QString Ticket READ Ticket CONSTANT)
    Q_PROPERTY(QString AccountId READ AccountId CONSTANT)
    Q_PROPERTY(QString Broker READ Broker CONSTANT)
    Q_PROPERTY(QString Platform READ Platform WRITE SetPlatform NOTIFY StoredValuesChanged)
    Q_PROPERTY(QString Login READ Login CONSTANT)
    Q_PROPERTY(QString Server READ Server CONSTANT)
    Q_PROPERTY(QString ColorHex READ ColorHex CONSTANT)
    Q_PROPERTY(QString Symbol READ Symbol WRITE SetSymbol NOTIFY StoredValuesChanged)
    Q_PROPERTY(QString SetId READ SetId WRITE SetSetId NOTIFY StoredValuesChanged)
    Q_PROPERTY(QString Route READ Route WRITE SetRoute NOTIFY StoredValuesChanged)
    Q_PROPERTY(QString OrderType READ OrderType CONSTANT)
    Q_PROPERTY(QString TimeInForce READ TimeInForce WRITE SetTimeInForce NOTIFY StoredValuesChanged)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment NOTIFY StoredValuesChanged)
    Q_PROPERTY(Norv::Vorerev::App::Services::ExecStrategyRef Strategy READ Strategy WRITE SetStrategy NOTIFY
                   StoredValuesChanged)
    Q_PROPERTY(int ReqMs READ ReqMs CONSTANT)
    Q_PROPERTY(bool HasSlippage READ HasSlippage CONSTANT)
    Q_PROPERTY(bool HasFeeBreakdown READ HasFeeBreakdown CONSTANT)
    Q_PROPERTY(bool HasPnl READ HasPnl CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::LegRole Role READ Role CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::BadgeKind StatusKind READ StatusKind CONSTANT)
    Q_PROPERTY(QString TicketLabel READ TicketLabel CONSTANT)
    Q_PROPERTY(QString RoleLabel READ RoleLabel CONSTANT)
    Q_PROPERTY(QString AccountPrimaryDisplay READ AccountPrimaryDisplay CONSTANT)
    Q_PROPERTY(QString Initial READ Initial CONSTANT)
    Q_PROPERTY(QString ColorBrush READ ColorBrush CONSTANT)
    Q_PROPERTY(QString AccountTablePrimary READ AccountTablePrimary CONSTANT)
    Q_PROPERTY(QString AccountTableSecondary READ AccountTableSecondary CONSTANT)
    Q_PROPERTY(QString AccountKvText READ AccountKvText CONSTANT)
    Q_PROPERTY(QString LotText READ LotText CONSTANT)
    Q_PROPERTY(QString LotLotText READ LotLotText CONSTANT)
    Q_PROPERTY(QString PxText READ PxText CONSTANT)
    Q_PROPERTY(QString RequestedPriceText READ RequestedPriceText CONSTANT)
    Q_PROPERTY(QString ClosePriceText READ ClosePriceText CONSTANT)
    Q_PROPERTY(QString PriceRangeText READ PriceRangeText CONSTANT)
    Q_PROPERTY(QString TypeUpper READ TypeUpper CONSTANT)
    Q_PROPERTY(QString FillText READ FillText CONSTANT)
    Q_PROPERTY(QString PnlText READ PnlText NOTIFY LiveProfitChanged)
    Q_PROPERTY(QString CommissionText READ CommissionText CONSTANT)
    Q_PROPERTY(QString SwapText READ SwapText CONSTANT)
    Q_PROPERTY(QString NetText READ NetText CONSTANT)
    Q_PROPERTY(QString TimeText READ TimeText CONSTANT)
    Q_PROPERTY(QString SubmittedTime READ SubmittedTime CONSTANT)
    Q_PROPERTY(QString FilledTime READ FilledTime CONSTANT)
    Q_PROPERTY(QString OpenConfirmedTime READ OpenConfirmedTime CONSTANT)
    Q_PROPERTY(QString OpenConfirmedOffsetText READ OpenConfirmedOffsetText CONSTANT)
    Q_PROPERTY(QString CloseSubmittedTime READ CloseSubmittedTime CONSTANT)
    Q_PROPERTY(QString CloseSubmittedOffsetText READ CloseSubmittedOffsetText CONSTANT)
    Q_PROPERTY(QString CloseConfirmedTime READ CloseConfirmedTime CONSTANT)
    Q_PROPERTY(QString CloseConfirmedOffsetText READ CloseConfirmedOffsetText CONSTANT)
    Q_PROPERTY(QString FinalStepTime READ FinalStepTime CONSTANT)
    Q_PROPERTY(QString FinalStepOffsetText READ FinalStepOffsetText CONSTANT)
    Q_PROPERTY(bool IsLegA READ IsLegA CONSTANT)
    Q_PROPERTY(bool IsLegB READ IsLegB CONSTANT)
    Q_PROPERTY(bool IsLegC READ IsLegC CONSTANT)
    Q_PROPERTY(bool SideIsBuy READ SideIsBuy CONSTANT)
    Q_PROPERTY(bool SideIsSell READ SideIsSell CONSTANT)
    Q_PROPERTY(bool SlipIsAdverse READ SlipIsAdverse CONSTANT)
    Q_PROPERTY(bool SlipIsImprovement READ SlipIsImprovement CONSTANT)
    Q_PROPERTY(bool HasSlipSignal READ HasSlipSignal CONSTANT)
    Q_PROPERTY(bool PnlIsPositive READ PnlIsPositive NOTIFY LiveProfitChanged)
    Q_PROPERTY(bool PnlIsNegative READ PnlIsNegative NOTIFY LiveProfitChanged)
    Q_PROPERTY(bool NetIsPositive READ NetIsPositive CONSTANT)
    Q_PROPERTY(bool FinalStepIsFailure READ FinalStepIsFailure CONSTANT)
    Q_PROPERTY(QString StatusText READ StatusText NOTIFY StatusTextChanged)
    Q_PROPERTY(QString StatusBadgeText READ StatusBadgeText NOTIFY StatusTextChanged)
    Q_PROPERTY(QString DateText READ DateText NOTIFY DateTextChanged)
    Q_PROPERTY(QString SideText READ SideText NOTIFY SideTextChanged)
    Q_PROPERTY(QString SideLotText READ SideLotText NOTIFY SideLotTextChanged)
    Q_PROPERTY(QString FinalStepLabel READ FinalStepLabel NOTIFY FinalStepLabelChanged)
    Q_PROPERTY(QString FinalStepLabelUpper READ FinalStepLabelUpper NOTIFY FinalStepLabelUpperChanged)
    Q_PROPERTY(QString OrderMetaText READ OrderMetaText NOTIFY OrderMetaTextChanged)
    Q_PROPERTY(QString SlipText READ SlipText NOTIFY SlipTextChanged)
    Q_PROPERTY(QString SlipPipText READ SlipPipText NOTIFY SlipPipTextChanged)
    Q_PROPERTY(QString SlipInlineText READ SlipInlineText NOTIFY SlipInlineTextChanged)
    Q_PROPERTY(QString SlipSignalText READ SlipSignalText NOTIFY SlipSignalTextChanged)
    // The names the Home set table and its detail pane read; the texts are the ones above.
    Q_PROPERTY(QString TicketText READ TicketText CONSTANT)
    Q_PROPERTY(QString PriceText READ PxText CONSTANT)
    Q_PROPERTY(QString LotUnitText READ LotUnitText CONSTANT)
    Q_PROPERTY(QString SlippageText READ SlipInlineText CONSTANT)
    Q_PROPERTY(bool SlippageIsImprovement READ SlipIsImprovement CONSTANT)
    Q_PROPERTY(bool SlippageIsAdverse READ SlipIsAdverse CONSTANT)
    Q_PROPERTY(QString FillMsText READ FillText CONSTANT)
    Q_PROPERTY(bool PnlIsUp READ PnlIsPositive NOTIFY LiveProfitChanged)
    Q_PROPERTY(bool PnlIsDown READ PnlIsNegative NOTIFY LiveProfitChanged)
    Q_PROPERTY(Norv::Vorerev::App::FigureTone PnlTone READ PnlTone NOTIFY LiveProfitChanged)
    Q_PROPERTY(Norv::Vorerev::App::PosSide PosSide READ PosSide CONSTANT)
    Q_PROPERTY(QString AccountSubtitle READ AccountSubtitle CONSTANT)
    Q_PROPERTY(bool IsExpanded READ IsExpanded WRITE SetIsExpanded NOTIFY IsExpandedChanged)
    // The leg's own Close may be offered (by the one rule over its status and ticket).
    Q_PROPERTY(bool CanClose READ CanClose CONSTANT)
public:
    // The clock gives "today" for the date texts; absent means the system clock.
    static ExecOrderRow* FromDto(const ExecOrderDto& dto, std::shared_ptr<const Norv::Base::ITimeProvider> clock = nullptr,
                                 QObject* parent = nullptr);

    // Shared formatters, also used by other rows of the history and instance screens.
    // Local time of the machine's zone, "HH:mm:ss.fff".
    static QString FormatTime(const Norv::Base::Instant& instant);
    // "Today", "Yesterday" (translated when settings are given), else "MMM d" in the settings'
    // culture; days are local calendar days, today taken from now.
    static QString FormatDate(const Norv::Base::Instant& instant, const ITranslator* settings,
                              const Norv::Base::Instant& now);
    // A signed money figure by the one money formatter ("+$1.50", "-$12.50").
    static QString FormatSignedDollar(const Norv::Base::Decimal& value);
    // The price difference in points of the symbol (the given point size when above 0, else
    // 0.01 for "…JPY" and "XA…", 0.00001 otherwise), rounded to 2 decimals, ties to even.
    static Norv::Base::Decimal ToSymbolPoints(const Norv::Base::Decimal& priceDifference, const QString& symbol,
                                              const std::optional<Norv::Base::Decimal>& pointSize);
    // "2.5 pts", "+2.5 pts" (signed), "−3 pts"; through "ExecLogPointsFmt" with settings.
    static QString FormatPoints(const Norv::Base::Decimal& points, bool signedValue, const ITranslator* settings);
    // "improved 2.5 pts", "worse 1 pts", "slip 0 pts"; "—" without data. A leg's slippage and a
    // set's net slippage are both written here.
    static QString FormatSlipInline(bool hasData, const Norv::Base::Decimal& points, const ITranslator* settings);

    const ITranslator* Settings() const { return m_settings; }
    // Only stores; the builder calls OnLanguageChanged next.
    void SetSettings(const ITranslator* settings) { m_settings = settings; }
    // Announces the translated texts, in a fixed order.
    void OnLanguageChanged();

    bool IsExpanded() const { return m_isExpanded; }
    void SetIsExpanded(bool value);

    // Stored values.
    QString Ticket() const { return m_ticket; }
    // The ledger's id of the order: what a close of the leg names.
    const std::string& OrderId() const { return m_orderId; }
    bool CanClose() const;
    QString AccountId() const;
    QString Broker() const;
    QString Platform() const;
    QString Login() const;
    QString Server() const;
    QString ColorHex() const;
    QString Symbol() const;
    QString SetId() const { return m_setId; }
    QString Route() const;
    QString OrderType() const;
    QString TimeInForce() const;
    QString Comment() const;
    const ExecStrategyRef& Strategy() const { return *m_strategy; }

    // Plain stores: the builder's values, written without an announcement (their NOTIFY
    // signals are never raised, so bindings read them once).
    void SetPlatform(const QString& value);
    void SetSymbol(const QString& value);
    void SetSetId(const QString& value) { m_setId = value; }
    void SetRoute(const QString& value);
    void SetTimeInForce(const QString& value);
    void SetComment(const QString& value);
    void SetStrategy(const ExecStrategyRef& value);

    LegRole Role() const { return m_dto.Role; }
    ExecSide Side() const { return m_dto.Side; }
    int ReqMs() const { return m_dto.ReqMs; }
    // Not read while the open is not confirmed.
    std::optional<std::int32_t> FillMs() const { return m_dto.FillMs; }
    Engine::OrderStatus Status() const { return m_dto.Status; }
    bool HasSlippage() const { return m_dto.HasSlippage; }
    bool HasFeeBreakdown() const { return m_dto.HasFeeBreakdown; }
    bool HasPnl() const { return m_dto.HasPnl; }
    const Norv::Base::Decimal& Lot() const { return m_dto.Lot; }
    const Norv::Base::Decimal& Px() const { return m_dto.Px; }
    const std::optional<Norv::Base::Decimal>& RequestedPrice() const { return m_dto.RequestedPrice; }
    const std::optional<Norv::Base::Decimal>& ClosePrice() const { return m_dto.ClosePrice; }
    const Norv::Base::Decimal& Slip() const { return m_dto.Slip; }
    const std::optional<Norv::Base::Decimal>& PointSize() const { return m_dto.PointSize; }
    const Norv::Base::Decimal& Pnl() const { return m_dto.Pnl; }
    const Norv::Base::Decimal& Commission() const { return m_dto.Commission; }
    const Norv::Base::Decimal& Swap() const { return m_dto.Swap; }
    const Norv::Base::Instant& Created() const { return m_dto.Created; }
    const std::optional<Norv::Base::Instant>& OpenSubmittedAt() const { return m_dto.OpenSubmittedAt; }
    const std::optional<Norv::Base::Instant>& OpenConfirmedAt() const { return m_dto.OpenConfirmedAt; }
    const std::optional<Norv::Base::Instant>& CloseSubmittedAt() const { return m_dto.CloseSubmittedAt; }
    const std::optional<Norv::Base::Instant>& CloseConfirmedAt() const { return m_dto.CloseConfirmedAt; }

    // Derived values.
    Norv::Base::Decimal SlipPoints() const;
    Norv::Base::Decimal Net() const;
    BadgeKind StatusKind() const;
    Norv::Base::Instant EffectiveOpenSubmittedAt() const;
    std::optional<Norv::Base::Instant> FilledAt() const;
    std::optional<Norv::Base::Instant> EffectiveOpenConfirmedAt() const;

    QString TicketLabel() const;
    // "#—" for a leg without a ticket: a refused leg never shows the ledger's own id as one.
    QString TicketText() const;
    QString RoleLabel() const;
    QString AccountPrimaryDisplay() const;
    QString Initial() const;
    QString ColorBrush() const;
    QString AccountTablePrimary() const;
    QString AccountTableSecondary() const;
    QString AccountKvText() const;
    // The line under the account's name: login with the broker, or the platform.
    QString AccountSubtitle() const;
    Norv::Vorerev::App::PosSide PosSide() const;
    FigureTone PnlTone() const;
    QString LotText() const;
    QString LotUnitText() const;
    QString LotLotText() const;
    QString PxText() const;
    QString RequestedPriceText() const;
    QString ClosePriceText() const;
    QString PriceRangeText() const;
    QString TypeUpper() const;
    QString FillText() const;
    QString PnlText() const;
    QString CommissionText() const;
    QString SwapText() const;
    QString NetText() const;
    QString TimeText() const;
    QString SubmittedTime() const;
    QString FilledTime() const;
    QString OpenConfirmedTime() const;
    QString OpenConfirmedOffsetText() const;
    QString CloseSubmittedTime() const;
    QString CloseSubmittedOffsetText() const;
    QString CloseConfirmedTime() const;
    QString CloseConfirmedOffsetText() const;
    QString FinalStepTime() const;
    QString FinalStepOffsetText() const;
    QString StatusText() const;
    QString StatusBadgeText() const;
    QString DateText() const;
    QString SideText() const;
    QString SideLotText() const;
    QString FinalStepLabel() const;
    QString FinalStepLabelUpper() const;
    QString OrderMetaText() const;
    QString SlipText() const;
    QString SlipPipText() const;
    QString SlipInlineText() const;
    QString SlipSignalText() const;
    bool IsLegA() const;
    bool IsLegB() const;
    bool IsLegC() const;
    bool SideIsBuy() const;
    bool SideIsSell() const;
    bool SlipIsAdverse() const;
    bool SlipIsImprovement() const;
    bool HasSlipSignal() const;
    bool PnlIsPositive() const;
    bool PnlIsNegative() const;
    // The profit as shown: an open leg's live figure when it has one, else the stored profit of
    // a filled order; not read without either.
    Figure ShownPnl() const;
    // An open leg's live profit (the engine's or its broker's, as the instance's row holds it);
    // a leg no longer open keeps its realised figures and ignores it.
    void SetLiveProfit(const Figure& value);
    bool NetIsPositive() const;
    bool FinalStepIsFailure() const;
signals:
    void StatusTextChanged();
    void DateTextChanged();
    void SideTextChanged();
    void SideLotTextChanged();
    void FinalStepLabelChanged();
    void FinalStepLabelUpperChanged();
    void OrderMetaTextChanged();
    void SlipTextChanged();
    void SlipPipTextChanged();
    void SlipInlineTextChanged();
    void SlipSignalTextChanged();
    void IsExpandedChanged();
    void LiveProfitChanged();
    // The one notify signal of the plain stores; never raised (one connection per listed row).
    void StoredValuesChanged();
private:
    ExecOrderRow(const ExecOrderDto& dto, std::shared_ptr<const Norv::Base::ITimeProvider> clock, QObject* parent);

    QString Tr(const char* key, const QString& fallback) const;
    QString FormatPrice(const Norv::Base::Decimal& price) const;
    void AppendPrice(QString& out, const Norv::Base::Decimal& price) const;
    void AppendLotLot(QString& out) const;

    struct Texts;
    static std::shared_ptr<const Texts> TextsOf(const ExecOrderDto& dto);
    // Stores one text through a copy of the shared texts.
    template<class Edit>
    void EditTexts(Edit&& edit);

    // The record's values but its texts, which the row keeps as QStrings: without them the row
    // stays small enough for the allocator's fast path.
    struct Values {
        LegRole Role = LegRole::None;
        ExecSide Side = ExecSide::Buy;
        Engine::OrderStatus Status = Engine::OrderStatus::Pending;
        std::int32_t ReqMs = 0;
        std::optional<std::int32_t> FillMs;
        bool HasSlippage = false;
        bool HasPnl = false;
        bool HasFeeBreakdown = false;
        Norv::Base::Decimal Lot;
        Norv::Base::Decimal Px;
        Norv::Base::Decimal Slip;
        Norv::Base::Decimal Pnl;
        Norv::Base::Decimal Commission;
        Norv::Base::Decimal Swap;
        Norv::Base::Instant Created;
        std::optional<Norv::Base::Decimal> PointSize;
        std::optional<Norv::Base::Decimal> RequestedPrice;
        std::optional<Norv::Base::Decimal> ClosePrice;
        std::optional<Norv::Base::Instant> OpenSubmittedAt;
        std::optional<Norv::Base::Instant> OpenConfirmedAt;
        std::optional<Norv::Base::Instant> CloseSubmittedAt;
        std::optional<Norv::Base::Instant> CloseConfirmedAt;
        bool HasFillPrice = true;
        bool ClosedAtBroker = false;
        std::optional<std::string> FailureMessage;
    };

    Values m_dto;
    std::shared_ptr<const Norv::Base::ITimeProvider> m_clock;
    const ITranslator* m_settings = nullptr;
    bool m_isExpanded = false;
    // Only an open leg shown beside its instance holds one; kept off the row for its size.
    std::unique_ptr<const Figure> m_liveProfit;
    mutable std::optional<Norv::Base::Decimal> m_slipPoints;  // of the symbol; reset when it changes
    // The account, symbol and order-kind texts repeat across thousands of rows: rows with the
    // same ones share one immutable block, with the texts derived from them made once.
    std::shared_ptr<const Texts> m_texts;
    std::shared_ptr<const ExecStrategyRef> m_strategy;  // shared by the rows of one instance
    QString m_ticket, m_setId;
    std::string m_orderId;
};

} // namespace Norv::Vorerev::App::Services
