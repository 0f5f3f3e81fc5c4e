/*
 * Presents one order leg: account labels, side, price, lot, slippage, profit and status. Missing
 * data is tracked by flags or empty values and shown as a dash, never as a zero that looks real.
 * Slippage is stored raw and converted to symbol points on each request, so its texts and its
 * adverse or improved flags rest on the same number. Settings are optional and supply
 * translations.
 */
#include "Norv/Vorerev/App/ViewModels/Home/OrderLeg.h"

#include "RowTexts.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"

namespace Norv::Vorerev::App::ViewModels::Home {

using Norv::Base::Decimal;
using Services::ExecOrderRow;

namespace {

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

QColor OrderLeg::ParseColorBrush(const QString& hex) {
    QColor color = QColor::fromString(hex.trimmed());
    // Text that is not a colour gives a mid grey, and a valid colour loses any transparency, so
    // the result is opaque either way.
    if (!color.isValid()) return QColor(128, 128, 128);
    color.setAlpha(255);
    return color;
}

// The brush is parsed once here, so hex text and brush must change together through this setter.
void OrderLeg::SetColorHex(const QString& value) {
    m_colorHex = value;
    m_colorBrush = ParseColorBrush(value);
}

QString OrderLeg::RoleLabel() const {
    switch (m_role) {
    case LegRole::LegA: return QStringLiteral("A");
    case LegRole::LegB: return QStringLiteral("B");
    case LegRole::LegC: return QStringLiteral("C");
    case LegRole::None: break;
    }
    return Detail::Dash;
}

QString OrderLeg::AccountPrimaryDisplay() const { return IsBlank(m_server) ? m_broker : m_server; }

QString OrderLeg::Initial() const {
    const QString primary = AccountPrimaryDisplay();
    return primary.isEmpty() ? QStringLiteral("?") : primary.left(1);
}

// Avoids repeating what the primary line shows. With login "1001", server "S", broker "B" and
// platform "P" the result is "1001 · B"; if the server is blank, B is already the primary text and
// the result is "1001 · P". Without a login the first case gives "B · P", and the account id is
// the last resort.
QString OrderLeg::AccountSubtitle() const {
    const QString primary = AccountPrimaryDisplay();
    const bool brokerShown = !m_broker.isEmpty() && m_broker != primary;
    const QString platformTail = m_platform.isEmpty() ? QString() : QStringLiteral(" · ") + m_platform;
    if (!m_login.isEmpty()) {
        if (brokerShown) return m_login + QStringLiteral(" · ") + m_broker;
        return m_login + platformTail;
    }
    if (brokerShown) return m_broker + platformTail;
    return m_platform.isEmpty() ? m_accountId : m_platform;
}

bool OrderLeg::IsBuy() const { return m_side.compare(QStringLiteral("buy"), Qt::CaseInsensitive) == 0; }

QString OrderLeg::SideText() const {
    if (m_settings == nullptr) return m_side.toUpper();
    // Any side other than "buy" in any letter case counts as a sell, an empty one included.
    // PosSide follows the same rule.
    return m_settings->Translate(IsBuy() ? QStringLiteral("OrderSideBuy") : QStringLiteral("OrderSideSell"));
}

PosSide OrderLeg::PosSide() const { return IsBuy() ? PosSide::Buy : PosSide::Sell; }

QString OrderLeg::PriceText() const {
    if (!m_hasFillPrice) return Detail::Dash;
    // The symbol's name picks the decimals: 150.5 on "USDJPY" shows as "150.50", 1.085 on "EURUSD"
    // as "1.08500". The match is case-sensitive.
    const bool twoDecimals = m_symbol.endsWith(QStringLiteral("JPY")) || m_symbol.startsWith(QStringLiteral("XA"));
    return QString::fromStdString(Norv::Base::FormatNumber(m_price, twoDecimals ? "F2" : "F5"));
}

QString OrderLeg::LotText() const {
    return QString::fromStdString(Norv::Base::FormatNumber(m_lot, "F2")) + QStringLiteral(" lot");
}

Decimal OrderLeg::SlippagePoints() const { return ExecOrderRow::ToSymbolPoints(m_slip, m_symbol, m_pointSize); }

// Positive points are adverse and negative ones an improvement. Exactly zero is neither, so both
// flags can be false on a leg that has slippage.
bool OrderLeg::SlippageIsAdverse() const { return m_hasSlippage && SlippagePoints() > Decimal(); }

bool OrderLeg::SlippageIsImprovement() const { return m_hasSlippage && SlippagePoints() < Decimal(); }

QString OrderLeg::SlippagePointText() const {
    if (!m_hasSlippage) return Detail::Dash;
    return ExecOrderRow::FormatPoints(SlippagePoints(), true, m_settings.data());
}

QString OrderLeg::SlippageText() const {
    return Detail::FormatSlippage(m_hasSlippage, m_hasSlippage ? SlippagePoints() : Decimal(), m_settings.data());
}

QString OrderLeg::FillMsText() const {
    // Never filled, or filled with no confirmed open read: no fill time.
    if (!m_hasFillPrice || !m_fillMs) return Detail::Dash;
    return QString::number(*m_fillMs) + QStringLiteral("ms");
}

QString OrderLeg::PnlText() const { return FigureFormat::Money(m_pnl, FigureFormat::MoneySign::Signed); }

FigureTone OrderLeg::PnlTone() const { return FigureFormat::Tone(m_pnl); }
bool OrderLeg::PnlIsUp() const { return PnlTone() == FigureTone::Up; }
bool OrderLeg::PnlIsDown() const { return PnlTone() == FigureTone::Down; }

// A leg the broker refused has no ticket: the ledger's own id is never shown as one.
QString OrderLeg::TicketText() const {
    return m_ticket.isEmpty() ? QStringLiteral("#\u2014") : QStringLiteral("#") + m_ticket;
}

QString OrderLeg::StatusText() const {
    return Services::LegStatus::Text(m_status, m_failureMessage, m_closedAtBroker, m_settings.data());
}

} // namespace Norv::Vorerev::App::ViewModels::Home
