#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/ITranslator.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#endif

#include <QString>

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App {

// A figure that may not have been read yet: a broker's profit, a balance, a percentage, a
// basis in points, a count. "Not read" is a value of its own and never reads as 0; a sum with
// any part not read is not read either, so no total looks whole when it is not.
//
// A live figure (a quote, a broker's profit worked out at a quote) also carries when it was
// read on the injected clock, and goes stale once it is older than the stale figure age: the
// screens then mark it instead of showing it as the market. A sum is as old as its oldest part.
class Figure {
public:
    Figure() = default;  // not read
    static Figure Known(const Norv::Base::Decimal& value) { return Figure(value); }
    static Figure From(const std::optional<Norv::Base::Decimal>& value) { return value ? Figure(*value) : Figure(); }
    static Figure When(bool known, const Norv::Base::Decimal& value) { return known ? Figure(value) : Figure(); }
    // A live figure read at `readAt`.
    static Figure Read(const Norv::Base::Decimal& value, const Norv::Base::Instant& readAt) {
        Figure figure(value);
        figure.m_readAt = readAt;
        return figure;
    }

    bool IsKnown() const noexcept { return m_value.has_value(); }
    const std::optional<Norv::Base::Decimal>& Value() const noexcept { return m_value; }
    Norv::Base::Decimal ValueOr(const Norv::Base::Decimal& fallback) const { return m_value.value_or(fallback); }

    // When a live figure was read; none for a figure that does not age or was not read.
    const std::optional<Norv::Base::Instant>& ReadAt() const noexcept { return m_readAt; }
    // Older than the stale figure age at `now` (exactly that age is still fresh). A figure not
    // read, or one that does not age, is never stale.
    bool IsStaleAt(const Norv::Base::Instant& now) const;
    // How old a stale figure is at `now`; none while it is fresh.
    std::optional<Norv::Base::TimeSpan> StaleAgeAt(const Norv::Base::Instant& now) const;
    // The same against a limit of the caller's (an instance's quote age limit): older than
    // `limit` is stale, exactly `limit` is still fresh.
    bool IsStaleAt(const Norv::Base::Instant& now, const Norv::Base::TimeSpan& limit) const;
    std::optional<Norv::Base::TimeSpan> StaleAgeAt(const Norv::Base::Instant& now,
                                                   const Norv::Base::TimeSpan& limit) const;

    friend Figure operator+(const Figure& a, const Figure& b) {
        if (!a.m_value || !b.m_value) return Figure();
        Figure sum(*a.m_value + *b.m_value);
        sum.m_readAt = Older(a.m_readAt, b.m_readAt);
        return sum;
    }
    Figure& operator+=(const Figure& other) { return *this = *this + other; }
    Figure operator-() const {
        if (!m_value) return Figure();
        Figure negated(-*m_value);
        negated.m_readAt = m_readAt;
        return negated;
    }

    // The sum of `project(part)` over the parts; 0 for no parts, not read when any part is not.
    template<class Range, class Project>
    static Figure Sum(const Range& parts, Project project) {
        Figure total = Known(Norv::Base::Decimal());
        for (const auto& part : parts) total += project(part);
        return total;
    }

    // Equal values are equal figures; how old each is is asked apart (SameReading).
    friend bool operator==(const Figure& a, const Figure& b) { return a.m_value == b.m_value; }
    bool SameReading(const Figure& other) const { return m_value == other.m_value && m_readAt == other.m_readAt; }
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const Figure& figure) { return out << figure.ToString(); }

private:
    explicit Figure(const Norv::Base::Decimal& value) : m_value(value) {}
    static std::optional<Norv::Base::Instant> Older(const std::optional<Norv::Base::Instant>& a,
                                                    const std::optional<Norv::Base::Instant>& b) {
        if (!a) return b;
        if (!b) return a;
        return *b < *a ? b : a;
    }

    std::optional<Norv::Base::Decimal> m_value;
    std::optional<Norv::Base::Instant> m_readAt;
};

// The one way a figure becomes text and colour: a figure not read is "—" in the neutral colour.
namespace FigureFormat {

inline const QString NotRead = QStringLiteral("\u2014");

// How a known zero is coloured: most rows count it as up, the instance totals as neutral.
enum class ZeroTone { Up, Neutral };

FigureTone Tone(const Figure& figure, ZeroTone zero = ZeroTone::Up);

// The sign of a money text.
// One sign rule for money on every screen: a gain or a loss is written "+$12.50" / "-$3.00", the
// sign taken from the exact value (a loss that rounds to nothing is "-$0.00"); amounts that are
// no gain or loss (a balance) have none.
enum class MoneySign {
    None,    // "$1,234.56"
    Signed,  // "+$12.50", "-$3.00"
};

// `numberFormat` is a standard number format of the invariant culture ("F2", "N2", "N0").
QString Money(const Figure& figure, MoneySign sign, const char* numberFormat = "F2");
// "+1.25%" when signed (plus for zero and more), else "1.25%"; two decimals.
QString Percent(const Figure& figure, bool withSign);
// Whole or decimal digits as the number format says, with a suffix (" pts").
QString Number(const Figure& figure, const char* numberFormat, const QString& suffix = QString());

// How old a stale figure is, as the screens say it ("52 s old", "3 min old", "2 h old", in the
// translator's language); empty while the figure is fresh or does not age.
QString StaleAge(const Figure& figure, const Norv::Base::Instant& now, const ITranslator& translator);
QString StaleAge(const Figure& figure, const Norv::Base::Instant& now, const Norv::Base::TimeSpan& limit,
                 const ITranslator& translator);
QString StaleAge(const Norv::Base::TimeSpan& age, const ITranslator& translator);

// For a row whose known text has a form of its own: the text of a known value, "—" otherwise.
template<class Known>
QString Text(const Figure& figure, Known&& known) {
    return figure.IsKnown() ? known(*figure.Value()) : NotRead;
}

} // namespace FigureFormat

} // namespace Norv::Vorerev::App
