/*
 * Checks a point in time that is held as UTC ticks of 100 nanoseconds plus an offset for display.
 * Expected texts, calendar fields and Unix times are written out by hand in tables, and each row
 * is sent through formatting, parsing or arithmetic and compared. Two ideas run through the cases:
 * the offset changes what the clock reads but not which moment is meant, and both the moment and
 * its clock time must stay within years 1 to 9999. Because equality ignores the offset, cases that
 * care about it compare it separately.
 */
#include "Norv/Base/Instant.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_set>

using Norv::Base::ArgumentOutOfRangeException;
using Norv::Base::FormatException;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;

namespace {

// Builds a moment finer than the milliseconds FromUtc accepts by adding raw ticks, 10,000,000 to
// the second. The date and time arguments are UTC even when an offset is given: 20:00 on 31
// December 2024 with +8 hours reads 04:00 on 1 January 2025.
Instant At(int year, int month, int day, int hour, int minute, int second, std::int64_t fractionTicks,
           TimeSpan offset = TimeSpan()) {
    return Instant::FromUtcTicks(Instant::FromUtc(year, month, day, hour, minute, second).UtcTicks() + fractionTicks, offset);
}

TEST(InstantTests, RoundTripTextAtItsOffsetAndAsUtc) {
    // RoundTrip is the text at the value's own offset; UtcZ is the same moment on the UTC clock,
    // ending in Z.
    struct Case {
        Instant Value;
        const char* RoundTrip;
        const char* UtcZ;
    };
    // The rows cross a day, a year and a leap day, and touch both ends of the calendar. The last
    // moment is shown at -14:00 because a positive offset would push its clock into year 10000.
    const Case cases[] = {
        {Instant::FromUtc(2024, 1, 1, 10), "2024-01-01T10:00:00.0000000+00:00", "2024-01-01T10:00:00.0000000Z"},
        {Instant::FromUtc(2024, 1, 1, 10).ToOffset(TimeSpan::FromHours(8)), "2024-01-01T18:00:00.0000000+08:00",
         "2024-01-01T10:00:00.0000000Z"},
        {Instant::FromUtc(2024, 1, 1, 10).ToOffset(TimeSpan::FromMinutes(-330)), "2024-01-01T04:30:00.0000000-05:30",
         "2024-01-01T10:00:00.0000000Z"},
        {At(2024, 2, 29, 23, 59, 59, 1'234'567), "2024-02-29T23:59:59.1234567+00:00", "2024-02-29T23:59:59.1234567Z"},
        {At(2024, 12, 31, 20, 0, 0, 1, TimeSpan::FromHours(8)), "2025-01-01T04:00:00.0000001+08:00",
         "2024-12-31T20:00:00.0000001Z"},
        {Instant::MinValue(), "0001-01-01T00:00:00.0000000+00:00", "0001-01-01T00:00:00.0000000Z"},
        {Instant::MaxValue(), "9999-12-31T23:59:59.9999999+00:00", "9999-12-31T23:59:59.9999999Z"},
        {Instant::MaxValue().ToOffset(TimeSpan::FromHours(-14)), "9999-12-31T09:59:59.9999999-14:00",
         "9999-12-31T23:59:59.9999999Z"},
        {Instant::UnixEpoch(), "1970-01-01T00:00:00.0000000+00:00", "1970-01-01T00:00:00.0000000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Value.ToRoundTrip(), c.RoundTrip);
        EXPECT_EQ(c.Value.ToString("O"), c.RoundTrip);
        EXPECT_EQ(c.Value.ToString("o"), c.RoundTrip);
        EXPECT_EQ(c.Value.ToRoundTripUtcZ(), c.UtcZ);
        // The stored form: the moment at offset zero, always 33 characters.
        EXPECT_EQ(c.Value.ToUniversal().ToRoundTrip().size(), 33u) << c.RoundTrip;
        const Instant back = Instant::Parse(c.RoundTrip);
        EXPECT_EQ(back, c.Value) << c.RoundTrip;
        // The comparison above would pass with the wrong offset, so the offset needs its own
        // check.
        EXPECT_EQ(back.Offset(), c.Value.Offset()) << c.RoundTrip;
        EXPECT_EQ(Instant::Parse(c.UtcZ), c.Value) << c.UtcZ;
    }
}

TEST(InstantTests, CustomPatternsUsedByTheSystem) {
    // A Tuesday morning, with every fraction digit distinct.
    const Instant t = At(2024, 3, 5, 7, 8, 9, 1'234'567);
    // Reads 15:08:09, an afternoon hour, so the twelve-hour patterns have something to convert: 15
    // becomes 03 with P.
    const Instant east = t.ToOffset(TimeSpan::FromHours(8));
    struct Case {
        Instant Value;
        const char* Format;
        const char* Expected;
    };
    // A pattern of one character is looked up as a standard form, while a longer one is read
    // specifier by specifier; a leading % forces the second reading. So d gives 03/05/2024 but %d
    // gives 5. The forms u and R print the UTC clock, which is why east shows 07:08:09 there and
    // 15:08:09 under the empty format. An offset of -30 minutes prints as -0 under z, since the
    // sign belongs to the whole offset even when its hour part is zero.
    const Case cases[] = {
        {t, "yyMMdd", "240305"},
        {t, "yyyyMMdd", "20240305"},
        {t, "HH:mm:ss", "07:08:09"},
        {t, "HH:mm", "07:08"},
        {t, "HH:mm:ss.fff", "07:08:09.123"},
        {t, "yyyyMMddHHmmss", "20240305070809"},
        {t, "yyyyMMdd'T'HHmmssfff'Z'", "20240305T070809123Z"},
        {t, "yyyy-MM-dd HH:mm:ss", "2024-03-05 07:08:09"},
        {t, "yyyy-MM-dd", "2024-03-05"},
        {t, "yyyyMMdd-HHmm", "20240305-0708"},
        {t, "yyyyMMdd-HHmmss", "20240305-070809"},
        {t, "MM-dd HH:mm:ss", "03-05 07:08:09"},
        {t, "M/d HH:mm", "3/5 07:08"},
        {t, "MMM d", "Mar 5"},
        {t, "MMM d \xC2\xB7 HH:mm:ss", "Mar 5 \xC2\xB7 07:08:09"},
        {t, "MMM d \xC2\xB7 HH:mm", "Mar 5 \xC2\xB7 07:08"},
        {east, "yyyy-MM-dd HH:mm:ss zzz", "2024-03-05 15:08:09 +08:00"},
        {t, "yyyy-MM-dd HH:mm:ss zzz", "2024-03-05 07:08:09 +00:00"},
        {t.ToOffset(TimeSpan::FromMinutes(-570)), "yyyy-MM-dd HH:mm zzz", "2024-03-04 21:38 -09:30"},
        // Calendar words, twelve-hour clock, offsets.
        {t, "dddd, MMMM d", "Tuesday, March 5"},
        {t, "ddd dd MMM", "Tue 05 Mar"},
        {t, "h:mm tt", "7:08 AM"},
        {east, "hh:mm t", "03:08 P"},
        {At(2024, 3, 5, 0, 5, 0, 0), "h:mm tt", "12:05 AM"},
        {At(2024, 3, 5, 12, 5, 0, 0), "h:mm tt", "12:05 PM"},
        {east, "z|zz|zzz|K", "+8|+08|+08:00|+08:00"},
        {t, "%K", "+00:00"},
        {t.ToOffset(TimeSpan::FromMinutes(-30)), "z zz", "-0 -00"},
        // Fractions: f keeps zeros, F drops them and a point left dangling.
        {t, "f ff fffffff", "1 12 1234567"},
        {t, "FFFFFFF", "1234567"},
        {At(2024, 3, 5, 7, 8, 9, 1'200'000), "ss.FFF", "09.12"},
        {At(2024, 3, 5, 7, 8, 9, 0), "ss.FFF", "09"},
        {At(2024, 3, 5, 7, 8, 9, 0), "ss.fff", "09.000"},
        // Years: y/yy drop the century, longer runs pad.
        {At(2005, 1, 2, 3, 4, 5, 0), "%y yy yyy yyyy yyyyy", "5 05 2005 2005 02005"},
        {At(1, 1, 1, 0, 0, 0, 0), "yyyy-MM-dd", "0001-01-01"},
        // Single specifiers, literals and escapes.
        {t, "%d", "5"},
        {t, "%H", "7"},
        {t, "%M", "3"},
        {t, "yyyy\\THH", "2024T07"},
        {t, "\"at\" HH 'o''clock'", "at 07 oclock"},
        {t, "'it''s' HH", "its 07"},
        {t, "'a\\'b'", "a'b"},
        {t, "HH\\:mm", "07:08"},
        {t, "yyyy-MM-ddTHH:mm:ss", "2024-03-05T07:08:09"},
        {t, "g yyyy", "A.D. 2024"},
        // Standard forms of the invariant culture.
        {t, "", "03/05/2024 07:08:09 +00:00"},
        {east, "", "03/05/2024 15:08:09 +08:00"},
        {t, "d", "03/05/2024"},
        {t, "D", "Tuesday, 05 March 2024"},
        {t, "g", "03/05/2024 07:08"},
        {t, "G", "03/05/2024 07:08:09"},
        {t, "t", "07:08"},
        {t, "T", "07:08:09"},
        {t, "s", "2024-03-05T07:08:09"},
        {east, "u", "2024-03-05 07:08:09Z"},
        {east, "R", "Tue, 05 Mar 2024 07:08:09 GMT"},
        {t, "M", "March 05"},
        {t, "y", "2024 March"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.Value.ToString(c.Format), c.Expected) << c.Format;
}

TEST(InstantTests, BadPatternsThrowFormatException) {
    const Instant t = Instant::FromUtc(2024, 3, 5);
    // K fails on its own because one character must name a standard form, though %K is accepted as
    // a custom pattern. Eight f or F ask for more digits than the seven a tick can fill. Others
    // leave a quote open, or end in a backslash or % with nothing after it to act on.
    const char* cases[] = {"K", "ffffffff", "FFFFFFFF", "'abc", "\"abc", "HH\\", "%", "%%", "q", "\\", "X", "ss.f'"};
    for (const char* format : cases) EXPECT_THROW((void)t.ToString(format), FormatException) << format;
}

TEST(InstantTests, CultureNamesReplaceTheEnglishWords) {
    const Instant t = At(2024, 3, 5, 15, 8, 9, 0);
    // Passing names swaps the words for months, weekdays and halves of the day; the order of the
    // parts still comes from the pattern. Expected texts are spelled as UTF-8 bytes.
    const auto& zh = Instant::DateTimeNames::ChineseSimplified();
    EXPECT_EQ(t.ToString("MMM d", zh), "3\xE6\x9C\x88 5");                            // 3月 5
    EXPECT_EQ(t.ToString("MMMM", zh), "\xE4\xB8\x89\xE6\x9C\x88");                    // 三月
    EXPECT_EQ(t.ToString("dddd", zh), "\xE6\x98\x9F\xE6\x9C\x9F\xE4\xBA\x8C");        // 星期二
    EXPECT_EQ(t.ToString("tt h:mm", zh), "\xE4\xB8\x8B\xE5\x8D\x88 3:08");            // 下午
    // A single t takes the first character of the designator, which is three bytes here; cutting
    // after one byte would leave broken UTF-8.
    EXPECT_EQ(t.ToString("%t", zh), "\xE4\xB8\x8B");                                      // 下
    EXPECT_EQ(t.ToString("MMM d", Instant::DateTimeNames::Invariant()), "Mar 5");
    // A month of two digits shows that the abbreviated Chinese name carries the whole number.
    EXPECT_EQ(At(2024, 12, 1, 0, 0, 0, 0).ToString("MMM d", zh), "12\xE6\x9C\x88 1");
}

TEST(InstantTests, CalendarFieldsAreThoseOfTheClockAtTheOffset) {
    // Eight hours on from 20:30 crosses midnight on New Year's Eve, so year, month, day, weekday
    // and day of year all differ between the two views of one moment.
    const Instant utc = At(2024, 12, 31, 20, 30, 15, 250 * TimeSpan::TicksPerMillisecond);
    const Instant east = utc.ToOffset(TimeSpan::FromHours(8));
    EXPECT_EQ(utc.Year(), 2024);
    EXPECT_EQ(utc.Day(), 31);
    // Weekdays count from Sunday as 0, so Tuesday is 2 and Saturday would be 6.
    EXPECT_EQ(utc.DayOfWeek(), 2);  // Tuesday
    EXPECT_EQ(utc.DayOfYear(), 366);
    EXPECT_EQ(east.Year(), 2025);
    EXPECT_EQ(east.Month(), 1);
    EXPECT_EQ(east.Day(), 1);
    EXPECT_EQ(east.Hour(), 4);
    EXPECT_EQ(east.Minute(), 30);
    EXPECT_EQ(east.Second(), 15);
    EXPECT_EQ(east.Millisecond(), 250);
    EXPECT_EQ(east.DayOfWeek(), 3);  // Wednesday
    EXPECT_EQ(east.DayOfYear(), 1);
    // The time of day is measured from midnight on the shifted clock: 04:30:15.250 is 16,215,250
    // milliseconds.
    EXPECT_EQ(east.TimeOfDay(), TimeSpan::FromMilliseconds(((4 * 60 + 30) * 60 + 15) * 1000 + 250));

    struct Day {
        Instant Value;
        int DayOfWeek;
    };
    // Weekdays known in advance, from the first day of the calendar to the last, so a constant
    // shift in the day count cannot go unnoticed.
    const Day days[] = {
        {Instant::MinValue(), 1},                 // Monday
        {Instant::UnixEpoch(), 4},                // Thursday
        {Instant::FromUtc(2000, 2, 29), 2},       // Tuesday
        {Instant::FromUtc(1900, 3, 1), 4},        // Thursday, after a century without a leap day
        {Instant::MaxValue(), 5},                 // Friday
    };
    for (const auto& d : days) EXPECT_EQ(d.Value.DayOfWeek(), d.DayOfWeek) << d.Value;
    EXPECT_EQ(Instant::MaxValue().Year(), 9999);
    EXPECT_EQ(Instant::MaxValue().Month(), 12);
    EXPECT_EQ(Instant::MaxValue().Day(), 31);
    EXPECT_EQ(Instant::MaxValue().Millisecond(), 999);
}

TEST(InstantTests, CalendarBoundsAndLeapYears) {
    EXPECT_TRUE(Instant::IsLeapYear(2000));
    EXPECT_TRUE(Instant::IsLeapYear(2024));
    EXPECT_FALSE(Instant::IsLeapYear(1900));
    EXPECT_FALSE(Instant::IsLeapYear(2023));
    EXPECT_EQ(Instant::DaysInMonth(2024, 2), 29);
    // 2100 divides by 100 but not by 400, so it stays a common year; 2000 above divides by 400 and
    // is a leap year.
    EXPECT_EQ(Instant::DaysInMonth(2100, 2), 28);
    EXPECT_EQ(Instant::DaysInMonth(2023, 4), 30);
    EXPECT_THROW((void)Instant::DaysInMonth(2023, 13), ArgumentOutOfRangeException);

    EXPECT_EQ(Instant::FromUtc(2024, 2, 29).ToString("yyyy-MM-dd"), "2024-02-29");
    // One millisecond carries through seconds, minutes and hours into the 29th, which exists
    // because 2024 is a leap year. The next check steps from 28 February straight to 1 March in
    // 2023.
    EXPECT_EQ(Instant::FromUtc(2024, 2, 28, 23, 59, 59, 999) + TimeSpan::FromMilliseconds(1), Instant::FromUtc(2024, 2, 29));
    EXPECT_EQ(Instant::FromUtc(2023, 2, 28) + TimeSpan::FromDays(1), Instant::FromUtc(2023, 3, 1));

    struct Bad {
        int Year, Month, Day, Hour, Minute, Second, Millisecond;
    };
    // Each row has one field out of range and the others valid, so no row can pass on account of a
    // second mistake. Hour 24 and second 60 are refused outright, not carried into the next day or
    // minute.
    const Bad bad[] = {{0, 1, 1, 0, 0, 0, 0},      {10000, 1, 1, 0, 0, 0, 0}, {2023, 2, 29, 0, 0, 0, 0},
                       {1900, 2, 29, 0, 0, 0, 0},  {2024, 13, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},
                       {2024, 4, 31, 0, 0, 0, 0},  {2024, 1, 0, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0, 0},
                       {2024, 1, 1, 0, 60, 0, 0},  {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000},
                       {2024, 1, 1, -1, 0, 0, 0}};
    for (const auto& b : bad)
        EXPECT_THROW((void)Instant::FromUtc(b.Year, b.Month, b.Day, b.Hour, b.Minute, b.Second, b.Millisecond),
                     ArgumentOutOfRangeException)
            << b.Year << "-" << b.Month << "-" << b.Day;
}

TEST(InstantTests, EveryDayOfAwkwardYearsReadsBackItsDate) {
    // Years around the 4-, 100- and 400-year rules, where day counting goes wrong first.
    const int years[] = {1, 4, 99, 100, 101, 400, 1600, 1900, 2000, 2023, 2024, 2100, 2400, 9999};
    for (int year : years) {
        int expectedDayOfYear = 0;
        // Seeded from the value under test, so the walk below proves that weekdays advance evenly,
        // not that the first one is right; the table of known weekdays above covers that for a few
        // dates.
        int expectedWeekday = Instant::FromUtc(year, 1, 1).DayOfWeek();
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= Instant::DaysInMonth(year, month); ++day) {
                // The last millisecond of the day is used because any rounding up would read back
                // as the next date.
                const Instant value = Instant::FromUtc(year, month, day, 23, 59, 59, 999);
                ++expectedDayOfYear;
                // ASSERT ends the test at the first wrong date, where EXPECT would repeat one
                // counting error for thousands of days.
                ASSERT_EQ(value.Year(), year);
                ASSERT_EQ(value.Month(), month) << year << "-" << month << "-" << day;
                ASSERT_EQ(value.Day(), day) << year << "-" << month << "-" << day;
                ASSERT_EQ(value.DayOfYear(), expectedDayOfYear) << year << "-" << month << "-" << day;
                ASSERT_EQ(value.DayOfWeek(), expectedWeekday) << year << "-" << month << "-" << day;
                expectedWeekday = (expectedWeekday + 1) % 7;
            }
        }
        EXPECT_EQ(expectedDayOfYear, Instant::IsLeapYear(year) ? 366 : 365) << year;
        // By now expectedWeekday belongs to the following 1 January. 2023 starts on Sunday, 0, and
        // its 365 days are 52 weeks and one day, so 2024 must start on 1. Year 9999 is left out
        // because FromUtc refuses 10000.
        if (year < 9999) {
            EXPECT_EQ(Instant::FromUtc(year + 1, 1, 1).DayOfWeek(), expectedWeekday) << year;
        }
    }
}

TEST(InstantTests, OffsetsAndTicksAreRangeChecked) {
    EXPECT_THROW((void)Instant::FromUtcTicks(-1), ArgumentOutOfRangeException);
    EXPECT_THROW((void)Instant::FromUtcTicks(Instant::MaxTicks + 1), ArgumentOutOfRangeException);
    // An offset may reach 14 hours either way and must be whole minutes: 841 minutes, -15 hours
    // and 30 seconds each break one of these rules.
    EXPECT_THROW((void)Instant::FromUtcTicks(0, TimeSpan::FromMinutes(14 * 60 + 1)), ArgumentOutOfRangeException);
    EXPECT_THROW((void)Instant::FromUtcTicks(0, TimeSpan::FromHours(-15)), ArgumentOutOfRangeException);
    EXPECT_THROW((void)Instant::FromUtcTicks(0, TimeSpan::FromSeconds(30)), ArgumentOutOfRangeException);
    // The clock time at the offset must stay within the calendar too.
    EXPECT_THROW((void)Instant::MinValue().ToOffset(TimeSpan::FromHours(-1)), ArgumentOutOfRangeException);
    EXPECT_THROW((void)Instant::MaxValue().ToOffset(TimeSpan::FromHours(1)), ArgumentOutOfRangeException);
    // Moving forward from the first moment is allowed even at the largest offset, since the clock
    // then reads 14:00 on the same day.
    EXPECT_EQ(Instant::MinValue().ToOffset(TimeSpan::FromHours(14)).ToRoundTrip(), "0001-01-01T14:00:00.0000000+14:00");

    // One tick past either end is already too far. The extreme spans below must end in the same
    // exception, so a sum may not wrap round into the valid range unnoticed.
    EXPECT_THROW((void)(Instant::MaxValue() + TimeSpan(1)), ArgumentOutOfRangeException);
    EXPECT_THROW((void)(Instant::MinValue() - TimeSpan(1)), ArgumentOutOfRangeException);
    EXPECT_THROW((void)(Instant::MinValue() + TimeSpan::MinValue()), ArgumentOutOfRangeException);
    EXPECT_THROW((void)(Instant::MaxValue() - TimeSpan::MinValue()), ArgumentOutOfRangeException);
    // The first moment is tick 0, so the full width of the calendar equals MaxTicks, and the
    // difference is signed.
    EXPECT_EQ(Instant::MaxValue() - Instant::MinValue(), TimeSpan(Instant::MaxTicks));
    EXPECT_EQ(Instant::MinValue() - Instant::MaxValue(), TimeSpan(-Instant::MaxTicks));
}

TEST(InstantTests, EqualityOrderingAndHashIgnoreTheOffset) {
    const Instant utc = Instant::FromUtc(2024, 6, 1, 12);
    const Instant east = utc.ToOffset(TimeSpan::FromHours(8));
    const Instant west = utc.ToOffset(TimeSpan::FromMinutes(-330));
    EXPECT_EQ(utc, east);
    EXPECT_EQ(east, west);
    // Equal values must hash alike for unordered containers to work, so the offset has to stay out
    // of the hash as it stays out of equality.
    EXPECT_EQ(utc.Hash(), east.Hash());
    EXPECT_EQ(std::hash<Instant>{}(west), std::hash<Instant>{}(utc));
    EXPECT_NE(utc.ToRoundTrip(), east.ToRoundTrip());
    EXPECT_EQ(utc.ToRoundTripUtcZ(), east.ToRoundTripUtcZ());
    EXPECT_EQ(east.ToUniversal().Offset(), TimeSpan::Zero());
    EXPECT_EQ(east.ToUniversal().ToRoundTrip(), utc.ToRoundTrip());

    // A later moment written with an earlier clock time still sorts later.
    const Instant later = (utc + TimeSpan::FromHours(1)).ToOffset(TimeSpan::FromHours(-10));
    // 13:00 UTC reads 03:00 at -10 hours while east reads 20:00, so ordering by clock fields would
    // get this pair wrong.
    EXPECT_LT(later.Hour(), east.Hour());
    EXPECT_GT(later, east);
    EXPECT_EQ(later - east, TimeSpan::FromHours(1));
    // Arithmetic moves the moment and keeps the offset of the left operand.
    EXPECT_EQ((east + TimeSpan::FromMinutes(1)).Offset(), TimeSpan::FromHours(8));

    std::unordered_set<Instant> set{utc, east, west, later};
    // Three of the four values are the same noon in UTC and collapse into one entry; the later one
    // is the second.
    EXPECT_EQ(set.size(), 2u);

    std::ostringstream text;
    // Streaming writes the round-trip form at the value's own offset, so equal values can print
    // differently.
    text << east;
    EXPECT_EQ(text.str(), "2024-06-01T20:00:00.0000000+08:00");
}

TEST(InstantTests, UnixTimeConversions) {
    EXPECT_EQ(Instant::FromUnixMilliseconds(0), Instant::UnixEpoch());
    EXPECT_EQ(Instant::FromUnixSeconds(1'704'103'200), Instant::FromUtc(2024, 1, 1, 10));
    EXPECT_EQ(Instant::FromUnixMilliseconds(1'704'103'200'123).ToRoundTripUtcZ(), "2024-01-01T10:00:00.1230000Z");
    EXPECT_EQ(Instant::FromUtc(2024, 1, 1, 10, 0, 0, 123).ToUnixMilliseconds(), 1'704'103'200'123);
    // The 999 milliseconds are dropped, not rounded up to the next second.
    EXPECT_EQ(Instant::FromUtc(2024, 1, 1, 10, 0, 0, 999).ToUnixSeconds(), 1'704'103'200);
    // Before the epoch the conversion floors, as .NET does.
    EXPECT_EQ((Instant::UnixEpoch() - TimeSpan(1)).ToUnixMilliseconds(), -1);
    EXPECT_EQ((Instant::UnixEpoch() - TimeSpan(1)).ToUnixSeconds(), -1);
    // This count of seconds is midnight on 1 January of year 1, and one second less is refused
    // below.
    EXPECT_EQ(Instant::FromUnixSeconds(-62'135'596'800), Instant::MinValue());
    // The last whole second of year 9999 is accepted with a zero fraction. One more second would
    // start year 10000, and the millisecond limits below sit at the same two edges.
    EXPECT_EQ(Instant::FromUnixSeconds(253'402'300'799).ToRoundTripUtcZ(), "9999-12-31T23:59:59.0000000Z");
    EXPECT_EQ(Instant::FromUnixMilliseconds(253'402'300'799'999).ToUnixMilliseconds(), 253'402'300'799'999);
    EXPECT_THROW((void)Instant::FromUnixSeconds(-62'135'596'801), ArgumentOutOfRangeException);
    EXPECT_THROW((void)Instant::FromUnixSeconds(253'402'300'800), ArgumentOutOfRangeException);
    EXPECT_THROW((void)Instant::FromUnixMilliseconds(253'402'300'800'000), ArgumentOutOfRangeException);
    EXPECT_THROW((void)Instant::FromUnixMilliseconds(-62'135'596'800'001), ArgumentOutOfRangeException);
}

TEST(InstantTests, ParseAcceptsIsoAndSqliteForms) {
    struct Case {
        const char* Text;
        const char* UtcZ;
        int OffsetMinutes;
    };
    // Text without an offset is taken as UTC. With one, the offset is subtracted to find the
    // moment: 10:00 at +08:00 is 02:00Z. Seconds may be left out, a space may replace the T, and
    // blanks around the text are ignored. Fraction digits count from the left, so .5 is half a
    // second and not five ticks. At 01:00+01:00 on the first day the moment lands exactly on tick
    // 0.
    const Case cases[] = {
        {"2024-01-01T10:00:00.0000000+00:00", "2024-01-01T10:00:00.0000000Z", 0},
        {"2024-01-01T10:00:00.1234567+08:00", "2024-01-01T02:00:00.1234567Z", 480},
        {"2024-01-01T10:00:00Z", "2024-01-01T10:00:00.0000000Z", 0},
        {"2024-01-01T10:00:00z", "2024-01-01T10:00:00.0000000Z", 0},
        {"2024-01-01T10:00:00", "2024-01-01T10:00:00.0000000Z", 0},
        {"2024-01-01 10:00:00", "2024-01-01T10:00:00.0000000Z", 0},
        {"2024-01-01 10:00:00.250", "2024-01-01T10:00:00.2500000Z", 0},
        {" 2024-01-01T10:00:00Z ", "2024-01-01T10:00:00.0000000Z", 0},
        {"2024-01-01T10:00Z", "2024-01-01T10:00:00.0000000Z", 0},
        {"2024-01-01T10:00:00.5Z", "2024-01-01T10:00:00.5000000Z", 0},
        {"2024-01-01T10:00:00.12-05:30", "2024-01-01T15:30:00.1200000Z", -330},
        {"2024-01-01T10:00:00+0800", "2024-01-01T02:00:00.0000000Z", 480},
        {"2024-01-01T10:00:00-03", "2024-01-01T13:00:00.0000000Z", -180},
        {"2024-01-01T03:00:00+14:00", "2023-12-31T13:00:00.0000000Z", 840},
        {"2024-02-29T23:59:59.9999999Z", "2024-02-29T23:59:59.9999999Z", 0},
        {"2024-03-01T01:00:00+02:00", "2024-02-29T23:00:00.0000000Z", 120},
        {"0001-01-01T00:00:00.0000000+00:00", "0001-01-01T00:00:00.0000000Z", 0},
        {"0001-01-01T01:00:00+01:00", "0001-01-01T00:00:00.0000000Z", 60},
        {"9999-12-31T23:59:59.9999999+00:00", "9999-12-31T23:59:59.9999999Z", 0},
        {"9999-12-31T22:59:59.9999999-01:00", "9999-12-31T23:59:59.9999999Z", -60},
    };
    for (const auto& c : cases) {
        const auto parsed = Instant::TryParse(c.Text);
        // Must be ASSERT, because the lines below dereference the optional and that is undefined
        // when it is empty.
        ASSERT_TRUE(parsed.has_value()) << c.Text;
        EXPECT_EQ(parsed->ToRoundTripUtcZ(), c.UtcZ) << c.Text;
        // The Z text hides the offset that was read, so it is compared on its own.
        EXPECT_EQ(parsed->Offset(), TimeSpan::FromMinutes(c.OffsetMinutes)) << c.Text;
        EXPECT_EQ(Instant::Parse(c.Text), *parsed) << c.Text;
    }
}

TEST(InstantTests, ParseRoundTripsEachFractionLength) {
    const std::string digits = "1234567";
    for (std::size_t n = 1; n <= 7; ++n) {
        // For n = 3 the text is 2024-05-06T07:08:09.123+02:00.
        const std::string text = "2024-05-06T07:08:09." + digits.substr(0, n) + "+02:00";
        const Instant parsed = Instant::Parse(text);
        // As many f as there were digits must print the same text again, so neither direction may
        // round or shift the fraction.
        EXPECT_EQ(parsed.ToString("yyyy-MM-ddTHH:mm:ss." + std::string(n, 'f') + "zzz"), text);
        // The full round-trip form pads to seven digits and reads back unchanged.
        const std::string full = parsed.ToRoundTrip();
        EXPECT_EQ(full, "2024-05-06T07:08:09." + digits.substr(0, n) + std::string(7 - n, '0') + "+02:00");
        // Ticks are compared so that a loss in the seventh digit, a single tick, would show.
        EXPECT_EQ(Instant::Parse(full).UtcTicks(), parsed.UtcTicks());
    }
}

TEST(InstantTests, ParseRejectsMalformedAndOutOfRangeText) {
    // Beyond impossible dates and stray characters, the list holds near misses of accepted forms:
    // eight fraction digits, a point with none, an offset hour of one digit, a date without a
    // time. Some have valid fields but an impossible moment: 00:00 at +01:00 on the first day
    // would lie an hour before the calendar begins.
    const char* cases[] = {
        "",
        "garbage",
        "2024-13-01T00:00:00Z",
        "2024-00-01T00:00:00Z",
        "2023-02-29T00:00:00Z",
        "2024-04-31T00:00:00Z",
        "2024-01-01T24:00:00Z",
        "2024-01-01T10:60:00Z",
        "2024-01-01T10:00:60Z",
        "2024-01-01T10:00:00.12345678Z",
        "2024-01-01T10:00:00.Z",
        "2024-01-01T10:00:00+15:00",
        "2024-01-01T10:00:00+14:01",
        "2024-01-01T10:00:00+08:60",
        "2024-01-01T10:00:00+8:00",
        "0001-01-01T00:00:00+01:00",
        "9999-12-31T23:00:00-01:00",
        "2024-1-01T00:00:00Z",
        "24-01-01T00:00:00Z",
        "2024-01-01",
        "2024-01-01T10",
        "2024-01-01T10:00:00Zjunk",
        "2024-01-01T10:00:00 Z",
        "2024-01-01X10:00:00",
        "2024/01/01 10:00:00",
        "-2024-01-01T10:00:00Z",
        "2024-01-01T10:00:00+",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(Instant::TryParse(text).has_value()) << text;
        // Out-of-range fields also surface as FormatException here, while FromUtc reports the same
        // numbers with ArgumentOutOfRangeException; callers of Parse need to catch the former.
        EXPECT_THROW((void)Instant::Parse(text), FormatException) << text;
    }
}

} // namespace
