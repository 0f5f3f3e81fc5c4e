/*
 * Presents one leg of a position as a row: account, side, ticket, fill, current price, profit,
 * slippage and status. Account and order are fixed at construction, while the rest arrives through
 * setters that raise the properties depending on it. Prices and lots show a dash until there is a
 * fill. Staleness and age follow from the live figures, a limit and the time last given to AgeTo,
 * so setters that touch them compare the values before and after.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalAccountItem.h"

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Decimal;

namespace {
// Stands for a figure that is not known.
const QString Dash = QStringLiteral("\u2014");
bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }
} // namespace

PositionRow::PositionRow(Account account, Order order, AppSettingsViewModel* settings, QObject* parent)
    : ObservableObject(parent), m_account(std::move(account)), m_order(std::move(order)), m_settings(settings) {
    // The digits become part of a number format, where a negative count would make no valid
    // precision.
    if (m_order.Digits < 0) m_order.Digits = 0;
    const QString display = AccountPrimaryDisplay();
    // The initial follows the name shown, so an account that is unbound or has no name gets a
    // question mark.
    m_initial = m_account.IsBound && !display.isEmpty() ? display.left(1) : QStringLiteral("?");
    m_tint = m_account.IsBound ? Home::TerminalAccountItem::ParseColorBrush(m_account.ColorHex)
                               : Home::TerminalAccountItem::ParseColorBrush(QString());
    if (m_settings) {
        m_languageLink = connect(m_settings, &AppSettingsViewModel::LanguageChanged, this,
                                 &PositionRow::RefreshLocalizedText);
    }
}

QString PositionRow::AccountPrimaryDisplay() const {
    if (!m_account.IsBound) return m_account.AccountId;
    // A bound account goes by its server, or by its broker when the server is blank.
    return IsBlank(m_account.Server) ? m_account.Broker : m_account.Server;
}

QString PositionRow::AccountSubText() const {
    QString text = QStringLiteral("#") + (m_account.Login.isEmpty() ? m_account.AccountId : m_account.Login);
    // The company is left out when it would repeat the main line. Server S, broker B and login
    // 1001 give "#1001 · B", but with a blank server the broker is already the main line and only
    // #1001 remains.
    const QString company = m_account.Broker.isEmpty() ? m_account.Platform.toUpper() : m_account.Broker;
    if (!company.isEmpty() && company != AccountPrimaryDisplay()) {
        text += QStringLiteral(" · ") + company;
    }
    return text;
}

QString PositionRow::AccountName() const {
    const QString login = m_account.Login.isEmpty() ? m_account.AccountId : m_account.Login;
    const QString primary = AccountPrimaryDisplay();
    // The login stands alone when there is no other name to put before it or when that name is the
    // login itself.
    return !m_account.IsBound || IsBlank(primary) || primary == login ? login : primary + QStringLiteral(" · ") + login;
}

QString PositionRow::PnlText() const { return FigureFormat::Money(Pnl(), FigureFormat::MoneySign::Signed); }

QString PositionRow::SideLabel() const {
    if (!m_settings) return m_order.Side;
    // Case does not matter, and any side other than BUY is labelled as a sell. Without settings
    // the stored text is shown unchanged.
    const bool buy = m_order.Side.compare(QLatin1String("BUY"), Qt::CaseInsensitive) == 0;
    return m_settings->Translate(buy ? QStringLiteral("PtSideBuy") : QStringLiteral("PtSideSell"));
}

QString PositionRow::TicketText() const {
    // A ticket of zero or less counts as not known.
    return m_ticket > 0 ? QStringLiteral("#") + QString::number(m_ticket) : QStringLiteral("#\u2014");
}

QString PositionRow::LotText() const {
    // Guards the read of the fill volume below.
    if (!HasFill()) return Dash;
    if (!m_settings) {
        return QString::fromStdString(Norv::Base::FormatNumber(*m_fillVolume, "F2")) + QStringLiteral(" lot");
    }
    const std::string format = m_settings->Translate(QStringLiteral("PtLotFmt")).toStdString();
    return QString::fromStdString(Norv::Base::FormatIn(m_settings->Culture(), format, *m_fillVolume));
}

QString PositionRow::Price(const Decimal& value) const {
    // The order's digits set the decimals: with 5 digits, 1.1 shows as 1.10000.
    return QString::fromStdString(Norv::Base::FormatNumber(value, "F" + std::to_string(m_order.Digits)));
}

QString PositionRow::EntryText() const { return HasFill() ? Price(*m_fillPrice) : Dash; }
// No quote read yet is a dash, never a price of 0.
QString PositionRow::CurrentText() const { return HasFill() && m_currentPrice ? Price(*m_currentPrice) : Dash; }

std::optional<Decimal> PositionRow::SlippagePoints() const {
    // Slippage needs a fill, a price difference and a point size; if one is missing the result is
    // empty, not zero.
    if (!HasFill() || !m_slipDifference || !m_pointSize) return std::nullopt;
    return Services::ExecOrderRow::ToSymbolPoints(*m_slipDifference, m_order.Symbol, m_pointSize);
}

QString PositionRow::SlippageText() const {
    const auto points = SlippagePoints();
    return Services::ExecOrderRow::FormatSlipInline(points.has_value(), points.value_or(Decimal()), m_settings.data());
}

bool PositionRow::SlippageIsImprovement() const {
    const auto points = SlippagePoints();
    // Below zero is an improvement and above zero is adverse. Zero or unknown slippage is neither.
    return points && *points < Decimal();
}

bool PositionRow::SlippageIsAdverse() const {
    const auto points = SlippagePoints();
    return points && *points > Decimal();
}

// The status is kept as stored text and turned into the enumeration on each call, so the members
// based on it agree with each other.
Engine::OrderStatus PositionRow::LedgerStatus() const { return Services::LegStatus::FromStored(m_status.toStdString()); }

bool PositionRow::CanCloseAtBroker() const {
    return Services::LegStatus::CanCloseFromRow(LedgerStatus(), !m_brokerOrderId.isEmpty());
}

QString PositionRow::StatusText() const {
    // An empty message is passed on as no reason at all.
    const std::optional<std::string> reason =
        m_failureMessage.isEmpty() ? std::nullopt : std::optional<std::string>(m_failureMessage.toStdString());
    return Services::LegStatus::Text(LedgerStatus(), reason, false, m_settings.data());
}

QString PositionRow::StatusNote() const {
    // An opened leg is the normal case and gets no note.
    return LedgerStatus() == Engine::OrderStatus::Opened ? QString() : StatusText();
}

bool PositionRow::NeedsAttention() const { return Services::LegStatus::NeedsAttention(LedgerStatus()); }

void PositionRow::SetIsCloseArmed(bool value) { SetProperty(m_isCloseArmed, value, "IsCloseArmed"); }

void PositionRow::SetTicket(std::int64_t value) {
    if (m_ticket == value) return;
    m_ticket = value;
    OnPropertyChanged(QStringLiteral("TicketText"));
}

void PositionRow::SetBrokerOrderId(const QString& value) {
    if (m_brokerOrderId == value) return;
    // The answer depends on both the status and the broker's order id, so it is read before and
    // after the write and raised only if it flips.
    const bool could = CanCloseAtBroker();
    m_brokerOrderId = value;
    if (could != CanCloseAtBroker()) OnPropertyChanged(QStringLiteral("CanCloseAtBroker"));
}

void PositionRow::SetStatus(const QString& value) {
    if (m_status == value) return;
    const bool could = CanCloseAtBroker();
    m_status = value;
    if (could != CanCloseAtBroker()) OnPropertyChanged(QStringLiteral("CanCloseAtBroker"));
    OnPropertyChanged(QStringLiteral("StatusText"));
}

void PositionRow::SetFailureMessage(const QString& value) {
    if (m_failureMessage == value) return;
    m_failureMessage = value;
    OnPropertyChanged(QStringLiteral("StatusText"));
}

void PositionRow::SetFill(std::optional<Decimal> price, std::optional<Decimal> volume) {
    // These are read before the write because they are computed from the fields about to change;
    // read later, they would show no difference.
    const FigureTone wasTone = PnlTone();
    const bool wasStale = IsStale();
    const QString wasAge = AgeText();
    m_fillPrice = std::move(price);
    m_fillVolume = std::move(volume);
    RaiseFigures();
    if (wasTone != PnlTone()) OnPropertyChanged(QStringLiteral("PnlIsPositive"));
    RaiseAge(wasStale, wasAge);
}

void PositionRow::SetCurrentPrice(const Decimal& value, const std::optional<Norv::Base::Instant>& readAt) {
    const bool wasStale = IsStale();
    const QString wasAge = AgeText();
    m_currentPrice = value;
    // An empty read time replaces the earlier one, so the new price does not inherit an old age.
    m_currentPriceAt = readAt;
    OnPropertyChanged(QStringLiteral("CurrentText"));
    RaiseAge(wasStale, wasAge);
}

Figure PositionRow::CurrentPrice() const {
    if (!HasFill() || !m_currentPrice) return Figure();
    // A price without a read time still counts as known, but gives Live nothing to measure age by.
    return m_currentPriceAt ? Figure::Read(*m_currentPrice, *m_currentPriceAt) : Figure::Known(*m_currentPrice);
}

void PositionRow::SetPnl(const Figure& value) {
    const FigureTone wasTone = PnlTone();
    const bool wasStale = IsStale();
    const QString wasAge = AgeText();
    m_pnl = value;
    OnPropertyChanged(QStringLiteral("PnlText"));
    // The tone is compared, not the amount, so a profit that moves from 5 to 8 raises only its
    // text.
    if (wasTone != PnlTone()) OnPropertyChanged(QStringLiteral("PnlIsPositive"));
    RaiseAge(wasStale, wasAge);
}

Figure PositionRow::Live() const {
    // Each part only for its read time: a sum would drop a price beside a profit not read.
    const Figure pnl = Pnl();
    const Figure price = CurrentPrice();
    // The older of the two reads decides the age. Profit read at 10:00:05 and price at 10:00:02
    // give the price; if only one has a read time, that one is used.
    if (!pnl.ReadAt()) return price;
    if (!price.ReadAt()) return pnl;
    return *price.ReadAt() < *pnl.ReadAt() ? price : pnl;
}

// Nothing is stale until AgeTo has supplied a time.
bool PositionRow::IsStale() const { return m_now && Live().IsStaleAt(*m_now, m_staleAfter); }

void PositionRow::SetStaleAfter(const Norv::Base::TimeSpan& limit) {
    const bool wasStale = IsStale();
    const QString wasAge = AgeText();
    m_staleAfter = limit;
    // A new limit can change staleness with no new figure and no time passing.
    RaiseAge(wasStale, wasAge);
}

QString PositionRow::AgeText() const {
    if (!m_now || !m_settings) return {};
    return FigureFormat::StaleAge(Live(), *m_now, m_staleAfter, *m_settings);
}

void PositionRow::AgeTo(const Norv::Base::Instant& now) {
    const bool wasStale = IsStale();
    const QString wasAge = AgeText();
    // Time moves only through this call, so a row that is not aged keeps its last state.
    m_now = now;
    RaiseAge(wasStale, wasAge);
}

// Expects the values from before the change and compares them with the current ones, so a clock
// tick that alters neither raises nothing.
void PositionRow::RaiseAge(bool wasStale, const QString& wasAge) {
    if (wasStale != IsStale()) OnPropertyChanged(QStringLiteral("IsStale"));
    if (wasAge != AgeText()) OnPropertyChanged(QStringLiteral("AgeText"));
}

void PositionRow::SetSlippage(std::optional<Decimal> priceDifference, std::optional<Decimal> pointSize) {
    m_slipDifference = std::move(priceDifference);
    m_pointSize = std::move(pointSize);
    RaiseSlippage();
}

// Lists the texts that depend on the language or culture. They are computed on read, so raising
// them is enough.
void PositionRow::RefreshLocalizedText() {
    OnPropertyChanged(QStringLiteral("StatusText"));
    OnPropertyChanged(QStringLiteral("AgeText"));
    OnPropertyChanged(QStringLiteral("SideLabel"));
    OnPropertyChanged(QStringLiteral("LotText"));
    OnPropertyChanged(QStringLiteral("SlippageText"));
}

// Covers each text that turns from a dash to a figure with the fill, and slippage, which also
// needs one.
void PositionRow::RaiseFigures() {
    OnPropertyChanged(QStringLiteral("PnlText"));
    OnPropertyChanged(QStringLiteral("LotText"));
    OnPropertyChanged(QStringLiteral("EntryText"));
    OnPropertyChanged(QStringLiteral("CurrentText"));
    RaiseSlippage();
}

// The text and both flags come from the same points, so they are raised together.
void PositionRow::RaiseSlippage() {
    OnPropertyChanged(QStringLiteral("SlippageText"));
    OnPropertyChanged(QStringLiteral("SlippageIsImprovement"));
    OnPropertyChanged(QStringLiteral("SlippageIsAdverse"));
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
