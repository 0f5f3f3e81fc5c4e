/*
 * Checks a signed 64-bit tick count: its text form, its arithmetic, and its conversions from
 * double and to and from std::chrono. The text tests are tables walked by one loop, with the
 * failing input streamed into the message to identify the row. Two rules recur: division and
 * numeric conversions cut fractions toward zero, and a result that doesn't fit raises
 * OverflowException. The exceptions are surplus digits in text, which may be rounded, and
 * ToChrono, which saturates.
 */
#include "Norv/Base/TimeSpan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using Norv::Base::ArgumentException;
using Norv::Base::DivideByZeroException;
using Norv::Base::FormatException;
using Norv::Base::OverflowException;
using Norv::Base::TimeSpan;

namespace {

constexpr std::int64_t D = TimeSpan::TicksPerDay;
constexpr std::int64_t H = TimeSpan::TicksPerHour;
constexpr std::int64_t M = TimeSpan::TicksPerMinute;
constexpr std::int64_t S = TimeSpan::TicksPerSecond;
constexpr std::int64_t Ms = TimeSpan::TicksPerMillisecond;

// Usable in constant expressions, as timer periods and defaults are declared that way.
static_assert(TimeSpan::FromSeconds(30).Ticks() == 30 * S);
// Evaluated while compiling, so a conversion or operator that stops being constexpr, or gives
// another value, breaks the build and not a test run.
static_assert(TimeSpan::FromMilliseconds(250) * 4 == TimeSpan::FromSeconds(1));
static_assert(-TimeSpan::FromMinutes(1) < TimeSpan::Zero());
static_assert(TimeSpan::FromHours(2) / 2 == TimeSpan::FromMinutes(60));

// The same row type serves both directions: Text is the expected output when formatting and the
// input when parsing.
struct FormatCase {
    std::int64_t Ticks;
    const char* Text;
};

// Days and the fraction are printed when they are not zero, and the fraction then has seven
// digits, one per tick place: 5'000'000 ticks give .5000000 and 1 tick gives .0000001.
TEST(TimeSpanTests, ConstantFormatMatchesDotNet) {
    const FormatCase cases[] = {
        {0, "00:00:00"},
        {30 * S, "00:00:30"},
        {D + 2 * H + 3 * M + 4 * S + 5'000'000, "1.02:03:04.5000000"},
        {-S, "-00:00:01"},
        {1, "00:00:00.0000001"},
        {-1, "-00:00:00.0000001"},
        {25 * H, "1.01:00:00"},
        {-(D + Ms), "-1.00:00:00.0010000"},
        {59 * M + 59 * S + 9'999'999, "00:59:59.9999999"},
        {std::numeric_limits<std::int64_t>::max(), "10675199.02:48:05.4775807"},
        {std::numeric_limits<std::int64_t>::min(), "-10675199.02:48:05.4775808"},
    };
    for (const auto& c : cases) {
        // The int64 limits are the hard rows: the minimum's magnitude is one larger than the
        // maximum, so it can't be held as a positive int64 on the way to or from text.
        EXPECT_EQ(TimeSpan(c.Ticks).ToString(), c.Text) << c.Ticks;
        // Every constant text reads back to the same value.
        EXPECT_EQ(TimeSpan::Parse(c.Text).Ticks(), c.Ticks) << c.Text;
    }
}

// Parsing is looser than printing. A lone number is days, two parts are hours and minutes, and
// with four parts a colon may replace the dot after the days. A short fraction is filled on the
// right, so .123 gives 1'230'000 ticks.
TEST(TimeSpanTests, ParseAcceptsTheInvariantForms) {
    const FormatCase cases[] = {
        {5 * D, "5"},
        {-5 * D, "-5"},
        {10 * H + 20 * M, "10:20"},
        {1 * H + 2 * M, "1:2"},
        {D + 2 * H + 3 * M, "1.02:03"},
        {S, "0:0:1"},
        {M, " 00:01:00 "},
        {M, "\t00:01:00\n"},
        {D + 2 * H + 3 * M + 4 * S, "1:02:03:04"},
        {D + 2 * H + 3 * M + 4 * S + 5'000'000, "1:02:03:04.5"},
        {D + 2 * H + 3 * M + 4 * S + 5'000'000, "1.02:03:04.5"},
        {1'000'000, "00:00:00.1"},
        {1'230'000, "00:00:00.123"},
        {1, "00:00:00.0000001"},
        // More than seven digits after a leading zero round half away from zero.
        {1, "00:00:00.00000005"},
        {0, "00:00:00.00000004"},
        {1'000'000, "00:00:00.099999999"},
        {-(10 * M + 500 * Ms), "-00:10:00.5"},
        {0, "00:00"},
        {0, "-0"},
    };
    for (const auto& c : cases) {
        const auto parsed = TimeSpan::TryParse(c.Text);
        // Stops the test on failure, because the next check dereferences the optional.
        ASSERT_TRUE(parsed.has_value()) << c.Text;
        EXPECT_EQ(parsed->Ticks(), c.Ticks) << c.Text;
    }
}

TEST(TimeSpanTests, ParseRejectsMalformedText) {
    const char* cases[] = {"", "   ", "abc", "1:", ":30", "1.2", "00:00:00.", "1.02:03:04:05", "--1", "+1",
                           "1 2", "00:00:00Z", "1:2:3:4:5", "0x10", "1,5", "00:00:00.5.5", "1..02:03"};
    for (const char* text : cases) {
        EXPECT_FALSE(TimeSpan::TryParse(text).has_value()) << text;
        EXPECT_THROW(TimeSpan::Parse(text), FormatException) << text;
    }
}

// These texts have a valid shape but a part beyond its range, hence a different exception from
// malformed text. Hours end at 23, minutes and seconds at 59. Eight fraction digits without a
// leading zero also count as out of range, while .00000005 is accepted and rounded to one tick.
TEST(TimeSpanTests, ParseReportsOutOfRangeComponentsAsOverflow) {
    const char* cases[] = {"24:00",
                           "00:60",
                           "00:00:60",
                           "1.24:00:00",
                           "10675200",
                           "10675199.02:48:05.4775808",
                           "-10675199.02:48:05.4775809",
                           "00:00:00.12345678",
                           "00:00:00.10000000",
                           "99999999999999999999"};
    for (const char* text : cases) {
        EXPECT_FALSE(TimeSpan::TryParse(text).has_value()) << text;
        EXPECT_THROW(TimeSpan::Parse(text), OverflowException) << text;
    }
}

TEST(TimeSpanTests, ComponentsAndTotalsFollowTheSign) {
    const TimeSpan positive(D + 2 * H + 3 * M + 4 * S + 567 * Ms);
    EXPECT_EQ(positive.Days(), 1);
    EXPECT_EQ(positive.Hours(), 2);
    EXPECT_EQ(positive.Minutes(), 3);
    EXPECT_EQ(positive.Seconds(), 4);
    EXPECT_EQ(positive.Milliseconds(), 567);

    // Every component takes the sign, so the parts still add up to the span; it is not -2 days
    // with positive remainders.
    const TimeSpan negative = -positive;
    EXPECT_EQ(negative.Days(), -1);
    EXPECT_EQ(negative.Hours(), -2);
    EXPECT_EQ(negative.Minutes(), -3);
    EXPECT_EQ(negative.Seconds(), -4);
    EXPECT_EQ(negative.Milliseconds(), -567);

    EXPECT_DOUBLE_EQ(TimeSpan::FromMinutes(90).TotalHours(), 1.5);
    EXPECT_DOUBLE_EQ(TimeSpan::FromMilliseconds(1500).TotalSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(TimeSpan(15).TotalMilliseconds(), 0.0015);
    EXPECT_DOUBLE_EQ(TimeSpan::FromHours(-36).TotalDays(), -1.5);
    EXPECT_DOUBLE_EQ(TimeSpan::FromSeconds(-90).TotalMinutes(), -1.5);
}

TEST(TimeSpanTests, ArithmeticThrowsInsteadOfWrapping) {
    const TimeSpan max = TimeSpan::MaxValue();
    const TimeSpan min = TimeSpan::MinValue();
    EXPECT_THROW((void)(max + TimeSpan(1)), OverflowException);
    EXPECT_THROW((void)(min - TimeSpan(1)), OverflowException);
    // The minimum has no positive counterpart, so negating it, taking its Duration and dividing it
    // by -1 all overflow.
    EXPECT_THROW((void)(-min), OverflowException);
    EXPECT_THROW((void)min.Duration(), OverflowException);
    EXPECT_THROW((void)(max * 2), OverflowException);
    EXPECT_THROW((void)(min / -1), OverflowException);
    EXPECT_THROW((void)(max / 0), DivideByZeroException);
    EXPECT_THROW((void)TimeSpan::FromDays(10'675'200), OverflowException);
    EXPECT_THROW((void)TimeSpan::FromMilliseconds(std::numeric_limits<std::int64_t>::max()), OverflowException);

    EXPECT_EQ(TimeSpan::FromDays(10'675'199).Days(), 10'675'199);
    EXPECT_EQ((max + min).Ticks(), -1);
    EXPECT_EQ(TimeSpan(-7).Duration(), TimeSpan(7));
    // Halves are cut toward zero on both sides: 3.5 becomes 3 and -3.5 becomes -3.
    EXPECT_EQ(TimeSpan(7) / 2, TimeSpan(3));
    EXPECT_EQ(TimeSpan(-7) / 2, TimeSpan(-3));
    TimeSpan accumulated;
    accumulated += TimeSpan::FromSeconds(5);
    accumulated -= TimeSpan::FromMilliseconds(500);
    EXPECT_EQ(accumulated, TimeSpan::FromMilliseconds(4500));
}

TEST(TimeSpanTests, FromDoubleTruncatesToTicksAndRejectsNonNumbers) {
    struct Case {
        double Milliseconds;
        std::int64_t Ticks;
    };
    // At 10'000 ticks per millisecond, 0.00019 ms is 1.9 ticks and becomes 1, while 0.00001 ms is
    // a tenth of a tick and becomes 0.
    const Case cases[] = {{1.5, 15'000}, {0.00001, 0}, {0.00019, 1}, {-0.00019, -1}, {-2.25, -22'500}, {250.0, 250 * Ms}};
    for (const auto& c : cases) EXPECT_EQ(TimeSpan::FromMillisecondsDouble(c.Milliseconds).Ticks(), c.Ticks) << c.Milliseconds;

    EXPECT_EQ(TimeSpan::FromSecondsDouble(0.5), TimeSpan::FromMilliseconds(500));
    EXPECT_EQ(TimeSpan::FromSecondsDouble(-1.25), TimeSpan::FromMilliseconds(-1250));
    // NaN has no place on the number line and is an argument error; 1e30 and infinity are merely
    // too large, so they overflow.
    EXPECT_THROW((void)TimeSpan::FromSecondsDouble(std::nan("")), ArgumentException);
    EXPECT_THROW((void)TimeSpan::FromSecondsDouble(1e30), OverflowException);
    EXPECT_THROW((void)TimeSpan::FromMillisecondsDouble(-std::numeric_limits<double>::infinity()), OverflowException);
}

TEST(TimeSpanTests, ChronoConversionTruncatesAndSaturates) {
    EXPECT_EQ(TimeSpan::FromChrono(std::chrono::nanoseconds(150)), TimeSpan(1));
    EXPECT_EQ(TimeSpan::FromChrono(std::chrono::nanoseconds(-150)), TimeSpan(-1));
    EXPECT_EQ(TimeSpan::FromChrono(std::chrono::milliseconds(250)), TimeSpan::FromMilliseconds(250));
    EXPECT_EQ(TimeSpan::FromSeconds(3).ToChrono(), std::chrono::seconds(3));
    EXPECT_EQ(TimeSpan(-1).ToChrono(), std::chrono::nanoseconds(-100));
    // A tick is 100 ns, so the widest spans exceed 64-bit nanoseconds a hundredfold. The
    // conversion stops at the nearest limit and doesn't throw as the arithmetic does.
    EXPECT_EQ(TimeSpan::MaxValue().ToChrono(), std::chrono::nanoseconds::max());
    EXPECT_EQ(TimeSpan::MinValue().ToChrono(), std::chrono::nanoseconds::min());
}

TEST(TimeSpanTests, OrderingAndHashFollowTicks) {
    EXPECT_LT(TimeSpan::FromSeconds(-1), TimeSpan::Zero());
    EXPECT_GT(TimeSpan::FromMinutes(1), TimeSpan::FromSeconds(59));
    EXPECT_EQ(TimeSpan::FromMinutes(1), TimeSpan::FromSeconds(60));
    EXPECT_EQ(std::hash<TimeSpan>{}(TimeSpan::FromMinutes(1)), std::hash<TimeSpan>{}(TimeSpan::FromSeconds(60)));
}

} // namespace
