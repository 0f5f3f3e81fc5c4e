/*
 * Implements a decimal number stored as a whole coefficient of up to 96 bits, a sign and a scale
 * of 0 to 28, so that 2.50 is 250 at scale 2. The operators pass to DecimalAccess, which works on
 * 128-bit integers and turns to Wide where those could overflow; Reduce then rounds an exact
 * result back to 96 bits. Parsing and conversion from double build their own coefficient and also
 * end in Make. Numbers of different scale, such as 2.50 and 2.5, print differently but compare
 * equal and hash alike.
 */
#include "Norv/Base/Decimal.h"

#include "Norv/Base/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>

namespace Norv::Base {

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr U128 MaxCoefficient = (static_cast<U128>(1) << 96) - 1;
// 2^96 / 10 rounded: what a coefficient that rounded up past 96 bits becomes one place lower.
constexpr U128 RoundedOverflowTenth = MaxCoefficient / 10 + 1;

constexpr const char* OverflowMessage = "Value was either too large or too small for a Decimal.";

[[noreturn]] void ThrowOverflow() { throw OverflowException(OverflowMessage); }

// Holds powers of ten up to 10^38, the largest that fits 128 bits. From 10^29 on, Limit is 0, as
// the power alone exceeds 96 bits.
struct Pow10Tables {
    U128 Value[39]{};
    U128 Limit[39]{};   // largest coefficient that can be multiplied by 10^k and stay within 96 bits
    constexpr Pow10Tables() {
        U128 p = 1;
        for (int i = 0; i < 39; ++i) {
            Value[i] = p;
            Limit[i] = MaxCoefficient / p;
            if (i < 38) {
                p *= 10;
            }
        }
    }
};
constexpr Pow10Tables Pow10{};

// 10^9 is the largest power of ten in 32 bits, which is why the scaling loops work in steps of up
// to nine places.
constexpr std::uint32_t Pow10U32[10] = {1U, 10U, 100U, 1'000U, 10'000U, 100'000U, 1'000'000U,
                                        10'000'000U, 100'000'000U, 1'000'000'000U};

constexpr double Pow10Double[29] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
                                    1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};

// Division that takes the hardware path when both operands fit in 64 bits.
inline void DivMod(U128 n, U128 d, U128& q, U128& r) {
    if ((n >> 64) == 0 && (d >> 64) == 0) {
        auto n64 = static_cast<std::uint64_t>(n);
        auto d64 = static_cast<std::uint64_t>(d);
        q = n64 / d64;
        r = n64 % d64;
    } else {
        q = n / d;
        r = n % d;
    }
}

// An unsigned number of up to 256 bits for the exact intermediates of +, - and *.
struct Wide {
    // Limbs of 32 bits, least significant first.
    std::uint32_t W[8]{};

    static Wide FromU128(U128 v) {
        Wide w;
        for (int i = 0; i < 4; ++i) {
            w.W[i] = static_cast<std::uint32_t>(v >> (32 * i));
        }
        return w;
    }

    // Schoolbook multiplication on three limbs a side, so both factors must be below 2^96. The sum
    // t cannot overflow: (2^32-1)^2 + 2(2^32-1) is exactly 2^64-1.
    static Wide Multiply(U128 a, U128 b) {
        std::uint32_t x[3] = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a >> 32),
                              static_cast<std::uint32_t>(a >> 64)};
        std::uint32_t y[3] = {static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32),
                              static_cast<std::uint32_t>(b >> 64)};
        Wide w;
        for (int i = 0; i < 3; ++i) {
            std::uint64_t carry = 0;
            for (int j = 0; j < 3; ++j) {
                std::uint64_t t = static_cast<std::uint64_t>(x[i]) * y[j] + w.W[i + j] + carry;
                w.W[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            w.W[i + 3] = static_cast<std::uint32_t>(carry);
        }
        return w;
    }

    // A carry out of the top limb is lost. The uses here leave room: a 96-bit coefficient times
    // 10^28 stays below 2^190.
    void MultiplySmall(std::uint32_t m) {
        std::uint64_t carry = 0;
        for (auto& limb : W) {
            std::uint64_t t = static_cast<std::uint64_t>(limb) * m + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }

    void MultiplyPow10(int k) {
        while (k > 0) {
            int j = std::min(k, 9);
            MultiplySmall(Pow10U32[j]);
            k -= j;
        }
    }

    void Add(const Wide& o) {
        std::uint64_t carry = 0;
        for (int i = 0; i < 8; ++i) {
            std::uint64_t t = static_cast<std::uint64_t>(W[i]) + o.W[i] + carry;
            W[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }

    void Subtract(const Wide& o) {   // requires *this >= o
        std::int64_t borrow = 0;
        for (int i = 0; i < 8; ++i) {
            std::int64_t t = static_cast<std::int64_t>(W[i]) - o.W[i] - borrow;
            // A negative t borrows 2^32 from the next limb; adding it back below makes the stored
            // limb non-negative.
            borrow = t < 0 ? 1 : 0;
            W[i] = static_cast<std::uint32_t>(t + (borrow << 32));
        }
    }

    int Compare(const Wide& o) const {
        for (int i = 7; i >= 0; --i) {
            if (W[i] != o.W[i]) {
                return W[i] < o.W[i] ? -1 : 1;
            }
        }
        return 0;
    }

    std::uint32_t DivideSmall(std::uint32_t d) {
        std::uint64_t rem = 0;
        for (int i = 7; i >= 0; --i) {
            // Works from the top limb down. As rem is below d, cur / d fits in 32 bits.
            std::uint64_t cur = (rem << 32) | W[i];
            W[i] = static_cast<std::uint32_t>(cur / d);
            rem = cur % d;
        }
        return static_cast<std::uint32_t>(rem);
    }

    bool FitsCoefficient() const {
        for (int i = 3; i < 8; ++i) {
            if (W[i] != 0) {
                return false;
            }
        }
        return true;
    }

    U128 Low() const {
        return static_cast<U128>(W[0]) | (static_cast<U128>(W[1]) << 32) | (static_cast<U128>(W[2]) << 64) |
               (static_cast<U128>(W[3]) << 96);
    }

    // One more than the position of the highest set bit, or 0 for zero.
    int BitLength() const {
        for (int i = 7; i >= 0; --i) {
            if (W[i] != 0) {
                return 32 * i + (32 - std::countl_zero(W[i]));
            }
        }
        return 0;
    }
};

// Drops trailing zeros of the coefficient; a zero loses its whole scale.
int StripTrailingZeros(U128& c, int scale) {
    if (c == 0) {
        return 0;
    }
    // A 64-bit coefficient takes the cheaper path, eight zeros at a time and then singly. Zeros
    // are dropped only while scale lasts: 2500 at scale 1 becomes 250 at scale 0.
    if ((c >> 64) == 0) {
        auto c64 = static_cast<std::uint64_t>(c);
        while (scale >= 8 && c64 % 100'000'000U == 0) {
            c64 /= 100'000'000U;
            scale -= 8;
        }
        while (scale >= 1 && c64 % 10U == 0) {
            c64 /= 10U;
            --scale;
        }
        c = c64;
        return scale;
    }
    while (scale >= 1 && c % 10 == 0) {
        c /= 10;
        --scale;
    }
    return scale;
}

} // namespace

struct DecimalAccess {
    // Nothing is checked: the coefficient must be below 2^96, since higher bits are cut off, and
    // the scale must be 0 to 28.
    static Decimal Make(U128 coefficient, bool negative, int scale) noexcept {
        Decimal d;
        d.m_lo = static_cast<std::uint64_t>(coefficient);
        d.m_hi = static_cast<std::uint32_t>(coefficient >> 64);
        d.m_flags = (negative ? Decimal::SignMask : 0U) | (static_cast<std::uint32_t>(scale) << Decimal::ScaleShift);
        return d;
    }

    // Rounds an exact magnitude at `scale` (which may exceed 28) to the nearest coefficient
    // that fits 96 bits at a scale of at most 28, ties to even.
    static Decimal Reduce(Wide v, int scale, bool negative) {
        // Places beyond 28 must go even if the magnitude is small.
        int minDrop = std::max(0, scale - Decimal::MaxScale);
        if (minDrop == 0 && v.FitsCoefficient()) {
            return Make(v.Low(), negative, scale);
        }
        // The estimate must not be too high, as digits dropped in excess cannot be recovered; the
        // loop further down adds what is still missing. For 192 bits it gives 95 * 77 / 256, so 28
        // places.
        int bits = v.BitLength();
        // log10(2) ~ 77/256 from below: a lower bound on the places to drop.
        int drop = std::max(minDrop, bits > 97 ? ((bits - 97) * 77) >> 8 : 0);
        // Dropping more places than exist would eat into the whole part, so the value is too
        // large.
        if (drop > scale) {
            ThrowOverflow();
        }
        std::uint32_t lastRem = 0;
        std::uint32_t lastDiv = 1;
        bool sticky = false;
        auto divide = [&](int n) {
            while (n > 0) {
                int j = std::min(n, 9);
                // Records that digits below the latest chunk were not all zero, which rules out an
                // exact tie.
                sticky |= lastRem != 0;
                lastDiv = Pow10U32[j];
                lastRem = v.DivideSmall(lastDiv);
                n -= j;
            }
        };
        divide(drop);
        while (!v.FitsCoefficient() || v.Low() > MaxCoefficient) {
            if (drop + 1 > scale) {
                ThrowOverflow();
            }
            divide(1);
            ++drop;
        }
        U128 q = v.Low();
        if (lastDiv > 1) {
            std::uint32_t half = lastDiv / 2;
            // For example, 12350 at scale 30 drops two places, leaving q 123 and lastRem 50. That
            // equals half and q is odd, so it becomes 124 at scale 28; from 12250 it would stay
            // 122.
            if (lastRem > half || (lastRem == half && (sticky || (q & 1) != 0))) {
                ++q;
            }
        }
        // Rounding up can carry q to 2^96, which no longer fits, so one more place is given up.
        if (q > MaxCoefficient) {
            if (drop + 1 > scale) {
                ThrowOverflow();
            }
            q = RoundedOverflowTenth;
            ++drop;
        }
        return Make(q, negative, scale - drop);
    }

    // Computes a + b, or a - b when negateB flips b's sign. Unless rounding is needed, the result
    // takes the larger scale: 1.5 + 0.25 becomes 150 + 25, so 175 at scale 2.
    static Decimal AddSigned(const Decimal& a, const Decimal& b, bool negateB) {
        const bool na = a.IsNegative();
        const bool nb = b.IsNegative() != negateB;
        int sa = a.Scale();
        int sb = b.Scale();
        U128 x = a.Coefficient();
        U128 y = b.Coefficient();
        const int scale = std::max(sa, sb);

        // Align the scales; exact in 128 bits unless one side needs more than 9 places.
        bool wide = false;
        if (sa < sb) {
            int diff = sb - sa;
            // A 96-bit value times 10^9 stays below 2^126, so up to nine places fit whatever the
            // coefficient. Beyond that, Limit tells whether the product stays within 96 bits.
            if (diff <= 9 || x <= Pow10.Limit[diff]) {
                x *= Pow10.Value[diff];
            } else {
                wide = true;
            }
        } else if (sb < sa) {
            int diff = sa - sb;
            if (diff <= 9 || y <= Pow10.Limit[diff]) {
                y *= Pow10.Value[diff];
            } else {
                wide = true;
            }
        }

        if (!wide) {
            if (na == nb) {
                U128 s = x + y;
                if (s <= MaxCoefficient) {
                    return Make(s, na, scale);
                }
                return Reduce(Wide::FromU128(s), scale, na);
            }
            // The aligned side may exceed 96 bits, so even a difference can need rounding.
            const bool keepA = x >= y;
            const U128 diff = keepA ? x - y : y - x;
            // On equal magnitudes the sign of a wins, so -1 + 1 gives a zero with its sign bit
            // set. Hash and ToString ignore that bit on zero.
            const bool negative = keepA ? na : nb;
            if (diff <= MaxCoefficient) {
                return Make(diff, negative, scale);
            }
            return Reduce(Wide::FromU128(diff), scale, negative);
        }

        Wide wx = Wide::FromU128(a.Coefficient());
        Wide wy = Wide::FromU128(b.Coefficient());
        if (sa < sb) {
            wx.MultiplyPow10(sb - sa);
        } else {
            wy.MultiplyPow10(sa - sb);
        }
        if (na == nb) {
            wx.Add(wy);
            return Reduce(wx, scale, na);
        }
        // Subtract needs the larger number on the left, so the comparison picks the order and with
        // it the sign.
        if (wx.Compare(wy) >= 0) {
            wx.Subtract(wy);
            return Reduce(wx, scale, na);
        }
        wy.Subtract(wx);
        return Reduce(wy, scale, nb);
    }

    static Decimal Multiply(const Decimal& a, const Decimal& b) {
        const bool negative = a.IsNegative() != b.IsNegative();
        // Scales add up, to 56 at most, so a product may need rounding even when its digits fit.
        // 1.5 * 0.25 is 375 at scale 3 and needs none.
        const int scale = a.Scale() + b.Scale();
        const U128 x = a.Coefficient();
        const U128 y = b.Coefficient();
        if ((x >> 64) == 0 && (y >> 64) == 0) {
            // Two 32-bit coefficients whose product needs more than 19 places dropped round to a plain 0.
            if ((x >> 32) == 0 && (y >> 32) == 0 && scale > Decimal::MaxScale + 19) {
                return Decimal();
            }
            // Exact, since two 64-bit factors fill at most 128 bits.
            U128 p = x * y;
            if (p <= MaxCoefficient && scale <= Decimal::MaxScale) {
                return Make(p, negative, scale);
            }
            return Reduce(Wide::FromU128(p), scale, negative);
        }
        return Reduce(Wide::Multiply(x, y), scale, negative);
    }

    // The quotient keeps the natural scale (dividend's minus divisor's, at least 0) when it is
    // exact there. Otherwise it takes as many places as fit in 96 bits (at most 28), rounds
    // ties to even and drops trailing zeros: 10.00/4 = 2.50, 1/8 = 0.125, 1/3 = 0.333...3.
    static Decimal Divide(const Decimal& a, const Decimal& b) {
        if (b.IsZero()) {
            throw DivideByZeroException();
        }
        const bool negative = a.IsNegative() != b.IsNegative();
        int scale = a.Scale() - b.Scale();
        const U128 divisor = b.Coefficient();
        U128 q;
        U128 r;
        DivMod(a.Coefficient(), divisor, q, r);

        // The divisor has more places than the dividend, and the quotient must be scaled up to
        // reach scale 0 or overflow. 5 / 0.25 starts as 5 / 25 with q 0, r 5 and scale -2; then
        // 500 / 25 gives q 20 at scale 0.
        while (scale < 0) {
            int k = std::min(9, -scale);
            if (q > Pow10.Limit[k]) {
                ThrowOverflow();
            }
            // The remainder is below the divisor, hence below 2^96, so multiplying by up to 10^9
            // still fits 128 bits.
            U128 t = r * Pow10U32[k];
            U128 dq;
            DivMod(t, divisor, dq, r);
            q = q * Pow10U32[k] + dq;
            if (q > MaxCoefficient) {
                ThrowOverflow();
            }
            scale += k;
        }
        if (r == 0) {
            return Make(q, negative, scale);
        }

        // Long division, up to nine places a round. 1 / 8 leaves r 1; the first round gives
        // 125000000 with r 0 at scale 9, and stripping turns that into 125 at scale 3.
        while (r != 0 && scale < Decimal::MaxScale) {
            int k = std::min(9, Decimal::MaxScale - scale);
            // Limit bounds q * 10^k alone; adding dq may still pass 96 bits, so the loop below
            // retries with fewer places.
            while (k > 0 && q > Pow10.Limit[k]) {
                --k;
            }
            U128 nq = 0;
            U128 nr = 0;
            for (; k > 0; --k) {
                U128 t = r * Pow10U32[k];
                U128 dq;
                DivMod(t, divisor, dq, nr);
                nq = q * Pow10U32[k] + dq;
                if (nq <= MaxCoefficient) {
                    break;
                }
            }
            // No further place fits, so q and r stay as they were for the final rounding.
            if (k == 0) {
                break;
            }
            q = nq;
            r = nr;
            scale += k;
        }
        if (r != 0) {
            // Doubling r compares it with half the divisor without cutting off the half of an odd
            // divisor.
            U128 twice = r << 1;
            if (twice > divisor || (twice == divisor && (q & 1) != 0)) {
                ++q;
                if (q > MaxCoefficient) {
                    if (scale == 0) {
                        ThrowOverflow();
                    }
                    q = RoundedOverflowTenth;
                    --scale;
                }
            }
        }
        scale = StripTrailingZeros(q, scale);
        return Make(q, negative, scale);
    }

    static Decimal Remainder(const Decimal& a, const Decimal& b) {
        if (b.IsZero()) {
            throw DivideByZeroException();
        }
        if (a.IsZero()) {
            return a;
        }
        const Decimal absA = Decimal::Abs(a);
        const Decimal absB = Decimal::Abs(b);
        // A dividend smaller than the divisor is its own remainder and keeps its scale.
        if (absA < absB) {
            return a;
        }
        const int sa = a.Scale();
        const int sb = b.Scale();
        const int scale = std::max(sa, sb);
        U128 x = a.Coefficient();
        U128 y = b.Coefficient();
        U128 q;
        U128 r;
        if (sb < sa) {
            y *= Pow10.Value[sa - sb];   // fits: |b| <= |a|
            DivMod(x, y, q, r);
        } else {
            DivMod(x, y, q, r);
            // Brings down the missing places in chunks, which works because only the remainder
            // matters. For 7 % 0.4, 7 mod 4 is 3, then 30 mod 4 is 2, so the result is 0.2.
            for (int k = sb - sa; k > 0;) {
                int j = std::min(k, 9);
                DivMod(r * Pow10U32[j], y, q, r);
                k -= j;
            }
        }
        // The sign follows the dividend: -7 % 0.4 is -0.2.
        return Make(r, a.IsNegative(), scale);
    }

    static int CompareMagnitude(const Decimal& a, const Decimal& b) noexcept {
        U128 x = a.Coefficient();
        U128 y = b.Coefficient();
        int sa = a.Scale();
        int sb = b.Scale();
        if (sa < sb) {
            int diff = sb - sa;
            // Dividing first avoids an overflow: past this test x * 10^diff is at most y, so the
            // multiplication fits.
            if (x > y / Pow10.Value[diff]) {
                return 1;
            }
            x *= Pow10.Value[diff];
        } else if (sb < sa) {
            int diff = sa - sb;
            if (y > x / Pow10.Value[diff]) {
                return -1;
            }
            y *= Pow10.Value[diff];
        }
        return x < y ? -1 : (x > y ? 1 : 0);
    }

    static Decimal RoundTo(const Decimal& d, int decimals, MidpointRounding mode) {
        const int scale = d.Scale();
        // Does not pad: 1.5 rounded to three places stays 1.5.
        if (scale <= decimals) {
            return d;
        }
        const int drop = scale - decimals;
        U128 q;
        U128 r;
        DivMod(d.Coefficient(), Pow10.Value[drop], q, r);
        if (r != 0) {
            // 2.345 to two places gives q 234 and r 5, equal to half: ToEven keeps 2.34,
            // AwayFromZero gives 2.35. The directed modes look at the sign, as q is a magnitude:
            // -1.2 toward negative infinity raises q to 2 and becomes -2.
            const U128 half = Pow10.Value[drop] / 2;
            bool up = false;
            switch (mode) {
            case MidpointRounding::ToEven: up = r > half || (r == half && (q & 1) != 0); break;
            case MidpointRounding::AwayFromZero: up = r >= half; break;
            case MidpointRounding::ToZero: up = false; break;
            case MidpointRounding::ToNegativeInfinity: up = d.IsNegative(); break;
            case MidpointRounding::ToPositiveInfinity: up = !d.IsNegative(); break;
            }
            if (up) {
                // Cannot overflow, since at least one place was dropped and q is at most a tenth
                // of the maximum.
                ++q;
            }
        }
        return Make(q, d.IsNegative(), decimals);
    }
};

namespace {

bool IsParseWhite(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

enum class ParseStatus { Ok, Format, Overflow };

// Which forms the parser takes beyond digits, one point, an exponent, white space around and
// a leading sign.
enum class ParseForms { Number, Float };

// Digits are gathered as the .NET parser does (significant digits plus the position of the
// point), then turned into the coefficient with the most places that fit, ties to even.
ParseStatus ParseCore(std::string_view text, Decimal& out, ParseForms forms = ParseForms::Number) noexcept {
    // Number adds commas in the integer part and a trailing sign; Float rejects both.
    const bool numberForms = forms == ParseForms::Number;
    // A coefficient has at most 29 digits. The further ones serve rounding, and nonZeroTail stands
    // in for digits past the buffer.
    constexpr int MaxDigits = 32;
    char digits[MaxDigits];
    int count = 0;
    bool nonZeroTail = false;
    std::int64_t pointPos = 0;   // digits before the point, relative to the first significant digit

    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n && IsParseWhite(text[pos])) {
        ++pos;
    }
    bool negative = false;
    bool signSeen = false;
    if (pos < n && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        signSeen = true;
        ++pos;
    }

    bool sawDigits = false;
    bool sawPoint = false;
    bool sawNonZero = false;
    while (pos < n) {
        char c = text[pos];
        if (IsDigit(c)) {
            sawDigits = true;
            if (c != '0' || sawNonZero) {
                sawNonZero = true;
                if (count < MaxDigits) {
                    digits[count++] = static_cast<char>(c - '0');
                } else if (c != '0') {
                    nonZeroTail = true;
                }
                // 12.5 ends with digits 1, 2, 5 and pointPos 2; 0.05 ends with digit 5 and
                // pointPos -1, as zeros between the point and the first significant digit lower
                // it.
                if (!sawPoint) {
                    ++pointPos;
                }
            } else if (sawPoint) {
                --pointPos;
            }
        } else if (numberForms && c == ',' && sawDigits && !sawPoint) {
            // group separator: accepted anywhere in the integer part, as the invariant parser does
        } else if (c == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
        ++pos;
    }
    if (!sawDigits) {
        return ParseStatus::Format;
    }

    if (pos < n && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t p = pos + 1;
        bool negExp = false;
        if (p < n && (text[p] == '+' || text[p] == '-')) {
            negExp = text[p] == '-';
            ++p;
        }
        // An e with no digits after it is not consumed, so 1e ends as a format error.
        if (p < n && IsDigit(text[p])) {
            std::int64_t exp = 0;
            while (p < n && IsDigit(text[p])) {
                // Stops exp from growing past ten digits, so it cannot overflow yet is still far
                // out of range.
                if (exp < 1'000'000'000) {
                    exp = exp * 10 + (text[p] - '0');
                }
                ++p;
            }
            pointPos += negExp ? -exp : exp;
            pos = p;
        }
    }

    while (pos < n) {
        char c = text[pos];
        if (IsParseWhite(c)) {
            ++pos;
        } else if (numberForms && !signSeen && (c == '+' || c == '-')) {
            negative = c == '-';
            signSeen = true;
            ++pos;
        } else {
            break;
        }
    }
    if (pos != n) {
        return ParseStatus::Format;
    }

    if (count == 0) {
        // A written zero keeps its places, up to 28: 0.00 has pointPos -2 and so scale 2.
        const auto scale = static_cast<int>(std::clamp<std::int64_t>(-pointPos, 0, Decimal::MaxScale));
        out = DecimalAccess::Make(0, negative, scale);
        return ParseStatus::Ok;
    }
    // The largest value has 29 integer digits.
    if (pointPos > 29) {
        return ParseStatus::Overflow;
    }

    std::int64_t e = pointPos;
    U128 coefficient = 0;
    int idx = 0;
    // Here e counts the integer digits still to come and goes negative after the point. For 12.5
    // it runs 2, 1, 0, -1, leaving 125 at scale 1; for 1e3 the loop feeds zeros once the digits
    // run out.
    while (e > 0 || (idx < count && e > -Decimal::MaxScale)) {
        const int digit = idx < count ? digits[idx] : 0;
        constexpr U128 Tenth = MaxCoefficient / 10;   // ...9354395033; the last digit may be 0-5
        if (coefficient > Tenth || (coefficient == Tenth && digit > 5)) {
            break;
        }
        coefficient = coefficient * 10 + static_cast<U128>(digit);
        if (idx < count) {
            ++idx;
        }
        --e;
    }

    if (idx < count && digits[idx] >= 5) {
        bool up = true;
        // A 5 is an exact tie only if nothing but zeros follows, both in the buffer and past it.
        if (digits[idx] == 5 && (coefficient & 1) == 0) {
            bool zeroTail = !nonZeroTail;
            for (int i = idx + 1; i < count && zeroTail; ++i) {
                zeroTail = digits[i] == 0;
            }
            up = !zeroTail;
        }
        if (up && ++coefficient > MaxCoefficient) {
            coefficient = RoundedOverflowTenth;
            // The coefficient lost a digit, so the last place moves up by one.
            ++e;
        }
    }
    // Integer digits are still missing, so the value needs more than 96 bits.
    if (e > 0) {
        return ParseStatus::Overflow;
    }
    // The first digit lies below the rounding place, so the value is under a tenth of the smallest
    // step and becomes 0; 1e-40 ends here.
    if (e <= -(Decimal::MaxScale + 1)) {
        out = DecimalAccess::Make(0, negative, Decimal::MaxScale);
        return ParseStatus::Ok;
    }
    out = DecimalAccess::Make(coefficient, negative, static_cast<int>(-e));
    return ParseStatus::Ok;
}

// Writes the decimal digits of v, most significant first; returns the count.
int WriteDigits(U128 v, char* buffer) noexcept {
    char tmp[40];
    int len = 0;
    auto emit64 = [&](std::uint64_t x, int minDigits) {
        int written = 0;
        while (x != 0 || written < minDigits) {
            tmp[len++] = static_cast<char>('0' + x % 10);
            x /= 10;
            ++written;
        }
    };
    constexpr std::uint64_t Ten19 = 10'000'000'000'000'000'000ULL;
    if ((v >> 64) == 0) {
        auto v64 = static_cast<std::uint64_t>(v);
        if (v64 == 0) {
            tmp[len++] = '0';
        } else {
            emit64(v64, 0);
        }
    } else {
        // The low part is padded to 19 digits, or zeros inside the number would vanish. A
        // coefficient below 2^96 leaves a high part that fits 64 bits.
        emit64(static_cast<std::uint64_t>(v % Ten19), 19);
        emit64(static_cast<std::uint64_t>(v / Ten19), 0);
    }
    for (int i = 0; i < len; ++i) {
        buffer[i] = tmp[len - 1 - i];
    }
    return len;
}

} // namespace

// Takes the coefficient as three 32-bit parts, lowest first. The scale must be checked here, as
// Make does not.
Decimal Decimal::FromParts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, bool negative, int scale) {
    if (scale < 0 || scale > MaxScale) {
        throw ArgumentOutOfRangeException("scale", "Decimal's scale value must be between 0 and 28, inclusive.");
    }
    U128 c = static_cast<U128>(lo) | (static_cast<U128>(mid) << 32) | (static_cast<U128>(hi) << 64);
    return DecimalAccess::Make(c, negative, scale);
}

Decimal Decimal::Parse(std::string_view text) {
    Decimal d;
    switch (ParseCore(text, d)) {
    case ParseStatus::Ok: return d;
    // ThrowOverflow does not return, so this case does not fall into the next.
    case ParseStatus::Overflow: ThrowOverflow();
    case ParseStatus::Format: break;
    }
    throw FormatException("The input string was not in a correct format.");
}

std::optional<Decimal> Decimal::TryParse(std::string_view text) noexcept {
    Decimal d;
    if (ParseCore(text, d) == ParseStatus::Ok) {
        return d;
    }
    return std::nullopt;
}

std::optional<Decimal> Decimal::TryParseFloat(std::string_view text) noexcept {
    Decimal d;
    if (ParseCore(text, d, ParseForms::Float) == ParseStatus::Ok) {
        return d;
    }
    return std::nullopt;
}

// The conversion rounds to 15 significant digits first so that binary noise stays out:
// 0.1 becomes 0.1, not 0.1000000000000000055511151231.
Decimal Decimal::FromDouble(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Read straight from the exponent bits: the magnitude of a normal value lies from 2^(exp-1) up
    // to but not including 2^exp.
    const int exp = static_cast<int>((bits >> 52) & 0x7FF) - 1022;
    if (exp < -94) {
        return Decimal();   // below half of the smallest step even at scale 28
    }
    if (exp > 96) {
        ThrowOverflow();   // also NaN and infinity
    }
    const bool negative = value < 0;
    double dbl = negative ? -value : value;

    // Aims for 15 digits before the point. 0.1 has exp -3, so power is 15 and dbl becomes 1e14;
    // stripping then leaves 1 at scale 1.
    int power = 14 - ((exp * 19728) >> 16);   // 19728 / 2^16 ~ log10(2)
    if (power >= 0) {
        power = std::min(power, MaxScale);
        dbl *= Pow10Double[power];
    } else if (power != -1 || dbl >= 1e15) {
        dbl /= Pow10Double[-power];
    } else {
        power = 0;
    }
    // The estimate from exp can be one place short, which leaves 14 digits; this restores the
    // fifteenth.
    if (dbl < 1e14 && power < MaxScale) {
        dbl *= 10;
        ++power;
    }

    auto mant = static_cast<std::uint64_t>(static_cast<std::int64_t>(dbl));
    const double frac = dbl - static_cast<double>(static_cast<std::int64_t>(mant));
    if (frac > 0.5 || (frac == 0.5 && (mant & 1) != 0)) {
        ++mant;
    }
    if (mant == 0) {
        return Decimal();
    }

    // A large value was divided down, so the places go back into the coefficient as zeros and the
    // scale is 0.
    if (power < 0) {
        U128 c = static_cast<U128>(mant) * Pow10.Value[-power];
        if (c > MaxCoefficient) {
            ThrowOverflow();
        }
        return DecimalAccess::Make(c, negative, 0);
    }
    int strip = std::min(power, 14);
    while (strip > 0 && mant % 10 == 0) {
        mant /= 10;
        --power;
        --strip;
    }
    return DecimalAccess::Make(mant, negative, power);
}

// Both parts are converted to double before the division, so a long coefficient loses digits.
double Decimal::ToDouble() const noexcept {
    constexpr double TwoTo64 = 1.8446744073709552e+019;
    double dbl = (static_cast<double>(m_lo) + static_cast<double>(m_hi) * TwoTo64) / Pow10Double[Scale()];
    return IsNegative() ? -dbl : dbl;
}

std::int64_t Decimal::ToInt64() const {
    // Integer division drops the fraction, so -1.9 gives -1.
    U128 whole = Coefficient() / Pow10.Value[Scale()];
    constexpr U128 Limit = static_cast<U128>(1) << 63;
    if (IsNegative()) {
        if (whole > Limit) {
            throw OverflowException("Value was either too large or too small for an Int64.");
        }
        // Negating in unsigned arithmetic lets 2^63 become the minimum Int64; negating it as a
        // signed value would overflow.
        return static_cast<std::int64_t>(0ULL - static_cast<std::uint64_t>(whole));
    }
    if (whole >= Limit) {
        throw OverflowException("Value was either too large or too small for an Int64.");
    }
    return static_cast<std::int64_t>(whole);
}

std::string Decimal::ToString() const {
    char digits[40];
    const int len = WriteDigits(Coefficient(), digits);
    const int scale = Scale();
    std::string out;
    out.reserve(static_cast<std::size_t>(len + scale + 3));
    // A zero prints without a minus, even if its sign bit is set.
    if (IsNegative() && !IsZero()) {
        out.push_back('-');
    }
    if (scale == 0) {
        out.append(digits, static_cast<std::size_t>(len));
    } else if (len > scale) {
        out.append(digits, static_cast<std::size_t>(len - scale));
        out.push_back('.');
        out.append(digits + (len - scale), static_cast<std::size_t>(scale));
    } else {
        out.append("0.");
        // Fills the gap between point and digits: 5 at scale 3 becomes 0.005.
        out.append(static_cast<std::size_t>(scale - len), '0');
        out.append(digits, static_cast<std::size_t>(len));
    }
    return out;
}

Decimal Decimal::Round(const Decimal& d, int decimals, MidpointRounding mode) {
    if (decimals < 0 || decimals > MaxScale) {
        throw ArgumentOutOfRangeException("decimals", "Decimal can only round to between 0 and 28 digits of precision.");
    }
    return DecimalAccess::RoundTo(d, decimals, mode);
}

Decimal Decimal::Truncate(const Decimal& d) { return DecimalAccess::RoundTo(d, 0, MidpointRounding::ToZero); }
Decimal Decimal::Floor(const Decimal& d) { return DecimalAccess::RoundTo(d, 0, MidpointRounding::ToNegativeInfinity); }
Decimal Decimal::Ceiling(const Decimal& d) { return DecimalAccess::RoundTo(d, 0, MidpointRounding::ToPositiveInfinity); }

Decimal Decimal::Abs(const Decimal& d) {
    Decimal r = d;
    r.m_flags &= ~SignMask;
    return r;
}

Decimal Decimal::Remainder(const Decimal& a, const Decimal& b) { return DecimalAccess::Remainder(a, b); }

Decimal operator+(const Decimal& a, const Decimal& b) { return DecimalAccess::AddSigned(a, b, false); }
Decimal operator-(const Decimal& a, const Decimal& b) { return DecimalAccess::AddSigned(a, b, true); }
Decimal operator*(const Decimal& a, const Decimal& b) { return DecimalAccess::Multiply(a, b); }
Decimal operator/(const Decimal& a, const Decimal& b) { return DecimalAccess::Divide(a, b); }
Decimal operator%(const Decimal& a, const Decimal& b) { return DecimalAccess::Remainder(a, b); }

// The result is complete before it is assigned, so an operation that throws leaves the left side
// unchanged.
Decimal& Decimal::operator+=(const Decimal& other) { return *this = *this + other; }
Decimal& Decimal::operator-=(const Decimal& other) { return *this = *this - other; }
Decimal& Decimal::operator*=(const Decimal& other) { return *this = *this * other; }
Decimal& Decimal::operator/=(const Decimal& other) { return *this = *this / other; }

bool operator==(const Decimal& a, const Decimal& b) noexcept { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept {
    const int sa = a.Sign();
    const int sb = b.Sign();
    if (sa != sb) {
        return sa <=> sb;
    }
    if (sa == 0) {
        return std::strong_ordering::equal;
    }
    // Both have the same sign here; among negatives the larger magnitude is the smaller number, so
    // m is turned around.
    int m = DecimalAccess::CompareMagnitude(a, b);
    if (sa < 0) {
        m = -m;
    }
    return m <=> 0;
}

std::size_t Decimal::Hash() const noexcept {
    if (IsZero()) {
        return 0;
    }
    U128 c = Coefficient();
    // Equal values may differ in scale, so zeros are dropped before hashing: 2.50 and 2.5 both
    // hash as 25 at scale 1.
    const int scale = StripTrailingZeros(c, Scale());
    std::uint64_t h = static_cast<std::uint64_t>(c) * 0x9E3779B97F4A7C15ULL;
    h ^= (static_cast<std::uint64_t>(c >> 64) + static_cast<std::uint64_t>(scale) * 0x100000001B3ULL +
          (IsNegative() ? 0xC2B2AE3D27D4EB4FULL : 0ULL)) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
    return static_cast<std::size_t>(h);
}

std::ostream& operator<<(std::ostream& os, const Decimal& value) { return os << value.ToString(); }

} // namespace Norv::Base
