/*
 * Takes the symbol details and status texts of two legs and derives row texts, mismatch flags,
 * hints and an effective digits and point pair for a bound view. Apply stores the four inputs, and
 * the getters compute their results from them on each call, so no derived value is cached. Every
 * change to the inputs must therefore end in AnnounceAll, which makes listeners read the getters
 * again. Differences are judged only when both legs have details; with one leg, its values are
 * shown alone.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/SymbolSpecCompareViewModel.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Base/Text.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Norv::Vorerev::App::ViewModels::Strategies {

namespace {

const QString Dash = QStringLiteral("\u2014");

// "F" followed by the digit count; a negative count gives no decimals.
std::string FixedFormat(std::int32_t digits) { return "F" + std::to_string(std::max<std::int32_t>(digits, 0)); }

QString CurrencyOrDash(const std::optional<std::string>& code) {
    return code && !code->empty() ? QString::fromStdString(*code) : Dash;
}

// A missing or empty code counts as unknown, not as different, so "USD" against nothing is no
// mismatch. Case is ignored, so "USD" and "usd" agree.
bool BothSetAndDiffer(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && !a->empty() && b && !b->empty() && !Norv::Base::EqualsIgnoreCase(*a, *b);
}

} // namespace

SymbolSpecCompareViewModel::SymbolSpecCompareViewModel(AppSettingsViewModel* settings, QObject* parent)
    : ObservableObject(parent), m_settings(settings) {
    // Q_ASSERT_X drops out of builds with QT_NO_DEBUG defined, which is why Text and Hint still
    // test m_settings for null.
    Q_ASSERT_X(settings != nullptr, "SymbolSpecCompareViewModel", "a settings object is required");
}

// The strings must match the property names that listeners use. A new derived property needs an
// entry here, or its listeners keep the old value after Apply.
const QStringList& SymbolSpecCompareViewModel::AnnouncedNames() {
    static const QStringList names{
        QStringLiteral("IsVisible"),           QStringLiteral("RowDigitsPointLabel"),
        QStringLiteral("RowContractSizeLabel"), QStringLiteral("RowCurrencyLabel"),
        QStringLiteral("DigitsPointText"),     QStringLiteral("ContractSizeText"),
        QStringLiteral("CurrencyText"),        QStringLiteral("DigitsPointMismatch"),
        QStringLiteral("ContractSizeMismatch"), QStringLiteral("CurrencyMismatch"),
        QStringLiteral("DigitsHint"),          QStringLiteral("ContractSizeHint"),
        QStringLiteral("CurrencyHint"),        QStringLiteral("HasAnyHint"),
        QStringLiteral("EffectiveDigits"),     QStringLiteral("EffectivePoint"),
        QStringLiteral("EffectivePointDisplay"),
    };
    return names;
}

void SymbolSpecCompareViewModel::Apply(std::optional<SymbolInfo> specA, std::optional<QString> statusA,
                                       std::optional<SymbolInfo> specB, std::optional<QString> statusB) {
    // All four inputs are replaced before anything is announced, so a listener that reads back
    // during a notification never sees old and new legs mixed. An absent status is stored as an
    // empty string, so four absent arguments clear the state and make IsVisible false.
    m_symbolA = std::move(specA);
    m_symbolB = std::move(specB);
    m_statusA = statusA.value_or(QString());
    m_statusB = statusB.value_or(QString());
    AnnounceAll();
}

// Labels and hints are translated when read, so announcing is enough. Stored status texts stay as
// Apply received them.
void SymbolSpecCompareViewModel::RefreshLocalizedText() { AnnounceAll(); }

void SymbolSpecCompareViewModel::AnnounceAll() {
    for (const QString& name : AnnouncedNames()) {
        OnPropertyChanged(name);
    }
}

QString SymbolSpecCompareViewModel::Text(const char* key) const {
    const QString name = QString::fromLatin1(key);
    // Without settings the key itself is shown.
    return m_settings ? m_settings->Translate(name) : name;
}

bool SymbolSpecCompareViewModel::IsVisible() const {
    return m_symbolA || m_symbolB || !m_statusA.isEmpty() || !m_statusB.isEmpty();
}

QString SymbolSpecCompareViewModel::RowDigitsPointLabel() const { return Text("WzSpecRowDigitsPoint"); }
QString SymbolSpecCompareViewModel::RowContractSizeLabel() const { return Text("WzSpecRowContractSize"); }
QString SymbolSpecCompareViewModel::RowCurrencyLabel() const { return Text("WzSpecRowCurrency"); }

QString SymbolSpecCompareViewModel::PrimaryStatusPlaceholder() const {
    if (!m_statusA.isEmpty()) {
        return m_statusA;
    }
    if (!m_statusB.isEmpty()) {
        return m_statusB;
    }
    return Dash;
}

// Leg A's details win over leg B's, and a status appears only when neither leg has details. If A
// has only a status and B has details, the row shows B's values.
QString SymbolSpecCompareViewModel::SpecText(QString (*format)(const SymbolInfo&)) const {
    if (m_symbolA) {
        return format(*m_symbolA);
    }
    if (m_symbolB) {
        return format(*m_symbolB);
    }
    return PrimaryStatusPlaceholder();
}

QString SymbolSpecCompareViewModel::DigitsPointText() const { return SpecText(&FormatDigitsPoint); }
QString SymbolSpecCompareViewModel::ContractSizeText() const { return SpecText(&FormatContractSize); }
QString SymbolSpecCompareViewModel::CurrencyText() const { return SpecText(&FormatCurrency); }

bool SymbolSpecCompareViewModel::DigitsPointMismatch() const {
    // Either difference is enough: equal digits with different points still count as a mismatch.
    return m_symbolA && m_symbolB && (m_symbolA->Digits != m_symbolB->Digits || m_symbolA->Point != m_symbolB->Point);
}

bool SymbolSpecCompareViewModel::ContractSizeMismatch() const {
    return m_symbolA && m_symbolB && m_symbolA->ContractSize != m_symbolB->ContractSize;
}

bool SymbolSpecCompareViewModel::CurrencyMismatch() const {
    return m_symbolA && m_symbolB &&
           (BothSetAndDiffer(m_symbolA->ProfitCurrency, m_symbolB->ProfitCurrency) ||
            BothSetAndDiffer(m_symbolA->MarginCurrency, m_symbolB->MarginCurrency));
}

// The mismatch test must come first, because both optionals are dereferenced below it. The
// translated template receives A's text, B's text and the larger digit count, in that order, so
// translations must keep to that order.
QString SymbolSpecCompareViewModel::Hint(bool mismatch, const char* key, QString (*format)(const SymbolInfo&)) const {
    if (!mismatch) {
        return QString();
    }
    // A mismatch implies both legs' symbol details.
    const std::int32_t digits = std::max(m_symbolA->Digits, m_symbolB->Digits);
    const std::string text = Norv::Base::FormatIn(
        m_settings ? m_settings->Culture() : Norv::Base::Culture::Invariant(), Text(key).toStdString(),
        format(*m_symbolA).toStdString(), format(*m_symbolB).toStdString(), static_cast<long long>(digits));
    return QString::fromStdString(text);
}

QString SymbolSpecCompareViewModel::DigitsHint() const {
    return Hint(DigitsPointMismatch(), "WzSpecDigitsMismatchHint", &FormatDigitsPoint);
}
QString SymbolSpecCompareViewModel::ContractSizeHint() const {
    return Hint(ContractSizeMismatch(), "WzSpecContractSizeMismatchHint", &FormatContractSize);
}
QString SymbolSpecCompareViewModel::CurrencyHint() const {
    return Hint(CurrencyMismatch(), "WzSpecCurrencyMismatchHint", &FormatCurrency);
}

bool SymbolSpecCompareViewModel::HasAnyHint() const {
    return DigitsPointMismatch() || ContractSizeMismatch() || CurrencyMismatch();
}

std::optional<std::int32_t> SymbolSpecCompareViewModel::EffectiveDigits() const {
    if (m_symbolA && m_symbolB) {
        // The larger count keeps the finer leg's decimals: 3 and 5 give 5.
        return std::max(m_symbolA->Digits, m_symbolB->Digits);
    }
    if (m_symbolA) {
        return m_symbolA->Digits;
    }
    if (m_symbolB) {
        return m_symbolB->Digits;
    }
    return std::nullopt;
}

// Finds the smallest positive point. Zero or negative points are skipped, so 0 and 0.01 give 0.01,
// and the result is empty when no leg has a positive one.
std::optional<Norv::Base::Decimal> SymbolSpecCompareViewModel::EffectivePoint() const {
    std::optional<Norv::Base::Decimal> smallest;
    for (const auto* symbol : {&m_symbolA, &m_symbolB}) {
        if (*symbol && (*symbol)->Point > Norv::Base::Decimal::Zero() && (!smallest || (*symbol)->Point < *smallest)) {
            smallest = (*symbol)->Point;
        }
    }
    return smallest;
}

QString SymbolSpecCompareViewModel::EffectivePointDisplay() const {
    const auto digits = EffectiveDigits();
    const auto point = EffectivePoint();
    // Digits can be present without a usable point, so both are checked. They may also come from
    // different legs: 2 digits from one and a point of 0.1 from the other give "0.10".
    if (!digits || !point) {
        return QString();
    }
    return QString::fromStdString(Norv::Base::FormatNumber(*point, FixedFormat(*digits)));
}

QString SymbolSpecCompareViewModel::FormatDigitsPoint(const SymbolInfo& symbol) {
    return QString::number(symbol.Digits) + QStringLiteral(" \u00B7 ") +
           QString::fromStdString(Norv::Base::FormatNumber(symbol.Point, FixedFormat(symbol.Digits)));
}

QString SymbolSpecCompareViewModel::FormatContractSize(const SymbolInfo& symbol) {
    // At most two decimals are shown and trailing zeros are dropped, so 0.50 becomes "0.5".
    return QString::fromStdString(Norv::Base::FormatNumber(symbol.ContractSize, "0.##"));
}

QString SymbolSpecCompareViewModel::FormatCurrency(const SymbolInfo& symbol) {
    const QString profit = CurrencyOrDash(symbol.ProfitCurrency);
    const QString margin = CurrencyOrDash(symbol.MarginCurrency);
    // Equal codes collapse to one, and two missing codes to a single dash. Otherwise both appear,
    // as in "USD / EUR", with a dash for a missing side.
    if (Norv::Base::EqualsIgnoreCase(profit.toStdString(), margin.toStdString())) {
        return profit;
    }
    return profit + QStringLiteral(" / ") + margin;
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
