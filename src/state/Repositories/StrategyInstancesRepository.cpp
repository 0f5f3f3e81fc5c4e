/*
 * Stores strategy instances and answers lookups by id, by activity, by recency and by id prefix.
 * Writes take a status word, and StrategyLifecycleProjection derives the lifecycle and run phase
 * columns from it, so the three are written together in one statement. An unknown status is
 * refused before the database is touched. Reads share one column list and one row reader, and
 * every operation runs as a callback inside the database's Execute call.
 */
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"

#include "RepositorySupport.h"

#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/State/Repositories/StrategyLifecycleProjection.h"
#include "Norv/Vorerev/State/StateSql.h"

namespace Norv::Vorerev::State::Repositories {

using Norv::Base::Instant;
using Norv::Base::ThrowIfCancellationRequested;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;

namespace {

// One list for the insert and the selects, joined to them as adjacent string literals. The VALUES
// list in InsertSql has to keep this same order, and Read has to know the same names.
#define NORV_INSTANCE_COLUMNS                                                                                 \
    "id, template_id, type_code, display_name, config_snapshot_json, status, started_at, ended_at,"         \
    " end_reason, interrupted_at, created_at, updated_at, lifecycle, run_phase, strategy_contract_version"

constexpr const char* InsertSql =
    "INSERT INTO strategy_instances (" NORV_INSTANCE_COLUMNS ")"
    " VALUES ($id, $template_id, $type_code, $display_name, $config_snapshot_json, $status, $started_at,"
    " $ended_at, $end_reason, $interrupted_at, $created_at, $updated_at, $lifecycle, $run_phase,"
    " $strategy_contract_version);";

// A null $started_at keeps the stored start, while a null $ended_at or $end_reason clears what was
// there. For example, moving an instance from "Opening" to "Hedging" with no times given keeps its
// start and leaves its end empty. The interrupted_at column is not touched.
constexpr const char* UpdateSql =
    "UPDATE strategy_instances SET status = $status, started_at = COALESCE($started_at, started_at),"
    " ended_at = $ended_at, end_reason = $end_reason, updated_at = $updated_at, lifecycle = $lifecycle,"
    " run_phase = $run_phase WHERE id = $id;";

constexpr const char* GetSql = "SELECT " NORV_INSTANCE_COLUMNS " FROM strategy_instances WHERE id = $id;";

// The word 'Ended' must match the one the projection writes for Finished, Failed, Interrupted and
// Cancelled. The id settles the order of instances created at the same instant.
constexpr const char* ListActiveSql = "SELECT " NORV_INSTANCE_COLUMNS
                                      " FROM strategy_instances WHERE lifecycle <> 'Ended' ORDER BY created_at, id;";

// Each instance sorts by the latest stage it has a time for: its end, else its start, else its
// creation. One created at 09:00, started at 10:00 and still running sorts by 10:00, so it comes
// before one that ended at 09:30 the same day.
constexpr const char* ListRecentSql =
    "SELECT " NORV_INSTANCE_COLUMNS " FROM strategy_instances"
    " ORDER BY COALESCE(ended_at, started_at, created_at) DESC, id DESC LIMIT $limit;";

// The largest day number, not the largest text: "…-10000" must beat "…-9999", or every start
// after the 10,000th of a day would reuse an id. Rests that are not all digits only count when
// no numeric one matches.
constexpr const char* MaxIdSql =
    "SELECT id FROM strategy_instances WHERE id LIKE $pattern ESCAPE '\\'"
    " ORDER BY (substr(id, length($id_prefix) + 1) <> ''"
    " AND substr(id, length($id_prefix) + 1) NOT GLOB '*[^0-9]*') DESC,"
    " CAST(substr(id, length($id_prefix) + 1) AS INTEGER) DESC,"
    " length(id) DESC, id DESC LIMIT 1;";

#undef NORV_INSTANCE_COLUMNS

// Derives both columns from the status, so they cannot disagree with it: "Hedging" binds Live and
// Hedging, while "Paused" binds Live and NULL. Both writing statements go through here. An unknown
// status throws from ToLayered before anything is bound.
void BindLayered(Statement& s, std::string_view status) {
    const LayeredLifecycle layered = StrategyLifecycleProjection::ToLayered(status);
    s.Bind("$lifecycle", layered.Lifecycle);
    if (layered.RunPhase) s.Bind("$run_phase", *layered.RunPhase);
    else s.Bind("$run_phase", nullptr);
}

// Columns that may be NULL go through the nullable helpers and end up as empty optionals; the
// others are read as required values. Lifecycle and RunPhase come back as stored and are not
// worked out again from Status.
StrategyInstanceRecord Read(const Statement& row) {
    StrategyInstanceRecord r;
    r.Id = row.GetString("id");
    r.TemplateId = row.GetString("template_id");
    r.TypeCode = row.GetString("type_code");
    r.DisplayName = StateSql::GetNullableString(row, "display_name");
    r.ConfigSnapshotJson = row.GetString("config_snapshot_json");
    r.Status = row.GetString("status");
    r.StartedAt = StateSql::GetNullableInstant(row, "started_at");
    r.EndedAt = StateSql::GetNullableInstant(row, "ended_at");
    r.EndReason = StateSql::GetNullableString(row, "end_reason");
    r.InterruptedAt = StateSql::GetNullableInstant(row, "interrupted_at");
    r.CreatedAt = StateSql::GetInstant(row, "created_at");
    r.UpdatedAt = StateSql::GetInstant(row, "updated_at");
    r.Lifecycle = row.GetString("lifecycle");
    r.RunPhase = StateSql::GetNullableString(row, "run_phase");
    r.StrategyContractVersion = StateSql::GetNullableInt32(row, "strategy_contract_version");
    return r;
}

// Backslash first, so that the escapes added for "%" and "_" are not doubled again.
std::string LikePrefixPattern(std::string_view prefix) {
    std::string pattern;
    // Room for the worst case, where every character needs an escape, plus the closing "%".
    pattern.reserve(prefix.size() * 2 + 1);
    for (char ch : prefix) {
        // Without the escape, "_" would match any one character and "%" any run of them, so ids
        // under other prefixes would be found. The prefix "S_1" becomes "S\_1%". The escape
        // character must stay the one named in the ESCAPE clause of MaxIdSql.
        if (ch == '\\' || ch == '%' || ch == '_') pattern += '\\';
        pattern += ch;
    }
    pattern += '%';
    return pattern;
}

} // namespace

std::string StrategyInstanceRecord::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("StrategyInstanceRecord")
        .Add("Id", Id)
        .Add("TemplateId", TemplateId)
        .Add("TypeCode", TypeCode)
        .Add("DisplayName", DisplayName)
        .Add("ConfigSnapshotJson", ConfigSnapshotJson)
        .Add("Status", Status)
        .Add("StartedAt", StartedAt)
        .Add("EndedAt", EndedAt)
        .Add("EndReason", EndReason)
        .Add("InterruptedAt", InterruptedAt)
        .Add("CreatedAt", CreatedAt)
        .Add("UpdatedAt", UpdatedAt)
        .Add("Lifecycle", Lifecycle)
        .Add("RunPhase", RunPhase)
        .Add("StrategyContractVersion", StrategyContractVersion)
        .Finish();
}

StrategyInstancesRepository::StrategyInstancesRepository(std::shared_ptr<IStateDb> db)
    : m_db(Detail::RequireDb(std::move(db))) {}

// Writes a new row with a plain insert, so an id that is already taken is not overwritten.
void StrategyInstancesRepository::Insert(const StrategyInstanceRecord& record, std::stop_token token) {
    StrategyLifecycleProjection::ToLayered(record.Status);   // refuse before any database work
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            ThrowIfCancellationRequested(inner);
            Statement s(c, InsertSql);
            s.Bind("$id", record.Id);
            s.Bind("$template_id", record.TemplateId);
            s.Bind("$type_code", record.TypeCode);
            s.Bind("$display_name", record.DisplayName);
            s.Bind("$config_snapshot_json", record.ConfigSnapshotJson);
            s.Bind("$status", record.Status);
            s.Bind("$started_at", StateSql::DbValue(record.StartedAt));
            s.Bind("$ended_at", StateSql::DbValue(record.EndedAt));
            s.Bind("$end_reason", record.EndReason);
            s.Bind("$interrupted_at", StateSql::DbValue(record.InterruptedAt));
            s.Bind("$created_at", StateSql::FormatInstant(record.CreatedAt));
            s.Bind("$updated_at", StateSql::FormatInstant(record.UpdatedAt));
            // The record's own Lifecycle and RunPhase are not used: what is stored follows from
            // its Status.
            BindLayered(s, record.Status);
            s.Bind("$strategy_contract_version", StateSql::DbValue(record.StrategyContractVersion));
            s.ExecuteNonQuery();
        },
        std::move(token));
}

// Rewrites the status and the columns that go with it. The number of changed rows is not looked
// at, so an id that does not exist changes nothing and raises no error. The old status is not read
// either: which moves are allowed is for the caller to decide.
void StrategyInstancesRepository::UpdateStatus(std::string_view id, std::string_view status, Instant changedAt,
                                               std::optional<Instant> startedAt, std::optional<Instant> endedAt,
                                               std::optional<std::string> endReason, std::stop_token token) {
    // The result is dropped; the call is here for its exception, which stops an unknown status
    // before the database is asked for anything.
    StrategyLifecycleProjection::ToLayered(status);
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            ThrowIfCancellationRequested(inner);
            Statement s(c, UpdateSql);
            s.Bind("$id", id);
            s.Bind("$status", status);
            s.Bind("$started_at", StateSql::DbValue(startedAt));
            s.Bind("$ended_at", StateSql::DbValue(endedAt));
            s.Bind("$end_reason", endReason);
            s.Bind("$updated_at", StateSql::FormatInstant(changedAt));
            BindLayered(s, status);
            s.ExecuteNonQuery();
        },
        std::move(token));
}

void StrategyInstancesRepository::UpdateLayeredState(std::string_view id, std::string_view status, Instant changedAt,
                                                     std::optional<Instant> startedAt, std::optional<Instant> endedAt,
                                                     std::optional<std::string> endReason, std::stop_token token) {
    // UpdateStatus already writes the layered columns, so both names do the same work and a change
    // there reaches callers of either.
    UpdateStatus(id, status, changedAt, startedAt, endedAt, std::move(endReason), std::move(token));
}

// An unknown id gives an empty optional.
std::optional<StrategyInstanceRecord> StrategyInstancesRepository::GetById(std::string_view id, std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, GetSql);
            s.Bind("$id", id);
            return Detail::ReadFirst(s, inner, Read);
        },
        std::move(token));
}

std::vector<StrategyInstanceRecord> StrategyInstancesRepository::ListActive(std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, ListActiveSql);
            return Detail::ReadAll(s, inner, Read);
        },
        std::move(token));
}

// Finds the id with the highest number after the prefix. With "S-9", "S-10" and "S-x" stored, the
// prefix "S-" gives "S-10", as 10 beats 9 as a number and "S-x" counts only when no numeric rest
// exists. No match gives an empty optional.
std::optional<std::string> StrategyInstancesRepository::GetMaxIdMatching(std::string_view idPrefix,
                                                                         std::stop_token token) {
    // An empty prefix would make the pattern a bare "%", which matches every id in the table.
    if (idPrefix.empty()) throw Norv::Base::ArgumentException("The value cannot be an empty string.", "idPrefix");
    const std::string pattern = LikePrefixPattern(idPrefix);
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, MaxIdSql);
            s.Bind("$pattern", pattern);
            // The prefix is bound unescaped next to the pattern, because the query cuts each id at
            // its length. The escaped text can be longer, and would cut digits off the number.
            s.Bind("$id_prefix", idPrefix);
            return Detail::ReadFirst(s, inner, [](const Statement& row) { return row.GetString(0); });
        },
        std::move(token));
}

std::vector<StrategyInstanceRecord> StrategyInstancesRepository::ListRecent(int limit, std::stop_token token) {
    // SQLite takes a negative LIMIT as no limit at all, so such a value must not reach the query.
    if (limit < 1) throw Norv::Base::ArgumentOutOfRangeException("limit");
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, ListRecentSql);
            s.Bind("$limit", limit);
            return Detail::ReadAll(s, inner, Read);
        },
        std::move(token));
}

} // namespace Norv::Vorerev::State::Repositories
