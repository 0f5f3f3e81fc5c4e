/*
 * Checks number formatting and culture lookup with tables of value, format and expected text.
 * Decimals, integers and doubles have separate tables because their digits come from different
 * sources: a decimal has exact digits and a scale, an integer is exact, and a double is read by
 * its binary value, its shortest round-trip text or its first 15 digits, depending on the format.
 * Rounding, grouping and sign rules are otherwise shared, so the same patterns recur across the
 * tables. Formats that a type does not support must throw.
 */
#include "Norv/Base/Culture.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Norv::Base::Culture;
using Norv::Base::Decimal;
using Norv::Base::FormatException;
using Norv::Base::FormatNumber;

// The tables hold these three functions as pointers and call them inside the loops, which keeps
// the culture column short.
const Culture& Inv() { return Culture::Invariant(); }
const Culture& En() { return Culture::EnUs(); }
const Culture& Zh() { return Culture::ZhCn(); }

// The value is kept as text and parsed in the loop, so that its scale survives: "1.50" and "1.5"
// are equal numbers but print differently with an empty format.
struct DecimalCase {
    const char* Value;
    const char* Format;
    const Culture& (*CultureOf)();
    const char* Expected;
};

// The sign is decided after rounding: -0.004 with F2 becomes 0.00, while -0.0001 with an empty
// format loses no digits and keeps its minus. G with a precision turns to scientific form when the
// exponent reaches that precision or falls below -4. So 123456 with G3 (exponent 5) gives
// 1.23E+05, and 0.0001234 with G2 (exponent -4) stays 0.00012.
TEST(NumberFormatTests, DecimalFormatsRoundHalfAwayFromZeroAndNeverPrintMinusZero) {
    // In custom formats, a comma after the last digit place divides by a thousand, so 1234567 with
    // "#,##0," is 1234.567 and prints 1,235. A percent sign multiplies by 100 unless quoted: -12
    // with 0'%' stays -12%. The section is settled by the rounded value, so 0.01 with one decimal
    // counts as zero and prints "zero". If the negative section is empty, the first one is used
    // with a minus in front. A "#" prints nothing for a zero digit, hence 0.4 gives empty text but
    // 0.5 rounds to 1.
    const std::vector<DecimalCase> cases = {
        // Fixed point: halves away from zero on the exact value.
        {"0.125", "F2", Inv, "0.13"},
        {"15.25", "F1", Inv, "15.3"},
        {"2.5", "F0", Inv, "3"},
        {"3.5", "F0", Inv, "4"},
        {"-2.5", "F0", Inv, "-3"},
        {"-0.5", "F0", Inv, "-1"},
        {"0.49", "F0", Inv, "0"},
        {"9.995", "F2", Inv, "10.00"},
        {"1.5", "F", Inv, "1.50"},
        {"1.5", "f3", Inv, "1.500"},
        {"1234.5", "F2", Inv, "1234.50"},
        {"0.00001", "F5", Inv, "0.00001"},
        {"1.23456789", "F8", Inv, "1.23456789"},
        {"1.123456789", "F8", Inv, "1.12345679"},
        {"0.1", "F12", Inv, "0.100000000000"},
        {"100", "F0", Inv, "100"},
        {"1.10", "F1", Inv, "1.1"},
        // Negative values that round to zero print without a sign.
        {"-0.004", "F2", Inv, "0.00"},
        {"-0.4", "F0", Inv, "0"},
        {"-0.0001", "N2", Inv, "0.00"},
        {"-0.00004", "P2", Inv, "0.00 %"},
        {"-0.04", "0.#", Inv, "0"},
        {"-0.0001", "0.00", Inv, "0.00"},
        // Number: groups of three.
        {"1234.5", "N2", Inv, "1,234.50"},
        {"1234567.891", "N0", Inv, "1,234,568"},
        {"-1234.5", "N1", Inv, "-1,234.5"},
        {"999.5", "N0", Inv, "1,000"},
        {"999999.996", "N2", En, "1,000,000.00"},
        {"0.5", "N0", Inv, "1"},
        {"123", "N", Zh, "123.00"},
        {"79228162514264337593543950335", "N0", Inv, "79,228,162,514,264,337,593,543,950,335"},
        // Percent: per culture spacing.
        {"0.1234", "P1", Inv, "12.3 %"},
        {"0.1234", "P1", En, "12.3%"},
        {"0.1234", "P1", Zh, "12.3%"},
        {"-0.1234", "P1", Inv, "-12.3 %"},
        {"-0.1234", "P1", En, "-12.3%"},
        {"0.5", "P", Inv, "50.00 %"},
        {"12.5", "P0", En, "1,250%"},
        {"0.12345", "P2", En, "12.35%"},
        // General: the decimal keeps its scale unless a precision is given.
        {"1.50", "", Inv, "1.50"},
        {"1.50", "G", Inv, "1.50"},
        {"-0.0001", "", Inv, "-0.0001"},
        {"0.00", "", Inv, "0.00"},
        {"-0.00", "", Inv, "0.00"},
        {"-0.00", "F1", Inv, "0.0"},
        {"1234.5678", "G5", Inv, "1234.6"},
        {"123456", "G3", Inv, "1.23E+05"},
        {"123456", "g3", Inv, "1.23e+05"},
        {"0.00001234", "G2", Inv, "1.2E-05"},
        {"0.0001234", "G2", Inv, "0.00012"},
        {"1.50", "G5", Inv, "1.5"},
        // Custom.
        {"2.345", "0.##", Inv, "2.35"},
        {"2", "0.##", Inv, "2"},
        {"2.1", "0.##", Inv, "2.1"},
        {"2.10", "0.##", Inv, "2.1"},
        {"0.5", "0.#", Inv, "0.5"},
        {"0.05", "0.#", Inv, "0.1"},
        {"0.04", "0.#", Inv, "0"},
        {"1234.567", "0.00", Inv, "1234.57"},
        {"0.000005", "0.00000", Inv, "0.00001"},
        {"40.5", "0", Inv, "41"},
        {"-3.4", "0", Inv, "-3"},
        {"5", "00", Inv, "05"},
        {"123", "00", Inv, "123"},
        {"0.5", "00.00", Inv, "00.50"},
        {"0.5", "#.##", Inv, ".5"},
        {"0.4", "#", Inv, ""},
        {"0.5", "#", Inv, "1"},
        {"1234.5", "#,##0.00", Inv, "1,234.50"},
        {"1234567", "#,##0", Inv, "1,234,567"},
        {"123", "#,##0", Inv, "123"},
        {"0", "#,##0.00", Inv, "0.00"},
        {"-1234567.5", "#,#", Inv, "-1,234,568"},
        {"1234567", "0,,", Inv, "1"},
        {"1234567", "#,##0,", Inv, "1,235"},
        {"99.96", "0.0", Inv, "100.0"},
        {"5", "0,000", Inv, "0,005"},
        {"12.5", ".00", Inv, "12.50"},
        {"0.5", ".00", Inv, ".50"},
        {"5551234567", "(###) ###-####", Inv, "(555) 123-4567"},
        // Sections: a negative section spells its own sign; a value rounding to zero takes
        // the zero section, or the first section when there is none.
        {"1.5", "+0.00;-0.00", Inv, "+1.50"},
        {"-1.5", "+0.00;-0.00", Inv, "-1.50"},
        {"0", "+0.00;-0.00", Inv, "+0.00"},
        {"-0.001", "+0.00;-0.00", Inv, "+0.00"},
        {"0", "0.0;(0.0);zero", Inv, "zero"},
        {"-1", "0.0;(0.0);zero", Inv, "(1.0)"},
        {"0.01", "0.0;(0.0);zero", Inv, "zero"},
        {"-2", "0;", Inv, "-2"},
        {"-2", "0;;z", Inv, "-2"},
        // Percent, per mille, literals.
        {"0.256", "0.0%", Inv, "25.6%"},
        {"0.0256", "0.0\u2030", Inv, "25.6\u2030"},
        {"5", "'#'0", Inv, "#5"},
        {"5", "\\#0", Inv, "#5"},
        {"12", "0 \"pts\"", Inv, "12 pts"},
        {"-12", "0'%'", Inv, "-12%"},
        {"7", "ab", Inv, "ab"},
        {"-7", "ab", Inv, "-ab"},
    };
    for (const auto& c : cases) {
        // These checks do not stop the loop, so one run reports every failing row. The message
        // names the value, format and culture because the line number is the same for all of them.
        EXPECT_EQ(FormatNumber(Decimal::Parse(c.Value), c.Format, c.CultureOf()), c.Expected)
            << c.Value << " with \"" << c.Format << "\" in \"" << c.CultureOf().Name() << "\"";
    }
}

// What is accepted depends on the type. D and X work for integers but throw for decimals and
// doubles, and R works for doubles but throws for decimals. Scientific output by E, or by an
// exponent in a custom format, is rejected rather than approximated.
TEST(NumberFormatTests, UnknownOrUnsupportedFormatsThrow) {
    const Decimal one = Decimal::One();
    for (const char* format : {"D2", "X", "x", "E2", "C", "Q", "R", "0E0", "0.0e+0", "F1000"}) {
        EXPECT_THROW(FormatNumber(one, format), FormatException) << format;
    }
    // The explicit type picks the integer overload. D2 and X are left out of this list because
    // integers accept them.
    for (const char* format : {"Q", "E", "F1000"}) {
        EXPECT_THROW(FormatNumber(std::int64_t{1}, format), FormatException) << format;
    }
    for (const char* format : {"D2", "X", "Q", "E"}) {
        EXPECT_THROW(FormatNumber(1.0, format), FormatException) << format;
    }
}

struct IntegerCase {
    std::int64_t Value;
    const char* Format;
    const char* Expected;
};

TEST(NumberFormatTests, IntegerFormatsAreExact) {
    // The magnitude of this value does not fit in a signed 64-bit integer, so a formatter that
    // simply negated it would overflow. The rows using it guard the sign handling in the plain, N
    // and D paths.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // The precision of D counts digits without the sign, so -5 with D2 is -05, and it is a
    // minimum: 123 stays whole. X prints the two's complement bits, which makes -1 sixteen F's,
    // and the case of the letter sets the case of the digits. G rounds halves away from zero as
    // well: 12355 with G4 is 1.2355, so 1.236E+04.
    const std::vector<IntegerCase> cases = {
        {0, "", "0"},
        {-42, "", "-42"},
        {min, "", "-9223372036854775808"},
        {min, "N0", "-9,223,372,036,854,775,808"},
        {min, "D", "-9223372036854775808"},
        {5, "D2", "05"},
        {123, "D2", "123"},
        {-5, "D2", "-05"},
        {42, "D4", "0042"},
        {10000, "D4", "10000"},
        {0, "D", "0"},
        {255, "X2", "FF"},
        {255, "x4", "00ff"},
        {10, "X", "A"},
        {-1, "X", "FFFFFFFFFFFFFFFF"},
        {7, "00", "07"},
        {1234567, "N0", "1,234,567"},
        {-1234, "N2", "-1,234.00"},
        {5, "F2", "5.00"},
        {5, "F0", "5"},
        {12, "P0", "1,200 %"},
        {12345, "G2", "1.2E+04"},
        {12345, "G", "12345"},
        {12355, "G4", "1.236E+04"},
        {0, "#", ""},
        {0, "0", "0"},
        {1234, "#,##0", "1,234"},
        {-1234, "#,##0;(#,##0)", "(1,234)"},
        {9, "0.00", "9.00"},
        {35, "0'p'", "35p"},
        {-3, "0'p'", "-3p"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumber(c.Value, c.Format), c.Expected) << c.Value << " with \"" << c.Format << "\"";
    }
    // This value is above the signed range; passing it through a signed integer would print -1.
    EXPECT_EQ(FormatNumber(std::numeric_limits<std::uint64_t>::max(), ""), "18446744073709551615");
    EXPECT_EQ(FormatNumber(std::numeric_limits<std::uint64_t>::max(), "X"), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(FormatNumber(std::numeric_limits<std::uint64_t>::max(), "N0"), "18,446,744,073,709,551,615");
    EXPECT_EQ(FormatNumber(1234, "N1", Culture::ZhCn()), "1,234.0");
}

// The value is a real double here, not text, because the rows depend on its exact binary content.
struct DoubleCase {
    double Value;
    const char* Format;
    const Culture& (*CultureOf)();
    const char* Expected;
};

// The format decides which digits are used. With no precision it is the shortest text that reads
// back the same, so 0.1 + 0.2 shows 0.30000000000000004. F, N and P round the exact binary value:
// 1.005 is stored slightly below that and gives 1.00, not 1.01. Custom formats start from 15
// significant digits, where 0.1 + 0.2 is 0.300000000000000 and prints 0.3.
TEST(NumberFormatTests, DoubleFormatsUseTheExactValueOrTheShortestRoundTrip) {
    const double inf = std::numeric_limits<double>::infinity();
    // Large values without a precision are written out as long as their digits need it:
    // 9007199254740992 has 16 significant digits and is printed in full, while the smaller 1e15
    // has one and becomes 1E+15. NaN and the infinities ignore the format and take the culture's
    // text, with the minus kept for negative infinity.
    const std::vector<DoubleCase> cases = {
        // Shortest text that reads back as the same double.
        {0.1, "", Inv, "0.1"},
        {0.1 + 0.2, "", Inv, "0.30000000000000004"},
        {1.0 / 3.0, "G", Inv, "0.3333333333333333"},
        {123.456, "R", Inv, "123.456"},
        {-60.0, "", Inv, "-60"},
        {1e14, "", Inv, "100000000000000"},
        {1e15, "", Inv, "1E+15"},
        {9007199254740992.0, "", Inv, "9007199254740992"},
        {1e-5, "", Inv, "1E-05"},
        {1.5e-5, "g", Inv, "1.5e-05"},
        {0.0001, "", Inv, "0.0001"},
        {1.7976931348623157e308, "", Inv, "1.7976931348623157E+308"},
        {5e-324, "", Inv, "5E-324"},
        {-0.0, "", Inv, "0"},
        {0.0, "G", Inv, "0"},
        // Special values per culture.
        {std::nan(""), "", Inv, "NaN"},
        {std::nan(""), "F2", En, "NaN"},
        {inf, "", Inv, "Infinity"},
        {-inf, "N2", Inv, "-Infinity"},
        {inf, "", En, "\u221E"},
        {-inf, "0.00", Zh, "-\u221E"},
        // Fixed point rounds the exact binary value half away from zero.
        {0.125, "F2", Inv, "0.13"},
        {2.5, "F0", Inv, "3"},
        {-2.5, "F0", Inv, "-3"},
        {1.005, "F2", Inv, "1.00"},   // 1.00499999999999989...
        {2.675, "F2", Inv, "2.67"},   // 2.67499999999999982...
        {0.1, "F20", Inv, "0.10000000000000000555"},
        {1e20, "F0", Inv, "100000000000000000000"},
        {1e-7, "F8", Inv, "0.00000010"},
        {-0.004, "F2", Inv, "0.00"},
        {123456789.0, "N2", Inv, "123,456,789.00"},
        {0.123456, "P1", Inv, "12.3 %"},
        {0.123456, "P1", En, "12.3%"},
        {12.34567, "G4", Inv, "12.35"},
        {1234567.0, "G3", Inv, "1.23E+06"},
        // Custom formats see the first 15 significant digits.
        {2.345, "0.##", Inv, "2.35"},
        {0.1 + 0.2, "0.#################", Inv, "0.3"},
        {40.5, "0", Inv, "41"},
        {-1.5, "0", Inv, "-2"},
        {-0.4, "0", Inv, "0"},
        {3.14159, "0.00", Inv, "3.14"},
        {1234.5, "#,##0.0", Inv, "1,234.5"},
        {1.25, "0.#", Inv, "1.3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumber(c.Value, c.Format, c.CultureOf()), c.Expected)
            << c.Value << " with \"" << c.Format << "\" in \"" << c.CultureOf().Name() << "\"";
    }
}

// Find returns the address of the shared culture object, so the results can be compared as
// pointers. The empty name means the invariant culture. There is no fallback from a language to a
// region: "en" gives null just as an unknown name does, and a caller has to test for that.
TEST(NumberFormatTests, CulturesAreFoundByNameIgnoringCase) {
    EXPECT_EQ(Culture::Find(""), &Culture::Invariant());
    EXPECT_EQ(Culture::Find("en-US"), &Culture::EnUs());
    EXPECT_EQ(Culture::Find("EN-us"), &Culture::EnUs());
    EXPECT_EQ(Culture::Find("zh-cn"), &Culture::ZhCn());
    EXPECT_EQ(Culture::Find("fr-FR"), nullptr);
    EXPECT_EQ(Culture::Find("en"), nullptr);
    // The three cultures agree on these symbols. In the tables above they differ in the space
    // before the percent sign and in the text for infinity.
    for (const Culture* c : {&Culture::Invariant(), &Culture::EnUs(), &Culture::ZhCn()}) {
        EXPECT_EQ(c->DecimalSeparator(), ".");
        EXPECT_EQ(c->GroupSeparator(), ",");
        EXPECT_EQ(c->NegativeSign(), "-");
    }
    // Month names are indexed from zero, so index 2 is March.
    EXPECT_EQ(Culture::ZhCn().DateNames().AbbreviatedMonthNames[2], "3月");
    EXPECT_EQ(Culture::EnUs().DateNames().AbbreviatedMonthNames[2], "Mar");
}

} // namespace
