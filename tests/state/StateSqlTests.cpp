/*
 * Pins down the text and number forms in which StateSql stores instants, decimals and optional
 * values, and how it reads them back. The first tests look at DbValue and FormatInstant directly;
 * the fixture tests send values through an in-memory table and the Get readers. Two rules run
 * through them: an instant is stored as fixed-width UTC text so that text order is time order, and
 * a decimal is stored as text so that its scale survives.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Vorerev/State/StateSql.h"

#include <gtest/gtest.h>

namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;
using Norv::Vorerev::State::StateSql;

TEST(StateSql, InstantsAreStoredAsUtcRoundTripText) {
    struct Case {
        Instant value;
        const char* stored;
    };
    // The second case adds 1234567 ticks of 100 ns to 23:59:59, which must appear as .1234567, the
    // full seven digits. The year 1 case shows that years are padded to four digits.
    const Case cases[] = {
        {Instant::FromUtc(2024, 1, 1, 10, 0, 0), "2024-01-01T10:00:00.0000000+00:00"},
        {Instant::FromUtcTicks(Instant::FromUtc(2024, 3, 5, 23, 59, 59).UtcTicks() + 1234567),
         "2024-03-05T23:59:59.1234567+00:00"},
        // 18:30 at +08:00 is 10:30 UTC; the stored text keeps the moment, not the offset.
        {Instant::FromUtc(2024, 6, 1, 10, 30).ToOffset(TimeSpan::FromHours(8)), "2024-06-01T10:30:00.0000000+00:00"},
        {Instant::FromUtc(2023, 12, 31, 22).ToOffset(TimeSpan::FromHours(-5)), "2023-12-31T22:00:00.0000000+00:00"},
        {Instant::FromUtc(1, 1, 1), "0001-01-01T00:00:00.0000000+00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(StateSql::FormatInstant(c.value), c.stored);
        // Ten characters of date, the T, eight of time, a point, seven digits and a six-character
        // offset make 33. An equal length for each value is what lets plain text comparison order
        // them.
        EXPECT_EQ(StateSql::FormatInstant(c.value).size(), 33U);
        EXPECT_EQ(std::get<std::string>(StateSql::DbValue(std::optional<Instant>(c.value))), c.stored);
    }
}

// Trailing zeros are part of the value's scale: "1.50" must not become "1.5". The two long cases
// are the smallest step, at 28 decimal places, and the largest value a 96-bit decimal can hold.
TEST(StateSql, DecimalsAreStoredWithEveryDigitOfTheirScale) {
    for (const char* text : {"1.50", "100", "-3.250", "0.0000001", "-0.0000000000000000000000000001",
                             "79228162514264337593543950335", "0"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(std::get<std::string>(StateSql::DbValue(std::optional<Decimal>(Decimal::Parse(text)))), text);
    }
}

TEST(StateSql, MissingValuesAreStoredAsNull) {
    EXPECT_TRUE(Norv::Sqlite::IsNull(StateSql::DbValue(std::optional<Instant>{})));
    EXPECT_TRUE(Norv::Sqlite::IsNull(StateSql::DbValue(std::optional<Decimal>{})));
    EXPECT_TRUE(Norv::Sqlite::IsNull(StateSql::DbValue(std::optional<int>{})));
    // A present integer is widened to 64 bits, the integer type that the SQLite value holds.
    EXPECT_EQ(std::get<std::int64_t>(StateSql::DbValue(std::optional<int>(-7))), -7);
}

class StateSqlRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { db.Execute("CREATE TABLE t (d TEXT, i TEXT, n INTEGER, s TEXT);"); }

    // Writes one row and returns a statement already stepped onto it, so callers can read columns
    // at once. The highest rowid is the row just inserted, which keeps this right when a test
    // inserts several times.
    Statement Insert(Norv::Sqlite::Value d, Norv::Sqlite::Value i, Norv::Sqlite::Value n, Norv::Sqlite::Value s) {
        Statement insert(db, "INSERT INTO t VALUES ($d, $i, $n, $s);");
        insert.Bind("d", d);
        insert.Bind("i", i);
        insert.Bind("n", n);
        insert.Bind("s", s);
        insert.ExecuteNonQuery();
        Statement row(db, "SELECT d, i, n, s FROM t ORDER BY rowid DESC LIMIT 1;");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(row.Step());
        return row;
    }

    Connection db{":memory:"};
};

// The instant goes in at 18:30 +08:00 and comes back as 10:30 with offset zero. The two still
// compare equal, because equality looks at the moment and not at the offset.
TEST_F(StateSqlRoundTrip, ValuesReadBackEqualWithScaleAndZeroOffset) {
    const Instant at = Instant::FromUtc(2024, 6, 1, 10, 30).ToOffset(TimeSpan::FromHours(8));
    const Decimal amount = Decimal::Parse("12.50");
    Statement row = Insert(StateSql::DbValue(std::optional<Decimal>(amount)), StateSql::DbValue(std::optional<Instant>(at)),
                           StateSql::DbValue(std::optional<int>(42)), Norv::Sqlite::Value{std::string("text")});

    EXPECT_EQ(StateSql::GetDecimal(row, "d"), amount);
    // Checked apart from the value: 12.50 has scale 2, and coming back as 12.5 would fail here.
    EXPECT_EQ(StateSql::GetDecimal(row, "d").Scale(), 2);
    EXPECT_EQ(StateSql::GetInstant(row, "i"), at);
    EXPECT_EQ(StateSql::GetInstant(row, "i").Offset(), TimeSpan());
    EXPECT_EQ(StateSql::GetNullableInt32(row, "n"), 42);
    EXPECT_EQ(StateSql::GetNullableString(row, "s"), "text");
    EXPECT_EQ(StateSql::GetNullableDecimal(row, "d"), amount);
    EXPECT_EQ(StateSql::GetNullableInstant(row, "i"), at);
}

// Null is an ordinary answer for the nullable readers and an error for the required ones. A column
// that is not in the result is an error even for a nullable reader, so a misspelt name does not
// pass for null.
TEST_F(StateSqlRoundTrip, NullReadsAsNoneAndFailsTheRequiredReaders) {
    Statement row = Insert({}, {}, {}, {});
    EXPECT_EQ(StateSql::GetNullableDecimal(row, "d"), std::nullopt);
    EXPECT_EQ(StateSql::GetNullableInstant(row, "i"), std::nullopt);
    EXPECT_EQ(StateSql::GetNullableInt32(row, "n"), std::nullopt);
    EXPECT_EQ(StateSql::GetNullableString(row, "s"), std::nullopt);
    EXPECT_THROW(StateSql::GetDecimal(row, "d"), Norv::Base::InvalidOperationException);
    EXPECT_THROW(StateSql::GetInstant(row, "i"), Norv::Base::InvalidOperationException);
    EXPECT_THROW(StateSql::GetNullableString(row, "absent"), Norv::Base::ArgumentOutOfRangeException);
}

// Accepts forms that DbValue does not write: exponents, surrounding blanks, thousands separators,
// and a leading plus or trailing minus sign. For example, "2.5e-3" reads as 0.0025 and "5-" as -5.
TEST_F(StateSqlRoundTrip, DecimalTextWrittenByHandIsReadLeniently) {
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"1.5E2", "150"}, {"2.5e-3", "0.0025"}, {"  -1,234.50 ", "-1234.50"}, {"5-", "-5"}, {"+0.10", "0.10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Statement row = Insert(Norv::Sqlite::Value{std::string(c.text)}, {}, {}, {});
        Decimal read = StateSql::GetDecimal(row, "d");
        EXPECT_EQ(read, Decimal::Parse(c.value));
        // Comparing the text as well pins the scale: 1.5E2 must read as "150", not "150.0".
        EXPECT_EQ(read.ToString(), c.value);
    }
}

// Text that is no number or date is a format error, while a well-formed number that is too big is
// an overflow; the one used here is the largest decimal plus one.
TEST_F(StateSqlRoundTrip, BadTextFailsWithFormatOrOverflow) {
    {
        Statement row = Insert(Norv::Sqlite::Value{std::string("abc")}, Norv::Sqlite::Value{std::string("yesterday")}, {}, {});
        EXPECT_THROW(StateSql::GetDecimal(row, "d"), Norv::Base::FormatException);
        EXPECT_THROW(StateSql::GetInstant(row, "i"), Norv::Base::FormatException);
    }
    Statement row = Insert(Norv::Sqlite::Value{std::string("79228162514264337593543950336")}, {}, {}, {});
    EXPECT_THROW(StateSql::GetDecimal(row, "d"), Norv::Base::OverflowException);
}

TEST_F(StateSqlRoundTrip, StoredInstantsSortInTimeOrderAsText) {
    db.Execute("CREATE TABLE times (at TEXT);");
    // In UTC the three values are 12:00, 11:00 and 12:00 plus one tick. Their local clocks read
    // 02:00, 20:00 and 12:00, so sorting by local text would give first, third, second. Sorting
    // the stored UTC text must give second, first, third.
    const Instant base = Instant::FromUtc(2024, 1, 1, 12);
    // Inserted out of order, with offsets that would reorder them as local clock text.
    const Instant values[] = {base.ToOffset(TimeSpan::FromHours(-10)), (base - TimeSpan::FromHours(1)).ToOffset(TimeSpan::FromHours(9)),
                              base + TimeSpan::FromTicks(1)};
    for (const Instant& v : values) {
        Statement insert(db, "INSERT INTO times VALUES ($at);");
        insert.Bind("at", StateSql::DbValue(std::optional<Instant>(v)));
        insert.ExecuteNonQuery();
    }
    Statement select(db, "SELECT at FROM times ORDER BY at;");
    std::vector<Instant> read;
    while (select.Step()) read.push_back(StateSql::GetInstant(select, "at"));
    ASSERT_EQ(read.size(), 3U);
    EXPECT_EQ(read[0], values[1]);
    EXPECT_EQ(read[1], values[0]);
    // One tick changes just the last of the seven fraction digits, so this order would be lost if
    // trailing digits were dropped.
    EXPECT_EQ(read[2], values[2]);
}

} // namespace
