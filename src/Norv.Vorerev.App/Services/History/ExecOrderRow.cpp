#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"

#include "HistoryText.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Base/SystemTimeProvider.h"

#include <array>
#include <optional>

namespace Norv::Vorerev::App::Services {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using namespace HistoryText;

namespace {

constexpr std::int64_t TicksPerDay = 864'000'000'000;
const QString MinusSign = QStringLiteral("\u2212");

bool UsesTwoDecimalPrices(const QString& symbol) {
    return symbol.endsWith(QLatin1String("JPY")) || symbol.startsWith(QLatin1String("XA"));
}

bool IsBlankText(const QString& text) { return text.trimmed().isEmpty(); }

// The row's number formats ("0", "0.##", "0.00", "0.00000") of a value at or above zero, as the
// general formatter writes them: half away from zero, invariant digits. Rows read thousands of
// these at once, so the common case skips parsing the format.
std::optional<QString> FixedNumber(const Decimal& value, int decimals, bool trimZeros) {
    if (value < Decimal()) return std::nullopt;
    const Decimal rounded = Decimal::Round(value, decimals, Norv::Base::MidpointRounding::AwayFromZero);
    QString text = FromUtf8(rounded.ToString());
    const qsizetype point = text.indexOf(u'.');
    const qsizetype present = point < 0 ? 0 : text.size() - point - 1;
    if (trimZeros) {
        if (point >= 0) {
            qsizetype end = text.size();
            while (end > point + 1 && text.at(end - 1) == u'0') --end;
            if (end == point + 1) --end;
            text.truncate(end);
        }
    } else if (present < decimals) {
        if (point < 0) text.append(u'.');
        text.append(QString(decimals - present, u'0'));
    }
    return text;
}

QString Number(const Decimal& value, std::string_view format) {
    std::optional<QString> fast;
    if (format == "0.00") fast = FixedNumber(value, 2, false);
    else if (format == "0.00000") fast = FixedNumber(value, 5, false);
    else if (format == "0.##") fast = FixedNumber(value, 2, true);
    else if (format == "0") fast = FixedNumber(value, 0, false);
    return fast ? *fast : FromUtf8(Norv::Base::FormatNumber(value, format));
}

QString FirstCharacter(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("?");
    return text.left(text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

QString BrushOf(const QString& hex) {
    static const QString Grey = QStringLiteral("#FF808080");
    if (hex.size() != 7 || hex.front() != u'#') return Grey;
    for (qsizetype i = 1; i < hex.size(); ++i) {
        const char16_t c = hex.at(i).unicode();
        const bool digit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit) return Grey;
    }
    return QStringLiteral("#FF") + hex.mid(1).toUpper();
}

std::shared_ptr<const Norv::Base::ITimeProvider> SystemClock() {
    static const auto clock = std::make_shared<const Norv::Base::SystemTimeProvider>();
    return clock;
}

// The record without the texts the row keeps as QStrings: those are never read from it.
ExecOrderDto WithoutTexts(const ExecOrderDto& dto) {
    ExecOrderDto kept;
    kept.Role = dto.Role;
    kept.Side = dto.Side;
    kept.Lot = dto.Lot;
    kept.Px = dto.Px;
    kept.ReqMs = dto.ReqMs;
    kept.FillMs = dto.FillMs;
    kept.Slip = dto.Slip;
    kept.HasSlippage = dto.HasSlippage;
    kept.Pnl = dto.Pnl;
    kept.HasPnl = dto.HasPnl;
    kept.Commission = dto.Commission;
    kept.Swap = dto.Swap;
    kept.HasFeeBreakdown = dto.HasFeeBreakdown;
    kept.Status = dto.Status;
    kept.Strategy = dto.Strategy;
    kept.Created = dto.Created;
    kept.PointSize = dto.PointSize;
    kept.RequestedPrice = dto.RequestedPrice;
    kept.ClosePrice = dto.ClosePrice;
    kept.OpenSubmittedAt = dto.OpenSubmittedAt;
    kept.OpenConfirmedAt = dto.OpenConfirmedAt;
    kept.CloseSubmittedAt = dto.CloseSubmittedAt;
    kept.CloseConfirmedAt = dto.CloseConfirmedAt;
    kept.Route.clear();
    kept.OrderType.clear();
    kept.TimeInForce.clear();
    return kept;
}

} // namespace

ExecOrderRow::ExecOrderRow(const ExecOrderDto& dto, std::shared_ptr<const Norv::Base::ITimeProvider> clock,
                           QObject* parent)
    : ObservableObject(parent),
      m_dto(WithoutTexts(dto)),
      m_clock(clock ? std::move(clock) : SystemClock()),
      m_twoDecimalPrices(false),
      m_ticket(FromUtf8(dto.Ticket)),
      m_accountId(FromUtf8(dto.AccountId)),
      m_broker(FromUtf8(dto.Broker)),
      m_platform(FromUtf8(dto.Platform)),
      m_login(FromUtf8(dto.Login)),
      m_server(FromUtf8(dto.Server)),
      m_colorHex(FromUtf8(dto.ColorHex)),
      m_symbol(FromUtf8(dto.Symbol)),
      m_setId(FromUtf8(dto.SetId)),
      m_route(FromUtf8(dto.Route)),
      m_orderType(FromUtf8(dto.OrderType)),
      m_timeInForce(FromUtf8(dto.TimeInForce)),
      m_comment(FromUtf8(dto.Comment)) {
    m_twoDecimalPrices = UsesTwoDecimalPrices(m_symbol);
}

ExecOrderRow* ExecOrderRow::FromDto(const ExecOrderDto& dto, std::shared_ptr<const Norv::Base::ITimeProvider> clock,
                                    QObject* parent) {
    return new ExecOrderRow(dto, std::move(clock), parent);
}

// --- shared formatters ---

QString ExecOrderRow::FormatTime(const Instant& instant) {
    // "HH:mm:ss.fff" written by hand: rows format many times per screen.
    const std::int64_t ofDay = LocalClockTicks(instant) % TicksPerDay;
    const int ms = static_cast<int>(ofDay / 10'000 % 1000);
    const int totalSeconds = static_cast<int>(ofDay / 10'000'000);
    const int parts[] = {totalSeconds / 3600, totalSeconds / 60 % 60, totalSeconds % 60};
    char16_t text[12];
    int at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) text[at++] = u':';
        text[at++] = static_cast<char16_t>(u'0' + parts[i] / 10);
        text[at++] = static_cast<char16_t>(u'0' + parts[i] % 10);
    }
    text[at++] = u'.';
    text[at++] = static_cast<char16_t>(u'0' + ms / 100);
    text[at++] = static_cast<char16_t>(u'0' + ms / 10 % 10);
    text[at++] = static_cast<char16_t>(u'0' + ms % 10);
    return QString(reinterpret_cast<const QChar*>(text), at);
}

QString ExecOrderRow::FormatDate(const Instant& instant, const ITranslator* settings, const Instant& now) {
    const std::int64_t clock = LocalClockTicks(instant);
    const std::int64_t day = clock / TicksPerDay;
    const std::int64_t today = LocalClockTicks(now) / TicksPerDay;
    if (day == today) return settings ? settings->Translate(QStringLiteral("ExecLogDateToday")) : QStringLiteral("Today");
    if (day == today - 1) {
        return settings ? settings->Translate(QStringLiteral("ExecLogDateYesterday")) : QStringLiteral("Yesterday");
    }
    const Norv::Base::Culture& culture = settings ? settings->Culture() : Norv::Base::Culture::Invariant();
    return FromUtf8(Instant::FromUtcTicks(clock).ToString("MMM d", culture.DateNames()));
}

QString ExecOrderRow::FormatSignedDollar(const Decimal& value) {
    const QString sign = value < Decimal() ? MinusSign + QStringLiteral("$") : QStringLiteral("+$");
    return sign + Number(Decimal::Abs(value), "0.00");
}

Decimal ExecOrderRow::ToSymbolPoints(const Decimal& priceDifference, const QString& symbol,
                                     const std::optional<Decimal>& pointSize) {
    static const Decimal Cent = Decimal::Parse("0.01");
    static const Decimal Pip = Decimal::Parse("0.00001");
    const Decimal point =
        pointSize && *pointSize > Decimal() ? *pointSize : (UsesTwoDecimalPrices(symbol) ? Cent : Pip);
    return Decimal::Round(priceDifference / point, 2);
}

QString ExecOrderRow::FormatPoints(const Decimal& points, bool signedValue, const ITranslator* settings) {
    const Decimal magnitude = Decimal::Abs(points);
    QString text = Number(magnitude, Decimal::Truncate(magnitude) != magnitude ? "0.##" : "0");
    if (points < Decimal()) {
        text.prepend(MinusSign);
    } else if (signedValue && points > Decimal()) {
        text.prepend(u'+');
    }
    if (settings) return KeyFormat(*settings, QStringLiteral("ExecLogPointsFmt"), text);
    return text + QStringLiteral(" pts");
}

// --- state ---

void ExecOrderRow::SetIsExpanded(bool value) {
    if (m_isExpanded == value) return;
    OnPropertyChanging(QStringLiteral("IsExpanded"));
    m_isExpanded = value;
    OnPropertyChanged(QStringLiteral("IsExpanded"));
}

void ExecOrderRow::SetSymbol(const QString& value) {
    m_symbol = value;
    m_twoDecimalPrices = UsesTwoDecimalPrices(m_symbol);
}

void ExecOrderRow::OnLanguageChanged() {
    static const std::array<QString, 11> Names{
        QStringLiteral("StatusText"),      QStringLiteral("DateText"),       QStringLiteral("SideText"),
        QStringLiteral("SideLotText"),     QStringLiteral("FinalStepLabel"), QStringLiteral("FinalStepLabelUpper"),
        QStringLiteral("OrderMetaText"),   QStringLiteral("SlipText"),       QStringLiteral("SlipPipText"),
        QStringLiteral("SlipInlineText"),  QStringLiteral("SlipSignalText")};
    for (const QString& name : Names) OnPropertyChanged(name);
}

QString ExecOrderRow::Tr(const char* key, const char* fallback) const {
    return m_settings ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromUtf8(fallback);
}

QString ExecOrderRow::PriceText(const Decimal& price) const {
    return Number(price, m_twoDecimalPrices ? "0.00" : "0.00000");
}

// --- derived values ---

Decimal ExecOrderRow::SlipPoints() const { return ToSymbolPoints(m_dto.Slip, m_symbol, m_dto.PointSize); }

Decimal ExecOrderRow::Net() const { return m_dto.Pnl + m_dto.Commission + m_dto.Swap; }

BadgeKind ExecOrderRow::StatusKind() const {
    switch (m_dto.Status) {
    case ExecOrderStatus::Filled: return BadgeKind::Filled;
    case ExecOrderStatus::Canceled: return BadgeKind::Canceled;
    case ExecOrderStatus::Rejected: return BadgeKind::Rejected;
    case ExecOrderStatus::Pending: break;
    }
    return BadgeKind::Pending;
}

Instant ExecOrderRow::EffectiveOpenSubmittedAt() const { return m_dto.OpenSubmittedAt.value_or(m_dto.Created); }

Instant ExecOrderRow::FilledAt() const {
    return EffectiveOpenSubmittedAt() + Norv::Base::TimeSpan::FromMilliseconds(m_dto.FillMs);
}

std::optional<Instant> ExecOrderRow::EffectiveOpenConfirmedAt() const {
    if (m_dto.OpenConfirmedAt) return m_dto.OpenConfirmedAt;
    if (m_dto.Status == ExecOrderStatus::Filled) return FilledAt();
    return std::nullopt;
}

// --- texts ---

QString ExecOrderRow::TicketLabel() const { return u'#' + m_ticket; }

QString ExecOrderRow::RoleLabel() const {
    switch (m_dto.Role) {
    case LegRole::LegA: return QStringLiteral("A");
    case LegRole::LegB: return QStringLiteral("B");
    case LegRole::LegC: return QStringLiteral("C");
    case LegRole::None: break;
    }
    return Dash;
}

bool ExecOrderRow::IsLegA() const { return m_dto.Role == LegRole::LegA; }
bool ExecOrderRow::IsLegB() const { return m_dto.Role == LegRole::LegB; }
bool ExecOrderRow::IsLegC() const { return m_dto.Role == LegRole::LegC; }

QString ExecOrderRow::AccountPrimaryDisplay() const { return IsBlankText(m_server) ? m_broker : m_server; }
QString ExecOrderRow::Initial() const { return FirstCharacter(AccountPrimaryDisplay()); }
QString ExecOrderRow::ColorBrush() const { return BrushOf(m_colorHex); }

QString ExecOrderRow::AccountTablePrimary() const {
    return IsBlankText(m_login) ? AccountPrimaryDisplay() : u'#' + m_login;
}

QString ExecOrderRow::AccountTableSecondary() const { return IsBlankText(m_server) ? m_broker : m_server; }

QString ExecOrderRow::AccountKvText() const {
    const QString primary = AccountPrimaryDisplay();
    const bool brokerShown = !m_broker.isEmpty() && m_broker != primary;
    if (!m_login.isEmpty() && brokerShown) return m_login + QStringLiteral(" · ") + m_broker;
    if (!m_login.isEmpty()) return m_login;
    if (brokerShown) return m_broker;
    return m_accountId;
}

bool ExecOrderRow::SideIsBuy() const { return m_dto.Side == ExecSide::Buy; }
bool ExecOrderRow::SideIsSell() const { return m_dto.Side == ExecSide::Sell; }

QString ExecOrderRow::SideText() const {
    return m_dto.Side == ExecSide::Sell ? Tr("OrderSideSell", "SELL") : Tr("OrderSideBuy", "BUY");
}

QString ExecOrderRow::LotText() const { return Number(m_dto.Lot, "0.00"); }
QString ExecOrderRow::LotLotText() const { return LotText() + QStringLiteral(" lot"); }
QString ExecOrderRow::SideLotText() const { return SideText() + QStringLiteral(" · ") + LotLotText(); }

QString ExecOrderRow::PxText() const { return PriceText(m_dto.Px); }
QString ExecOrderRow::RequestedPriceText() const {
    return m_dto.RequestedPrice ? PriceText(*m_dto.RequestedPrice) : Dash;
}
QString ExecOrderRow::ClosePriceText() const { return m_dto.ClosePrice ? PriceText(*m_dto.ClosePrice) : Dash; }
QString ExecOrderRow::PriceRangeText() const {
    return m_dto.ClosePrice ? PxText() + QStringLiteral(" → ") + ClosePriceText() : PxText();
}

QString ExecOrderRow::TypeUpper() const { return UpperInvariant(m_orderType); }

QString ExecOrderRow::OrderMetaText() const {
    QString text = Tr("ExecLogTicketLabel", "Ticket ") + TicketLabel();
    text += QStringLiteral(" · ") + TypeUpper();
    text += QStringLiteral(" · ") + m_timeInForce;
    const QString route = m_route.trimmed();
    if (!route.isEmpty() && m_route != Dash && m_route != QLatin1String("-")) text += QStringLiteral(" · ") + m_route;
    return text;
}

QString ExecOrderRow::FillText() const { return QString::number(m_dto.FillMs) + QStringLiteral("ms"); }

bool ExecOrderRow::SlipIsAdverse() const { return m_dto.HasSlippage && SlipPoints() > Decimal(); }
bool ExecOrderRow::SlipIsImprovement() const { return m_dto.HasSlippage && SlipPoints() < Decimal(); }
bool ExecOrderRow::HasSlipSignal() const { return SlipIsAdverse() || SlipIsImprovement(); }

QString ExecOrderRow::SlipText() const {
    return m_dto.HasSlippage ? FormatPoints(SlipPoints(), true, m_settings) : Dash;
}
QString ExecOrderRow::SlipPipText() const { return SlipText(); }

QString ExecOrderRow::SlipInlineText() const {
    if (!m_dto.HasSlippage) return Dash;
    const Decimal points = SlipPoints();
    if (points == Decimal()) {
        const QString slip = SlipText();
        return m_settings ? KeyFormat(*m_settings, QStringLiteral("ExecLogSlipInlineFmt"), slip)
                          : QStringLiteral("slip ") + slip;
    }
    const QString magnitude = FormatPoints(Decimal::Abs(points), false, m_settings);
    if (points < Decimal()) {
        return m_settings ? KeyFormat(*m_settings, QStringLiteral("ExecLogSlipImprovementFmt"), magnitude)
                          : QStringLiteral("improved ") + magnitude;
    }
    return m_settings ? KeyFormat(*m_settings, QStringLiteral("ExecLogSlipAdverseFmt"), magnitude)
                      : QStringLiteral("worse ") + magnitude;
}

QString ExecOrderRow::SlipSignalText() const {
    if (SlipIsImprovement()) return Tr("ExecLogSlipImprovementTag", "FAV");
    if (SlipIsAdverse()) return Tr("ExecLogSlipAdverseTag", "ADV");
    return QString();
}

// An order without a stored profit has no money figure to show.
QString ExecOrderRow::PnlText() const {
    if (m_dto.Status != ExecOrderStatus::Filled || !m_dto.HasPnl) return Dash;
    return FormatSignedDollar(m_dto.Pnl);
}

bool ExecOrderRow::PnlIsPositive() const { return m_dto.Pnl >= Decimal(); }
bool ExecOrderRow::PnlIsNegative() const { return m_dto.Pnl < Decimal(); }

QString ExecOrderRow::CommissionText() const {
    return m_dto.HasFeeBreakdown ? FormatSignedDollar(m_dto.Commission) : Dash;
}
QString ExecOrderRow::SwapText() const { return m_dto.HasFeeBreakdown ? FormatSignedDollar(m_dto.Swap) : Dash; }

QString ExecOrderRow::NetText() const {
    if (m_dto.Status != ExecOrderStatus::Filled || !m_dto.HasPnl) return Dash;
    return FormatSignedDollar(m_dto.HasFeeBreakdown ? Net() : m_dto.Pnl);
}

bool ExecOrderRow::NetIsPositive() const { return Net() >= Decimal(); }

QString ExecOrderRow::StatusText() const {
    switch (m_dto.Status) {
    case ExecOrderStatus::Filled: return Tr("ExecLogOrderStatusFilled", "filled");
    case ExecOrderStatus::Canceled: return Tr("ExecLogOrderStatusCanceled", "canceled");
    case ExecOrderStatus::Rejected: return Tr("ExecLogOrderStatusRejected", "rejected");
    case ExecOrderStatus::Pending: break;
    }
    return Tr("ExecLogOrderStatusPending", "pending");
}

QString ExecOrderRow::TimeText() const { return FormatTime(m_dto.Created); }
QString ExecOrderRow::DateText() const { return FormatDate(m_dto.Created, m_settings, m_clock->GetUtcNow()); }

QString ExecOrderRow::SubmittedTime() const { return FormatTime(EffectiveOpenSubmittedAt()); }

QString ExecOrderRow::OpenConfirmedTime() const {
    const auto confirmed = EffectiveOpenConfirmedAt();
    return confirmed ? FormatTime(*confirmed) : Dash;
}
QString ExecOrderRow::FilledTime() const { return OpenConfirmedTime(); }

QString ExecOrderRow::OpenConfirmedOffsetText() const {
    return FormatOffset(EffectiveOpenSubmittedAt(), EffectiveOpenConfirmedAt());
}

QString ExecOrderRow::CloseSubmittedTime() const {
    return m_dto.CloseSubmittedAt ? FormatTime(*m_dto.CloseSubmittedAt) : Dash;
}
QString ExecOrderRow::CloseSubmittedOffsetText() const {
    return m_dto.CloseSubmittedAt ? QStringLiteral("+0ms") : Dash;
}

QString ExecOrderRow::CloseConfirmedTime() const {
    return m_dto.CloseConfirmedAt ? FormatTime(*m_dto.CloseConfirmedAt) : Dash;
}
QString ExecOrderRow::CloseConfirmedOffsetText() const {
    if (m_dto.CloseSubmittedAt) return FormatOffset(*m_dto.CloseSubmittedAt, m_dto.CloseConfirmedAt);
    return m_dto.CloseConfirmedAt ? QStringLiteral("+0ms") : Dash;
}

QString ExecOrderRow::FinalStepTime() const {
    return m_dto.CloseConfirmedAt ? CloseConfirmedTime() : OpenConfirmedTime();
}
QString ExecOrderRow::FinalStepOffsetText() const {
    return m_dto.CloseConfirmedAt ? CloseConfirmedOffsetText() : OpenConfirmedOffsetText();
}

QString ExecOrderRow::FinalStepLabel() const {
    switch (m_dto.Status) {
    case ExecOrderStatus::Pending: return Tr("ExecLogStepPendingFinal", "Pending");
    case ExecOrderStatus::Canceled: return Tr("ExecLogStepCanceled", "Canceled");
    case ExecOrderStatus::Rejected: return Tr("ExecLogStepRejected", "Rejected");
    case ExecOrderStatus::Filled: break;
    }
    return m_dto.CloseConfirmedAt ? Tr("ExecLogStepCloseConfirmed", "Filled") : Tr("ExecLogStepOpenConfirmed", "Filled");
}

QString ExecOrderRow::FinalStepLabelUpper() const { return UpperInvariant(FinalStepLabel()); }
bool ExecOrderRow::FinalStepIsFailure() const { return m_dto.Status == ExecOrderStatus::Rejected; }

} // namespace Norv::Vorerev::App::Services
