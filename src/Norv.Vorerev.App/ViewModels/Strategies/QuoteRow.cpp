/*
 * Turns the ticks of one leg into the texts of its row: bid, ask, spread, time of the last tick
 * and age. ApplyTick stores the prices first and the tick time last; until a time is set, the
 * price, spread and time texts show a dash. Staleness is worked out at each read from the tick
 * time, the limit m_staleAfter and the row's own clock m_now, which AgeTo moves. The methods that
 * change one of those three take the old results first and let RaiseAge announce only what
 * differs.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalAccountItem.h"
#include "Strategies/LocalClock.h"

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Decimal;
using Norv::Base::Instant;

namespace {
const QString Dash = QStringLiteral("\u2014");
bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }
} // namespace

QuoteRow::QuoteRow(LegRole role, Account account, int digits, QObject* parent, const ITranslator* translator)
    : ObservableObject(parent),
      m_role(role),
      m_account(std::move(account)),
      m_digits(digits < 0 ? 0 : digits),
      m_translator(translator) {
    // The age text follows the settings' language by itself, as the other rows' texts do.
    if (const auto* settings = dynamic_cast<const AppSettingsViewModel*>(translator)) {
        connect(settings, &AppSettingsViewModel::LanguageChanged, this, &QuoteRow::RefreshLocalizedText);
    }
    // The initial is the first character of the name the row displays, so the account must already
    // be stored; with neither server nor broker it becomes "?".
    const QString display = AccountPrimaryDisplay();
    m_initial = display.isEmpty() ? QStringLiteral("?") : display.left(1);
    m_tint = Home::TerminalAccountItem::ParseColorBrush(m_account.ColorHex);
}

int QuoteRow::FallbackDigits(const QString& symbol) {
    // The prefix is tested before the suffix and case is ignored: "XAUJPY" gives 2, "usdjpy" gives
    // 3 and "EURUSD" gives 5.
    if (symbol.startsWith(QLatin1String("XAU"), Qt::CaseInsensitive)) return 2;
    if (symbol.endsWith(QLatin1String("JPY"), Qt::CaseInsensitive)) return 3;
    return 5;
}

QString QuoteRow::RoleLabel() const {
    switch (m_role) {
    case LegRole::LegA: return QStringLiteral("A");
    case LegRole::LegB: return QStringLiteral("B");
    case LegRole::LegC: return QStringLiteral("C");
    default: return Dash;
    }
}

QString QuoteRow::AccountPrimaryDisplay() const {
    return IsBlank(m_account.Server) ? m_account.Broker : m_account.Server;
}

QString QuoteRow::SubText() const {
    QString text = QStringLiteral("#") + (m_account.Login.isEmpty() ? m_account.AccountId : m_account.Login);
    // The broker is added only when it is not already the primary text, which happens when the
    // server is blank.
    if (!m_account.Broker.isEmpty() && m_account.Broker != AccountPrimaryDisplay()) {
        text += QStringLiteral(" · ") + m_account.Broker;
    }
    return text;
}

QString QuoteRow::PriceText(const Decimal& price) const {
    if (!m_lastTickAt) return Dash;
    return QString::fromStdString(Norv::Base::FormatNumber(price, "F" + std::to_string(m_digits)));
}

QString QuoteRow::LatencyText() const {
    if (!m_lastTickAt) return Dash;
    return QString::fromStdString(Detail::ToLocalClock(*m_lastTickAt).ToString("HH:mm:ss"));
}

QString QuoteRow::BidText() const { return PriceText(m_bid); }
QString QuoteRow::AskText() const { return PriceText(m_ask); }

QString QuoteRow::SpreadText() const {
    if (!m_lastTickAt) return Dash;
    return QString::fromStdString(Norv::Base::FormatNumber(m_spreadPips, "F0")) + QStringLiteral("p");
}

void QuoteRow::SetBid(const Decimal& value) {
    m_bid = value;
    OnPropertyChanged(QStringLiteral("BidText"));
}

void QuoteRow::SetAsk(const Decimal& value) {
    m_ask = value;
    OnPropertyChanged(QStringLiteral("AskText"));
}

void QuoteRow::SetSpreadPips(const Decimal& value) {
    m_spreadPips = value;
    OnPropertyChanged(QStringLiteral("SpreadText"));
}

// Without a tick this is an empty Figure, not a price of zero.
Figure QuoteRow::Quote() const { return m_lastTickAt ? Figure::Read(m_bid, *m_lastTickAt) : Figure(); }

bool QuoteRow::IsStale() const { return m_now && Quote().IsStaleAt(*m_now, m_staleAfter); }

void QuoteRow::SetStaleAfter(const Norv::Base::TimeSpan& limit) {
    // Both answers must be taken before the field changes, because they are computed on demand and
    // the old ones cannot be recovered afterwards.
    const bool wasStale = IsStale();
    const QString wasAge = AgeText();
    m_staleAfter = limit;
    RaiseAge(wasStale, wasAge);
}

QString QuoteRow::AgeText() const {
    if (!m_now || m_translator == nullptr) return {};
    return FigureFormat::StaleAge(Quote(), *m_now, m_staleAfter, *m_translator);
}

void QuoteRow::AgeTo(const Instant& now) {
    const bool wasStale = IsStale();
    const QString wasAge = AgeText();
    m_now = now;
    RaiseAge(wasStale, wasAge);
}

void QuoteRow::RaiseAge(bool wasStale, const QString& wasAge) {
    if (wasStale != IsStale()) OnPropertyChanged(QStringLiteral("IsStale"));
    if (wasAge != AgeText()) OnPropertyChanged(QStringLiteral("AgeText"));
}

void QuoteRow::SetLastTickAt(const Instant& value) {
    const bool wasStale = IsStale();
    const QString wasAge = AgeText();
    m_lastTickAt = value;
    // A quote that arrives again is fresh at once, not at the next beat.
    if (m_now && *m_now < value) m_now = value;
    // The four texts below are raised even if the prices stayed the same, because the first tick
    // time turns all of them from a dash into values.
    RaiseAge(wasStale, wasAge);
    OnPropertyChanged(QStringLiteral("LatencyText"));
    OnPropertyChanged(QStringLiteral("BidText"));
    OnPropertyChanged(QStringLiteral("AskText"));
    OnPropertyChanged(QStringLiteral("SpreadText"));
}

void QuoteRow::ApplyTick(const Decimal& bid, const Decimal& ask, const Decimal& pointSize, const Instant& at) {
    SetBid(bid);
    SetAsk(ask);
    // A point size of zero or less would make the division meaningless, so the earlier spread
    // stays. With bid 1.10000, ask 1.10012 and point 0.00001 the result is 12, shown as "12p".
    if (pointSize > Decimal()) {
        SetSpreadPips(Decimal::Round((ask - bid) / pointSize, 2));
    }
    // Goes last: on a first tick the setters above raise their names while the texts still read as
    // a dash, and this call raises them again.
    SetLastTickAt(at);
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
