#include "Norv/Vorerev/App/Figure.h"

#include "Norv/Base/NumberFormat.h"

#include <sstream>

namespace Norv::Vorerev::App {

using Norv::Base::Decimal;

std::string Figure::ToString() const {
    if (!m_value) return "not read";
    std::ostringstream text;
    text << *m_value;
    return text.str();
}

namespace FigureFormat {

namespace {

QString Digits(const Decimal& value, const char* numberFormat) {
    return QString::fromStdString(Norv::Base::FormatNumber(value, numberFormat));
}

} // namespace

FigureTone Tone(const Figure& figure, ZeroTone zero) {
    if (!figure.IsKnown()) return FigureTone::Neutral;
    const Decimal& value = *figure.Value();
    if (value < Decimal()) return FigureTone::Down;
    if (value > Decimal()) return FigureTone::Up;
    return zero == ZeroTone::Up ? FigureTone::Up : FigureTone::Neutral;
}

QString Money(const Figure& figure, MoneySign sign, const char* numberFormat) {
    if (!figure.IsKnown()) return NotRead;
    const Decimal& value = *figure.Value();
    const bool negative = value < Decimal();
    switch (sign) {
    case MoneySign::None: return QStringLiteral("$") + Digits(value, numberFormat);
    case MoneySign::BeforeDollar:
        return (negative ? QStringLiteral("-$") : QStringLiteral("+$")) + Digits(Decimal::Abs(value), numberFormat);
    case MoneySign::AfterDollar:
        return (negative ? QStringLiteral("$") : QStringLiteral("+$")) + Digits(value, numberFormat);
    case MoneySign::TrueMinus:
        return (negative ? QStringLiteral("\u2212$") : QStringLiteral("+$")) + Digits(Decimal::Abs(value), numberFormat);
    }
    return NotRead;
}

QString Percent(const Figure& figure, bool withSign) {
    if (!figure.IsKnown()) return NotRead;
    const Decimal& value = *figure.Value();
    const QString sign = withSign && value >= Decimal() ? QStringLiteral("+") : QString();
    return sign + Digits(value, "F2") + QStringLiteral("%");
}

QString Number(const Figure& figure, const char* numberFormat, const QString& suffix) {
    if (!figure.IsKnown()) return NotRead;
    return Digits(*figure.Value(), numberFormat) + suffix;
}

} // namespace FigureFormat

} // namespace Norv::Vorerev::App
