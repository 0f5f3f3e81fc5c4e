/*
 * Turns one order record into the texts, flags and figures a history row shows. The constructor
 * copies the numbers and times, while the strings go into a read-only Texts block that rows with
 * equal strings share through a per-thread cache. Setters swap in an edited copy of the block, so
 * other rows keep theirs. Getters return a ready text or build one on demand, through the
 * translator if one is set and with English fallbacks otherwise. A live profit, while known, takes
 * the place of the stored one.
 */
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"

#include "HistoryText.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Base/SystemTimeProvider.h"

#include <array>
#include <optional>

namespace Norv::Vorerev::App::Services {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using namespace HistoryText;

namespace {

// A tick is 100 nanoseconds: 86,400 seconds times 10,000,000.
constexpr std::int64_t TicksPerDay = 864'000'000'000;
const QString MinusSign = QStringLiteral("\u2212");

// Goes by the name alone and is case-sensitive: "USDJPY" and "XAUUSD" get two decimals, "EURUSD"
// gets five.
bool UsesTwoDecimalPrices(const QString& symbol) {
    return symbol.endsWith(QLatin1String("JPY")) || symbol.startsWith(QLatin1String("XA"));
}

bool IsBlankText(const QString& text) { return text.trimmed().isEmpty(); }

// The row's number formats ("0", "0.##", "0.00", "0.00000") as the general formatter writes
// them: half away from zero, invariant digits. Values at or above zero, the rows' common case,
// skip parsing the format.
QString Number(const Decimal& value, std::string_view format) {
    int decimals = 0;
    bool trimZeros = false;
    if (format == "0.00") decimals = 2;
    else if (format == "0.00000") decimals = 5;
    else if (format == "0.##") decimals = 2, trimZeros = true;
    else if (format != "0") return FromUtf8(Norv::Base::FormatNumber(value, format));
    // AppendFixed is given only values at or above zero in this code, so a negative one takes the
    // general formatter.
    if (value < Decimal()) return FromUtf8(Norv::Base::FormatNumber(value, format));
    QString text;
    text.reserve(24);
    AppendFixed(text, value, decimals, trimZeros);
    return text;
}

QString FirstCharacter(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("?");
    // A character outside the basic plane takes two code units; cutting after the first would
    // leave half a character.
    return text.left(text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

// Makes an opaque colour with upper-case digits: "#1a2b3c" becomes "#FF1A2B3C". A wrong length, a
// missing "#" or a character that isn't a hex digit gives grey.
QString BrushOf(const QString& hex) {
    static const QString Grey = QStringLiteral("#FF808080");
    if (hex.size() != 7 || hex.front() != u'#') return Grey;
    char16_t text[9] = {u'#', u'F', u'F'};
    for (qsizetype i = 1; i < hex.size(); ++i) {
        const char16_t c = hex.at(i).unicode();
        const bool digit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit) return Grey;
        // Shifted by two to make room for the alpha digits: source places 1 to 6 land at 3 to 8.
        // The check above has passed, so anything from 'a' upwards is a lower-case hex letter.
        text[i + 2] = c >= u'a' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    return QString(reinterpret_cast<const QChar*>(text), 9);
}

// Rows built without a clock share this one instead of making their own.
std::shared_ptr<const Norv::Base::ITimeProvider> SystemClock() {
    static const auto clock = std::make_shared<const Norv::Base::SystemTimeProvider>();
    return clock;
}

} // namespace

// Several rows and the cache may hold the same block, so it must not change once it is published;
// edits go through EditTexts.
struct ExecOrderRow::Texts {
    QString AccountId, Broker, Platform, Login, Server, ColorHex, Symbol, Route, OrderType, TimeInForce, Comment;

    // Derived from the texts above; Derive() makes them again after a change.
    QString AccountPrimaryDisplay, Initial, ColorBrush, AccountTablePrimary, AccountKvText, TypeUpper;
    bool TwoDecimalPrices = false;
    bool RouteShown = false;

    // The first step has to stay first, as the initial, the table name and the broker test below
    // all read AccountPrimaryDisplay.
    void Derive() {
        AccountPrimaryDisplay = IsBlankText(Server) ? Broker : Server;
        Initial = FirstCharacter(AccountPrimaryDisplay);
        ColorBrush = BrushOf(ColorHex);
        AccountTablePrimary = IsBlankText(Login) ? AccountPrimaryDisplay : u'#' + Login;
        // The broker is left out when it is already the primary name. Login 1001, server S1 and
        // broker B1 give "1001 · B1"; with a blank server the broker becomes the primary name and
        // the text is "1001". With neither login nor separate broker, the account id is used.
        const bool brokerShown = !Broker.isEmpty() && Broker != AccountPrimaryDisplay;
        if (!Login.isEmpty() && brokerShown) {
            AccountKvText.clear();
            AccountKvText.reserve(Login.size() + 3 + Broker.size());
            AccountKvText += Login;
            AccountKvText += QStringView(u" · ");
            AccountKvText += Broker;
        } else if (!Login.isEmpty()) {
            AccountKvText = Login;
        } else if (brokerShown) {
            AccountKvText = Broker;
        } else {
            AccountKvText = AccountId;
        }
        TypeUpper = UpperInvariant(OrderType);
        TwoDecimalPrices = UsesTwoDecimalPrices(Symbol);
        // A route stored as a lone dash counts as none, so OrderMetaText doesn't print an empty
        // part.
        RouteShown = !IsBlankText(Route) && Route != Dash && Route != QLatin1String("-");
    }
};

// The shared texts of a record: the last few blocks made on this thread are kept with the
// record texts they came from (a few accounts and one or two kinds of order per screen).
std::shared_ptr<const ExecOrderRow::Texts> ExecOrderRow::TextsOf(const ExecOrderDto& dto) {
    constexpr std::size_t FieldCount = 11;
    // Must list the fields in the same order as the targets below. Both are walked with one index,
    // so a swapped pair would put a text under the wrong name.
    const std::array<const std::string*, FieldCount> fields{&dto.AccountId, &dto.Broker,   &dto.Platform,
                                                            &dto.Login,     &dto.Server,   &dto.ColorHex,
                                                            &dto.Symbol,    &dto.Route,    &dto.OrderType,
                                                            &dto.TimeInForce, &dto.Comment};
    struct Entry {
        std::array<std::string, FieldCount> Key;
        std::shared_ptr<const ExecOrderRow::Texts> Value;
    };
    // One cache per thread, so no lock is needed. A block that drops out of it lives on as long as
    // a row holds it.
    thread_local std::array<Entry, 16> entries;
    thread_local std::size_t next = 0;
    const auto matches = [&](const Entry& entry) {
        for (std::size_t i = 0; i < FieldCount; ++i) {
            if (entry.Key[i] != *fields[i]) return false;
        }
        return true;
    };
    for (const Entry& entry : entries) {
        // The null test is needed because an unused slot has empty keys, which would match a
        // record whose eleven strings are all empty and return a null block.
        if (entry.Value && matches(entry)) return entry.Value;
    }
    auto texts = std::make_shared<ExecOrderRow::Texts>();
    QString* const targets[FieldCount] = {&texts->AccountId, &texts->Broker,   &texts->Platform, &texts->Login,
                                          &texts->Server,    &texts->ColorHex, &texts->Symbol,   &texts->Route,
                                          &texts->OrderType, &texts->TimeInForce, &texts->Comment};
    Entry& entry = entries[next];
    // Slots are refilled in turn, with 0 following 15, so the block made longest ago gives way,
    // even if it was used a moment ago.
    next = (next + 1) % entries.size();
    for (std::size_t i = 0; i < FieldCount; ++i) {
        *targets[i] = SharedText(*fields[i]);
        entry.Key[i].assign(*fields[i]);
    }
    // Has to run before the block is stored, since it is read-only from then on.
    texts->Derive();
    entry.Value = std::move(texts);
    return entry.Value;
}

// The values for m_dto are matched by position, so a new field has to be added at the same place
// in both lists. The profit is split into a known flag and an amount that is zero when unknown, so
// readers must look at the flag before they trust the amount.
ExecOrderRow::ExecOrderRow(const ExecOrderDto& dto, std::shared_ptr<const Norv::Base::ITimeProvider> clock,
                           QObject* parent)
    : ObservableObject(parent),
      m_dto{dto.Role,
            dto.Side,
            dto.Status,
            dto.ReqMs,
            dto.FillMs,
            dto.HasSlippage,
            dto.Pnl.IsKnown(),
            dto.HasFeeBreakdown,
            dto.Lot,
            dto.Px,
            dto.Slip,
            dto.Pnl.ValueOr(Decimal()),
            dto.Commission,
            dto.Swap,
            dto.Created,
            dto.PointSize,
            dto.RequestedPrice,
            dto.ClosePrice,
            dto.OpenSubmittedAt,
            dto.OpenConfirmedAt,
            dto.CloseSubmittedAt,
            dto.CloseConfirmedAt,
            dto.HasFillPrice,
            dto.ClosedAtBroker,
            dto.FailureMessage},
      m_clock(clock ? std::move(clock) : SystemClock()),
      m_texts(TextsOf(dto)),
      m_strategy(SharedStrategy(dto.Strategy)),
      m_ticket(FromUtf8(dto.Ticket)),
      m_setId(SharedText(dto.SetId)),
      m_orderId(dto.OrderId) {}

bool ExecOrderRow::CanClose() const { return LegStatus::CanCloseFromRow(m_dto.Status, !m_ticket.isEmpty()); }

ExecOrderRow* ExecOrderRow::FromDto(const ExecOrderDto& dto, std::shared_ptr<const Norv::Base::ITimeProvider> clock,
                                    QObject* parent) {
    // With a parent, Qt deletes the row together with it; without one, the caller has to.
    return new ExecOrderRow(dto, std::move(clock), parent);
}

// --- shared formatters ---

QString ExecOrderRow::FormatTime(const Instant& instant) {
    // "HH:mm:ss.fff" written by hand: rows format many times per screen.
    const std::int64_t ofDay = LocalClockTicks(instant) % TicksPerDay;
    const int ms = static_cast<int>(ofDay / 10'000 % 1000);
    const int totalSeconds = static_cast<int>(ofDay / 10'000'000);
    const int parts[] = {totalSeconds / 3600, totalSeconds / 60 % 60, totalSeconds % 60};
    // Exactly filled: eight places for the time, one for the point and three for the milliseconds.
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
    // Whole local days are compared, not elapsed hours: at 00:01, an order from 23:59 two minutes
    // earlier already counts as yesterday. Any other day, a future one included, gets month and
    // day.
    const std::int64_t day = clock / TicksPerDay;
    const std::int64_t today = LocalClockTicks(now) / TicksPerDay;
    if (day == today) return settings ? settings->Translate(QStringLiteral("ExecLogDateToday")) : QStringLiteral("Today");
    if (day == today - 1) {
        return settings ? settings->Translate(QStringLiteral("ExecLogDateYesterday")) : QStringLiteral("Yesterday");
    }
    // "MMM d" written by hand.
    const Norv::Base::Culture& culture = settings ? settings->Culture() : Norv::Base::Culture::Invariant();
    // The ticks are already in local time. Wrapping them as UTC only serves to split them into
    // month and day; another conversion would shift them twice.
    const Instant local = Instant::FromUtcTicks(clock);
    QString text;
    text.reserve(12);
    AppendUtf8(text, culture.DateNames().AbbreviatedMonthNames[static_cast<std::size_t>(local.Month() - 1)]);
    text += u' ';
    AppendInt(text, local.Day());
    return text;
}

QString ExecOrderRow::FormatSignedDollar(const Decimal& value) {
    return FigureFormat::Money(Figure::Known(value), FigureFormat::MoneySign::Signed);
}

Decimal ExecOrderRow::ToSymbolPoints(const Decimal& priceDifference, const QString& symbol,
                                     const std::optional<Decimal>& pointSize) {
    static const Decimal Cent = Decimal::Parse("0.01");
    static const Decimal Pip = Decimal::Parse("0.00001");
    // A point size of zero or below is treated like a missing one, which also rules out a division
    // by zero. Without a size, 0.00012 on "EURUSD" gives 12 points and 0.03 on "USDJPY" gives 3.
    const Decimal point =
        pointSize && *pointSize > Decimal() ? *pointSize : (UsesTwoDecimalPrices(symbol) ? Cent : Pip);
    return Decimal::Round(priceDifference / point, 2);
}

QString ExecOrderRow::FormatPoints(const Decimal& points, bool signedValue, const ITranslator* settings) {
    const Decimal magnitude = Decimal::Abs(points);
    QString text;
    text.reserve(16);
    if (points < Decimal()) {
        text += MinusSign;
    } else if (signedValue && points > Decimal()) {
        // Zero gets no sign, even when one is asked for.
        text += u'+';
    }
    // Whole amounts are written without decimals, others with up to two and no trailing zeros: 12
    // gives "12", 1.50 gives "1.5" and -0.25 gives "−0.25".
    const bool whole = Decimal::Truncate(magnitude) == magnitude;
    AppendFixed(text, magnitude, whole ? 0 : 2, !whole);
    if (settings) return KeyFormat(*settings, QStringLiteral("ExecLogPointsFmt"), text);
    text += QLatin1String(" pts");
    return text;
}

QString ExecOrderRow::FormatSlipInline(bool hasData, const Decimal& points, const ITranslator* settings) {
    if (!hasData) return Dash;
    if (points == Decimal()) {
        const QString slip = FormatPoints(points, true, settings);
        return settings ? KeyFormat(*settings, QStringLiteral("ExecLogSlipInlineFmt"), slip) : QStringLiteral("slip ") + slip;
    }
    const QString magnitude = FormatPoints(Decimal::Abs(points), false, settings);
    if (points < Decimal()) {
        return settings ? KeyFormat(*settings, QStringLiteral("ExecLogSlipImprovementFmt"), magnitude)
                        : QStringLiteral("improved ") + magnitude;
    }
    return settings ? KeyFormat(*settings, QStringLiteral("ExecLogSlipAdverseFmt"), magnitude)
                    : QStringLiteral("worse ") + magnitude;
}

// --- state ---

void ExecOrderRow::SetIsExpanded(bool value) {
    // Setting the same value raises no events; a real change is announced both before and after.
    if (m_isExpanded == value) return;
    OnPropertyChanging(QStringLiteral("IsExpanded"));
    m_isExpanded = value;
    OnPropertyChanged(QStringLiteral("IsExpanded"));
}

// Copies before writing, because the current block may be shared with other rows and the cache.
// The derived texts are made again before the copy replaces it. The new block stays out of the
// cache and no change event is raised here.
template<class Edit>
void ExecOrderRow::EditTexts(Edit&& edit) {
    auto texts = std::make_shared<Texts>(*m_texts);
    edit(*texts);
    texts->Derive();
    m_texts = std::move(texts);
}

void ExecOrderRow::SetPlatform(const QString& value) {
    EditTexts([&](Texts& texts) { texts.Platform = value; });
}

void ExecOrderRow::SetSymbol(const QString& value) {
    EditTexts([&](Texts& texts) { texts.Symbol = value; });
    // Without a point size of its own the order is measured by its symbol, so the kept result may
    // no longer hold.
    m_slipPoints.reset();
}

void ExecOrderRow::SetRoute(const QString& value) {
    EditTexts([&](Texts& texts) { texts.Route = value; });
}

void ExecOrderRow::SetTimeInForce(const QString& value) {
    EditTexts([&](Texts& texts) { texts.TimeInForce = value; });
}

void ExecOrderRow::SetComment(const QString& value) {
    EditTexts([&](Texts& texts) { texts.Comment = value; });
}

// Makes a new object instead of writing to the current one, which other rows may share.
void ExecOrderRow::SetStrategy(const ExecStrategyRef& value) { m_strategy = std::make_shared<const ExecStrategyRef>(value); }

QString ExecOrderRow::AccountId() const { return m_texts->AccountId; }
QString ExecOrderRow::Broker() const { return m_texts->Broker; }
QString ExecOrderRow::Platform() const { return m_texts->Platform; }
QString ExecOrderRow::Login() const { return m_texts->Login; }
QString ExecOrderRow::Server() const { return m_texts->Server; }
QString ExecOrderRow::ColorHex() const { return m_texts->ColorHex; }
QString ExecOrderRow::Symbol() const { return m_texts->Symbol; }
QString ExecOrderRow::Route() const { return m_texts->Route; }
QString ExecOrderRow::OrderType() const { return m_texts->OrderType; }
QString ExecOrderRow::TimeInForce() const { return m_texts->TimeInForce; }
QString ExecOrderRow::Comment() const { return m_texts->Comment; }

void ExecOrderRow::OnLanguageChanged() {
    // Translated texts aren't stored in the row, so announcing a change is enough for views to
    // read them in the new language. A property has to be named here to be announced.
    static const std::array<QString, 11> Names{
        QStringLiteral("StatusText"),      QStringLiteral("DateText"),       QStringLiteral("SideText"),
        QStringLiteral("SideLotText"),     QStringLiteral("FinalStepLabel"), QStringLiteral("FinalStepLabelUpper"),
        QStringLiteral("OrderMetaText"),   QStringLiteral("SlipText"),       QStringLiteral("SlipPipText"),
        QStringLiteral("SlipInlineText"),  QStringLiteral("SlipSignalText")};
    for (const QString& name : Names) OnPropertyChanged(name);
}

QString ExecOrderRow::Tr(const char* key, const QString& fallback) const {
    return m_settings ? m_settings->Translate(QString::fromLatin1(key)) : fallback;
}

QString ExecOrderRow::FormatPrice(const Decimal& price) const {
    return Number(price, m_texts->TwoDecimalPrices ? "0.00" : "0.00000");
}

// Saves the temporary text that FormatPrice makes. The decimals must match the formats there, or
// the same price would look different alone and in a range.
void ExecOrderRow::AppendPrice(QString& out, const Decimal& price) const {
    if (price < Decimal()) {
        out += FormatPrice(price);
        return;
    }
    AppendFixed(out, price, m_texts->TwoDecimalPrices ? 2 : 5, false);
}

void ExecOrderRow::AppendLotLot(QString& out) const {
    if (m_dto.Lot < Decimal()) out += LotText();
    else AppendFixed(out, m_dto.Lot, 2, false);
    out += QLatin1String(" lot");
}

// --- derived values ---

// Read by most slip texts and flags; the division is the costly part.
Decimal ExecOrderRow::SlipPoints() const {
    // Worked out on first use and kept. This writes to the row inside a const method without a
    // lock, so one row must not be read from several threads at once.
    if (!m_slipPoints) m_slipPoints = ToSymbolPoints(m_dto.Slip, m_texts->Symbol, m_dto.PointSize);
    return *m_slipPoints;
}

// The parts are added with their signs, so a charge lowers the result only if stored as negative:
// 10.00, -0.70 and -0.30 give 9.00. An unknown profit counts as zero here, which is why NetText
// checks for it first.
Decimal ExecOrderRow::Net() const { return m_dto.Pnl + m_dto.Commission + m_dto.Swap; }

BadgeKind ExecOrderRow::StatusKind() const { return LegStatus::Badge(m_dto.Status); }

// The creation time stands in for a missing submit time, so the open steps have a start to count
// from.
Instant ExecOrderRow::EffectiveOpenSubmittedAt() const { return m_dto.OpenSubmittedAt.value_or(m_dto.Created); }

std::optional<Instant> ExecOrderRow::FilledAt() const {
    if (!m_dto.FillMs) return std::nullopt;
    // Submitted at 10:00:00.000 with a fill time of 250 ms gives 10:00:00.250.
    return EffectiveOpenSubmittedAt() + Norv::Base::TimeSpan::FromMilliseconds(*m_dto.FillMs);
}

std::optional<Instant> ExecOrderRow::EffectiveOpenConfirmedAt() const {
    if (m_dto.OpenConfirmedAt) return m_dto.OpenConfirmedAt;
    // Without a recorded confirmation the time is derived from the fill duration, but only for a
    // leg that has both a fill price and a filled status. Otherwise there is none and the texts
    // show a dash.
    if (m_dto.HasFillPrice && LegStatus::HasFilled(m_dto.Status)) return FilledAt();
    return std::nullopt;
}

// --- texts ---

// A leg the broker gave no ticket shows none.
QString ExecOrderRow::TicketText() const { return m_ticket.isEmpty() ? QStringLiteral("#\u2014") : u'#' + m_ticket; }

// Differs from TicketText only without a ticket: a bare dash here, a "#" and a dash there.
QString ExecOrderRow::TicketLabel() const { return m_ticket.isEmpty() ? QStringLiteral("—") : u'#' + m_ticket; }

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

QString ExecOrderRow::AccountPrimaryDisplay() const { return m_texts->AccountPrimaryDisplay; }
QString ExecOrderRow::Initial() const { return m_texts->Initial; }
QString ExecOrderRow::ColorBrush() const { return m_texts->ColorBrush; }
QString ExecOrderRow::AccountTablePrimary() const { return m_texts->AccountTablePrimary; }
QString ExecOrderRow::AccountTableSecondary() const { return m_texts->AccountPrimaryDisplay; }
QString ExecOrderRow::AccountKvText() const { return m_texts->AccountKvText; }

QString ExecOrderRow::AccountSubtitle() const {
    const Texts& t = *m_texts;
    const bool brokerShown = !t.Broker.isEmpty() && t.Broker != t.AccountPrimaryDisplay;
    const QString platformTail = t.Platform.isEmpty() ? QString() : QStringLiteral(" · ") + t.Platform;
    // At most two parts are shown, and the platform gives way to a separate broker: "1001 · B1"
    // with one, "1001 · P1" without. Lacking a login it is "B1 · P1", then the platform alone, and
    // last the account id.
    if (!t.Login.isEmpty()) return brokerShown ? t.Login + QStringLiteral(" · ") + t.Broker : t.Login + platformTail;
    if (brokerShown) return t.Broker + platformTail;
    return t.Platform.isEmpty() ? t.AccountId : t.Platform;
}

// A side other than Sell maps to Buy, as in SideText, while SideIsBuy tests for Buy itself.
PosSide ExecOrderRow::PosSide() const { return m_dto.Side == ExecSide::Sell ? PosSide::Sell : PosSide::Buy; }

bool ExecOrderRow::SideIsBuy() const { return m_dto.Side == ExecSide::Buy; }
bool ExecOrderRow::SideIsSell() const { return m_dto.Side == ExecSide::Sell; }

QString ExecOrderRow::SideText() const {
    return m_dto.Side == ExecSide::Sell ? Tr("OrderSideSell", QStringLiteral("SELL")) : Tr("OrderSideBuy", QStringLiteral("BUY"));
}

QString ExecOrderRow::LotText() const { return Number(m_dto.Lot, "0.00"); }
QString ExecOrderRow::LotUnitText() const { return LotText() + QStringLiteral(" lot"); }
QString ExecOrderRow::LotLotText() const {
    QString text;
    text.reserve(16);
    AppendLotLot(text);
    return text;
}

QString ExecOrderRow::SideLotText() const {
    const QString side = SideText();
    QString text;
    // Three places for the separator and the 16 that LotLotText reserves; a longer text still
    // fits, at the cost of another allocation.
    text.reserve(side.size() + 19);
    text += side;
    text += QStringView(u" · ");
    AppendLotLot(text);
    return text;
}

QString ExecOrderRow::PxText() const { return m_dto.HasFillPrice ? FormatPrice(m_dto.Px) : Dash; }
QString ExecOrderRow::RequestedPriceText() const {
    return m_dto.RequestedPrice ? FormatPrice(*m_dto.RequestedPrice) : Dash;
}
QString ExecOrderRow::ClosePriceText() const { return m_dto.ClosePrice ? FormatPrice(*m_dto.ClosePrice) : Dash; }
QString ExecOrderRow::PriceRangeText() const {
    // A range needs both ends. Without a close price the fill price stands alone, and without a
    // fill price the result is a dash, even if a close price exists.
    if (!m_dto.ClosePrice || !m_dto.HasFillPrice) return PxText();
    QString text;
    text.reserve(32);
    AppendPrice(text, m_dto.Px);
    text += QStringView(u" → ");
    AppendPrice(text, *m_dto.ClosePrice);
    return text;
}

QString ExecOrderRow::TypeUpper() const { return m_texts->TypeUpper; }

QString ExecOrderRow::OrderMetaText() const {
    const QString label = Tr("ExecLogTicketLabel", QStringLiteral("Ticket "));
    const Texts& texts = *m_texts;
    QString text;
    // Adds up the full length, so the text is allocated once: each 3 is a separator, and the 1 is
    // the "#" before the ticket or the dash that replaces it.
    text.reserve(label.size() + 1 + m_ticket.size() + 3 + texts.TypeUpper.size() + 3 + texts.TimeInForce.size() +
                 (texts.RouteShown ? 3 + texts.Route.size() : 0));
    text += label;
    text += TicketLabel();
    text += QStringView(u" · ");
    text += texts.TypeUpper;
    text += QStringView(u" · ");
    text += texts.TimeInForce;
    if (texts.RouteShown) {
        text += QStringView(u" · ");
        text += texts.Route;
    }
    return text;
}

QString ExecOrderRow::FillText() const {
    // Never filled, or filled with no confirmed open read: no fill time.
    if (!m_dto.HasFillPrice || !m_dto.FillMs) return Dash;
    QString text;
    text.reserve(16);
    AppendInt(text, *m_dto.FillMs);
    text += QLatin1String("ms");
    return text;
}

// The data flag is tested first, so rows without slippage skip the division. Zero points count as
// neither adverse nor improved.
bool ExecOrderRow::SlipIsAdverse() const { return m_dto.HasSlippage && SlipPoints() > Decimal(); }
bool ExecOrderRow::SlipIsImprovement() const { return m_dto.HasSlippage && SlipPoints() < Decimal(); }
bool ExecOrderRow::HasSlipSignal() const { return SlipIsAdverse() || SlipIsImprovement(); }

QString ExecOrderRow::SlipText() const {
    return m_dto.HasSlippage ? FormatPoints(SlipPoints(), true, m_settings) : Dash;
}
QString ExecOrderRow::SlipPipText() const { return SlipText(); }

QString ExecOrderRow::SlipInlineText() const {
    // Without data a zero is passed to spare the division; FormatSlipInline returns the dash
    // before it looks at the points.
    return FormatSlipInline(m_dto.HasSlippage, m_dto.HasSlippage ? SlipPoints() : Decimal(), m_settings);
}

QString ExecOrderRow::SlipSignalText() const {
    if (SlipIsImprovement()) return Tr("ExecLogSlipImprovementTag", QStringLiteral("FAV"));
    if (SlipIsAdverse()) return Tr("ExecLogSlipAdverseTag", QStringLiteral("ADV"));
    return QString();
}

// An order without a stored profit has no money figure to show: its dash is neutral.
Figure ExecOrderRow::ShownPnl() const {
    // An open leg is worth what it is now; without a live figure, what its broker booked so far.
    if (m_liveProfit) return *m_liveProfit;
    return Figure::When(LegStatus::HasFilled(m_dto.Status) && m_dto.HasPnl, m_dto.Pnl);
}

void ExecOrderRow::SetLiveProfit(const Figure& value) {
    // Only an open leg takes live figures; for any other the stored profit stands.
    if (!LegStatus::IsOpen(m_dto.Status)) return;
    // Nothing to do if the reading equals the one held, or if none is held and the new one is
    // unknown too.
    if (m_liveProfit ? m_liveProfit->SameReading(value) : !value.IsKnown()) return;
    const Figure was = ShownPnl();
    // An unknown reading clears the live figure, so ShownPnl falls back to the stored profit.
    m_liveProfit = value.IsKnown() ? std::make_unique<const Figure>(value) : nullptr;
    // Compares what is shown and not what is stored: a first live figure equal to the booked
    // profit is kept, but raises no signal.
    if (!(ShownPnl() == was)) emit LiveProfitChanged();
}

QString ExecOrderRow::PnlText() const { return FigureFormat::Money(ShownPnl(), FigureFormat::MoneySign::Signed); }

FigureTone ExecOrderRow::PnlTone() const { return FigureFormat::Tone(ShownPnl()); }

bool ExecOrderRow::PnlIsPositive() const { return FigureFormat::Tone(ShownPnl()) == FigureTone::Up; }
bool ExecOrderRow::PnlIsNegative() const { return FigureFormat::Tone(ShownPnl()) == FigureTone::Down; }

QString ExecOrderRow::CommissionText() const {
    return m_dto.HasFeeBreakdown ? FormatSignedDollar(m_dto.Commission) : Dash;
}
QString ExecOrderRow::SwapText() const { return m_dto.HasFeeBreakdown ? FormatSignedDollar(m_dto.Swap) : Dash; }

QString ExecOrderRow::NetText() const {
    if (!LegStatus::HasFilled(m_dto.Status) || !m_dto.HasPnl) return Dash;
    // Without a fee breakdown the profit is shown on its own: 10.00 with fees of -1.00 reads as
    // 9.00 with a breakdown and as 10.00 without.
    return FormatSignedDollar(m_dto.HasFeeBreakdown ? Net() : m_dto.Pnl);
}

// Zero counts as positive here.
bool ExecOrderRow::NetIsPositive() const { return Net() >= Decimal(); }

QString ExecOrderRow::StatusText() const {
    return LegStatus::Text(m_dto.Status, m_dto.FailureMessage, m_dto.ClosedAtBroker, m_settings);
}

QString ExecOrderRow::StatusBadgeText() const {
    return LegStatus::BadgeText(m_dto.Status, m_dto.ClosedAtBroker, m_settings);
}

QString ExecOrderRow::TimeText() const { return FormatTime(m_dto.Created); }
// The clock is asked on each read, so "Today" turns into "Yesterday" on the first read after
// midnight.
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
    // The close request is the point the close steps are measured from, so its own offset is
    // fixed.
    return m_dto.CloseSubmittedAt ? QStringLiteral("+0ms") : Dash;
}

QString ExecOrderRow::CloseConfirmedTime() const {
    return m_dto.CloseConfirmedAt ? FormatTime(*m_dto.CloseConfirmedAt) : Dash;
}
QString ExecOrderRow::CloseConfirmedOffsetText() const {
    if (m_dto.CloseSubmittedAt) return FormatOffset(*m_dto.CloseSubmittedAt, m_dto.CloseConfirmedAt);
    // A confirmation without a recorded request has no start to measure from and is shown as the
    // zero point itself; with neither time there is a dash.
    return m_dto.CloseConfirmedAt ? QStringLiteral("+0ms") : Dash;
}

// The last step is the close once it is confirmed, and the open confirmation until then.
// FinalStepOffsetText must choose the same way, or time and offset would belong to different
// steps.
QString ExecOrderRow::FinalStepTime() const {
    return m_dto.CloseConfirmedAt ? CloseConfirmedTime() : OpenConfirmedTime();
}
QString ExecOrderRow::FinalStepOffsetText() const {
    return m_dto.CloseConfirmedAt ? CloseConfirmedOffsetText() : OpenConfirmedOffsetText();
}

QString ExecOrderRow::FinalStepLabel() const {
    return LegStatus::FinalStepText(m_dto.Status, m_settings);
}

// Upper-cased after translation, so it follows the current language.
QString ExecOrderRow::FinalStepLabelUpper() const { return UpperInvariant(FinalStepLabel()); }
bool ExecOrderRow::FinalStepIsFailure() const { return LegStatus::FinalStepIsFailure(m_dto.Status); }

} // namespace Norv::Vorerev::App::Services
