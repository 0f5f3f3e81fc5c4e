#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "Norv/Base/TimeSpan.h"

namespace Norv::Base {

// A moment in UTC as 100 ns ticks since 0001-01-01T00:00:00Z, plus the offset it was
// given in. The offset only affects formatting and the calendar fields; equality,
// ordering and hashing look at the moment alone.
class Instant {
public:
    // The culture-dependent words of date patterns ("MMM", "dddd", "tt").
    struct DateTimeNames {
        std::array<std::string, 12> MonthNames;
        std::array<std::string, 12> AbbreviatedMonthNames;
        std::array<std::string, 7> DayNames;              // Sunday first
        std::array<std::string, 7> AbbreviatedDayNames;
        std::string AmDesignator;
        std::string PmDesignator;

        static const DateTimeNames& Invariant();          // English
        static const DateTimeNames& ChineseSimplified();  // zh-CN
    };

    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31T23:59:59.9999999
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

    constexpr Instant() noexcept = default;

    // ArgumentOutOfRangeException when the moment or its clock time at the offset lies
    // outside years 1..9999, or the offset is beyond +-14 h or not whole minutes.
    static Instant FromUtcTicks(std::int64_t utcTicks, TimeSpan offset = TimeSpan());
    static Instant FromUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                           int millisecond = 0);
    static Instant FromUnixMilliseconds(std::int64_t ms);
    static Instant FromUnixSeconds(std::int64_t s);
    static Instant UnixEpoch();
    static Instant MinValue();
    static Instant MaxValue();

    std::int64_t UtcTicks() const noexcept { return m_utcTicks; }
    TimeSpan Offset() const noexcept { return TimeSpan::FromMinutes(m_offsetMinutes); }
    // Ticks of the clock time at Offset().
    std::int64_t ClockTicks() const noexcept;

    Instant ToUniversal() const noexcept;
    Instant ToOffset(TimeSpan offset) const;

    std::int64_t ToUnixMilliseconds() const noexcept;  // floors, as .NET does
    std::int64_t ToUnixSeconds() const noexcept;

    // Calendar fields of the clock time at Offset().
    int Year() const noexcept;
    int Month() const noexcept;
    int Day() const noexcept;
    int Hour() const noexcept;
    int Minute() const noexcept;
    int Second() const noexcept;
    int Millisecond() const noexcept;
    int DayOfWeek() const noexcept;  // 0 = Sunday
    int DayOfYear() const noexcept;
    TimeSpan TimeOfDay() const noexcept;

    // Standard "O"/"o", "s", "u" or a custom pattern; FormatException on a bad pattern.
    std::string ToString(std::string_view format) const;
    std::string ToString(std::string_view format, const DateTimeNames& names) const;
    std::string ToRoundTrip() const;      // "2024-01-01T10:00:00.0000000+00:00"
    std::string ToRoundTripUtcZ() const;  // "2024-01-01T10:00:00.0000000Z"

    // "yyyy-MM-ddTHH:mm:ss[.f{1,7}][Z|+hh:mm|-hh:mm]" (no designator means UTC) and
    // "yyyy-MM-dd HH:mm:ss[.f{1,7}]" as UTC; FormatException.
    static Instant Parse(std::string_view text);
    static std::optional<Instant> TryParse(std::string_view text) noexcept;

    static bool IsLeapYear(int year) noexcept;
    static int DaysInMonth(int year, int month);  // ArgumentOutOfRangeException

    friend bool operator==(const Instant& a, const Instant& b) noexcept { return a.m_utcTicks == b.m_utcTicks; }
    friend std::strong_ordering operator<=>(const Instant& a, const Instant& b) noexcept {
        return a.m_utcTicks <=> b.m_utcTicks;
    }
    // ArgumentOutOfRangeException when the result leaves the representable range.
    friend Instant operator+(const Instant& a, TimeSpan span);
    friend Instant operator-(const Instant& a, TimeSpan span);
    friend TimeSpan operator-(const Instant& a, const Instant& b);
    Instant& operator+=(TimeSpan span) { return *this = *this + span; }
    Instant& operator-=(TimeSpan span) { return *this = *this - span; }

    std::size_t Hash() const noexcept { return std::hash<std::int64_t>{}(m_utcTicks); }

private:
    std::int64_t m_utcTicks = 0;
    std::int16_t m_offsetMinutes = 0;
};

std::ostream& operator<<(std::ostream& out, const Instant& value);  // round-trip form

} // namespace Norv::Base

template <>
struct std::hash<Norv::Base::Instant> {
    std::size_t operator()(const Norv::Base::Instant& value) const noexcept { return value.Hash(); }
};
