/*
 * Converts a signed count of 100-nanosecond ticks to and from text, floating point numbers and
 * chrono durations. Parsing goes through one core that moves a cursor over the trimmed text,
 * gathers the parts and reports a format or range error by value; Parse turns that into exceptions
 * and TryParse into an empty optional. Formatting writes a form that the same core reads back.
 * Ranges are checked before narrowing to 64 bits, and the conversion to chrono saturates instead
 * of overflowing.
 */
#include "Norv/Base/TimeSpan.h"

#include <cmath>
#include <ostream>

#include "Norv/Base/Text.h"

namespace Norv::Base {

namespace {

constexpr std::int64_t MaxDays = 10'675'199;  // whole days in MaxValue

TimeSpan FromDoubleTicks(double ticks) {
    // Tested first because NaN makes both range comparisons below false and would reach the cast.
    if (std::isnan(ticks)) throw ArgumentException("TimeSpan does not accept floating point Not-a-Number values.");
    // 2^63 is the first double above the int64 range.
    if (ticks >= 9223372036854775808.0 || ticks < -9223372036854775808.0)
        throw OverflowException("TimeSpan overflowed because the duration is too long.");
    // The cast drops the fraction of a tick, rounding toward zero. The range test has to precede
    // it, since converting an out-of-range double to an integer is undefined.
    return TimeSpan(static_cast<std::int64_t>(ticks));
}

void AppendPadded(std::string& out, std::uint64_t value, int width) {
    std::string digits = std::to_string(value);
    // The width is a minimum; longer numbers are written in full.
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

enum class ParseError { None, Format, Overflow };

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;
    bool AtEnd() const { return pos >= text.size(); }
    // The null character at the end lets callers test for a separator without checking the
    // position first.
    char Peek() const { return AtEnd() ? '\0' : text[pos]; }
    bool IsDigit() const { return !AtEnd() && text[pos] >= '0' && text[pos] <= '9'; }
};

// Reads one run of digits; a value beyond `limit` marks overflow but still consumes.
bool ReadNumber(Cursor& c, std::int64_t limit, std::int64_t& value, bool& overflow) {
    if (!c.IsDigit()) return false;
    value = 0;
    while (c.IsDigit()) {
        // Once the shared flag is set, digits are skipped without arithmetic, so value cannot
        // overflow. Reading goes on because a later syntax error takes precedence:
        // "9999999999999:x" is a format error, not an overflow.
        if (!overflow) {
            value = value * 10 + (c.text[c.pos] - '0');
            if (value > limit) overflow = true;
        }
        ++c.pos;
    }
    return true;
}

// The digits after the seconds' point, as ticks. Like the .NET parser: more than seven
// digits overflow unless they start with a zero, in which case they round half away.
bool ReadFraction(Cursor& c, std::int64_t& fraction, bool& overflow) {
    if (!c.IsDigit()) return false;
    int zeroes = 0;
    int significant = 0;
    std::int64_t num = 0;
    while (c.IsDigit()) {
        const int digit = c.text[c.pos] - '0';
        if (significant == 0 && digit == 0) {
            ++zeroes;
        } else if (++significant > 9) {
            overflow = true;
        } else {
            num = num * 10 + digit;
        }
        ++c.pos;
    }
    if (overflow || num == 0) {
        fraction = 0;
        return true;
    }
    const int total = zeroes + significant;
    // Eight digits without a leading zero, such as "12345678", are rejected as overflow instead of
    // being rounded.
    if (zeroes == 0 && total > 7) {
        overflow = true;
        return true;
    }
    std::int64_t scale = 1;
    // Scales to seven digits: "5" becomes 5000000 ticks and "05" becomes 500000.
    for (int i = total; i < 7; ++i) num *= 10;
    for (int i = 7; i < total; ++i) scale *= 10;
    // Half a unit is added before dividing, so "00000005" gives (5 + 5) / 10 = 1 tick. A fraction
    // that gets here with more than seven digits begins with zero, so rounding cannot carry into
    // the seconds.
    fraction = scale == 1 ? num : (num + scale / 2) / scale;
    return true;
}

ParseError ParseCore(std::string_view input, TimeSpan& result) {
    // The cursor views the caller's text without copying; positions are relative to the trimmed
    // part.
    Cursor c{Trim(input)};
    if (c.text.empty()) return ParseError::Format;
    bool negative = false;
    if (c.Peek() == '-') {
        negative = true;
        ++c.pos;
    }

    // Up to five numbers: [d.]h:m[:s[.f]] or d.
    bool overflow = false;
    std::int64_t first = 0;
    if (!ReadNumber(c, 1'000'000'000'000LL, first, overflow)) return ParseError::Format;

    std::int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
    if (c.AtEnd()) {
        // A number alone means days, so "6" is six days.
        days = first;
    } else {
        bool haveDays = false;
        if (c.Peek() == '.') {
            ++c.pos;
            // A dot after the first number marks it as days and requires at least hours and
            // minutes: "1.02:03" is accepted, "1.02" is not.
            days = first;
            haveDays = true;
            if (!ReadNumber(c, 1'000'000'000LL, hours, overflow)) return ParseError::Format;
        } else {
            hours = first;
        }
        if (c.Peek() != ':') return ParseError::Format;
        ++c.pos;
        if (!ReadNumber(c, 1'000'000'000LL, minutes, overflow)) return ParseError::Format;
        if (c.Peek() == ':') {
            ++c.pos;
            if (!ReadNumber(c, 1'000'000'000LL, seconds, overflow)) return ParseError::Format;
            // "d:hh:mm:ss" (the general form) when no day part was given with a dot.
            if (!haveDays && c.Peek() == ':') {
                ++c.pos;
                // Three numbers were read as h:m:s before the third colon appeared, so each moves
                // up one place. "1:02:03:04" goes from 1, 2, 3 to one day, 2 hours and 3 minutes,
                // and then reads 4 seconds.
                days = hours;
                hours = minutes;
                minutes = seconds;
                if (!ReadNumber(c, 1'000'000'000LL, seconds, overflow)) return ParseError::Format;
            }
            if (c.Peek() == '.') {
                ++c.pos;
                if (!ReadFraction(c, fraction, overflow)) return ParseError::Format;
            }
        }
        // Rejects leftovers such as a fraction after the minutes or a fourth colon-separated part
        // following a dotted day.
        if (!c.AtEnd()) return ParseError::Format;
    }

    // A component out of range is an overflow and not a format error; "24:00" ends here, because
    // hours stop at 23. Testing days here also bounds the sum below.
    if (overflow || days > MaxDays || hours > 23 || minutes > 59 || seconds > 59) return ParseError::Overflow;
    // Fits in unsigned arithmetic; the sign decides the final range check.
    unsigned __int128 ticks = static_cast<unsigned __int128>(days) * TimeSpan::TicksPerDay +
                              static_cast<unsigned __int128>(hours) * TimeSpan::TicksPerHour +
                              static_cast<unsigned __int128>(minutes) * TimeSpan::TicksPerMinute +
                              static_cast<unsigned __int128>(seconds) * TimeSpan::TicksPerSecond +
                              static_cast<unsigned __int128>(fraction);
    constexpr unsigned __int128 maxPositive = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative side reaches one tick further: "-10675199.02:48:05.4775808" is exactly the
        // minimum, while the same text without the sign overflows.
        if (ticks > maxPositive + 1) return ParseError::Overflow;
        // Negated in 128 bits, as the magnitude of the minimum does not fit a signed 64-bit
        // integer.
        result = TimeSpan(static_cast<std::int64_t>(-static_cast<__int128>(ticks)));
    } else {
        if (ticks > maxPositive) return ParseError::Overflow;
        result = TimeSpan(static_cast<std::int64_t>(ticks));
    }
    return ParseError::None;
}

} // namespace

TimeSpan TimeSpan::FromMillisecondsDouble(double ms) { return FromDoubleTicks(ms * static_cast<double>(TicksPerMillisecond)); }
TimeSpan TimeSpan::FromSecondsDouble(double s) { return FromDoubleTicks(s * static_cast<double>(TicksPerSecond)); }

// The cast comes before the division so that fractions survive; 15000 ticks give 1.5 milliseconds.
// Beyond 2^53 ticks a double can no longer hold each count exactly.
double TimeSpan::TotalMilliseconds() const noexcept { return static_cast<double>(m_ticks) / TicksPerMillisecond; }
double TimeSpan::TotalSeconds() const noexcept { return static_cast<double>(m_ticks) / TicksPerSecond; }
double TimeSpan::TotalMinutes() const noexcept { return static_cast<double>(m_ticks) / TicksPerMinute; }
double TimeSpan::TotalHours() const noexcept { return static_cast<double>(m_ticks) / TicksPerHour; }
double TimeSpan::TotalDays() const noexcept { return static_cast<double>(m_ticks) / TicksPerDay; }

// The component getters truncate toward zero and carry the sign: minus 90 minutes gives Hours -1
// and Minutes -30. Days is not reduced by a larger unit, and its greatest magnitude, 10675199,
// fits an int.
int TimeSpan::Days() const noexcept { return static_cast<int>(m_ticks / TicksPerDay); }
int TimeSpan::Hours() const noexcept { return static_cast<int>((m_ticks / TicksPerHour) % 24); }
int TimeSpan::Minutes() const noexcept { return static_cast<int>((m_ticks / TicksPerMinute) % 60); }
int TimeSpan::Seconds() const noexcept { return static_cast<int>((m_ticks / TicksPerSecond) % 60); }
int TimeSpan::Milliseconds() const noexcept { return static_cast<int>((m_ticks / TicksPerMillisecond) % 1000); }

std::string TimeSpan::ToString() const {
    // Work on the magnitude so that MinValue formats too.
    const bool negative = m_ticks < 0;
    // Subtracting in unsigned arithmetic yields 2^63 for the minimum, where negating the signed
    // value would overflow.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(m_ticks) : static_cast<std::uint64_t>(m_ticks);
    const std::uint64_t days = magnitude / TicksPerDay;
    const std::uint64_t rest = magnitude % TicksPerDay;
    std::string out;
    if (negative) out += '-';
    // The day part is left out when zero; hours, minutes and seconds are always written. One day,
    // 2 hours, 3 minutes and 4.5 seconds give "1.02:03:04.5000000".
    if (days != 0) {
        out += std::to_string(days);
        out += '.';
    }
    AppendPadded(out, rest / TicksPerHour, 2);
    out += ':';
    AppendPadded(out, rest / TicksPerMinute % 60, 2);
    out += ':';
    AppendPadded(out, rest / TicksPerSecond % 60, 2);
    if (const std::uint64_t fraction = rest % TicksPerSecond; fraction != 0) {
        out += '.';
        // Padded on the left because these are ticks: 500000 must appear as .0500000 to mean 0.05
        // seconds.
        AppendPadded(out, fraction, 7);
    }
    return out;
}

TimeSpan TimeSpan::Parse(std::string_view text) {
    TimeSpan result;
    switch (ParseCore(text, result)) {
    case ParseError::None: return result;
    case ParseError::Overflow:
        throw OverflowException("The TimeSpan string '" + std::string(text) +
                                "' could not be parsed because at least one of the numeric components is out of range or contains too many digits.");
    case ParseError::Format: break;
    }
    throw FormatException("String '" + std::string(text) + "' was not recognized as a valid TimeSpan.");
}

std::optional<TimeSpan> TimeSpan::TryParse(std::string_view text) noexcept {
    TimeSpan result;
    // Both kinds of failure become an empty result, so a caller that must tell them apart needs
    // Parse.
    if (ParseCore(text, result) != ParseError::None) return std::nullopt;
    return result;
}

std::chrono::nanoseconds TimeSpan::ToChrono() const noexcept {
    // The largest tick count that can be multiplied by 100 within 64 bits, about 292 years. Longer
    // spans become the chrono maximum or minimum, so converting those back does not restore the
    // original.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 100;
    if (m_ticks > limit) return std::chrono::nanoseconds::max();
    if (m_ticks < -limit) return std::chrono::nanoseconds::min();
    return std::chrono::nanoseconds(m_ticks * 100);
}

// Nanoseconds short of a full tick are dropped toward zero: 199 gives 1 tick and -199 gives -1.
TimeSpan TimeSpan::FromChrono(std::chrono::nanoseconds value) noexcept { return TimeSpan(value.count() / 100); }

std::ostream& operator<<(std::ostream& out, const TimeSpan& value) { return out << value.ToString(); }

} // namespace Norv::Base
