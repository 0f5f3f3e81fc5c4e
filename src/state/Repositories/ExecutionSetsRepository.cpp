/*
 * Stores execution sets in the execution_sets table and reads them back through an IStateDb. The
 * repository methods hand a lambda to Execute, which supplies the connection and stop token the
 * lambda works with, and the lambda builds, binds and runs one statement. Writes share RunWrite
 * and BindAll, and reads share Read, so the column list, the bound parameters and the row mapping
 * have to agree on the same seventeen names. Insert and Update are separate steps: a set has to be
 * inserted first, because updating an id that has no row throws.
 */
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"

#include "RepositorySupport.h"

#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/State/StateSql.h"

namespace Norv::Vorerev::State::Repositories {

using Norv::Base::ThrowIfCancellationRequested;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;

namespace {

// Shared by the three queries below, which the compiler joins to it as adjacent string literals.
// It ends without a space or semicolon, so each query starts its own part with a space before
// WHERE. Read finds columns by name: reordering them here is harmless to it, dropping one is not.
#define NORV_SET_SELECT                                                                                    \
    "SELECT id, strategy_instance_id, sequence_no, status, direction, candidate_basis_points,"            \
    " entry_basis_points, exit_basis_points, candidate_quote_snapshot_json, entry_quote_snapshot_json,"   \
    " exit_quote_snapshot_json, failure_code, failure_message, opened_at, closed_at, created_at,"         \
    " updated_at FROM execution_sets"

// Has no ON CONFLICT clause, so a clash with a unique key is not turned into an update of the row
// already there.
constexpr const char* InsertSql =
    "INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, direction,"
    " candidate_basis_points, entry_basis_points, exit_basis_points, candidate_quote_snapshot_json,"
    " entry_quote_snapshot_json, exit_quote_snapshot_json, failure_code, failure_message, opened_at,"
    " closed_at, created_at, updated_at)"
    " VALUES ($id, $strategy_instance_id, $sequence_no, $status, $direction, $candidate_basis_points,"
    " $entry_basis_points, $exit_basis_points, $candidate_quote_snapshot_json, $entry_quote_snapshot_json,"
    " $exit_quote_snapshot_json, $failure_code, $failure_message, $opened_at, $closed_at, $created_at,"
    " $updated_at);";

// Instance, sequence number and creation time are fixed once a set exists.
constexpr const char* UpdateSql =
    "UPDATE execution_sets SET status = $status, direction = $direction,"
    " candidate_basis_points = $candidate_basis_points, entry_basis_points = $entry_basis_points,"
    " exit_basis_points = $exit_basis_points, candidate_quote_snapshot_json = $candidate_quote_snapshot_json,"
    " entry_quote_snapshot_json = $entry_quote_snapshot_json, exit_quote_snapshot_json = $exit_quote_snapshot_json,"
    " failure_code = $failure_code, failure_message = $failure_message, opened_at = $opened_at,"
    " closed_at = $closed_at, updated_at = $updated_at WHERE id = $id;";

constexpr const char* GetSql = NORV_SET_SELECT " WHERE id = $id;";
constexpr const char* ListByInstanceSql =
    NORV_SET_SELECT " WHERE strategy_instance_id = $strategy_instance_id ORDER BY sequence_no;";
// Active is defined by exclusion: a status outside these four counts as active, including one
// introduced later, until it is added to the list. The highest sequence number wins. With set 1
// Closed, sets 2 and 3 in unlisted statuses and set 4 Failed, the result is set 3.
constexpr const char* GetActiveSql =
    NORV_SET_SELECT " WHERE strategy_instance_id = $strategy_instance_id"
    " AND status NOT IN ('Closed', 'Failed', 'Cancelled', 'ManualIntervention')"
    " ORDER BY sequence_no DESC LIMIT 1;";

#undef NORV_SET_SELECT

// All seventeen; the update uses fourteen and the rest are skipped by name.
void BindAll(Statement& s, const ExecutionSetRecord& r) {
    s.Bind("$id", r.Id);
    s.Bind("$strategy_instance_id", r.StrategyInstanceId);
    s.Bind("$sequence_no", r.SequenceNo);
    s.Bind("$status", r.Status);
    s.Bind("$direction", r.Direction);
    // Optional decimals and instants pass through DbValue, here and for the opening and closing
    // times below. The creation and update times are required, so they are formatted directly.
    s.Bind("$candidate_basis_points", StateSql::DbValue(r.CandidateBasisPoints));
    s.Bind("$entry_basis_points", StateSql::DbValue(r.EntryBasisPoints));
    s.Bind("$exit_basis_points", StateSql::DbValue(r.ExitBasisPoints));
    s.Bind("$candidate_quote_snapshot_json", r.CandidateQuoteSnapshotJson);
    s.Bind("$entry_quote_snapshot_json", r.EntryQuoteSnapshotJson);
    s.Bind("$exit_quote_snapshot_json", r.ExitQuoteSnapshotJson);
    s.Bind("$failure_code", r.FailureCode);
    s.Bind("$failure_message", r.FailureMessage);
    s.Bind("$opened_at", StateSql::DbValue(r.OpenedAt));
    s.Bind("$closed_at", StateSql::DbValue(r.ClosedAt));
    s.Bind("$created_at", StateSql::FormatInstant(r.CreatedAt));
    s.Bind("$updated_at", StateSql::FormatInstant(r.UpdatedAt));
}

// Maps the current row and does not step the statement; moving through rows is left to ReadFirst
// and ReadAll, which receive this function as their mapper. The nullable getters have to match the
// optional fields of the record, and the plain getters the required ones.
ExecutionSetRecord Read(const Statement& row) {
    ExecutionSetRecord r;
    r.Id = row.GetString("id");
    r.StrategyInstanceId = row.GetString("strategy_instance_id");
    r.SequenceNo = row.GetInt32("sequence_no");
    r.Status = row.GetString("status");
    r.Direction = StateSql::GetNullableString(row, "direction");
    r.CandidateBasisPoints = StateSql::GetNullableDecimal(row, "candidate_basis_points");
    r.EntryBasisPoints = StateSql::GetNullableDecimal(row, "entry_basis_points");
    r.ExitBasisPoints = StateSql::GetNullableDecimal(row, "exit_basis_points");
    r.CandidateQuoteSnapshotJson = StateSql::GetNullableString(row, "candidate_quote_snapshot_json");
    r.EntryQuoteSnapshotJson = StateSql::GetNullableString(row, "entry_quote_snapshot_json");
    r.ExitQuoteSnapshotJson = StateSql::GetNullableString(row, "exit_quote_snapshot_json");
    r.FailureCode = StateSql::GetNullableString(row, "failure_code");
    r.FailureMessage = StateSql::GetNullableString(row, "failure_message");
    r.OpenedAt = StateSql::GetNullableInstant(row, "opened_at");
    r.ClosedAt = StateSql::GetNullableInstant(row, "closed_at");
    r.CreatedAt = StateSql::GetInstant(row, "created_at");
    r.UpdatedAt = StateSql::GetInstant(row, "updated_at");
    return r;
}

// The rows the write changed.
std::int64_t RunWrite(IStateDb& db, const char* sql, const ExecutionSetRecord& record, std::stop_token token) {
    // The lambda captures the record and SQL by reference, which holds because Execute hands back
    // the lambda's count, so the work is over before this function returns.
    return db.Execute(
        [&](Connection& c, std::stop_token inner) {
            // Checked before the statement is built, so a request cancelled by this point writes
            // nothing.
            ThrowIfCancellationRequested(inner);
            Statement s(c, sql);
            BindAll(s, record);
            return s.ExecuteNonQuery();
        },
        std::move(token));
}

} // namespace

// Fields are listed by hand in column order, so a new record field shows up in the text only once
// it is added here.
std::string ExecutionSetRecord::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("ExecutionSetRecord")
        .Add("Id", Id)
        .Add("StrategyInstanceId", StrategyInstanceId)
        .Add("SequenceNo", SequenceNo)
        .Add("Status", Status)
        .Add("Direction", Direction)
        .Add("CandidateBasisPoints", CandidateBasisPoints)
        .Add("EntryBasisPoints", EntryBasisPoints)
        .Add("ExitBasisPoints", ExitBasisPoints)
        .Add("CandidateQuoteSnapshotJson", CandidateQuoteSnapshotJson)
        .Add("EntryQuoteSnapshotJson", EntryQuoteSnapshotJson)
        .Add("ExitQuoteSnapshotJson", ExitQuoteSnapshotJson)
        .Add("FailureCode", FailureCode)
        .Add("FailureMessage", FailureMessage)
        .Add("OpenedAt", OpenedAt)
        .Add("ClosedAt", ClosedAt)
        .Add("CreatedAt", CreatedAt)
        .Add("UpdatedAt", UpdatedAt)
        .Finish();
}

ExecutionSetsRepository::ExecutionSetsRepository(std::shared_ptr<IStateDb> db) : m_db(Detail::RequireDb(std::move(db))) {}

// The row count is dropped, since a plain INSERT of one row either adds it or fails.
void ExecutionSetsRepository::Insert(const ExecutionSetRecord& record, std::stop_token token) {
    RunWrite(*m_db, InsertSql, record, std::move(token));
}

void ExecutionSetsRepository::Update(const ExecutionSetRecord& record, std::stop_token token) {
    // SQLite counts the rows an UPDATE matches, even when the new values equal the old ones. Zero
    // therefore means that no row has this id, not that nothing differed.
    if (RunWrite(*m_db, UpdateSql, record, std::move(token)) == 0) {
        throw RecordNotFoundException("Execution set '" + record.Id + "' is not stored.");
    }
}

std::optional<ExecutionSetRecord> ExecutionSetsRepository::GetById(std::string_view id, std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, GetSql);
            s.Bind("$id", id);
            return Detail::ReadFirst(s, inner, Read);
        },
        std::move(token));
}

// Rows come back in ascending sequence number, the reverse of the order GetActiveByInstance
// searches in.
std::vector<ExecutionSetRecord> ExecutionSetsRepository::ListByInstance(std::string_view strategyInstanceId,
                                                                        std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, ListByInstanceSql);
            s.Bind("$strategy_instance_id", strategyInstanceId);
            return Detail::ReadAll(s, inner, Read);
        },
        std::move(token));
}

// Several sets of an instance may be active by the query's test; only the one with the highest
// sequence number is returned, and the others are not reported.
std::optional<ExecutionSetRecord> ExecutionSetsRepository::GetActiveByInstance(std::string_view strategyInstanceId,
                                                                               std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, GetActiveSql);
            s.Bind("$strategy_instance_id", strategyInstanceId);
            return Detail::ReadFirst(s, inner, Read);
        },
        std::move(token));
}

} // namespace Norv::Vorerev::State::Repositories
