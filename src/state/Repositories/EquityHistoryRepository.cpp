/*
 * Keeps equity samples and connection intervals per account and answers range queries over them.
 * The write methods add or change rows through m_db->Execute; QueryRange picks a bucket size from
 * the length of the range, reads raw or averaged points, then the intervals that overlap it.
 * Instants are compared as text in SQL, so stored values and bounds must both come from
 * StateSql::FormatInstant. PurgeOlderThan drops what lies before a cutoff and shortens the
 * intervals that cross it, in one transaction.
 */
#include "Norv/Vorerev/State/Repositories/EquityHistoryRepository.h"

#include "RepositorySupport.h"

#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Transaction.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Core/StateException.h"
#include "Norv/Vorerev/State/StateSql.h"

namespace Norv::Vorerev::State::Repositories {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::ThrowIfCancellationRequested;
using Norv::Base::TimeSpan;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;

namespace {

// OR IGNORE drops a row that collides with a unique key without raising an error, so the sample
// stored first is kept.
constexpr const char* InsertSnapshotSql =
    "INSERT OR IGNORE INTO equity_snapshots (account_id, recorded_at, equity, balance, margin, free_margin,"
    " floating_pnl) VALUES ($account_id, $recorded_at, $equity, $balance, $margin, $free_margin, $floating_pnl);";

constexpr const char* OpenIntervalSql =
    "INSERT INTO connection_intervals (id, account_id, started_at, ended_at, state, reason)"
    " VALUES ($id, $account_id, $started_at, $ended_at, $state, $reason);";

// The ended_at test makes closing idempotent: a second call keeps the first end time, and an
// unknown id changes nothing.
constexpr const char* CloseIntervalSql =
    "UPDATE connection_intervals SET ended_at = $ended_at WHERE id = $id AND ended_at IS NULL;";

// If an account has several open intervals, the one that started last wins.
constexpr const char* GetOpenIntervalSql =
    "SELECT id, account_id, started_at, ended_at, state, reason FROM connection_intervals"
    " WHERE account_id = $account_id AND ended_at IS NULL ORDER BY started_at DESC LIMIT 1;";

// MAX compares text here, which gives the latest time only as long as the stored format sorts in
// time order.
constexpr const char* LastSampleTimeSql =
    "SELECT MAX(recorded_at) FROM equity_snapshots WHERE account_id = $account_id;";

// The range is half-open: a sample exactly at $to belongs to the next range, so adjacent ranges
// never return it twice.
constexpr const char* RawPointsSql =
    "SELECT recorded_at, equity, balance, margin, free_margin, floating_pnl FROM equity_snapshots"
    " WHERE account_id = $account_id AND recorded_at >= $from AND recorded_at < $to ORDER BY recorded_at;";

// strftime('%s') gives seconds since 1970 as text; cast to an integer and divided by an integer,
// the remainder is dropped. With a bucket of 300, 00:12:34 on 1970-01-01 is 754 s and gives bucket
// 2, which BucketedPointsSql turns back into 600 s, or 00:10:00.
#define NORV_BUCKET_OF(column) "(CAST(strftime('%s', " column ") AS INTEGER) / $bucket)"

// Buckets are aligned to multiples of their size since 1970-01-01, not to the range start. The
// look-ups of balance and margin stay inside the range, like the means, so a point never shows a
// figure from outside the range asked for.
#define NORV_LAST_IN_BUCKET(column)                                                                 \
    "(SELECT last." column " FROM equity_snapshots AS last"                                          \
    " WHERE last.account_id = s.account_id AND last.recorded_at >= $from AND last.recorded_at < $to" \
    " AND " NORV_BUCKET_OF("last.recorded_at") " = " NORV_BUCKET_OF("s.recorded_at")                 \
    " ORDER BY last.recorded_at DESC LIMIT 1)"

// Equity, free margin and floating result are means over the bucket; balance and margin come from
// its last sample. Two samples with equity 100 and 110 and balance 50, then 60, give equity 105
// and balance 60. A bucket without samples yields no row, so the points can have gaps. The first
// point may be dated before $from: with 300 s buckets and a range from 10:07, a sample at 10:08 is
// shown at 10:05.
constexpr const char* BucketedPointsSql =
    "SELECT datetime(" NORV_BUCKET_OF("s.recorded_at") " * $bucket, 'unixepoch') AS bucket_at,"
    " AVG(CAST(s.equity AS REAL)) AS avg_equity,"
    " AVG(CAST(s.free_margin AS REAL)) AS avg_free_margin,"
    " AVG(CAST(s.floating_pnl AS REAL)) AS avg_floating_pnl,"
    " " NORV_LAST_IN_BUCKET("balance") " AS last_balance,"
    " " NORV_LAST_IN_BUCKET("margin") " AS last_margin"
    " FROM equity_snapshots AS s"
    " WHERE s.account_id = $account_id AND s.recorded_at >= $from AND s.recorded_at < $to"
    " GROUP BY " NORV_BUCKET_OF("s.recorded_at") " ORDER BY bucket_at;";

#undef NORV_LAST_IN_BUCKET
#undef NORV_BUCKET_OF

// Selects intervals that overlap the range, not only those inside it: one that began earlier or is
// still open is returned with its own times, not cut to the range. One that ended exactly at $from
// is included.
constexpr const char* IntervalsSql =
    "SELECT id, account_id, started_at, ended_at, state, reason FROM connection_intervals"
    " WHERE account_id = $account_id AND started_at < $to AND (ended_at IS NULL OR ended_at >= $from)"
    " ORDER BY started_at;";

// The account ids are walked one index seek at a time, so each account's expired rows are found
// by a range seek on (account_id, recorded_at) instead of a scan of the whole table; the purge
// holds the execute lock that every ledger write waits for.
constexpr const char* PurgeSnapshotsSql =
    "DELETE FROM equity_snapshots WHERE account_id IN ("
    " WITH RECURSIVE accounts(id) AS ("
    "  SELECT MIN(account_id) FROM equity_snapshots"
    "  UNION ALL"
    "  SELECT (SELECT MIN(account_id) FROM equity_snapshots WHERE account_id > accounts.id)"
    "  FROM accounts WHERE accounts.id IS NOT NULL)"
    " SELECT id FROM accounts WHERE id IS NOT NULL)"
    " AND recorded_at < $cutoff;";
// Open intervals are kept whatever their age. This condition and the one in ClampIntervalsSql
// exclude each other, so no interval is both deleted and shortened.
constexpr const char* PurgeIntervalsSql =
    "DELETE FROM connection_intervals WHERE ended_at IS NOT NULL AND ended_at < $cutoff;";
// With a cutoff of 10:00, an interval from 08:00 to 12:00 becomes 10:00 to 12:00, and an open one
// from 08:00 now starts at 10:00 and stays open. One that ended exactly at the cutoff is kept with
// zero length.
constexpr const char* ClampIntervalsSql =
    "UPDATE connection_intervals SET started_at = $cutoff WHERE started_at < $cutoff"
    " AND (ended_at IS NULL OR ended_at >= $cutoff);";

// Shared by GetOpenInterval and QueryRange, so both statements must select all six columns. An
// unknown state text throws and fails the whole read.
ConnectionInterval ReadInterval(const Statement& row) {
    ConnectionInterval r;
    r.Id = row.GetString("id");
    r.AccountId = row.GetString("account_id");
    r.StartedAt = StateSql::GetInstant(row, "started_at");
    r.EndedAt = StateSql::GetNullableInstant(row, "ended_at");
    r.State = EquityHistoryRepository::ParseIntervalState(row.GetString("state"));
    r.Reason = StateSql::GetNullableString(row, "reason");
    return r;
}

// Without bucketing, BucketAt is the sample's own time.
EquitySnapshotPoint ReadRawPoint(const Statement& row) {
    EquitySnapshotPoint p;
    p.BucketAt = StateSql::GetInstant(row, "recorded_at");
    p.Equity = StateSql::GetDecimal(row, "equity");
    p.Balance = StateSql::GetDecimal(row, "balance");
    p.Margin = StateSql::GetDecimal(row, "margin");
    p.FreeMargin = StateSql::GetDecimal(row, "free_margin");
    p.FloatingPnl = StateSql::GetDecimal(row, "floating_pnl");
    return p;
}

// The means arrive as floating point and are converted with FromDouble; the last_ columns are
// stored values and are read as decimals directly, so balance and margin pick up no rounding from
// averaging.
EquitySnapshotPoint ReadAggregatedPoint(const Statement& row) {
    EquitySnapshotPoint p;
    p.BucketAt = EquityHistoryRepository::ParseSqliteDatetime(row.GetString("bucket_at"));
    p.Equity = Decimal::FromDouble(row.GetDouble("avg_equity"));
    p.Balance = StateSql::GetDecimal(row, "last_balance");
    p.Margin = StateSql::GetDecimal(row, "last_margin");
    p.FreeMargin = Decimal::FromDouble(row.GetDouble("avg_free_margin"));
    p.FloatingPnl = Decimal::FromDouble(row.GetDouble("avg_floating_pnl"));
    return p;
}

// Does no bounds check: the caller must make sure that at + count lies within text. Signs and
// spaces are rejected, and with at most four digits, as used here, value cannot overflow.
int ParseDigits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') throw Norv::Base::FormatException("String '" + std::string(text) + "' was not recognized as a valid DateTime.");
        value = value * 10 + (ch - '0');
    }
    return value;
}

} // namespace

std::string EquitySnapshot::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("EquitySnapshot")
        .Add("AccountId", AccountId)
        .Add("RecordedAt", RecordedAt)
        .Add("Equity", Equity)
        .Add("Balance", Balance)
        .Add("Margin", Margin)
        .Add("FreeMargin", FreeMargin)
        .Add("FloatingPnl", FloatingPnl)
        .Finish();
}

std::string ConnectionInterval::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("ConnectionInterval")
        .Add("Id", Id)
        .Add("AccountId", AccountId)
        .Add("StartedAt", StartedAt)
        .Add("EndedAt", EndedAt)
        .Add("State", State)
        .Add("Reason", Reason)
        .Finish();
}

std::string EquitySnapshotPoint::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("EquitySnapshotPoint")
        .Add("BucketAt", BucketAt)
        .Add("Equity", Equity)
        .Add("Balance", Balance)
        .Add("Margin", Margin)
        .Add("FreeMargin", FreeMargin)
        .Add("FloatingPnl", FloatingPnl)
        .Finish();
}

std::string EquityHistorySeries::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("EquityHistorySeries")
        .Add("Snapshots", Snapshots)
        .Add("Intervals", Intervals)
        .Add("RangeStart", RangeStart)
        .Add("RangeEnd", RangeEnd)
        .Finish();
}

EquityHistoryRepository::EquityHistoryRepository(std::shared_ptr<IStateDb> db) : m_db(Detail::RequireDb(std::move(db))) {}

// Keeps the number of points moderate: 4 hours in 60 s buckets is about 240, a day in 300 s about
// 288, a week in 1800 s about 336. The limits are inclusive, so exactly one hour still gives 0,
// which means raw samples. Beyond a week the count grows by 24 a day.
int EquityHistoryRepository::ChooseBucketSeconds(TimeSpan rangeLength) noexcept {
    if (rangeLength <= TimeSpan::FromHours(1)) return 0;
    if (rangeLength <= TimeSpan::FromHours(4)) return 60;
    if (rangeLength <= TimeSpan::FromDays(1)) return 300;
    if (rangeLength <= TimeSpan::FromDays(7)) return 1800;
    return 3600;
}

// Reads the "YYYY-MM-DD HH:MM:SS" text that SQLite's datetime() produces in BucketedPointsSql.
// That text carries no zone; it is UTC because it was made from Unix seconds.
Instant EquityHistoryRepository::ParseSqliteDatetime(std::string_view text) {
    const auto bad = [&] {
        return Norv::Base::FormatException("String '" + std::string(text) + "' was not recognized as a valid DateTime.");
    };
    // The length is tested first, which makes the fixed positions here and in the ParseDigits
    // calls valid.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        throw bad();
    const int year = ParseDigits(text, 0, 4);
    const int month = ParseDigits(text, 5, 2);
    const int day = ParseDigits(text, 8, 2);
    const int hour = ParseDigits(text, 11, 2);
    const int minute = ParseDigits(text, 14, 2);
    const int second = ParseDigits(text, 17, 2);
    try {
        // The digits may still name no real date, such as month 13; an ArgumentException from here
        // becomes the same FormatException as a malformed text.
        return Instant::FromUtc(year, month, day, hour, minute, second);
    } catch (const Norv::Base::ArgumentException&) {
        throw bad();
    }
}

// Throws on an unknown text instead of falling back to a default, so an unexpected stored state is
// not shown as a real one.
ConnectionIntervalState EquityHistoryRepository::ParseIntervalState(std::string_view text) {
    if (auto state = Norv::Vorerev::Core::TryParseEnum<ConnectionIntervalState>(text)) return *state;
    throw Norv::Vorerev::Core::StateException("Unsupported connection_intervals.state value '" + std::string(text) + "'.");
}

void EquityHistoryRepository::InsertSnapshot(const EquitySnapshot& snapshot, std::stop_token token) {
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            ThrowIfCancellationRequested(inner);
            Statement s(c, InsertSnapshotSql);
            s.Bind("$account_id", snapshot.AccountId);
            s.Bind("$recorded_at", StateSql::FormatInstant(snapshot.RecordedAt));
            s.Bind("$equity", StateSql::FormatDecimal(snapshot.Equity));
            s.Bind("$balance", StateSql::FormatDecimal(snapshot.Balance));
            s.Bind("$margin", StateSql::FormatDecimal(snapshot.Margin));
            s.Bind("$free_margin", StateSql::FormatDecimal(snapshot.FreeMargin));
            s.Bind("$floating_pnl", StateSql::FormatDecimal(snapshot.FloatingPnl));
            s.ExecuteNonQuery();
        },
        std::move(token));
}

// An interval may be stored already closed; with an end time in the row, GetOpenInterval does not
// find it and CloseInterval does not change it.
void EquityHistoryRepository::OpenInterval(const ConnectionInterval& interval, std::stop_token token) {
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            ThrowIfCancellationRequested(inner);
            Statement s(c, OpenIntervalSql);
            s.Bind("$id", interval.Id);
            s.Bind("$account_id", interval.AccountId);
            s.Bind("$started_at", StateSql::FormatInstant(interval.StartedAt));
            s.Bind("$ended_at", StateSql::DbValue(interval.EndedAt));
            s.Bind("$state", Norv::Vorerev::Core::EnumToString(interval.State));
            s.Bind("$reason", interval.Reason);
            s.ExecuteNonQuery();
        },
        std::move(token));
}

void EquityHistoryRepository::CloseInterval(std::string_view intervalId, Instant endedAt, std::stop_token token) {
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            ThrowIfCancellationRequested(inner);
            Statement s(c, CloseIntervalSql);
            s.Bind("$ended_at", StateSql::FormatInstant(endedAt));
            s.Bind("$id", intervalId);
            s.ExecuteNonQuery();
        },
        std::move(token));
}

std::optional<ConnectionInterval> EquityHistoryRepository::GetOpenInterval(std::string_view accountId,
                                                                           std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, GetOpenIntervalSql);
            s.Bind("$account_id", accountId);
            return Detail::ReadFirst(s, inner, ReadInterval);
        },
        std::move(token));
}

std::optional<Instant> EquityHistoryRepository::GetLastSampleTime(std::string_view accountId, std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) -> std::optional<Instant> {
            ThrowIfCancellationRequested(inner);
            Statement s(c, LastSampleTimeSql);
            s.Bind("$account_id", accountId);
            // An aggregate without GROUP BY returns one row even when the account has no samples,
            // and its value is then NULL. Without the IsNull test GetString would throw for a new
            // account.
            if (!s.Step() || s.IsNull(0)) return std::nullopt;
            return Instant::Parse(s.GetString(0));
        },
        std::move(token));
}

EquityHistorySeries EquityHistoryRepository::QueryRange(std::string_view accountId, Instant rangeStart, Instant rangeEnd,
                                                        std::stop_token token) {
    const int bucket = ChooseBucketSeconds(rangeEnd - rangeStart);
    // Both bounds are formatted once, so points and intervals are selected against identical
    // texts.
    const std::string from = StateSql::FormatInstant(rangeStart);
    const std::string to = StateSql::FormatInstant(rangeEnd);
    EquityHistorySeries series;
    series.RangeStart = rangeStart;
    series.RangeEnd = rangeEnd;
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            // Both reads in one execute call: no other operation runs between them.
            {
                // The inner scope ends this statement before the interval query is prepared.
                Statement s(c, bucket == 0 ? RawPointsSql : BucketedPointsSql);
                s.Bind("$account_id", accountId);
                s.Bind("$from", from);
                s.Bind("$to", to);
                // Left unbound, $bucket would be NULL, the division would give NULL for each row,
                // and all samples would fall into one group.
                if (bucket > 0) s.Bind("$bucket", bucket);
                series.Snapshots = bucket == 0 ? Detail::ReadAll(s, inner, ReadRawPoint)
                                               : Detail::ReadAll(s, inner, ReadAggregatedPoint);
            }
            Statement s(c, IntervalsSql);
            s.Bind("$account_id", accountId);
            s.Bind("$from", from);
            s.Bind("$to", to);
            series.Intervals = Detail::ReadAll(s, inner, ReadInterval);
        },
        std::move(token));
    return series;
}

void EquityHistoryRepository::PurgeOlderThan(Instant cutoff, std::stop_token token) {
    // One text serves all three statements, so they agree on the boundary to the last digit.
    const std::string cutoffText = StateSql::FormatInstant(cutoff);
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            ThrowIfCancellationRequested(inner);
            // Rolled back by the destructor when a step fails: nothing is purged then.
            Norv::Sqlite::Transaction transaction(c);
            for (const char* sql : {PurgeSnapshotsSql, PurgeIntervalsSql, ClampIntervalsSql}) {
                // Cancelling between two steps throws out of the lambda, and the open transaction
                // takes back the steps already done.
                ThrowIfCancellationRequested(inner);
                Statement s(c, sql);
                s.Bind("$cutoff", cutoffText);
                s.ExecuteNonQuery();
            }
            // Nothing is kept without this call. There is no cancellation check after the last
            // step, so finished work is committed.
            transaction.Commit();
        },
        std::move(token));
}

} // namespace Norv::Vorerev::State::Repositories
