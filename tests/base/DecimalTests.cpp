/*
 * Specifies a decimal type made of a 96-bit coefficient, a sign and a scale of 0 to 28 decimal
 * places. Most checks compare text rather than values, because 1.0 and 1.00 are equal and just the
 * text shows the scale. Operands are written as strings and go through Parse, so the parsing tests
 * are the base on which the arithmetic, rounding, conversion and ordering tests rest. The table
 * comments explain how a result that needs more than 96 bits or 28 places is rounded, or when it
 * overflows.
 */
#include "Norv/Base/Decimal.h"

#include "Norv/Base/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>

using Norv::Base::ArgumentOutOfRangeException;
using Norv::Base::Decimal;
using Norv::Base::DivideByZeroException;
using Norv::Base::FormatException;
using Norv::Base::MidpointRounding;
using Norv::Base::OverflowException;

namespace {

// Short form for operands. It throws on malformed text, so a typing error in a table shows up as a
// failed test.
Decimal D(const char* text) { return Decimal::Parse(text); }

// 2^96 - 1, the largest coefficient, here with no decimal places.
const char* const MaxText = "79228162514264337593543950335";

TEST(DecimalTests, ParseKeepsTheWrittenScaleAndAcceptsTheInvariantForms) {
    struct Case {
        const char* Input;
        const char* Text;
        int Scale;
    };
    // The scale is the number of decimals written minus the exponent, kept within 0 to 28.
    // "1.50e1" has 2 - 1 = 1 place and gives 15.0; "2.5e-3" has 1 + 3 = 4 and gives 0.0025; "1e3"
    // would have -3, so the digits are extended to 1000 instead. "0.0e-40" would need 41 places
    // and stops at 28. A zero stays zero whatever its exponent, even one too large for an int.
    const Case cases[] = {
        {"1.50", "1.50", 2},
        {"0.10", "0.10", 2},
        {"-0.0001", "-0.0001", 4},
        {"0", "0", 0},
        {"100", "100", 0},
        {"00012.3400", "12.3400", 4},
        {"  12.5  ", "12.5", 1},
        {"\t\n3\r", "3", 0},
        {"+7", "7", 0},
        {"5-", "-5", 0},
        {"5 -", "-5", 0},
        {".5", "0.5", 1},
        {"5.", "5", 0},
        {"-.5", "-0.5", 1},
        {"1,234.50", "1234.50", 2},
        {"1,,2", "12", 0},
        {"0.00", "0.00", 2},
        // exponents move the point; the scale follows the digits written
        {"1e3", "1000", 0},
        {"1.5E3", "1500", 0},
        {"1.50e1", "15.0", 1},
        {"1E+2", "100", 0},
        {"1e-2", "0.01", 2},
        {"2.5e-3", "0.0025", 4},
        {"0e-5", "0.00000", 5},
        {"0e5", "0", 0},
        {"0.0e-40", "0.0000000000000000000000000000", 28},
        {"1e-99999", "0.0000000000000000000000000000", 28},
        {"0e999999999999", "0", 0},
        // range ends
        {MaxText, MaxText, 0},
        {"-79228162514264337593543950335", "-79228162514264337593543950335", 0},
        {"7.9228162514264337593543950335", "7.9228162514264337593543950335", 28},
        {"0.0000000000000000000000000001", "0.0000000000000000000000000001", 28},
        {"1.000000000000000000000000000000000", "1.0000000000000000000000000000", 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        const Decimal d = Decimal::Parse(c.Input);
        EXPECT_EQ(d.ToString(), c.Text);
        EXPECT_EQ(d.Scale(), c.Scale);
        // TryParse must agree with Parse on the text, and so on the scale as well.
        const auto t = Decimal::TryParse(c.Input);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->ToString(), c.Text);
    }
}

// Digits beyond what 96 bits at scale 28 can hold are rounded half to even on the exact
// written value, as current .NET does (older runtimes rounded half away from zero).
TEST(DecimalTests, ParseRoundsExcessDigitsHalfToEven) {
    struct Case {
        const char* Input;
        const char* Text;
    };
    // A nonzero digit far behind the tie still decides: ...025 followed by zeros and a 1 goes up
    // to 3, so all written digits must count. In "7.92281625142643375935439503355" the tie would
    // round the coefficient up to 2^96, which does not fit; the exact value is then rounded to 27
    // places, ending in 034. Rounding the already rounded number again could give a different
    // result.
    const Case cases[] = {
        {"0.00000000000000000000000000001", "0.0000000000000000000000000000"},
        {"0.00000000000000000000000000005", "0.0000000000000000000000000000"},     // tie, 0 is even
        {"0.000000000000000000000000000051", "0.0000000000000000000000000001"},    // above the tie
        {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},     // tie, up to even
        {"0.00000000000000000000000000025", "0.0000000000000000000000000002"},     // tie, down to even
        {"0.000000000000000000000000000250000000000000000001", "0.0000000000000000000000000003"},
        {"1.00000000000000000000000000005", "1.0000000000000000000000000000"},
        {"1.00000000000000000000000000015", "1.0000000000000000000000000002"},
        {"-1.00000000000000000000000000015", "-1.0000000000000000000000000002"},
        {"79228162514264337593543950335.4", MaxText},
        {"79228162514264337593543950334.5", "79228162514264337593543950334"},
        {"7.92281625142643375935439503354", "7.9228162514264337593543950335"},
        // rounding up past 96 bits costs one place
        {"7.92281625142643375935439503355", "7.922816251426433759354395034"},
        {"9.9999999999999999999999999999", "10.000000000000000000000000000"},
        {"0.33333333333333333333333333333333", "0.3333333333333333333333333333"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        EXPECT_EQ(Decimal::Parse(c.Input).ToString(), c.Text);
    }
}

TEST(DecimalTests, ParseRejectsMalformedText) {
    // Separators are refused before the first digit and after the point, and a space may stand
    // before a trailing sign but not after a leading one. The no-break space is not trimmed as
    // white space. Its literal is split in two because "\xA05" would be read as one hex escape.
    const char* const cases[] = {"", "   ", "abc", "1.2.3", ".", "-", "+", "+-1", "--5", "-5-", "1e", "1e+", "1E-",
                                 "- 5", "1 2", "0x10", ",5", "1.5,0", "1.5f", "NaN", "Infinity", "(5)", "1e5.5",
                                 "5 - -", "1_000", ("\xC2\xA0" "5")};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Malformed text is a FormatException; a well-formed number that is too large is an
        // OverflowException, tested further down.
        EXPECT_THROW((void)Decimal::Parse(text), FormatException);
        EXPECT_FALSE(Decimal::TryParse(text).has_value());
    }
}

// The float form takes what a user types into a figure box: no group separators (a ','
// would otherwise turn "1,5" into 15) and no trailing sign; ASCII digits only.
TEST(DecimalTests, TryParseFloatTakesOnlyThePlainFloatForms) {
    struct Case {
        const char* Input;
        const char* Text;   // nullptr: rejected
    };
    const Case cases[] = {
        {"0.40", "0.40"},
        {"0.400", "0.400"},
        {"00.5", "0.5"},
        {"1", "1"},
        {".5", "0.5"},
        {"5.", "5"},
        {"  0.41 ", "0.41"},
        {"\t2\n", "2"},
        {"-1.5", "-1.5"},
        {"+0.1", "0.1"},
        {"1e-1", "0.1"},
        {"4E-1", "0.4"},
        {"1.5e+1", "15"},
        {MaxText, MaxText},
        // group separators and trailing signs belong to the number form only
        {"1,5", nullptr},
        {"1,234.50", nullptr},
        {"5-", nullptr},
        {"5 +", nullptr},
        // the same malformed texts the number form rejects
        {"", nullptr},
        {"   ", nullptr},
        {".", nullptr},
        {"-", nullptr},
        {"1.2.3", nullptr},
        {"1e", nullptr},
        {"- 5", nullptr},
        {"1 2", nullptr},
        {"abc", nullptr},
        {"0x10", nullptr},
        {"NaN", nullptr},
        // a full-width digit and a full-width point are not digits of this form
        {"\xEF\xBC\x90.4", nullptr},
        {"0\xEF\xBC\x8E" "4", nullptr},
        {"\xC2\xA0" "5", nullptr},
        // beyond the range
        {"79228162514264337593543950336", nullptr},
        {"1e29", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        // The result is empty both for malformed text and for a number out of range, so a caller
        // can't tell the two apart here.
        const auto parsed = Decimal::TryParseFloat(c.Input);
        if (c.Text == nullptr) {
            EXPECT_FALSE(parsed.has_value());
        } else {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->ToString(), c.Text);
        }
    }
}

TEST(DecimalTests, ParseBeyondTheRangeOverflows) {
    // 79228162514264337593543950335.5 is a tie above an odd digit, so it rounds up to 2^96, and
    // with no decimal place left to give up it overflows; the same number ending in .4 rounds down
    // and is accepted. The huge exponent in the last case must be reported as overflow, not wrap
    // around to a small one.
    const char* const cases[] = {"79228162514264337593543950336", "-79228162514264337593543950336",
                                 "79228162514264337593543950335.5", "100000000000000000000000000000",
                                 "1e29", "7.9228162514264337593543950336e28", "1e1000000000000"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)Decimal::Parse(text), OverflowException);
        EXPECT_FALSE(Decimal::TryParse(text).has_value());
    }
    try {
        (void)Decimal::Parse("1e30");
        // FAIL returns from the test without throwing, so the handler below sees errors from Parse
        // alone.
        FAIL() << "no overflow";
    } catch (const OverflowException& e) {
        EXPECT_STREQ(e.what(), "Value was either too large or too small for a Decimal.");
    }
}

TEST(DecimalTests, NegativeZeroExistsButIsNeverPrintedWithASign) {
    // Ways to reach a zero that still carries a minus sign: negation, parsing, rounding -0.4 or
    // -0.5 to a whole number, -1 + 1, and 0 times a negative number.
    const Decimal cases[] = {-Decimal(0), D("-0"), D("-0.00"), Decimal::Round(D("-0.4")), D("-1") + D("1"),
                             D("0") * D("-5"), Decimal::Ceiling(D("-0.5"))};
    for (const Decimal& d : cases) {
        SCOPED_TRACE(d.ToString());
        // IsNegative reports the stored sign, so it is true here although the value is not below
        // zero. Sign, equality, hash and text all treat it as plain zero.
        EXPECT_TRUE(d.IsNegative());
        EXPECT_TRUE(d.IsZero());
        EXPECT_EQ(d.Sign(), 0);
        EXPECT_EQ(d, Decimal::Zero());
        EXPECT_EQ(d.Hash(), Decimal::Zero().Hash());
        EXPECT_EQ(d.ToString().find('-'), std::string::npos);
    }
    EXPECT_EQ(D("-0.00").ToString(), "0.00");
}

TEST(DecimalTests, ConstructionFromIntegersAndParts) {
    EXPECT_EQ(Decimal(0).ToString(), "0");
    EXPECT_EQ(Decimal(-42).ToString(), "-42");
    // The magnitude, 2^63, does not fit in a signed 64-bit integer, so negating the argument first
    // would overflow.
    EXPECT_EQ(Decimal(std::numeric_limits<long long>::min()).ToString(), "-9223372036854775808");
    EXPECT_EQ(Decimal(std::numeric_limits<long long>::max()).ToString(), "9223372036854775807");
    EXPECT_EQ(Decimal(std::numeric_limits<unsigned long long>::max()).ToString(), "18446744073709551615");
    EXPECT_EQ(Decimal(4000000000U).ToString(), "4000000000");
    // The arguments are the low, middle and high 32-bit words, the sign and the scale. A 1 in the
    // high word is therefore worth 2^64, as the next check shows.
    EXPECT_EQ(Decimal::FromParts(1, 0, 0, false, 2).ToString(), "0.01");
    EXPECT_EQ(Decimal::FromParts(0, 0, 1, true, 0).ToString(), "-18446744073709551616");
    EXPECT_EQ(Decimal::FromParts(150, 0, 0, false, 2).Scale(), 2);
    EXPECT_EQ(Decimal::MaxValue().ToString(), MaxText);
    EXPECT_EQ(Decimal::MinValue().ToString(), "-79228162514264337593543950335");
    EXPECT_EQ(Decimal::MaxValue().Coefficient(), (static_cast<unsigned __int128>(1) << 96) - 1);
    EXPECT_EQ(Decimal::One().ToString(), "1");
    EXPECT_EQ(Decimal::MinusOne().ToString(), "-1");
    // Scales outside 0 to 28 are refused, not clamped.
    EXPECT_THROW((void)Decimal::FromParts(1, 0, 0, false, 29), ArgumentOutOfRangeException);
    EXPECT_THROW((void)Decimal::FromParts(1, 0, 0, false, -1), ArgumentOutOfRangeException);
}

// Failure traces print these as numbers, from 0 for Add to 4 for Modulo.
enum class Op { Add, Subtract, Multiply, Divide, Modulo };

// Expected is compared with the text of the result, so its trailing zeros are part of the
// expectation.
struct ArithmeticCase {
    Op Operation;
    const char* Left;
    const char* Right;
    const char* Expected;
};

Decimal Apply(Op op, const Decimal& a, const Decimal& b) {
    switch (op) {
    case Op::Add: return a + b;
    case Op::Subtract: return a - b;
    case Op::Multiply: return a * b;
    case Op::Divide: return a / b;
    case Op::Modulo: return a % b;
    }
    // Reached just for a value outside the enumeration. The switch has no default, which lets
    // compilers warn when a new operation is not handled.
    return {};
}

void CheckArithmetic(const ArithmeticCase* begin, const ArithmeticCase* end) {
    for (const auto* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->Left) + " op" + std::to_string(static_cast<int>(c->Operation)) + " " + c->Right);
        EXPECT_EQ(Apply(c->Operation, D(c->Left), D(c->Right)).ToString(), c->Expected);
    }
}

// Sum and difference take the larger scale; a result beyond 96 bits loses places, ties to even.
TEST(DecimalTests, AdditionAndSubtractionFollowTheScaleRules) {
    // 5000000000000000000000000000 + 0.5 has 29 digits and fits. Ten times larger, the sum would
    // need 30, so the decimal place is dropped and the tie goes to even: ...000.5 stays at ...000,
    // while ...001.5 becomes ...002. Doubling 7.9228162514264337593543950335 also needs one digit
    // too many and ends with 27 places.
    const ArithmeticCase cases[] = {
        {Op::Add, "1.5", "0.00", "1.50"},
        {Op::Add, "0.1", "0.2", "0.3"},
        {Op::Add, "1.10", "2.2", "3.30"},
        {Op::Add, "-1", "1", "0"},
        {Op::Add, "-1.25", "0.5", "-0.75"},
        {Op::Subtract, "1.000", "0.5", "0.500"},
        {Op::Subtract, "1", "1.00", "0.00"},
        {Op::Subtract, "0.0001", "0.0002", "-0.0001"},
        {Op::Subtract, "-2", "-3", "1"},
        {Op::Add, "1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
        {Op::Add, "5000000000000000000000000000", "0.5", "5000000000000000000000000000.5"},
        {Op::Add, "50000000000000000000000000000", "0.5", "50000000000000000000000000000"},
        {Op::Add, "50000000000000000000000000001", "0.5", "50000000000000000000000000002"},
        {Op::Add, "79228162514264337593543950334", "0.5", "79228162514264337593543950334"},
        {Op::Add, MaxText, "0.4", MaxText},
        {Op::Add, MaxText, "0.0000000000000000000000000001", MaxText},
        {Op::Subtract, MaxText, "0.5", "79228162514264337593543950334"},
        {Op::Subtract, MaxText, "0.1", MaxText},
        {Op::Subtract, "-79228162514264337593543950335", "-0.0000000000000000000000000001",
         "-79228162514264337593543950335"},
        {Op::Add, "7.9228162514264337593543950335", "7.9228162514264337593543950335",
         "15.845632502852867518708790067"},
    };
    CheckArithmetic(std::begin(cases), std::end(cases));
}

// The product's scale is the sum of the scales, reduced (ties to even) when above 28 or too wide.
TEST(DecimalTests, MultiplicationFollowsTheScaleRules) {
    // 0.5 * 0.2 has 1 + 1 = 2 places, hence 0.10. At the small end, 3 units of the last place
    // times 0.5 is 1.5 units and goes to 2, while 1 unit times 0.5 is a tie that goes to 0. Two
    // kinds of zero are fixed here: a product with 32 places comes back as zero with 28 places,
    // but one with 52 places as a plain 0.
    const ArithmeticCase cases[] = {
        {Op::Multiply, "1.0", "1.0", "1.00"},
        {Op::Multiply, "0.5", "0.2", "0.10"},
        {Op::Multiply, "2.5", "-4", "-10.0"},
        {Op::Multiply, "1.1", "1.1", "1.21"},
        {Op::Multiply, "-1.5", "-1.5", "2.25"},
        {Op::Multiply, "0", "-1", "0"},
        {Op::Multiply, "12345678901234567890", "1000000000", "12345678901234567890000000000"},
        {Op::Multiply, "0.0000000000000001", "0.0000000000000001", "0.0000000000000000000000000000"},
        {Op::Multiply, "0.00000000000000000000000001", "0.00000000000000000000000001", "0"},
        {Op::Multiply, "0.0000000000000000000000000001", "0.5", "0.0000000000000000000000000000"},
        {Op::Multiply, "0.0000000000000000000000000003", "0.5", "0.0000000000000000000000000002"},
        {Op::Multiply, "1.0000000000000000000000000001", "1.0000000000000000000000000001",
         "1.0000000000000000000000000002"},
        {Op::Multiply, "3.3333333333333333333333333333", "3", "10.000000000000000000000000000"},
        {Op::Multiply, MaxText, "1.0", MaxText},
        {Op::Multiply, MaxText, "0.1", "7922816251426433759354395033.5"},
        {Op::Multiply, "-79228162514264337593543950335", "0.5", "-39614081257132168796771975168"},
    };
    CheckArithmetic(std::begin(cases), std::end(cases));
}

// An exact quotient keeps the natural scale (dividend's minus divisor's, at least 0); an inexact
// one takes every place that fits (at most 28), rounds ties to even and drops trailing zeros.
TEST(DecimalTests, DivisionFollowsTheScaleRules) {
    // 10.00 / 4 is exact with 2 - 0 = 2 places, so it is 2.50 and not 2.5; 1.0 / 8 needs more than
    // its natural single place and gets 0.125. Inexact quotients fill the coefficient: 1000000 / 3
    // has 6 digits before the point and 23 after it. One unit of the last place divided by 2 is a
    // tie that rounds to zero, and dropping trailing zeros then leaves "0".
    const ArithmeticCase cases[] = {
        {Op::Divide, "0.0008", "0.0001", "8"},
        {Op::Divide, "2.4002", "2", "1.2001"},
        {Op::Divide, "1", "3", "0.3333333333333333333333333333"},
        {Op::Divide, "2", "3", "0.6666666666666666666666666667"},
        {Op::Divide, "-1", "3", "-0.3333333333333333333333333333"},
        {Op::Divide, "10.00", "4", "2.50"},
        {Op::Divide, "1.00", "1", "1.00"},
        {Op::Divide, "4.00", "2.0", "2.0"},
        {Op::Divide, "10", "4", "2.5"},
        {Op::Divide, "1", "8", "0.125"},
        {Op::Divide, "1", "-8", "-0.125"},
        {Op::Divide, "1.0", "8", "0.125"},
        {Op::Divide, "1", "0.01", "100"},
        {Op::Divide, "100", "0.1", "1000"},
        {Op::Divide, "2", "0.5", "4"},
        {Op::Divide, "0.5", "0.25", "2"},
        {Op::Divide, "1", "7", "0.1428571428571428571428571429"},
        {Op::Divide, "9", "7", "1.2857142857142857142857142857"},
        {Op::Divide, "7", "3", "2.3333333333333333333333333333"},
        {Op::Divide, "100", "3", "33.333333333333333333333333333"},
        {Op::Divide, "1000000", "3", "333333.33333333333333333333333"},
        {Op::Divide, "1", "1.5", "0.6666666666666666666666666667"},
        {Op::Divide, "0", "5", "0"},
        {Op::Divide, "0.00", "5", "0.00"},
        {Op::Divide, "0.0000000000000000000000000001", "2", "0"},
        {Op::Divide, "0.0000000000000000000000000003", "2", "0.0000000000000000000000000002"},
        {Op::Divide, MaxText, MaxText, "1"},
        {Op::Divide, MaxText, "1", MaxText},
        {Op::Divide, MaxText, "-2", "-39614081257132168796771975168"},
        {Op::Divide, "1", MaxText, "0"},   // rounds to zero, which keeps no places
        {Op::Divide, "-1", "79228162514264337593543950334", "0"},
        {Op::Divide, "15", "79228162514264337593543950335", "0.0000000000000000000000000002"},
    };
    CheckArithmetic(std::begin(cases), std::end(cases));
    // The quotient was cut to 28 places and multiplying does not restore the lost part. The
    // product has 28 digits and fits, so nothing rounds it up to 1.
    EXPECT_EQ((D("1") / D("3") * D("3")).ToString(), "0.9999999999999999999999999999");
}

TEST(DecimalTests, RemainderTakesTheDividendsSign) {
    // The sign comes from the dividend alone and the scale is normally the larger of the two: 5 %
    // 2.50 is 0.00. Where the scales are far apart, the aligned dividend exceeds 96 bits, as with
    // the largest value and a divisor of 28 places, yet the remainder must still be exact.
    const ArithmeticCase cases[] = {
        {Op::Modulo, "7", "3", "1"},
        {Op::Modulo, "-7", "3", "-1"},
        {Op::Modulo, "7", "-3", "1"},
        {Op::Modulo, "-7", "-3", "-1"},
        {Op::Modulo, "7.5", "2", "1.5"},
        {Op::Modulo, "10", "3.3", "0.1"},
        {Op::Modulo, "5", "2.50", "0.00"},
        {Op::Modulo, "0.003", "0.002", "0.001"},
        {Op::Modulo, "1.5", "10.000", "1.5"},      // smaller dividend comes back unchanged
        {Op::Modulo, "0.0", "0.001", "0.0"},
        {Op::Modulo, "1", "0.0000000000000000000000000003", "0.0000000000000000000000000001"},
        {Op::Modulo, MaxText, "0.0000000000000000000000000011", "0.0000000000000000000000000008"},
        {Op::Modulo, MaxText, "10", "5"},
    };
    CheckArithmetic(std::begin(cases), std::end(cases));
    EXPECT_EQ(Decimal::Remainder(D("-7.5"), D("2")).ToString(), "-1.5");
}

TEST(DecimalTests, OverflowAndDivisionByZeroThrow) {
    const Decimal max = Decimal::MaxValue();
    const Decimal min = Decimal::MinValue();
    EXPECT_THROW((void)(max + Decimal(1)), OverflowException);
    EXPECT_THROW((void)(max + D("0.5")), OverflowException);   // tie rounds to the even value above
    EXPECT_THROW((void)(min - Decimal(1)), OverflowException);
    EXPECT_THROW((void)(max * Decimal(2)), OverflowException);
    EXPECT_THROW((void)(max * D("1.1")), OverflowException);
    EXPECT_THROW((void)(max / D("0.1")), OverflowException);
    EXPECT_THROW((void)(max / D("0.5")), OverflowException);
    // The division succeeds with 10^28, which is in range; it is the multiplication that
    // overflows.
    EXPECT_THROW((void)(Decimal(1) / D("0.0000000000000000000000000001") * max), OverflowException);
    EXPECT_THROW((void)(Decimal(5) / Decimal(0)), DivideByZeroException);
    // A zero divisor counts as zero whatever its scale.
    EXPECT_THROW((void)(Decimal(5) / D("0.000")), DivideByZeroException);
    EXPECT_THROW((void)(Decimal(5) % Decimal(0)), DivideByZeroException);
    // Zero divided by zero is also an error, not a zero remainder.
    EXPECT_THROW((void)Decimal::Remainder(Decimal(0), Decimal(0)), DivideByZeroException);
    Decimal acc = max;
    EXPECT_THROW(acc += Decimal(1), OverflowException);
    EXPECT_EQ(acc, max);   // a failed compound assignment leaves the value alone
}

TEST(DecimalTests, CompoundAssignmentMatchesTheOperators) {
    // The steps build on one another: 10.00, 10.50, -9.50, -19.00, -4.75. The two places of the
    // start survive because no later operand has more.
    Decimal d = D("10.00");
    d += D("0.5");
    EXPECT_EQ(d.ToString(), "10.50");
    d -= D("20");
    EXPECT_EQ(d.ToString(), "-9.50");
    d *= D("2");
    EXPECT_EQ(d.ToString(), "-19.00");
    d /= D("4");
    EXPECT_EQ(d.ToString(), "-4.75");
    EXPECT_EQ((+d).ToString(), "-4.75");
    EXPECT_EQ((-d).ToString(), "4.75");
    EXPECT_EQ(Decimal::Abs(d).ToString(), "4.75");
}

TEST(DecimalTests, RoundHonoursEveryMode) {
    using M = MidpointRounding;
    struct Case {
        const char* Value;
        int Decimals;
        M Mode;
        const char* Expected;
    };
    // 2.345 lies halfway between 2.34 and 2.35, so ToEven picks 2.34 and AwayFromZero 2.35;
    // 2.50001 is past the half and goes up in either mode. The directed modes follow the number
    // line, so -2.1 becomes -2 towards positive infinity and -3 towards negative infinity.
    // Rounding never adds places: 1.5 asked for 3 stays 1.5, whereas 1.000 asked for 2 becomes
    // 1.00.
    const Case cases[] = {
        {"2.5", 0, M::ToEven, "2"},
        {"3.5", 0, M::ToEven, "4"},
        {"-2.5", 0, M::ToEven, "-2"},
        {"2.50001", 0, M::ToEven, "3"},
        {"2.5", 0, M::AwayFromZero, "3"},
        {"-2.5", 0, M::AwayFromZero, "-3"},
        {"2.4999", 0, M::AwayFromZero, "2"},
        {"2.345", 2, M::ToEven, "2.34"},
        {"2.355", 2, M::ToEven, "2.36"},
        {"2.345", 2, M::AwayFromZero, "2.35"},
        {"0.125", 2, M::AwayFromZero, "0.13"},
        {"0.125", 2, M::ToEven, "0.12"},
        {"15.25", 1, M::AwayFromZero, "15.3"},
        {"2.7", 0, M::ToZero, "2"},
        {"-2.7", 0, M::ToZero, "-2"},
        {"2.1", 0, M::ToPositiveInfinity, "3"},
        {"-2.1", 0, M::ToPositiveInfinity, "-2"},
        {"2.9", 0, M::ToNegativeInfinity, "2"},
        {"-2.1", 0, M::ToNegativeInfinity, "-3"},
        {"-0.4", 0, M::ToEven, "0"},
        {"1.5", 3, M::ToEven, "1.5"},          // fewer places than asked: unchanged
        {"1.000", 2, M::ToEven, "1.00"},
        {"2.500", 0, M::ToEven, "2"},
        {"7.9228162514264337593543950335", 0, M::ToEven, "8"},
        {"7.9228162514264337593543950335", 27, M::ToEven, "7.922816251426433759354395034"},
        {MaxText, 5, M::AwayFromZero, MaxText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Value) + " to " + std::to_string(c.Decimals) + " mode " +
                     std::to_string(static_cast<int>(c.Mode)));
        const Decimal r = Decimal::Round(D(c.Value), c.Decimals, c.Mode);
        EXPECT_EQ(r.ToString(), c.Expected);
    }
    // Without further arguments the result is a whole number and ties go to even.
    EXPECT_EQ(Decimal::Round(D("2.5")).ToString(), "2");
    // The number of places is checked even when the value has none to round away.
    EXPECT_THROW((void)Decimal::Round(D("1"), 29), ArgumentOutOfRangeException);
    EXPECT_THROW((void)Decimal::Round(D("1"), -1), ArgumentOutOfRangeException);
}

TEST(DecimalTests, TruncateFloorAndCeilingGiveWholeNumbers) {
    struct Case {
        const char* Value;
        const char* Truncated;
        const char* Floor;
        const char* Ceiling;
    };
    // Negative fractions show the difference: -2.7 truncates to -2 but has a floor of -3. For -0.5
    // both truncation and ceiling give a zero, printed without its sign. A value that is already
    // whole still loses its places, so 1.00 becomes 1.
    const Case cases[] = {
        {"2.7", "2", "2", "3"},
        {"-2.7", "-2", "-3", "-2"},
        {"5", "5", "5", "5"},
        {"-0.5", "0", "-1", "0"},
        {"1.00", "1", "1", "1"},
        {"0.0000000000000000000000000001", "0", "0", "1"},
        {MaxText, MaxText, MaxText, MaxText},
        {"7922816251426433759354395033.5", "7922816251426433759354395033", "7922816251426433759354395033",
         "7922816251426433759354395034"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(Decimal::Truncate(D(c.Value)).ToString(), c.Truncated);
        EXPECT_EQ(Decimal::Floor(D(c.Value)).ToString(), c.Floor);
        EXPECT_EQ(Decimal::Ceiling(D(c.Value)).ToString(), c.Ceiling);
        EXPECT_EQ(Decimal::Truncate(D(c.Value)).Scale(), 0);
    }
}

// The .NET conversion keeps 15 significant digits, so binary noise never reaches the value.
TEST(DecimalTests, FromDoubleKeepsFifteenSignificantDigits) {
    struct Case {
        double Value;
        const char* Text;
    };
    // 2.0 / 3.0 keeps 15 digits and ends in 7. For larger numbers the digits after the fifteenth
    // become zeros: 1234567890123456789 turns into 1234567890123460000. Trailing zeros are not
    // kept, so 100.0 has no decimal places. Values too small for 28 places become zero without an
    // error.
    const Case cases[] = {
        {0.1, "0.1"},
        {0.3, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {1.5, "1.5"},
        {-12.34, "-12.34"},
        {100.0, "100"},
        {123.456, "123.456"},
        {0.000001, "0.000001"},
        {123456789.123456789, "123456789.123457"},
        {1e15, "1000000000000000"},
        {1e20, "100000000000000000000"},
        {1234567890123456789.0, "1234567890123460000"},
        {7.9e28, "79000000000000000000000000000"},
        {1e-28, "0.0000000000000000000000000001"},
        {1e-20, "0.00000000000000000001"},
        {1e-29, "0"},
        {1e-30, "0"},
        {0.0, "0"},
        {-0.0, "0"},
        {std::numeric_limits<double>::denorm_min(), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(Decimal::FromDouble(c.Value).ToString(), c.Text);
    }
    // The last entry is the largest Decimal converted to double, where the nearest value is 2^96,
    // just out of range. Its first 15 digits alone would fit again, so the range has to be judged
    // on the double itself. Not-a-number and the infinities are reported as overflow too.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 8e28, -8e28, 1e300,
                          static_cast<double>(Decimal::MaxValue().ToDouble())};
    for (double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_THROW((void)Decimal::FromDouble(v), OverflowException);
    }
}

TEST(DecimalTests, ToDoubleAndToInt64) {
    struct DoubleCase {
        const char* Text;
        double Value;
    };
    const DoubleCase doubles[] = {
        {"0.1", 0.1}, {"1.50", 1.5}, {"-0.0001", -0.0001}, {"0", 0.0}, {"123456.789", 123456.789},
        {MaxText, 7.9228162514264337593543950335e28}, {"0.3333333333333333333333333333", 1.0 / 3.0},
        {"-18446744073709551616", -18446744073709551616.0},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.Text);
        // EXPECT_DOUBLE_EQ allows a difference of up to 4 units in the last place, so this does
        // not demand the nearest double.
        EXPECT_DOUBLE_EQ(D(c.Text).ToDouble(), c.Value);
    }

    struct IntCase {
        const char* Text;
        std::int64_t Value;
    };
    // The fraction is cut off towards zero before the range is checked. 9223372036854775807.9
    // therefore still converts, and so does the smallest value with .9 behind it.
    const IntCase ints[] = {
        {"12.9", 12},
        {"-12.9", -12},
        {"0.99", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775807.9", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775808.9", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(D(c.Text).ToInt64(), c.Value);
    }
    // The first whole numbers beyond either end must throw instead of wrapping.
    for (const char* text : {"9223372036854775808", "-9223372036854775809", MaxText}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)D(text).ToInt64(), OverflowException);
    }
}

TEST(DecimalTests, EqualityAndOrderingAreNumericAcrossScales) {
    struct Case {
        const char* Left;
        const char* Right;
        int Order;   // -1, 0, 1
    };
    // Coefficients can't be compared directly: the largest value and
    // 7.9228162514264337593543950335 share the same one and differ by 28 places. In the last pair
    // the right side, brought to 18 places, has the coefficient 79228162514264337593543950340,
    // which is more than 96 bits hold, so the comparison has to work with wider numbers.
    const Case cases[] = {
        {"1.0", "1.00", 0},
        {"1.10", "1.1", 0},
        {"100", "100.00000000000000000000000000", 0},
        {"0", "-0.000", 0},
        {"1.5", "1.50001", -1},
        {"-1", "-0.5", -1},
        {"-0.5", "0", -1},
        {"0.0000000000000000000000000001", "0", 1},
        {"-0.0000000000000000000000000001", "0", -1},
        {MaxText, "7.9228162514264337593543950335", 1},
        {"7.9228162514264337593543950335", MaxText, -1},
        {"-79228162514264337593543950335", "-7.9228162514264337593543950335", -1},
        {MaxText, "79228162514264337593543950334", 1},
        {"79228162514.264337593543950335", "79228162514.26433759354395034", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Left) + " vs " + c.Right);
        const Decimal a = D(c.Left);
        const Decimal b = D(c.Right);
        const auto order = a <=> b;
        EXPECT_EQ(order < 0, c.Order < 0);
        EXPECT_EQ(order == 0, c.Order == 0);
        EXPECT_EQ(order > 0, c.Order > 0);
        EXPECT_EQ(a == b, c.Order == 0);
        // The same pair the other way round must give the opposite order.
        EXPECT_EQ((b <=> a) < 0, c.Order > 0);
        // Equal values must hash alike, otherwise unordered containers would hold 1.0 and 1.00 as
        // separate keys.
        if (c.Order == 0) {
            EXPECT_EQ(a.Hash(), b.Hash());
            EXPECT_EQ(std::hash<Decimal>{}(a), std::hash<Decimal>{}(b));
        }
    }
}

TEST(DecimalTests, HashingGroupsEqualValuesWhateverTheirScale) {
    std::unordered_set<Decimal> set;
    for (const char* text : {"1", "1.0", "1.00", "1.0000000000000000000000000000", "-0", "0.00", "0", "2.50",
                             "2.5", "-2.5", "0.1", "0.10"}) {
        set.insert(D(text));
    }
    EXPECT_EQ(set.size(), 5U);   // 1, 0, 2.5, -2.5, 0.1
    // Found although this spelling, with three places, was not inserted.
    EXPECT_EQ(set.count(D("1.000")), 1U);
    EXPECT_EQ(set.count(D("-2.50")), 1U);
    EXPECT_EQ(set.count(D("0.01")), 0U);
}

TEST(DecimalTests, TextRoundTripsWithTheScale) {
    // The fixed seed gives the same 2000 values on each run, so a failure can be repeated. Just
    // raw generator output is used, whose sequence the C++ standard defines.
    std::mt19937_64 rng(20240101);
    for (int i = 0; i < 2000; ++i) {
        const auto lo = static_cast<std::uint32_t>(rng());
        // The middle word is zero in about a third of the cases and the high word in about half,
        // so short coefficients are tested as well as ones that fill all 96 bits.
        const auto mid = static_cast<std::uint32_t>(rng() % 3 == 0 ? 0 : rng());
        const auto hi = static_cast<std::uint32_t>(rng() % 2 == 0 ? 0 : rng());
        const bool negative = (rng() & 1) != 0;
        // Gives 0 to 28, the range FromParts accepts.
        const int scale = static_cast<int>(rng() % 29);
        const Decimal d = Decimal::FromParts(lo, mid, hi, negative, scale);
        const std::string text = d.ToString();
        SCOPED_TRACE(text);
        const Decimal back = Decimal::Parse(text);
        // Value, scale and text are checked separately because equality alone would miss a lost
        // trailing zero.
        ASSERT_EQ(back, d);
        ASSERT_EQ(back.Scale(), d.Scale());
        ASSERT_EQ(back.ToString(), text);
        // a + b - b and (a * 10) / 10 return to a when nothing is rounded
        const Decimal small = Decimal::FromParts(lo, 0, 0, negative, scale);
        // Exact for every scale because small has a 32-bit coefficient. In the tightest case,
        // scale 28, adding 7 needs a coefficient of about 7.0 * 10^28, still below the limit of
        // about 7.9 * 10^28. A larger constant such as 8 would force rounding.
        ASSERT_EQ((small + Decimal(7)) - Decimal(7), small);
        ASSERT_EQ((small * Decimal(10)) / Decimal(10), small);
    }
}

TEST(DecimalTests, StreamsAsText) {
    std::ostringstream os;
    // Streaming keeps the scale, so the trailing zero appears just as in ToString.
    os << D("-12.50");
    EXPECT_EQ(os.str(), "-12.50");
}

} // namespace
