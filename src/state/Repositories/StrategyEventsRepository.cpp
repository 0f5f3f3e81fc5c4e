#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"

#include "RepositorySupport.h"

#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Core/StateException.h"
#include "Norv/Sqlite/Transaction.h"
#include "Norv/Vorerev/State/StateSql.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::State::Repositories {

using Norv::Base::ThrowIfCancellationRequested;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;

namespace {

// seq is computed inside the insert itself, so nothing can come between reading the largest
// number and writing the new row.
constexpr const char* InsertSql =
    "INSERT INTO strategy_events (strategy_instance_id, execution_set_id, order_id, seq, occurred_at, kind,"
    " level, payload_json)"
    " VALUES ($strategy_instance_id, $execution_set_id, $order_id,"
    " (SELECT COALESCE(MAX(seq), 0) + 1 FROM strategy_events WHERE strategy_instance_id = $strategy_instance_id),"
    " $occurred_at, $kind, $level, $payload_json)"
    " RETURNING id, seq;";

constexpr const char* ListByExecutionSetSql =
    "SELECT id, strategy_instance_id, execution_set_id, order_id, seq, occurred_at, kind, level, payload_json"
    " FROM strategy_events WHERE execution_set_id = $execution_set_id ORDER BY seq;";

constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;

StrategyEventRecord InsertCore(Connection& c, const StrategyEventAppend& evt, const std::stop_token& token) {
    ThrowIfCancellationRequested(token);
    Statement s(c, InsertSql);
    s.Bind("$strategy_instance_id", evt.StrategyInstanceId);
    s.Bind("$execution_set_id", evt.ExecutionSetId);
    s.Bind("$order_id", evt.OrderId);
    s.Bind("$occurred_at", StateSql::FormatInstant(evt.OccurredAt));
    s.Bind("$kind", evt.Kind);
    s.Bind("$level", evt.Level);
    s.Bind("$payload_json", evt.PayloadJson);
    if (!s.Step()) throw Norv::Vorerev::Core::StateException(StrategyEventsRepository::NoRowMessage);
    StrategyEventRecord stored;
    stored.Id = s.GetInt64(0);
    stored.Seq = s.GetInt64(1);
    // Finish the statement so that the row is written before the record is handed out.
    while (s.Step()) {
    }
    stored.StrategyInstanceId = evt.StrategyInstanceId;
    stored.ExecutionSetId = evt.ExecutionSetId;
    stored.OrderId = evt.OrderId;
    stored.OccurredAt = evt.OccurredAt;
    stored.Kind = evt.Kind;
    stored.Level = evt.Level;
    stored.PayloadJson = evt.PayloadJson;
    return stored;
}

// On a WAL file, lowers synchronous to NORMAL for one commit and puts it back after: the commit
// then reaches the log without an fsync, and the next FULL commit syncs the log up to and past it,
// so the rows can be lost only with everything after them, never out of order. Any other journal
// keeps its setting, as NORMAL there could damage the file on a power loss.
class CommitWithoutSync {
public:
    explicit CommitWithoutSync(Connection& c) : m_connection(c) {
        Statement mode(c, "PRAGMA journal_mode;");
        if (!mode.Step() || mode.GetString(0) != "wal") return;
        Statement sync(c, "PRAGMA synchronous;");
        if (!sync.Step()) return;
        m_previous = sync.GetInt64(0);
        if (m_previous <= 1) return;
        c.Execute("PRAGMA synchronous = NORMAL;");
        m_lowered = true;
    }
    ~CommitWithoutSync() {
        if (!m_lowered) return;
        try {
            m_connection.Execute("PRAGMA synchronous = " + std::to_string(m_previous) + ";");
        } catch (...) {
            // A failed restore leaves NORMAL, which on a WAL file still keeps the file whole.
        }
    }
    CommitWithoutSync(const CommitWithoutSync&) = delete;
    CommitWithoutSync& operator=(const CommitWithoutSync&) = delete;

private:
    Connection& m_connection;
    std::int64_t m_previous = 0;
    bool m_lowered = false;
};

StrategyEventRecord Read(const Statement& row) {
    StrategyEventRecord r;
    r.Id = row.GetInt64("id");
    r.StrategyInstanceId = row.GetString("strategy_instance_id");
    r.ExecutionSetId = StateSql::GetNullableString(row, "execution_set_id");
    r.OrderId = StateSql::GetNullableString(row, "order_id");
    r.Seq = row.GetInt64("seq");
    r.OccurredAt = StateSql::GetInstant(row, "occurred_at");
    r.Kind = row.GetString("kind");
    r.Level = row.GetString("level");
    r.PayloadJson = StateSql::GetNullableString(row, "payload_json");
    return r;
}

} // namespace

std::string StrategyEventAppend::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("StrategyEventAppend")
        .Add("StrategyInstanceId", StrategyInstanceId)
        .Add("ExecutionSetId", ExecutionSetId)
        .Add("OrderId", OrderId)
        .Add("OccurredAt", OccurredAt)
        .Add("Kind", Kind)
        .Add("Level", Level)
        .Add("PayloadJson", PayloadJson)
        .Finish();
}

std::string StrategyEventRecord::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("StrategyEventRecord")
        .Add("Id", Id)
        .Add("StrategyInstanceId", StrategyInstanceId)
        .Add("ExecutionSetId", ExecutionSetId)
        .Add("OrderId", OrderId)
        .Add("Seq", Seq)
        .Add("OccurredAt", OccurredAt)
        .Add("Kind", Kind)
        .Add("Level", Level)
        .Add("PayloadJson", PayloadJson)
        .Finish();
}

StrategyEventsRepository::StrategyEventsRepository(std::shared_ptr<IStateDb> db) : m_db(Detail::RequireDb(std::move(db))) {}

bool StrategyEventsRepository::IsTransient(const std::exception& failure) noexcept {
    const auto* sqlite = dynamic_cast<const Norv::Sqlite::SqliteException*>(&failure);
    if (sqlite == nullptr) return false;
    return sqlite->ResultCode() == SqliteBusy || sqlite->ResultCode() == SqliteLocked;
}

StrategyEventRecord StrategyEventsRepository::Append(const StrategyEventAppend& evt, std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            // Every try runs inside this one execute call, so no other operation comes between them.
            for (int retries = 0;; ++retries) {
                try {
                    return InsertCore(c, evt, inner);
                } catch (const Norv::Sqlite::SqliteException& failure) {
                    if (!IsTransient(failure) || retries >= MaxRetries) throw;
                }
            }
        },
        std::move(token));
}

void StrategyEventsRepository::AppendBatch(const std::vector<StrategyEventAppend>& events, std::stop_token token) {
    if (events.empty()) return;
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            if (!c.IsAutocommit()) {
                // Inside a commit that spans several writes: the rows join it, and its own
                // setting decides whether it waits for the disk.
                for (const auto& evt : events) InsertCore(c, evt, inner);
                return true;
            }
            for (int retries = 0;; ++retries) {
                try {
                    const CommitWithoutSync relaxed(c);
                    Norv::Sqlite::Transaction transaction(c, Norv::Sqlite::TransactionMode::Immediate);
                    for (const auto& evt : events) InsertCore(c, evt, inner);
                    transaction.Commit();
                    return true;
                } catch (const Norv::Sqlite::SqliteException& failure) {
                    if (!IsTransient(failure) || retries >= MaxRetries) throw;
                }
            }
        },
        std::move(token));
}

void StrategyEventsRepository::WriteInOneCommit(bool waitForDisk, const std::function<void(std::stop_token)>& writes,
                                                std::stop_token token) {
    if (!writes) throw Norv::Base::ArgumentNullException("writes");
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            if (!c.IsAutocommit()) {
                writes(inner);  // already inside one: the writes join it
                return;
            }
            std::optional<CommitWithoutSync> relaxed;
            if (!waitForDisk) relaxed.emplace(c);
            Norv::Sqlite::Transaction transaction(c, Norv::Sqlite::TransactionMode::Immediate);
            writes(inner);
            transaction.Commit();
        },
        std::move(token));
}

std::vector<StrategyEventRecord> StrategyEventsRepository::ListByExecutionSet(std::string_view executionSetId,
                                                                              std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, ListByExecutionSetSql);
            s.Bind("$execution_set_id", executionSetId);
            return Detail::ReadAll(s, inner, Read);
        },
        std::move(token));
}

} // namespace Norv::Vorerev::State::Repositories
