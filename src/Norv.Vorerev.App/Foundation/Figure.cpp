/*
 * Decides when a figure, an optional value with an optional read time, has gone stale, and turns
 * figures into display text and a tone. The formatting functions test IsKnown before they touch
 * the value, so a figure that was not read shows as NotRead or a neutral tone, never as zero.
 * Stale ages pass through StaleAgeAt, which gives no age for a fresh figure, and then become a
 * translated text.
 */
#include "Norv/Vorerev/App/Figure.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"

#include <algorithm>
#include <sstream>

namespace Norv::Vorerev::App {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;

// A figure without a value or without a read time is never stale.
bool Figure::IsStaleAt(const Instant& now) const {
    // The engine's rule, so a figure the screens show as live is one the rules would use.
    return m_value && m_readAt && Platforms::Abstractions::IsStaleFigure(*m_readAt, now);
}

std::optional<TimeSpan> Figure::StaleAgeAt(const Instant& now) const {
    if (!IsStaleAt(now)) return std::nullopt;
    return now - *m_readAt;
}

// The caller's limit replaces the engine's rule. An age equal to the limit still counts as fresh:
// with a limit of 10 s, 10 s is fresh and anything above it is stale.
bool Figure::IsStaleAt(const Instant& now, const TimeSpan& limit) const {
    return m_value && m_readAt && now - *m_readAt > limit;
}

std::optional<TimeSpan> Figure::StaleAgeAt(const Instant& now, const TimeSpan& limit) const {
    if (!IsStaleAt(now, limit)) return std::nullopt;
    return now - *m_readAt;
}

std::string Figure::ToString() const {
    if (!m_value) return "not read";
    std::ostringstream text;
    text << *m_value;
    if (m_readAt) text << " read at " << *m_readAt;
    return text.str();
}

namespace FigureFormat {

namespace {

QString Digits(const Decimal& value, const char* numberFormat) {
    return QString::fromStdString(Norv::Base::FormatNumber(value, numberFormat));
}

} // namespace

// The zero argument matters only for a known value of exactly zero, which is shown as Up or
// Neutral.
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
    // The minus goes before the dollar sign, so the digits come from the absolute value: -12.5
    // with "F2" gives "-$12.50", not "$-12.50".
    case MoneySign::None: return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + Digits(Decimal::Abs(value), numberFormat);
    case MoneySign::Signed:
        // Zero counts as positive here and gets the plus sign.
        return (negative ? QStringLiteral("-$") : QStringLiteral("+$")) + Digits(Decimal::Abs(value), numberFormat);
    }
    return NotRead;
}

QString Percent(const Figure& figure, bool withSign) {
    if (!figure.IsKnown()) return NotRead;
    const Decimal& value = *figure.Value();
    // Only the plus is added by hand, since a negative value brings its own minus from Digits. The
    // value is already in percent and is not scaled: 1.5 gives "+1.50%".
    const QString sign = withSign && value >= Decimal() ? QStringLiteral("+") : QString();
    return sign + Digits(value, "F2") + QStringLiteral("%");
}

QString StaleAge(const TimeSpan& age, const ITranslator& translator) {
    // Whole units, counted down: 52.9 s is "52 s old"; seconds up to two minutes, then minutes
    // up to two hours, then hours.
    const std::int64_t seconds = std::max<std::int64_t>(0, age.Ticks() / TimeSpan::FromSeconds(1).Ticks());
    const char* key = "FigureAgeSecondsFmt";
    std::int64_t count = seconds;
    // The larger unit is tested first. 119 s stays in seconds, 120 s becomes 2 minutes, 7199 s is
    // 119 minutes and 7200 s is 2 hours.
    if (seconds >= 2 * 3600) {
        key = "FigureAgeHoursFmt";
        count = seconds / 3600;
    } else if (seconds >= 120) {
        key = "FigureAgeMinutesFmt";
        count = seconds / 60;
    }
    const QByteArray format = translator.Translate(QString::fromLatin1(key)).toUtf8();
    try {
        return QString::fromStdString(Norv::Base::FormatIn(translator.Culture(),
                                                           std::string_view(format.constData(), format.size()), count));
    } catch (const Norv::Base::FormatException&) {
        // A translated pattern that cannot be formatted is shown raw, so a bad text does not throw
        // into the screen.
        return QString::fromUtf8(format);
    }
}

// An empty string means the figure is not stale, so there is no age to show.
QString StaleAge(const Figure& figure, const Instant& now, const ITranslator& translator) {
    const auto age = figure.StaleAgeAt(now);
    return age ? StaleAge(*age, translator) : QString();
}

QString StaleAge(const Figure& figure, const Instant& now, const TimeSpan& limit, const ITranslator& translator) {
    const auto age = figure.StaleAgeAt(now, limit);
    return age ? StaleAge(*age, translator) : QString();
}

// The suffix is added only to a known value, so NotRead stands without a unit.
QString Number(const Figure& figure, const char* numberFormat, const QString& suffix) {
    if (!figure.IsKnown()) return NotRead;
    return Digits(*figure.Value(), numberFormat) + suffix;
}

} // namespace FigureFormat

} // namespace Norv::Vorerev::App
