/*
 * Converts between a UTC tick count with a minute offset and calendar fields, text and Unix time.
 * Ticks count from 0001-01-01, and the offset only shifts what the clock fields show, while
 * arithmetic and differences use UTC ticks alone. FromUtcTicks is where ticks and offset are
 * checked together, and parsing, the factories, ToOffset and the operators that shift an Instant
 * go through it, so later noexcept getters can split ticks without checks. Text output turns ticks
 * into Fields and hands them to FormatCustom, while text input runs through Scanner in ParseCore.
 */
#include "Norv/Base/Instant.h"

#include <ostream>

#include "Norv/Base/Exceptions.h"

namespace Norv::Base {

namespace {

constexpr std::int64_t MaxOffsetMinutes = 14 * 60;
// Gregorian cycle lengths: 400 years hold 97 leap days, so 400 * 365 + 97 = 146097. A century that
// ends without a leap year has 24, giving 36524, and four years with one leap day give 1461.
constexpr int DaysPer400Years = 146'097;
constexpr int DaysPer100Years = 36'524;
constexpr int DaysPer4Years = 1'461;

// Entry m - 1 holds the days before month m and entry m the days through its end, so their
// difference is the month's length. The thirteenth entry makes that work for December.
constexpr int DaysToMonth365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int DaysToMonth366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

bool LeapYear(int year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Counts the days in the years already completed. For 1970, y is 1969 and the sum is 718685 + 492
// - 19 + 4 = 719162, the day number of 1970-01-01.
std::int64_t DaysBeforeYear(int year) noexcept {
    const std::int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

bool ValidDate(int year, int month, int day) noexcept {
    // The month range must be settled before the table lookup below, which would otherwise read
    // outside the array.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const int* table = LeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    return day <= table[month] - table[month - 1];
}

// The caller has validated the fields.
std::int64_t DateToTicks(int year, int month, int day) noexcept {
    // For 2024-03-01 the leap table gives 60 days before March, so February 29 is already counted.
    const int* table = LeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    return (DaysBeforeYear(year) + table[month - 1] + day - 1) * TimeSpan::TicksPerDay;
}

struct CivilDate {
    int Year, Month, Day, DayOfYear;
};

// Inverse of DateToTicks: peels off 400-, 100-, 4- and 1-year cycles, leaving a zero-based day of
// the year in n. Day 719162 gives 4, 3, 17 and 1 cycles with n = 0, so the year is 1600 + 300 + 68
// + 1 + 1 = 1970. The ticks must not be negative, because division would then truncate the wrong
// way.
CivilDate TicksToDate(std::int64_t ticks) noexcept {
    int n = static_cast<int>(ticks / TimeSpan::TicksPerDay);
    const int y400 = n / DaysPer400Years;
    n -= y400 * DaysPer400Years;
    int y100 = n / DaysPer100Years;
    // A 400-year cycle is one day longer than four centuries, so its day 146096 divides to 4.
    // Clamping to 3 keeps that day in year 400; without it the date would spill into year 401.
    if (y100 == 4) y100 = 3;  // last day of a 400-year cycle
    n -= y100 * DaysPer100Years;
    const int y4 = n / DaysPer4Years;
    n -= y4 * DaysPer4Years;
    int y1 = n / 365;
    // The 366th day of a leap year has index 365 * 4 = 1460 in a four-year cycle and divides to 4
    // in the same way.
    if (y1 == 4) y1 = 3;  // last day of a leap year
    n -= y1 * 365;
    const int year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
    const int* table = LeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    // The search ends by December at the latest, because table[12] is the length of the year and n
    // is smaller than that.
    int month = 1;
    while (n >= table[month]) ++month;
    return {year, month, n - table[month - 1] + 1, n + 1};
}

bool TicksInRange(std::int64_t ticks) noexcept { return ticks >= 0 && ticks <= Instant::MaxTicks; }

// Turns an offset into minutes, refusing fractions of a minute instead of rounding them. Both
// limits are inclusive, so +14:00 passes and +14:01 throws.
int CheckedOffsetMinutes(TimeSpan offset) {
    if (offset.Ticks() % TimeSpan::TicksPerMinute != 0)
        throw ArgumentOutOfRangeException("offset", "Offset must be specified in whole minutes.");
    const std::int64_t minutes = offset.Ticks() / TimeSpan::TicksPerMinute;
    if (minutes < -MaxOffsetMinutes || minutes > MaxOffsetMinutes)
        throw ArgumentOutOfRangeException("offset", "Offset must be within plus or minus 14 hours.");
    return static_cast<int>(minutes);
}

// ---- formatting ----

void AppendNumber(std::string& out, std::int64_t value, int minDigits) {
    // The width is a minimum: 7 with two digits becomes "07", while 2024 with three digits stays
    // "2024".
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < minDigits) out.append(static_cast<std::size_t>(minDigits) - digits.size(), '0');
    out += digits;
}

// The sign is written separately so that the divisions work on a positive magnitude. For -330
// minutes, count 1 gives "-5", count 2 gives "-05" and count 3 or more gives "-05:30"; the shorter
// forms drop the minutes.
void AppendOffset(std::string& out, int offsetMinutes, int count) {
    out += offsetMinutes < 0 ? '-' : '+';
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    if (count <= 1) {
        AppendNumber(out, magnitude / 60, 1);
    } else {
        AppendNumber(out, magnitude / 60, 2);
        if (count >= 3) {
            out += ':';
            AppendNumber(out, magnitude % 60, 2);
        }
    }
}

int RepeatCount(std::string_view format, std::size_t pos) {
    const char c = format[pos];
    // Counts the run of equal characters beginning at pos, which is at least 1, so the formatter
    // moves forward with every run it reads.
    std::size_t end = pos + 1;
    while (end < format.size() && format[end] == c) ++end;
    return static_cast<int>(end - pos);
}

[[noreturn]] void ThrowBadFormat() { throw FormatException("Input string was not in a correct format."); }

// A quoted literal starting at format[pos]; returns the characters consumed.
std::size_t AppendQuoted(std::string& out, std::string_view format, std::size_t pos) {
    // Either quote character may open the literal, and the same one must close it, so the other
    // kind can appear inside. A backslash copies the next character as it is, even a quote. The
    // returned length includes both quotes: 'T' in quotes returns 3 but appends one character.
    const char quote = format[pos];
    std::size_t i = pos + 1;
    while (i < format.size()) {
        const char c = format[i];
        if (c == quote) return i - pos + 1;
        if (c == '\\') {
            if (i + 1 >= format.size()) ThrowBadFormat();
            out += format[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    ThrowBadFormat();  // unterminated
}

// Date and TimeTicks must be split from the same tick count, either clock or UTC. OffsetMinutes is
// only printed, not applied, so callers that pass UTC fields set it to 0.
struct Fields {
    CivilDate Date;
    std::int64_t TimeTicks;  // ticks into the day
    int OffsetMinutes;
};

// Walks the format once. Each case appends its output and leaves in count how many format
// characters it used, which the end of the loop adds to i. Output is appended to out, so text
// already written stays, which the recursive call for '%' depends on.
void FormatCustom(std::string& out, std::string_view format, const Fields& f, const Instant::DateTimeNames& names) {
    const int hour = static_cast<int>(f.TimeTicks / TimeSpan::TicksPerHour);
    const int minute = static_cast<int>(f.TimeTicks / TimeSpan::TicksPerMinute % 60);
    const int second = static_cast<int>(f.TimeTicks / TimeSpan::TicksPerSecond % 60);
    const std::int64_t fraction = f.TimeTicks % TimeSpan::TicksPerSecond;
    // Day number 0 was a Monday and the name tables start with Sunday, hence the extra 1. For
    // 1970-01-01, (0 + 719162 + 1) % 7 is 4, Thursday.
    const int dayOfWeek = static_cast<int>((f.Date.DayOfYear - 1 + DaysBeforeYear(f.Date.Year) + 1) % 7);

    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        int count = 1;
        switch (c) {
        case 'y':
            count = RepeatCount(format, i);
            // One or two letters show the year within its century, so 2005 gives "5" or "05".
            // Three or more show the full year, padded to the letter count.
            if (count <= 2) AppendNumber(out, f.Date.Year % 100, count);
            else AppendNumber(out, f.Date.Year, count);
            break;
        case 'M':
            count = RepeatCount(format, i);
            // Up to two letters print a number, three the short name and four or more the full
            // name. Months count from 1 and the name arrays from 0, hence the subtraction.
            if (count <= 2) AppendNumber(out, f.Date.Month, count);
            else if (count == 3) out += names.AbbreviatedMonthNames[static_cast<std::size_t>(f.Date.Month - 1)];
            else out += names.MonthNames[static_cast<std::size_t>(f.Date.Month - 1)];
            break;
        case 'd':
            count = RepeatCount(format, i);
            if (count <= 2) AppendNumber(out, f.Date.Day, count);
            else if (count == 3) out += names.AbbreviatedDayNames[static_cast<std::size_t>(dayOfWeek)];
            else out += names.DayNames[static_cast<std::size_t>(dayOfWeek)];
            break;
        case 'H':
            count = RepeatCount(format, i);
            AppendNumber(out, hour, count >= 2 ? 2 : 1);
            break;
        case 'h': {
            count = RepeatCount(format, i);
            // Hours 0 and 12 both show as 12, while 13 shows as 1.
            const int h12 = hour % 12 == 0 ? 12 : hour % 12;
            AppendNumber(out, h12, count >= 2 ? 2 : 1);
            break;
        }
        case 'm':
            count = RepeatCount(format, i);
            AppendNumber(out, minute, count >= 2 ? 2 : 1);
            break;
        case 's':
            count = RepeatCount(format, i);
            AppendNumber(out, second, count >= 2 ? 2 : 1);
            break;
        case 'f':
        case 'F': {
            count = RepeatCount(format, i);
            // A tick is a ten-millionth of a second, so there are no digits beyond the seventh to
            // print.
            if (count > 7) ThrowBadFormat();
            std::int64_t value = fraction;
            // Surplus digits are cut off, not rounded: a fraction of 1234567 under "fff" becomes
            // 123.
            for (int k = count; k < 7; ++k) value /= 10;
            if (c == 'f') {
                AppendNumber(out, value, count);
            } else {
                // Trailing zeros go, but leading ones must stay. With "FFF" and a fraction of
                // 0500000, value is 50 and becomes 5 while digits falls to 2, so the padded output
                // is "05".
                int digits = count;
                while (digits > 0 && value % 10 == 0) {
                    value /= 10;
                    --digits;
                }
                if (digits > 0) AppendNumber(out, value, digits);
                else if (!out.empty() && out.back() == '.') out.pop_back();  // no dangling point
            }
            break;
        }
        case 't': {
            count = RepeatCount(format, i);
            const std::string& designator = hour < 12 ? names.AmDesignator : names.PmDesignator;
            if (count == 1) {
                // The first character, which may take several bytes.
                std::size_t length = designator.empty() ? 0 : 1;
                // UTF-8 continuation bytes have the bit pattern 10xxxxxx, so the loop extends the
                // cut to the end of the first character. Cutting after one byte would leave broken
                // text for a designator such as "上午".
                while (length < designator.size() && (static_cast<unsigned char>(designator[length]) & 0xC0) == 0x80)
                    ++length;
                out.append(designator, 0, length);
            } else {
                out += designator;
            }
            break;
        }
        case 'z':
            count = RepeatCount(format, i);
            AppendOffset(out, f.OffsetMinutes, count);
            break;
        case 'K':
            // Prints the offset as "zzz" does. No run is counted here, so each K in the format
            // prints it once more.
            AppendOffset(out, f.OffsetMinutes, 3);
            break;
        case 'g':
            count = RepeatCount(format, i);
            out += "A.D.";
            break;
        case ':':
            out += ':';
            break;
        case '/':
            out += '/';
            break;
        case '\'':
        case '"':
            count = static_cast<int>(AppendQuoted(out, format, i));
            break;
        case '%': {
            // The next character stands alone as a custom specifier.
            if (i + 1 >= format.size() || format[i + 1] == '%') ThrowBadFormat();
            // Formats exactly one character, so "%d" gives the day number while a bare "d" is
            // taken by ToString as the short date pattern. Rejecting "%%" above limits the
            // recursion to one level. A quote or backslash after '%' has nothing following it in
            // the one-character substring and therefore throws.
            FormatCustom(out, format.substr(i + 1, 1), f, names);
            count = 2;
            break;
        }
        case '\\':
            if (i + 1 >= format.size()) ThrowBadFormat();
            out += format[i + 1];
            count = 2;
            break;
        default:
            out += c;
            break;
        }
        i += static_cast<std::size_t>(count);
    }
}

// Standard one-letter patterns of the invariant culture.
std::string_view StandardPattern(char c) {
    switch (c) {
    case 'd': return "MM/dd/yyyy";
    case 'D': return "dddd, dd MMMM yyyy";
    case 'f': return "dddd, dd MMMM yyyy HH:mm";
    case 'F': return "dddd, dd MMMM yyyy HH:mm:ss";
    case 'g': return "MM/dd/yyyy HH:mm";
    case 'G': return "MM/dd/yyyy HH:mm:ss";
    case 'm':
    case 'M': return "MMMM dd";
    case 's': return "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
    case 't': return "HH:mm";
    case 'T': return "HH:mm:ss";
    case 'y':
    case 'Y': return "yyyy MMMM";
    // An empty pattern marks an unknown letter, which ToString turns into a FormatException.
    default: return {};
    }
}

// ---- parsing ----

struct Scanner {
    std::string_view text;
    // The cursor moves only past characters that matched, so after a refused Accept or Digits
    // another alternative can be tried at the same place.
    std::size_t pos = 0;
    bool AtEnd() const { return pos >= text.size(); }
    bool Accept(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Reads exactly count digits or fails, with no sign or spaces allowed. On failure pos is
    // unchanged, but value may hold a partial number and must not be used.
    bool Digits(int count, int& value) {
        if (pos + static_cast<std::size_t>(count) > text.size()) return false;
        value = 0;
        for (int k = 0; k < count; ++k) {
            const char c = text[pos + static_cast<std::size_t>(k)];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        pos += static_cast<std::size_t>(count);
        return true;
    }
    bool IsDigit() const { return pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; }
};

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::optional<Instant> ParseCore(std::string_view text) {
    while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
    // Accepts yyyy-MM-dd, then T, t or one space, then HH:mm, with optional seconds, fraction and
    // zone. Bad input comes back as nullopt, which lets Parse and TryParse share this code and
    // differ only in how they report failure.
    Scanner s{text};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!s.Digits(4, year) || !s.Accept('-') || !s.Digits(2, month) || !s.Accept('-') || !s.Digits(2, day)) return std::nullopt;
    if (!(s.Accept('T') || s.Accept('t') || s.Accept(' '))) return std::nullopt;
    if (!s.Digits(2, hour) || !s.Accept(':') || !s.Digits(2, minute)) return std::nullopt;
    std::int64_t fraction = 0;
    if (s.Accept(':')) {
        if (!s.Digits(2, second)) return std::nullopt;
        if (s.Accept('.')) {
            int digits = 0;
            while (s.IsDigit()) {
                // An eighth digit is finer than a tick, so the text is refused instead of silently
                // losing precision.
                if (++digits > 7) return std::nullopt;
                fraction = fraction * 10 + (s.text[s.pos] - '0');
                ++s.pos;
            }
            if (digits == 0) return std::nullopt;
            // Scales the digits read to ticks: ".5" arrives as 5 and is multiplied by ten six
            // times to reach 5000000.
            for (int k = digits; k < 7; ++k) fraction *= 10;
        }
    }
    int offsetMinutes = 0;
    // Z leaves the offset at 0, and so does text that ends without a zone, which is therefore read
    // as UTC.
    if (s.Accept('Z') || s.Accept('z')) {
    } else if (!s.AtEnd()) {
        const char sign = s.text[s.pos];
        if (sign != '+' && sign != '-') return std::nullopt;
        ++s.pos;
        int oh = 0, om = 0;
        if (!s.Digits(2, oh)) return std::nullopt;
        // The minutes may follow a colon, follow directly or be left out, so "+08:00", "+0800" and
        // "+08" mean the same. A colon with nothing after it fails.
        if (s.Accept(':')) {
            if (!s.Digits(2, om)) return std::nullopt;
        } else if (s.IsDigit()) {
            if (!s.Digits(2, om)) return std::nullopt;
        }
        if (om > 59) return std::nullopt;
        offsetMinutes = oh * 60 + om;
        // The limit is checked before the sign is applied, so one comparison covers both
        // directions. "+14:30" gives 870, above 840, and is refused.
        if (offsetMinutes > MaxOffsetMinutes) return std::nullopt;
        if (sign == '-') offsetMinutes = -offsetMinutes;
    }
    if (!s.AtEnd()) return std::nullopt;
    // These checks must come before DateToTicks, which uses the month as a table index without
    // testing it.
    if (!ValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    const std::int64_t clockTicks = DateToTicks(year, month, day) + hour * TimeSpan::TicksPerHour +
                                    minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond + fraction;
    // The text shows the local clock, so the offset is subtracted to reach UTC: 08:00 at +08:00 is
    // 00:00 UTC. Close to either end of the calendar this can leave the valid range, and testing
    // here returns nullopt where FromUtcTicks would throw.
    const std::int64_t utcTicks = clockTicks - offsetMinutes * TimeSpan::TicksPerMinute;
    if (!TicksInRange(utcTicks)) return std::nullopt;
    return Instant::FromUtcTicks(utcTicks, TimeSpan::FromMinutes(offsetMinutes));
}

} // namespace

const Instant::DateTimeNames& Instant::DateTimeNames::Invariant() {
    // Months start at January and days at Sunday, the order that FormatCustom's indexes expect.
    // The static local is built once, on first use, and its initialization is thread-safe.
    static const DateTimeNames names{
        {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
         "November", "December"},
        {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
        {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
        {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
        "AM",
        "PM",
    };
    return names;
}

const Instant::DateTimeNames& Instant::DateTimeNames::ChineseSimplified() {
    static const DateTimeNames names{
        {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
        {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
        {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
        {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
        "上午",
        "下午",
    };
    return names;
}

// Takes a UTC reading, not a local one; the offset is stored beside it. Both the UTC ticks and the
// shifted clock ticks must be in range, because the getters split ClockTicks without checking. The
// UTC check comes first, so the addition in the second one cannot overflow.
Instant Instant::FromUtcTicks(std::int64_t utcTicks, TimeSpan offset) {
    const int offsetMinutes = CheckedOffsetMinutes(offset);
    if (!TicksInRange(utcTicks))
        throw ArgumentOutOfRangeException("utcTicks", "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    if (!TicksInRange(utcTicks + offsetMinutes * TimeSpan::TicksPerMinute))
        throw ArgumentOutOfRangeException("offset", "The UTC time represented when the offset is applied must be between year 0 and 10,000.");
    Instant result;
    result.m_utcTicks = utcTicks;
    result.m_offsetMinutes = static_cast<std::int16_t>(offsetMinutes);
    return result;
}

Instant Instant::FromUtc(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    if (!ValidDate(year, month, day))
        throw ArgumentOutOfRangeException("year", "Year, Month, and Day parameters describe an un-representable DateTime.");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw ArgumentOutOfRangeException("hour", "Hour, Minute, and Second parameters describe an un-representable DateTime.");
    if (millisecond < 0 || millisecond > 999)
        throw ArgumentOutOfRangeException("millisecond", "Valid values are between 0 and 999, inclusive.");
    return FromUtcTicks(DateToTicks(year, month, day) + hour * TimeSpan::TicksPerHour + minute * TimeSpan::TicksPerMinute +
                        second * TimeSpan::TicksPerSecond + millisecond * TimeSpan::TicksPerMillisecond);
}

Instant Instant::FromUnixMilliseconds(std::int64_t ms) {
    // The limits are tested before the multiplication below, which could overflow for an extreme
    // argument. The lower limit is the distance from tick 0 to the Unix epoch.
    constexpr std::int64_t minMs = -UnixEpochTicks / TimeSpan::TicksPerMillisecond;
    constexpr std::int64_t maxMs = MaxTicks / TimeSpan::TicksPerMillisecond - UnixEpochTicks / TimeSpan::TicksPerMillisecond;
    if (ms < minMs || ms > maxMs) throw ArgumentOutOfRangeException("milliseconds");
    return FromUtcTicks(UnixEpochTicks + ms * TimeSpan::TicksPerMillisecond);
}

Instant Instant::FromUnixSeconds(std::int64_t s) {
    constexpr std::int64_t minS = -UnixEpochTicks / TimeSpan::TicksPerSecond;
    constexpr std::int64_t maxS = MaxTicks / TimeSpan::TicksPerSecond - UnixEpochTicks / TimeSpan::TicksPerSecond;
    if (s < minS || s > maxS) throw ArgumentOutOfRangeException("seconds");
    return FromUtcTicks(UnixEpochTicks + s * TimeSpan::TicksPerSecond);
}

Instant Instant::UnixEpoch() { return FromUtcTicks(UnixEpochTicks); }
Instant Instant::MinValue() { return Instant(); }
Instant Instant::MaxValue() { return FromUtcTicks(MaxTicks); }

// The local reading: 22:00 UTC with an offset of 480 minutes gives 06:00 on the following day.
std::int64_t Instant::ClockTicks() const noexcept { return m_utcTicks + m_offsetMinutes * TimeSpan::TicksPerMinute; }

Instant Instant::ToUniversal() const noexcept {
    Instant result;
    result.m_utcTicks = m_utcTicks;
    return result;
}

// Keeps the same moment and changes only the displayed clock. It throws when the offset is invalid
// or would push that clock out of range.
Instant Instant::ToOffset(TimeSpan offset) const { return FromUtcTicks(m_utcTicks, offset); }

std::int64_t Instant::ToUnixMilliseconds() const noexcept {
    // Dividing each count before subtracting rounds down on both sides of the epoch, since neither
    // is negative. One tick before 1970 gives -1, where dividing the difference would truncate to
    // 0.
    return m_utcTicks / TimeSpan::TicksPerMillisecond - UnixEpochTicks / TimeSpan::TicksPerMillisecond;
}

std::int64_t Instant::ToUnixSeconds() const noexcept {
    return m_utcTicks / TimeSpan::TicksPerSecond - UnixEpochTicks / TimeSpan::TicksPerSecond;
}

// Each of the calendar getters repeats the whole tick split, so code that needs several fields at
// once is cheaper with a single TicksToDate.
int Instant::Year() const noexcept { return TicksToDate(ClockTicks()).Year; }
int Instant::Month() const noexcept { return TicksToDate(ClockTicks()).Month; }
int Instant::Day() const noexcept { return TicksToDate(ClockTicks()).Day; }
int Instant::DayOfYear() const noexcept { return TicksToDate(ClockTicks()).DayOfYear; }
int Instant::Hour() const noexcept { return static_cast<int>(ClockTicks() / TimeSpan::TicksPerHour % 24); }
int Instant::Minute() const noexcept { return static_cast<int>(ClockTicks() / TimeSpan::TicksPerMinute % 60); }
int Instant::Second() const noexcept { return static_cast<int>(ClockTicks() / TimeSpan::TicksPerSecond % 60); }
int Instant::Millisecond() const noexcept { return static_cast<int>(ClockTicks() / TimeSpan::TicksPerMillisecond % 1000); }
// Day 0 (0001-01-01) was a Monday.
int Instant::DayOfWeek() const noexcept { return static_cast<int>((ClockTicks() / TimeSpan::TicksPerDay + 1) % 7); }
TimeSpan Instant::TimeOfDay() const noexcept { return TimeSpan(ClockTicks() % TimeSpan::TicksPerDay); }

bool Instant::IsLeapYear(int year) noexcept { return LeapYear(year); }

int Instant::DaysInMonth(int year, int month) {
    if (year < 1 || year > 9999) throw ArgumentOutOfRangeException("year");
    if (month < 1 || month > 12) throw ArgumentOutOfRangeException("month");
    const int* table = LeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    return table[month] - table[month - 1];
}

std::string Instant::ToString(std::string_view format) const { return ToString(format, DateTimeNames::Invariant()); }

// An empty format selects a default pattern and a single character a standard one; longer text is
// read as a custom pattern.
std::string Instant::ToString(std::string_view format, const DateTimeNames& names) const {
    const std::int64_t clock = ClockTicks();
    Fields fields{TicksToDate(clock), clock % TimeSpan::TicksPerDay, m_offsetMinutes};
    std::string out;
    if (format.empty()) {
        FormatCustom(out, "MM/dd/yyyy HH:mm:ss zzz", fields, names);
        return out;
    }
    if (format.size() == 1) {
        const char c = format[0];
        if (c == 'o' || c == 'O') return ToRoundTrip();
        if (c == 'u') {
            // The 'u' pattern ends in a literal Z, so it must be filled from UTC ticks and not
            // from the offset clock.
            const std::int64_t utc = m_utcTicks;
            Fields utcFields{TicksToDate(utc), utc % TimeSpan::TicksPerDay, 0};
            FormatCustom(out, "yyyy'-'MM'-'dd HH':'mm':'ss'Z'", utcFields, names);
            return out;
        }
        if (c == 'r' || c == 'R') {
            const std::int64_t utc = m_utcTicks;
            Fields utcFields{TicksToDate(utc), utc % TimeSpan::TicksPerDay, 0};
            // The names argument is ignored here, so this form keeps English day and month names
            // for every caller.
            FormatCustom(out, "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'", utcFields, DateTimeNames::Invariant());
            return out;
        }
        const std::string_view pattern = StandardPattern(c);
        if (pattern.empty()) ThrowBadFormat();
        FormatCustom(out, pattern, fields, names);
        return out;
    }
    FormatCustom(out, format, fields, names);
    return out;
}

std::string Instant::ToRoundTrip() const {
    const std::int64_t clock = ClockTicks();
    Fields fields{TicksToDate(clock), clock % TimeSpan::TicksPerDay, m_offsetMinutes};
    std::string out;
    // The date and time take 19 characters, the point and seven digits 8, and the offset 6, which
    // makes 33. ToRoundTripUtcZ needs 28, with one Z in place of the offset.
    out.reserve(33);
    FormatCustom(out, "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffzzz", fields, DateTimeNames::Invariant());
    return out;
}

std::string Instant::ToRoundTripUtcZ() const {
    Fields fields{TicksToDate(m_utcTicks), m_utcTicks % TimeSpan::TicksPerDay, 0};
    std::string out;
    out.reserve(28);
    FormatCustom(out, "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffff'Z'", fields, DateTimeNames::Invariant());
    return out;
}

Instant Instant::Parse(std::string_view text) {
    if (auto result = ParseCore(text)) return *result;
    throw FormatException("String '" + std::string(text) + "' was not recognized as a valid DateTime.");
}

std::optional<Instant> Instant::TryParse(std::string_view text) noexcept {
    try {
        return ParseCore(text);
    } catch (...) {  // allocation failure only
        return std::nullopt;
    }
}

Instant operator+(const Instant& a, TimeSpan span) {
    std::int64_t ticks = 0;
    // Overflow is tested first, because the range check means nothing on a wrapped sum. The result
    // keeps the offset of a, and FromUtcTicks can still throw if only the shifted clock leaves the
    // range.
    if (__builtin_add_overflow(a.m_utcTicks, span.Ticks(), &ticks) || !TicksInRange(ticks))
        throw ArgumentOutOfRangeException("t", "The added or subtracted value results in an un-representable DateTime.");
    return Instant::FromUtcTicks(ticks, a.Offset());
}

Instant operator-(const Instant& a, TimeSpan span) {
    std::int64_t ticks = 0;
    // Subtracts directly instead of adding the negated span, since the smallest 64-bit value has
    // no positive counterpart.
    if (__builtin_sub_overflow(a.m_utcTicks, span.Ticks(), &ticks) || !TicksInRange(ticks))
        throw ArgumentOutOfRangeException("t", "The added or subtracted value results in an un-representable DateTime.");
    return Instant::FromUtcTicks(ticks, a.Offset());
}

// Offsets play no part: 08:00 at +08:00 minus 00:00 UTC on the same date is zero. Both counts are
// in range, so the difference cannot overflow.
TimeSpan operator-(const Instant& a, const Instant& b) { return TimeSpan(a.m_utcTicks - b.m_utcTicks); }

std::ostream& operator<<(std::ostream& out, const Instant& value) { return out << value.ToRoundTrip(); }

} // namespace Norv::Base
