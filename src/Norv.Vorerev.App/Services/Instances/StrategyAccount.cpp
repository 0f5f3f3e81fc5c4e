/*
 * Holds one trading account as an observable row and derives its display texts. The setters pass
 * through Change, which announces a property only when its value differs, and two of them also
 * announce a shortened form that depends on the value. The display methods compute their text on
 * each call, except ColorBrush, which keeps its last result.
 */
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"

namespace Norv::Vorerev::App::Services {

using Norv::Base::Decimal;

namespace {

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

// True for an empty text as well, so the caller has to check the length itself.
bool IsHexDigits(QStringView text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex) return false;
    }
    return true;
}

} // namespace

StrategyAccount::StrategyAccount(QObject* parent) : ObservableObject(parent) {}

// Stores and announces only on a difference; these rows raise no "changing" notification.
template<class T>
bool StrategyAccount::Change(T& field, const T& value, const char* name) {
    // The returned flag lets a setter announce dependent properties only after a real change.
    if (field == value) return false;
    field = value;
    OnPropertyChanged(QString::fromLatin1(name));
    return true;
}

void StrategyAccount::SetLeverage(int value) { Change(m_leverage, value, "Leverage"); }
void StrategyAccount::SetConn(ConnState value) { Change(m_conn, value, "Conn"); }
void StrategyAccount::SetBalance(const Decimal& value) { Change(m_balance, value, "Balance"); }
void StrategyAccount::SetEquity(const Decimal& value) {
    // EquityShort has no setter here, so without this call its bindings would keep showing the old
    // figure.
    if (Change(m_equity, value, "Equity")) OnPropertyChanged(QStringLiteral("EquityShort"));
}
void StrategyAccount::SetMargin(const Decimal& value) { Change(m_margin, value, "Margin"); }
void StrategyAccount::SetFreeMargin(const Decimal& value) {
    if (Change(m_freeMargin, value, "FreeMargin")) OnPropertyChanged(QStringLiteral("FreeMarginShort"));
}
void StrategyAccount::SetMarginLevel(const std::optional<Decimal>& value) { Change(m_marginLevel, value, "MarginLevel"); }
void StrategyAccount::SetPingMs(const std::optional<int>& value) { Change(m_pingMs, value, "PingMs"); }

// No margin level gives an invalid QVariant, which keeps "unknown" distinct from a level of zero.
QVariant StrategyAccount::MarginLevelValue() const {
    return m_marginLevel ? QVariant(QString::fromStdString(m_marginLevel->ToString())) : QVariant();
}

QString StrategyAccount::AccountPrimaryDisplay() const { return IsBlank(m_server) ? m_brokerName : m_server; }

QString StrategyAccount::AccountIdDisplay() const {
    // The account id stands in only when the login is absent; a login that is present but empty
    // gives a bare "#".
    return QStringLiteral("#") + (m_login ? *m_login : m_accountId);
}

QString StrategyAccount::AccountPickerDisplay() const {
    return IsBlank(m_server) ? AccountIdDisplay() : AccountIdDisplay() + QStringLiteral(" ") + m_server;
}

QString StrategyAccount::Initial() const {
    const QString primary = AccountPrimaryDisplay();
    if (primary.isEmpty()) return QStringLiteral("?");
    // A character outside the basic plane is one code point of two units.
    return primary.at(0).isHighSurrogate() && primary.size() > 1 ? primary.left(2) : primary.left(1);
}

QString StrategyAccount::LegLabel() const {
    if (m_leg == 2) return QStringLiteral("B");
    if (m_leg == 3) return QStringLiteral("C");
    // A leg number other than 2 or 3 is shown as A.
    return QStringLiteral("A");
}

QString StrategyAccount::ColorBrush() const {
    // Rebuilds only when the colour has changed since the last call. The separate flag is needed
    // for the first call: an empty colour could equal the still empty source, and the unbuilt
    // brush would be returned.
    if (!m_brushBuilt || m_brushSource != m_colorHex) {
        m_brush = BrushOf(m_colorHex);
        m_brushSource = m_colorHex;
        m_brushBuilt = true;
    }
    return m_brush;
}

// Gives an opaque colour in the form #AARRGGBB. "#3fa2c1" becomes "#FF3FA2C1", and "#80ff8800"
// loses its own alpha and becomes "#FFFF8800". A missing "#", a non-hex character or another
// length gives grey.
QString StrategyAccount::BrushOf(const QString& colorHex) {
    static const QString Grey = QStringLiteral("#FF808080");
    if (!colorHex.startsWith(u'#')) return Grey;
    const QStringView digits = QStringView(colorHex).mid(1);
    if (!IsHexDigits(digits)) return Grey;
    if (digits.size() == 6) return QStringLiteral("#FF") + digits.toString().toUpper();
    if (digits.size() == 8) return QStringLiteral("#FF") + digits.mid(2).toString().toUpper();
    return Grey;
}

} // namespace Norv::Vorerev::App::Services
