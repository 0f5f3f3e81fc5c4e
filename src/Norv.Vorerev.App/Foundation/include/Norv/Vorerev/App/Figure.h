#pragma once

#include "Norv/Vorerev/App/AppEnums.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#endif

#include <QString>

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App {

// A figure that may not have been read yet: a broker's profit, a balance, a percentage, a
// basis in points, a count. "Not read" is a value of its own and never reads as 0; a sum with
// any part not read is not read either, so no total looks whole when it is not.
class Figure {
public:
    Figure() = default;  // not read
    static Figure Known(const Norv::Base::Decimal& value) { return Figure(value); }
    static Figure From(const std::optional<Norv::Base::Decimal>& value) { return value ? Figure(*value) : Figure(); }
    static Figure When(bool known, const Norv::Base::Decimal& value) { return known ? Figure(value) : Figure(); }

    bool IsKnown() const noexcept { return m_value.has_value(); }
    const std::optional<Norv::Base::Decimal>& Value() const noexcept { return m_value; }
    Norv::Base::Decimal ValueOr(const Norv::Base::Decimal& fallback) const { return m_value.value_or(fallback); }

    friend Figure operator+(const Figure& a, const Figure& b) {
        return a.m_value && b.m_value ? Figure(*a.m_value + *b.m_value) : Figure();
    }
    Figure& operator+=(const Figure& other) { return *this = *this + other; }
    Figure operator-() const { return m_value ? Figure(-*m_value) : Figure(); }

    // The sum of `project(part)` over the parts; 0 for no parts, not read when any part is not.
    template<class Range, class Project>
    static Figure Sum(const Range& parts, Project project) {
        Figure total = Known(Norv::Base::Decimal());
        for (const auto& part : parts) total += project(part);
        return total;
    }

    friend bool operator==(const Figure&, const Figure&) = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const Figure& figure) { return out << figure.ToString(); }

private:
    explicit Figure(const Norv::Base::Decimal& value) : m_value(value) {}

    std::optional<Norv::Base::Decimal> m_value;
};

// The one way a figure becomes text and colour: a figure not read is "—" in the neutral colour.
namespace FigureFormat {

inline const QString NotRead = QStringLiteral("\u2014");

// How a known zero is coloured: most rows count it as up, the instance totals as neutral.
enum class ZeroTone { Up, Neutral };

FigureTone Tone(const Figure& figure, ZeroTone zero = ZeroTone::Up);

// The sign of a money text.
enum class MoneySign {
    None,              // "$1,234.56"
    BeforeDollar,      // "+$12.50", "-$3.00"
    AfterDollar,       // "+$12.50", "$-3.00": a loss keeps its minus after the dollar sign
    TrueMinus,         // "+$12.50", "−$3.00" with the minus sign U+2212
};

// `numberFormat` is a standard number format of the invariant culture ("F2", "N2", "N0").
QString Money(const Figure& figure, MoneySign sign, const char* numberFormat = "F2");
// "+1.25%" when signed (plus for zero and more), else "1.25%"; two decimals.
QString Percent(const Figure& figure, bool withSign);
// Whole or decimal digits as the number format says, with a suffix (" pts").
QString Number(const Figure& figure, const char* numberFormat, const QString& suffix = QString());

// For a row whose known text has a form of its own: the text of a known value, "—" otherwise.
template<class Known>
QString Text(const Figure& figure, Known&& known) {
    return figure.IsKnown() ? known(*figure.Value()) : NotRead;
}

} // namespace FigureFormat

} // namespace Norv::Vorerev::App
