/*
 * Checks how equity samples and connection intervals are stored, queried by time range and purged.
 * Plain tests cover the static helpers that choose a bucket size and parse stored text; the
 * parameterised suites run against memory and file storage. Those write through InsertSnapshot and
 * OpenInterval, then read through QueryRange, which returns raw points for short ranges and
 * averaged buckets for longer ones. The purge suite builds on the same fixture and adds rows
 * placed around a cutoff. Times are written as offsets from 10:00:00 UTC.
 */
#include "RepositoryTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Vorerev/Core/StateException.h"
#include "Norv/Vorerev/State/Repositories/EquityHistoryRepository.h"
#include "Norv/Vorerev/State/StateSql.h"

#include <gtest/gtest.h>

namespace {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::State::StateSql;
using namespace Norv::Vorerev::State::Repositories;
using namespace Norv::Vorerev::State::Testing;

// 10:00:00 UTC, aligned to every bucket size.
Instant H10() { return Instant::FromUtc(2024, 5, 6, 10, 0, 0); }
// A negative offset gives a time before 10:00:00, used for rows that lie just outside a range.
Instant H10Plus(int seconds) { return H10() + TimeSpan::FromSeconds(seconds); }

// The figure after the margin repeats the equity and the last one is zero, so in a bucket the
// first of these must average to the same mean as the equity and the other to 0.
EquitySnapshot Sample(Instant at, const char* equity, const char* balance = "1000.00", const char* margin = "50.00",
                      std::string account = "acc-a") {
    return EquitySnapshot{std::move(account), at, Dec(equity), Dec(balance), Dec(margin), Dec(equity), Dec("0.00")};
}

// A reason is filled in only when an end is given. Comparing whole records therefore also checks
// that an open interval has no reason and an ended one keeps its own.
ConnectionInterval Interval(std::string id, Instant start, std::optional<Instant> end,
                            ConnectionIntervalState state = ConnectionIntervalState::Connected,
                            std::string account = "acc-a") {
    return ConnectionInterval{std::move(id), std::move(account), start, end, state,
                              end ? std::optional<std::string>("closed") : std::nullopt};
}

std::vector<std::string> IntervalIds(const EquityHistorySeries& series) {
    std::vector<std::string> ids;
    for (const auto& i : series.Intervals) ids.push_back(i.Id);
    return ids;
}

TEST(EquityHistoryRepository, BucketThresholdsAreInclusive) {
    // The smallest step of a TimeSpan. Adding it to a threshold shows that the limit itself still
    // gets the finer bucket: exactly 4 hours gives 60 seconds, one tick more gives 300.
    const TimeSpan tick = TimeSpan::FromTicks(1);
    struct Case {
        TimeSpan length;
        int bucket;
    };
    // A bucket of 0 means raw points. Zero and negative lengths fall there as well, so the choice
    // never fails on an empty or reversed range.
    const Case cases[] = {
        {TimeSpan::FromHours(-1), 0},
        {TimeSpan::Zero(), 0},
        {TimeSpan::FromHours(1), 0},
        {TimeSpan::FromHours(1) + tick, 60},
        {TimeSpan::FromHours(4), 60},
        {TimeSpan::FromHours(4) + tick, 300},
        {TimeSpan::FromDays(1), 300},
        {TimeSpan::FromDays(1) + tick, 1800},
        {TimeSpan::FromDays(7), 1800},
        {TimeSpan::FromDays(7) + tick, 3600},
        {TimeSpan::FromDays(30), 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length.ToString());
        EXPECT_EQ(EquityHistoryRepository::ChooseBucketSeconds(c.length), c.bucket);
    }
}

TEST(EquityHistoryRepository, SqliteDatetimeIsParsedExactly) {
    EXPECT_EQ(EquityHistoryRepository::ParseSqliteDatetime("2024-05-06 10:00:30"), H10Plus(30));
    EXPECT_EQ(EquityHistoryRepository::ParseSqliteDatetime("1970-01-01 00:00:00"), Instant::UnixEpoch());
    // The layout is fixed: no T, zone suffix, leading space, missing seconds or single-digit
    // month. Values are checked against the calendar as well, so 30 February and hour 24 are
    // refused rather than rolled over.
    for (const char* bad : {"", "2024-05-06T10:00:30", "2024-05-06 10:00:30Z", "2024-5-06 10:00:30",
                            " 2024-05-06 10:00:30", "2024-05-06 10:00", "2024-02-30 00:00:00", "2024-05-06 24:00:00",
                            "2024-05-06 10:00:3x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(EquityHistoryRepository::ParseSqliteDatetime(bad), Norv::Base::FormatException);
    }
}

TEST(EquityHistoryRepository, IntervalStatesParseByExactName) {
    EXPECT_EQ(EquityHistoryRepository::ParseIntervalState("Connected"), ConnectionIntervalState::Connected);
    EXPECT_EQ(EquityHistoryRepository::ParseIntervalState("Disconnected"), ConnectionIntervalState::Disconnected);
    EXPECT_EQ(EquityHistoryRepository::ParseIntervalState("Unknown"), ConnectionIntervalState::Unknown);
    for (const char* bad : {"connected", "", "Connected ", "2"}) {
        SCOPED_TRACE(bad);
        try {
            EquityHistoryRepository::ParseIntervalState(bad);
            ADD_FAILURE() << "expected a StateException";
        } catch (const Norv::Vorerev::Core::StateException& e) {
            // The message quotes the raw value, so an empty state or a trailing space remains
            // visible in it.
            EXPECT_EQ(std::string(e.what()), std::string("Unsupported connection_intervals.state value '") + bad + "'.");
        }
    }
}

class EquityHistoryRepositoryTest : public ::testing::TestWithParam<Storage> {
protected:
    LedgerFixture f{GetParam()};
    // Declared after f because it is built from f.Db. Members are destroyed in reverse order, so
    // the repository goes before the fixture it uses.
    EquityHistoryRepository history{f.Db};
};

TEST_P(EquityHistoryRepositoryTest, RangeLengthChoosesRawPointsOrEpochAlignedBuckets) {
    // Worked through for the 4-hour range with 60-second buckets: 0, 20 and 40 share bucket 0, 70
    // falls in 60, 350 in 300, 2000 in 1980 and 4000 in 3960. Buckets without a sample give no
    // point.
    for (int offset : {0, 20, 40, 70, 350, 2000, 4000}) history.InsertSnapshot(Sample(H10Plus(offset), "100.00"));
    struct Case {
        TimeSpan length;
        std::vector<int> bucketStarts;   // seconds after 10:00:00
    };
    const Case cases[] = {
        {TimeSpan::FromHours(1), {0, 20, 40, 70, 350, 2000}},   // raw; 4000 is beyond the end
        {TimeSpan::FromHours(4), {0, 60, 300, 1980, 3960}},
        {TimeSpan::FromDays(1), {0, 300, 1800, 3900}},
        {TimeSpan::FromDays(7), {0, 1800, 3600}},
        {TimeSpan::FromDays(7) + TimeSpan::FromSeconds(1), {0, 3600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length.ToString());
        const EquityHistorySeries series = history.QueryRange("acc-a", H10(), H10() + c.length);
        EXPECT_EQ(series.RangeStart, H10());
        EXPECT_EQ(series.RangeEnd, H10() + c.length);
        std::vector<int> starts;
        // Tick counts are divided down to whole seconds, so a failure prints short numbers that
        // can be compared with the table.
        for (const auto& p : series.Snapshots) starts.push_back(static_cast<int>((p.BucketAt - H10()).Ticks() / TimeSpan::TicksPerSecond));
        EXPECT_EQ(starts, c.bucketStarts);
    }
}

TEST_P(EquityHistoryRepositoryTest, RawPointsAreTheStoredFiguresWithStartIncludedAndEndExcluded) {
    const EquitySnapshot atStart{"acc-a", H10(), Dec("1000.10"), Dec("1000.00"), Dec("12.5"), Dec("987.60"), Dec("0.10")};
    history.InsertSnapshot(atStart);
    history.InsertSnapshot(Sample(H10Plus(600), "1001.00"));
    history.InsertSnapshot(Sample(H10Plus(3600), "999.00"));        // exactly at the end
    history.InsertSnapshot(Sample(H10Plus(-1), "998.00"));          // just before the start
    // Inside the range but on another account, so a query that forgot the account would return
    // three points.
    history.InsertSnapshot(Sample(H10Plus(10), "5.00", "5.00", "5.00", "acc-b"));

    auto series = history.QueryRange("acc-a", H10(), H10Plus(3600));
    ASSERT_EQ(series.Snapshots.size(), 2U);
    EXPECT_EQ(series.Snapshots[0],
              (EquitySnapshotPoint{H10(), Dec("1000.10"), Dec("1000.00"), Dec("12.5"), Dec("987.60"), Dec("0.10")}));
    // Checks the text as well as the value: a raw point must keep the trailing zero it was stored
    // with.
    EXPECT_EQ(series.Snapshots[0].Equity.ToString(), "1000.10");
    EXPECT_EQ(series.Snapshots[1].BucketAt, H10Plus(600));

    // A range whose end is not after its start has no points, raw or bucketed.
    EXPECT_TRUE(history.QueryRange("acc-a", H10Plus(600), H10Plus(600)).Snapshots.empty());
    EXPECT_TRUE(history.QueryRange("acc-a", H10Plus(600), H10Plus(-10 * 3600)).Snapshots.empty());
    EXPECT_TRUE(history.QueryRange("acc-c", H10(), H10Plus(3600)).Snapshots.empty());
}

TEST_P(EquityHistoryRepositoryTest, BucketsAverageTheSamplesInRangeAndTakeTheirLatestBalanceAndMargin) {
    // A 4-hour range from 10:00:30: 60-second buckets.
    const Instant from = H10Plus(30);
    // The range ends at 14:00:30, so both its first and its last bucket are cut by a range edge.
    // Samples in the cut-off parts share a bucket with valid ones and must still be left out.
    const Instant to = from + TimeSpan::FromHours(4);
    history.InsertSnapshot(Sample(H10Plus(20), "900.00", "900.00", "9.00"));    // same bucket, before the range
    history.InsertSnapshot(Sample(H10Plus(40), "1000.10", "1000.00", "10.00"));
    history.InsertSnapshot(Sample(H10Plus(65), "1000.10", "1000.00", "10.00"));
    history.InsertSnapshot(Sample(H10Plus(80), "1000.20", "1500.00", "11.50"));   // a deposit inside the bucket
    // The 10:01 bucket holds equities 1000.10, 1000.20 and 1000.30, whose mean is 1000.20. Balance
    // and margin come from this last sample: 1500.00 and 12.00, where averaging would give a
    // balance of about 1333.33.
    history.InsertSnapshot(Sample(H10Plus(100), "1000.30", "1500.00", "12.00"));
    const Instant lastBucket = H10() + TimeSpan::FromHours(4);
    history.InsertSnapshot(Sample(lastBucket + TimeSpan::FromSeconds(10), "2000.00", "2000.00", "20.00"));
    history.InsertSnapshot(Sample(lastBucket + TimeSpan::FromSeconds(30), "3000.00", "3000.00", "30.00"));   // at the end
    history.InsertSnapshot(Sample(lastBucket + TimeSpan::FromSeconds(50), "4000.00", "4000.00", "40.00"));   // after it

    auto series = history.QueryRange("acc-a", from, to);
    // One point each for the buckets at 10:00, 10:01 and 14:00. The empty minutes between them are
    // not filled in.
    ASSERT_EQ(series.Snapshots.size(), 3U);
    // The first point starts at the bucket start, before RangeStart, and uses only 10:00:40.
    EXPECT_EQ(series.Snapshots[0],
              (EquitySnapshotPoint{H10(), Dec("1000.1"), Dec("1000.00"), Dec("10.00"), Dec("1000.1"), Dec("0")}));
    // Means of 65, 80, 100; balance and margin of the latest sample, not smeared.
    EXPECT_EQ(series.Snapshots[1].BucketAt, H10Plus(60));
    EXPECT_EQ(series.Snapshots[1].Equity, Dec("1000.2"));
    EXPECT_EQ(series.Snapshots[1].Balance, Dec("1500.00"));
    EXPECT_EQ(series.Snapshots[1].Balance.ToString(), "1500.00");
    EXPECT_EQ(series.Snapshots[1].Margin, Dec("12.00"));
    // Last bucket: only 14:00:10 lies inside the range, so every figure is that sample's.
    EXPECT_EQ(series.Snapshots[2],
              (EquitySnapshotPoint{lastBucket, Dec("2000"), Dec("2000.00"), Dec("20.00"), Dec("2000"), Dec("0")}));
}

TEST_P(EquityHistoryRepositoryTest, MeansAreConvertedWithFifteenSignificantDigits) {
    // All three samples fall in the first 60-second bucket of the 2-hour range, which forces an
    // average of 0.04 / 3, a value without a finite decimal form.
    for (int offset : {0, 10, 20}) history.InsertSnapshot(Sample(H10Plus(offset), offset == 20 ? "0.02" : "0.01"));
    auto series = history.QueryRange("acc-a", H10(), H10() + TimeSpan::FromHours(2));
    ASSERT_EQ(series.Snapshots.size(), 1U);
    // (0.01 + 0.01 + 0.02) / 3 in floating point, then 15 significant digits.
    EXPECT_EQ(series.Snapshots[0].Equity.ToString(), "0.0133333333333333");
}

TEST_P(EquityHistoryRepositoryTest, IntervalsOverlappingTheRangeComeByStart) {
    const Instant from = H10();
    const Instant to = H10Plus(3600);
    // The edges are treated differently: an interval that ends exactly at the range start is
    // returned, while one that starts exactly at the range end is not.
    history.OpenInterval(Interval("ends-at-start", H10Plus(-600), from));
    history.OpenInterval(Interval("ended-before", H10Plus(-900), H10Plus(-1)));
    history.OpenInterval(Interval("starts-at-end", to, std::nullopt));
    history.OpenInterval(Interval("open-long-ago", H10Plus(-86400), std::nullopt, ConnectionIntervalState::Unknown));
    history.OpenInterval(Interval("inside", H10Plus(100), H10Plus(200), ConnectionIntervalState::Disconnected));
    history.OpenInterval(Interval("other-account", H10Plus(100), std::nullopt, ConnectionIntervalState::Connected, "acc-b"));

    auto series = history.QueryRange("acc-a", from, to);
    // Ordered by start, not by insertion: offsets -86400, -600 and 100. The first has no end and
    // so still overlaps a range that begins a day later.
    EXPECT_EQ(IntervalIds(series), (std::vector<std::string>{"open-long-ago", "ends-at-start", "inside"}));
    EXPECT_EQ(series.Intervals[2], Interval("inside", H10Plus(100), H10Plus(200), ConnectionIntervalState::Disconnected));
    EXPECT_EQ(series.Intervals[0].Reason, std::nullopt);
}

TEST_P(EquityHistoryRepositoryTest, SnapshotsAndIntervalsFollowTheirWriteRules) {
    EXPECT_EQ(history.GetLastSampleTime("acc-a"), std::nullopt);
    EXPECT_EQ(history.GetOpenInterval("acc-a"), std::nullopt);

    history.InsertSnapshot(Sample(H10(), "100.00"));
    // The first sample for an account and time wins. The query below reads 100.00, so the second
    // call neither overwrote it nor threw.
    history.InsertSnapshot(Sample(H10(), "999.00"));   // same account and time: dropped silently
    history.InsertSnapshot(Sample(H10Plus(10), "101.00"));
    history.InsertSnapshot(Sample(H10Plus(20), "5.00", "5.00", "5.00", "acc-b"));
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM equity_snapshots WHERE account_id = 'acc-a';"), 2);
    EXPECT_EQ(history.QueryRange("acc-a", H10(), H10Plus(1)).Snapshots.at(0).Equity.ToString(), "100.00");
    // The later sample of acc-b, at 20 seconds, must not be reported for acc-a.
    EXPECT_EQ(history.GetLastSampleTime("acc-a"), H10Plus(10));

    history.OpenInterval(Interval("i1", H10(), std::nullopt));
    // Opening i2 does not close i1. With both open, GetOpenInterval returns the one that started
    // later, and i1 shows up again once i2 is closed.
    history.OpenInterval(Interval("i2", H10Plus(5), std::nullopt, ConnectionIntervalState::Disconnected));
    EXPECT_EQ(history.GetOpenInterval("acc-a"), Interval("i2", H10Plus(5), std::nullopt, ConnectionIntervalState::Disconnected));
    history.CloseInterval("i2", H10Plus(60));
    history.CloseInterval("i2", H10Plus(120));   // already closed: the first end stays
    // Closing an unknown id does nothing, just like closing one that is already closed, so callers
    // get no signal in either case.
    history.CloseInterval("no-such", H10Plus(120));
    EXPECT_EQ(history.GetOpenInterval("acc-a")->Id, "i1");
    auto intervals = history.QueryRange("acc-a", H10(), H10Plus(3600)).Intervals;
    ASSERT_EQ(intervals.size(), 2U);
    EXPECT_EQ(intervals[1].EndedAt, H10Plus(60));

    // Unlike a repeated sample, a repeated interval id is an error and is not dropped silently.
    EXPECT_THROW(history.OpenInterval(Interval("i1", H10Plus(1), std::nullopt)), Norv::Sqlite::SqliteException);
}

TEST_P(EquityHistoryRepositoryTest, StoredTextThatDoesNotParseFailsTheWholeQuery) {
    history.InsertSnapshot(Sample(H10(), "100.00"));
    history.OpenInterval(Interval("i1", H10(), std::nullopt));
    f.Sql("PRAGMA ignore_check_constraints = ON; UPDATE connection_intervals SET state = 'connected';"
          " PRAGMA ignore_check_constraints = OFF;");
    try {
        history.QueryRange("acc-a", H10(), H10Plus(60));
        FAIL() << "expected a StateException";
    } catch (const Norv::Vorerev::Core::StateException& e) {
        EXPECT_EQ(std::string(e.what()), "Unsupported connection_intervals.state value 'connected'.");
    }
    EXPECT_THROW(history.GetOpenInterval("acc-a"), Norv::Vorerev::Core::StateException);
    // The bad interval is removed first; otherwise the queries below could fail on its state
    // rather than on the balance.
    f.Sql("DELETE FROM connection_intervals; UPDATE equity_snapshots SET balance = 'n/a';");
    EXPECT_THROW(history.QueryRange("acc-a", H10(), H10Plus(60)), Norv::Base::FormatException);
    // A 2-hour range takes the bucketed path, while the 60-second one above takes the raw path.
    // Both must refuse a balance that is not a number.
    EXPECT_THROW(history.QueryRange("acc-a", H10(), H10Plus(7200)), Norv::Base::FormatException);
}

class EquityPurgeTest : public EquityHistoryRepositoryTest {
protected:
    // SetUp runs after the whole fixture is constructed, so cutoff already has its value here
    // although it is declared last. The rows lie before, on, across and after the cutoff, on two
    // accounts, because the purge takes no account argument.
    void SetUp() override {
        history.InsertSnapshot(Sample(cutoff - TimeSpan::FromSeconds(1), "1.00"));
        history.InsertSnapshot(Sample(cutoff, "2.00"));
        history.InsertSnapshot(Sample(cutoff - TimeSpan::FromDays(2), "3.00", "3.00", "3.00", "acc-b"));
        history.OpenInterval(Interval("ended-before", cutoff - TimeSpan::FromHours(2), cutoff - TimeSpan::FromSeconds(1)));
        history.OpenInterval(Interval("ends-at-cutoff", cutoff - TimeSpan::FromHours(1), cutoff));
        history.OpenInterval(Interval("straddles", cutoff - TimeSpan::FromMinutes(30), cutoff + TimeSpan::FromMinutes(5)));
        history.OpenInterval(Interval("open-before", cutoff - TimeSpan::FromDays(3), std::nullopt,
                                      ConnectionIntervalState::Connected, "acc-b"));
        history.OpenInterval(Interval("after", cutoff + TimeSpan::FromMinutes(1), std::nullopt));
    }

    // Lists the intervals with their starts as one string, so a whole table can be compared in one
    // check. group_concat gives NULL when there are no rows, which becomes an empty string here.
    std::string Intervals() {
        return f.Text("SELECT group_concat(id || '@' || started_at, ' ') FROM"
                      " (SELECT id, started_at FROM connection_intervals ORDER BY id);")
            .value_or("");
    }
    std::string Samples() {
        return f.Text("SELECT group_concat(account_id || '@' || recorded_at, ' ') FROM"
                      " (SELECT account_id, recorded_at FROM equity_snapshots ORDER BY account_id, recorded_at);")
            .value_or("");
    }

    const Instant cutoff = H10();
};

TEST_P(EquityPurgeTest, DeletesTheOldAndClampsWhatStraddlesTheCutoff) {
    history.PurgeOlderThan(cutoff);
    const std::string c = StateSql::FormatInstant(cutoff);
    // The sample exactly at the cutoff stays. The one a second earlier goes, as does the one from
    // two days before on acc-b.
    EXPECT_EQ(Samples(), "acc-a@" + c);
    // Only ended-before is deleted. The three kept intervals that began before the cutoff now
    // start on it, the still open one included, and "after" keeps its own start.
    EXPECT_EQ(Intervals(), "after@" + StateSql::FormatInstant(cutoff + TimeSpan::FromMinutes(1)) + " ends-at-cutoff@" + c +
                               " open-before@" + c + " straddles@" + c);
    auto intervals = history.QueryRange("acc-a", cutoff, cutoff + TimeSpan::FromHours(1)).Intervals;
    // open-before belongs to acc-b, which leaves three. ends-at-cutoff now has zero length, yet it
    // is still returned because an end on the range start counts as overlap.
    ASSERT_EQ(intervals.size(), 3U);
    for (const auto& i : intervals) {
        // Two of these intervals now start at the same moment, so they are looked up by id rather
        // than by position.
        if (i.Id == "straddles") {
            EXPECT_EQ(i.EndedAt, cutoff + TimeSpan::FromMinutes(5));   // ends are never moved
        }
        if (i.Id == "ends-at-cutoff") {
            EXPECT_EQ(i.EndedAt, cutoff);
        }
    }
}

TEST_P(EquityPurgeTest, AFailingStepRollsBackEveryStep) {
    const std::string samplesBefore = Samples();
    const std::string intervalsBefore = Intervals();
    // The third step (the clamp) fails after both deletes ran.
    f.Sql("CREATE TRIGGER refuse_clamp BEFORE UPDATE ON connection_intervals BEGIN SELECT RAISE(ABORT, 'no clamp'); END;");
    try {
        history.PurgeOlderThan(cutoff);
        FAIL() << "expected the trigger's failure";
    } catch (const Norv::Sqlite::SqliteException& e) {
        // Makes sure the failure came from the trigger and not from an earlier step, which would
        // leave the rollback of the deletes untested.
        EXPECT_NE(e.SqliteMessage().find("no clamp"), std::string::npos);
    }
    EXPECT_EQ(Samples(), samplesBefore);
    EXPECT_EQ(Intervals(), intervalsBefore);
    // The connection is usable afterwards, outside any transaction.
    EXPECT_TRUE(f.Db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) { return c.IsAutocommit(); }));
    f.Sql("DROP TRIGGER refuse_clamp;");
    // The same purge now succeeds on the same connection and leaves the one sample at the cutoff,
    // so the earlier failure left nothing behind that blocks a retry.
    history.PurgeOlderThan(cutoff);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM equity_snapshots;"), 1);
}

INSTANTIATE_TEST_SUITE_P(Storage, EquityHistoryRepositoryTest, ::testing::Values(Storage::Memory, Storage::File),
                         StorageName);
// A derived fixture is a suite of its own in GoogleTest, so instantiating the base suite does not
// cover it.
INSTANTIATE_TEST_SUITE_P(Storage, EquityPurgeTest, ::testing::Values(Storage::Memory, Storage::File), StorageName);

} // namespace
