#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Base {

enum class MidpointRounding { ToEven, AwayFromZero, ToZero, ToNegativeInfinity, ToPositiveInfinity };

// A 128-bit decimal with .NET System.Decimal semantics: a 96-bit unsigned coefficient,
// a sign and a scale of 0-28 (value = coefficient / 10^scale). The scale is part of
// the value's identity for text ("1.50" stays "1.50") but not for equality.
class Decimal {
public:
    static constexpr int MaxScale = 28;

    constexpr Decimal() noexcept = default;
    constexpr Decimal(int value) noexcept : Decimal(static_cast<long long>(value)) {}
    constexpr Decimal(long value) noexcept : Decimal(static_cast<long long>(value)) {}
    constexpr Decimal(long long value) noexcept
        : m_lo(value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value)),
          m_flags(value < 0 ? SignMask : 0U) {}
    constexpr Decimal(unsigned value) noexcept : m_lo(value) {}
    constexpr Decimal(unsigned long value) noexcept : m_lo(value) {}
    constexpr Decimal(unsigned long long value) noexcept : m_lo(value) {}

    // Throws ArgumentOutOfRangeException for a scale outside 0-28.
    static Decimal FromParts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, bool negative, int scale);

    // Invariant text: white space around, a leading or trailing sign, ',' group separators
    // in the integer part, one '.', an exponent. Keeps the written scale ("1.50").
    // FormatException on bad text, OverflowException beyond the range.
    static Decimal Parse(std::string_view text);
    static std::optional<Decimal> TryParse(std::string_view text) noexcept;
    // The stricter float form for text a user types: white space around, a leading sign,
    // one '.', an exponent; no group separators and no trailing sign. ASCII digits only.
    // Empty on bad text and beyond the range.
    static std::optional<Decimal> TryParseFloat(std::string_view text) noexcept;

    // Rounds to 15 significant digits first, as the .NET conversion does.
    // OverflowException on NaN, infinity or a magnitude beyond the range.
    static Decimal FromDouble(double value);
    double ToDouble() const noexcept;
    std::int64_t ToInt64() const;   // truncates toward zero; OverflowException

    // Invariant, every digit of the scale, never an exponent, never "-0".
    std::string ToString() const;

    int Scale() const noexcept { return static_cast<int>((m_flags >> ScaleShift) & 0xFFU); }
    bool IsNegative() const noexcept { return (m_flags & SignMask) != 0; }
    bool IsZero() const noexcept { return m_lo == 0 && m_hi == 0; }
    int Sign() const noexcept { return IsZero() ? 0 : (IsNegative() ? -1 : 1); }
    unsigned __int128 Coefficient() const noexcept {
        return (static_cast<unsigned __int128>(m_hi) << 64) | m_lo;
    }

    // decimals must be 0-28 (ArgumentOutOfRangeException). The result has at most
    // `decimals` places; a value with fewer places is returned unchanged.
    static Decimal Round(const Decimal& d, int decimals = 0, MidpointRounding mode = MidpointRounding::ToEven);
    static Decimal Truncate(const Decimal& d);
    static Decimal Floor(const Decimal& d);
    static Decimal Ceiling(const Decimal& d);
    static Decimal Abs(const Decimal& d);
    // Sign of the dividend; DivideByZeroException.
    static Decimal Remainder(const Decimal& a, const Decimal& b);

    Decimal operator-() const noexcept {
        Decimal r = *this;
        r.m_flags ^= SignMask;
        return r;
    }
    Decimal operator+() const noexcept { return *this; }

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);   // DivideByZeroException
    friend Decimal operator%(const Decimal& a, const Decimal& b);

    Decimal& operator+=(const Decimal& other);
    Decimal& operator-=(const Decimal& other);
    Decimal& operator*=(const Decimal& other);
    Decimal& operator/=(const Decimal& other);

    // Numeric: 1.0 == 1.00, 0 == -0.
    friend bool operator==(const Decimal& a, const Decimal& b) noexcept;
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept;

    std::size_t Hash() const noexcept;   // equal values hash equal

    static Decimal Zero() { return Decimal(); }
    static Decimal One() { return Decimal(1); }
    static Decimal MinusOne() { return Decimal(-1); }
    static Decimal MaxValue() { return FromParts(0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU, false, 0); }
    static Decimal MinValue() { return FromParts(0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU, true, 0); }

private:
    static constexpr std::uint32_t SignMask = 0x8000'0000U;
    static constexpr int ScaleShift = 16;

    friend struct DecimalAccess;

    std::uint64_t m_lo = 0;     // low 64 bits of the coefficient
    std::uint32_t m_hi = 0;     // high 32 bits of the coefficient
    std::uint32_t m_flags = 0;  // sign in bit 31, scale in bits 16-23
};

std::ostream& operator<<(std::ostream& os, const Decimal& value);

} // namespace Norv::Base

template<>
struct std::hash<Norv::Base::Decimal> {
    std::size_t operator()(const Norv::Base::Decimal& value) const noexcept { return value.Hash(); }
};
