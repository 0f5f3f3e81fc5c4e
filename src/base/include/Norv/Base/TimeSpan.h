/*
 * Models a length of time as one signed 64-bit count of ticks, so comparing and hashing come down
 * to integer work. The whole-unit factories and both multiplications go through Scaled, while
 * addition and subtraction do their own overflow check. Negation and division guard the one value
 * without a positive counterpart, the minimum. Operators return new values; += and -= assign after
 * the checked operator has returned, so a throw leaves the target as it was.
 */
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "Norv/Base/Exceptions.h"

namespace Norv::Base {

// A signed duration in 100 ns ticks. Arithmetic that leaves the int64 range throws
// OverflowException rather than wrapping.
class TimeSpan {
public:
    // Each unit builds on the one before: 10,000 ticks of 100 ns make a millisecond, then the
    // factors are 1,000, 60, 60 and 24.
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerMinute = 600'000'000;
    static constexpr std::int64_t TicksPerHour = 36'000'000'000;
    static constexpr std::int64_t TicksPerDay = 864'000'000'000;

    constexpr TimeSpan() noexcept = default;
    // Being explicit, it keeps a bare integer from silently becoming ticks: span + 5 does not
    // compile.
    constexpr explicit TimeSpan(std::int64_t ticks) noexcept : m_ticks(ticks) {}

    static constexpr TimeSpan FromTicks(std::int64_t ticks) noexcept { return TimeSpan(ticks); }
    static constexpr TimeSpan FromMilliseconds(std::int64_t ms) { return Scaled(ms, TicksPerMillisecond); }
    static constexpr TimeSpan FromSeconds(std::int64_t s) { return Scaled(s, TicksPerSecond); }
    static constexpr TimeSpan FromMinutes(std::int64_t m) { return Scaled(m, TicksPerMinute); }
    static constexpr TimeSpan FromHours(std::int64_t h) { return Scaled(h, TicksPerHour); }
    // The largest whole number of days that fits is 10,675,199; one more throws OverflowException.
    static constexpr TimeSpan FromDays(std::int64_t d) { return Scaled(d, TicksPerDay); }

    // Fractional inputs are rounded to the nearest tick; NaN and out-of-range values throw
    // (ArgumentException for NaN, OverflowException when too large).
    static TimeSpan FromMillisecondsDouble(double ms);
    static TimeSpan FromSecondsDouble(double s);

    static constexpr TimeSpan Zero() noexcept { return TimeSpan(); }
    static constexpr TimeSpan MaxValue() noexcept { return TimeSpan(std::numeric_limits<std::int64_t>::max()); }
    static constexpr TimeSpan MinValue() noexcept { return TimeSpan(std::numeric_limits<std::int64_t>::min()); }

    constexpr std::int64_t Ticks() const noexcept { return m_ticks; }

    double TotalMilliseconds() const noexcept;
    double TotalSeconds() const noexcept;
    double TotalMinutes() const noexcept;
    double TotalHours() const noexcept;
    double TotalDays() const noexcept;

    // Components; negative spans give negative components.
    int Days() const noexcept;
    int Hours() const noexcept;
    int Minutes() const noexcept;
    int Seconds() const noexcept;
    int Milliseconds() const noexcept;

    // Constant form "[-][d.]hh:mm:ss[.fffffff]".
    std::string ToString() const;

    // "[ws][-]{ d | [d.]hh:mm[:ss[.fffffff]] }[ws]"; FormatException / OverflowException.
    static TimeSpan Parse(std::string_view text);
    static std::optional<TimeSpan> TryParse(std::string_view text) noexcept;

    // A tick is 100 ns, so spans beyond roughly 292 years do not fit a 64-bit nanosecond count.
    std::chrono::nanoseconds ToChrono() const noexcept;                   // saturates
    // Remainders below one tick are lost: 250 ns gives 2 ticks, -250 ns gives -2.
    static TimeSpan FromChrono(std::chrono::nanoseconds value) noexcept;  // truncates toward zero

    constexpr TimeSpan Duration() const {
        if (m_ticks == std::numeric_limits<std::int64_t>::min()) throw OverflowException("The duration cannot be returned for TimeSpan.MinValue because the absolute value of TimeSpan.MinValue exceeds the value of TimeSpan.MaxValue.");
        // The minimum has been ruled out by now; negating it would be signed overflow, which is
        // undefined behaviour.
        return TimeSpan(m_ticks < 0 ? -m_ticks : m_ticks);
    }

    constexpr TimeSpan operator+() const noexcept { return *this; }
    constexpr TimeSpan operator-() const {
        if (m_ticks == std::numeric_limits<std::int64_t>::min()) throw OverflowException("Negating the minimum value of a twos complement number is invalid.");
        return TimeSpan(-m_ticks);
    }
    friend constexpr TimeSpan operator+(TimeSpan a, TimeSpan b) {
        std::int64_t r = 0;
        // The builtin reports whether the exact sum fits r. Checking after a plain signed addition
        // would be too late, since the overflow itself is undefined.
        if (__builtin_add_overflow(a.m_ticks, b.m_ticks, &r)) throw OverflowException("TimeSpan overflowed because the duration is too long.");
        return TimeSpan(r);
    }
    friend constexpr TimeSpan operator-(TimeSpan a, TimeSpan b) {
        std::int64_t r = 0;
        if (__builtin_sub_overflow(a.m_ticks, b.m_ticks, &r)) throw OverflowException("TimeSpan overflowed because the duration is too long.");
        return TimeSpan(r);
    }
    friend constexpr TimeSpan operator*(TimeSpan a, std::int64_t factor) { return Scaled(a.m_ticks, factor); }
    friend constexpr TimeSpan operator*(std::int64_t factor, TimeSpan a) { return Scaled(a.m_ticks, factor); }
    friend constexpr TimeSpan operator/(TimeSpan a, std::int64_t divisor) {
        if (divisor == 0) throw DivideByZeroException();
        // The minimum divided by -1 does not fit int64, so this divisor goes through unary minus,
        // which throws for that value and gives the same quotient for others.
        if (divisor == -1) return -a;
        // Integer division drops the remainder toward zero: 7 ticks / 2 gives 3, and -7 / 2 gives
        // -3.
        return TimeSpan(a.m_ticks / divisor);
    }
    constexpr TimeSpan& operator+=(TimeSpan other) { return *this = *this + other; }
    constexpr TimeSpan& operator-=(TimeSpan other) { return *this = *this - other; }

    friend constexpr bool operator==(TimeSpan, TimeSpan) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(TimeSpan, TimeSpan) noexcept = default;

    std::size_t Hash() const noexcept { return std::hash<std::int64_t>{}(m_ticks); }

private:
    // Multiplies with an overflow check; the order of the arguments does not matter, so operator*
    // can pass ticks and a factor. FromSeconds(90) becomes 90 * 10,000,000 = 900,000,000 ticks. In
    // a constant expression an overflow fails to compile instead of throwing.
    static constexpr TimeSpan Scaled(std::int64_t value, std::int64_t unit) {
        std::int64_t r = 0;
        if (__builtin_mul_overflow(value, unit, &r)) throw OverflowException("TimeSpan overflowed because the duration is too long.");
        return TimeSpan(r);
    }

    std::int64_t m_ticks = 0;
};

std::ostream& operator<<(std::ostream& out, const TimeSpan& value);

} // namespace Norv::Base

// Lets spans be keys in unordered containers. Equal spans hash alike because equality and Hash
// both use the tick count alone.
template <>
struct std::hash<Norv::Base::TimeSpan> {
    std::size_t operator()(const Norv::Base::TimeSpan& value) const noexcept { return value.Hash(); }
};
