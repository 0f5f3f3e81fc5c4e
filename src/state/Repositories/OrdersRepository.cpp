/*
 * Stores orders in the orders table, one row per order id, and lists them by execution set,
 * strategy instance or account. Upsert does the writing: it notes the ticket the row held, writes
 * the record, looks for finished orders of the account that used the same ticket, and logs a
 * warning once the database call has returned. The list methods differ only in their SQL and the
 * one value they bind, so they share ReadAllWhere. The column macro, BindAll and Read have to
 * cover the same twenty-seven columns. Closed and OpenFailed are the two finished statuses, and
 * the queries for open orders and for reused tickets both depend on that pair.
 */
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"

#include "RepositorySupport.h"

#include "Norv/Base/NullLogger.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/State/StateLogEvents.h"
#include "Norv/Vorerev/State/StateSql.h"

namespace Norv::Vorerev::State::Repositories {

using Norv::Base::ThrowIfCancellationRequested;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;

namespace {

// Serves as both the INSERT column list and the SELECT list. The INSERT pairs it with its VALUES
// by position, so a column added here needs its parameter at the same place there, plus a bind in
// BindAll and a line in Read. It also needs an entry in the DO UPDATE part if it may change after
// the first write.
#define NORV_ORDER_COLUMNS                                                                                     \
    "id, execution_set_id, strategy_instance_id, account_id, role, platform_order_id, client_order_id,"      \
    " symbol, side, requested_volume, filled_volume, requested_price, filled_price, close_price,"            \
    " take_profit, stop_loss, status, failure_code, failure_message, opened_at, closed_at, created_at,"      \
    " updated_at, profit, commission, swap, closed_volume"

// The unique indexes on tickets and client ids are not the conflict target: a clash there fails
// the statement instead of updating another order. A ticket is unique per account only among the
// orders that may still be open, so a ticket a broker handed out again after a closed or refused
// order is stored as a new row.
constexpr const char* UpsertSql =
    "INSERT INTO orders (" NORV_ORDER_COLUMNS ")"
    " VALUES ($id, $execution_set_id, $strategy_instance_id, $account_id, $role, $platform_order_id,"
    " $client_order_id, $symbol, $side, $requested_volume, $filled_volume, $requested_price, $filled_price,"
    " $close_price, $take_profit, $stop_loss, $status, $failure_code, $failure_message, $opened_at,"
    " $closed_at, $created_at, $updated_at, $profit, $commission, $swap, $closed_volume)"
    " ON CONFLICT(id) DO UPDATE SET"
    " platform_order_id = excluded.platform_order_id,"
    " client_order_id = excluded.client_order_id,"
    " filled_volume = excluded.filled_volume,"
    " requested_price = excluded.requested_price,"
    " filled_price = excluded.filled_price,"
    " close_price = excluded.close_price,"
    " take_profit = excluded.take_profit,"
    " stop_loss = excluded.stop_loss,"
    " status = excluded.status,"
    " failure_code = excluded.failure_code,"
    " failure_message = excluded.failure_message,"
    " opened_at = excluded.opened_at,"
    " closed_at = excluded.closed_at,"
    " updated_at = excluded.updated_at,"
    " profit = excluded.profit,"
    " commission = excluded.commission,"
    " swap = excluded.swap,"
    " closed_volume = excluded.closed_volume;";

constexpr const char* GetSql = "SELECT " NORV_ORDER_COLUMNS " FROM orders WHERE id = $id;";
// Sorts by role first, as text, so the orders of one role stay together; creation time and then id
// settle the order within a role.
constexpr const char* ListByExecutionSetSql =
    "SELECT " NORV_ORDER_COLUMNS " FROM orders WHERE execution_set_id = $execution_set_id ORDER BY role, created_at, id;";
// The id breaks ties between orders created at the same instant, so repeated reads give the same
// order. Sorting follows the stored form of created_at, which makes the output of FormatInstant
// part of this contract.
constexpr const char* ListByInstanceSql =
    "SELECT " NORV_ORDER_COLUMNS " FROM orders WHERE strategy_instance_id = $strategy_instance_id ORDER BY created_at, id;";
// Open is every status but a confirmed close and a refused open: a failed close or a state
// nobody could read may still hold a position at the broker (the engine's open-status list).
constexpr const char* ListOpenByAccountSql =
    "SELECT " NORV_ORDER_COLUMNS " FROM orders WHERE account_id = $account_id"
    " AND status NOT IN ('Closed', 'OpenFailed') ORDER BY created_at, id;";
// Refused opens that have no ticket, newest first. The limit keeps the latest 64: with 70 such
// rows, the 6 oldest are left out.
constexpr const char* ListUnticketedFailuresByAccountSql =
    "SELECT " NORV_ORDER_COLUMNS " FROM orders WHERE account_id = $account_id"
    " AND status = 'OpenFailed' AND platform_order_id IS NULL ORDER BY created_at DESC, id DESC LIMIT 64;";

// The ticket the row holds before an upsert, to tell a newly given ticket from one stored before.
constexpr const char* StoredTicketSql = "SELECT platform_order_id FROM orders WHERE id = $id;";
// The other orders of the account already finished with this ticket, newest first.
constexpr const char* FinishedWithTicketSql =
    "SELECT id, status FROM orders WHERE account_id = $account_id AND platform_order_id = $platform_order_id"
    " AND id <> $id AND status IN ('Closed', 'OpenFailed') ORDER BY created_at DESC, id DESC;";

#undef NORV_ORDER_COLUMNS

// The arguments of the LogWarning call in Upsert follow the order of these placeholders, so the
// two have to be changed together.
constexpr const char* ReissuedTicketTemplate =
    "Account {AccountId} ticket {Ticket} of order {OrderId} was already used by order {EarlierOrderId} "
    "({EarlierStatus}); the broker handed the number out again, and the order is stored as its own row.";

// The part of an earlier order that the reused-ticket warning needs, carried out of the database
// call so that logging can happen afterwards.
struct FinishedOrder {
    std::string Id;
    std::string Status;
};

// Binds the full record for the upsert, whether the row is new or not. On a conflict the execution
// set, instance, account, role, symbol, side, requested volume and creation time keep their stored
// values, although they are bound here. The other columns are overwritten, so a caller has to pass
// the complete current state: a record without a ticket clears the stored one.
void BindAll(Statement& s, const OrderRecord& r) {
    s.Bind("$id", r.Id);
    s.Bind("$execution_set_id", r.ExecutionSetId);
    s.Bind("$strategy_instance_id", r.StrategyInstanceId);
    s.Bind("$account_id", r.AccountId.Value);
    s.Bind("$role", r.Role);
    s.Bind("$platform_order_id", r.PlatformOrderId);
    s.Bind("$client_order_id", r.ClientOrderId);
    s.Bind("$symbol", r.Symbol.Value);
    s.Bind("$side", r.Side);
    // The requested volume is the one required decimal and is formatted directly; the other
    // volumes, the prices and the money amounts are optional and go through DbValue.
    s.Bind("$requested_volume", StateSql::FormatDecimal(r.RequestedVolume));
    s.Bind("$filled_volume", StateSql::DbValue(r.FilledVolume));
    s.Bind("$requested_price", StateSql::DbValue(r.RequestedPrice));
    s.Bind("$filled_price", StateSql::DbValue(r.FilledPrice));
    s.Bind("$close_price", StateSql::DbValue(r.ClosePrice));
    s.Bind("$take_profit", StateSql::DbValue(r.TakeProfit));
    s.Bind("$stop_loss", StateSql::DbValue(r.StopLoss));
    s.Bind("$status", r.Status);
    s.Bind("$failure_code", r.FailureCode);
    s.Bind("$failure_message", r.FailureMessage);
    s.Bind("$opened_at", StateSql::DbValue(r.OpenedAt));
    s.Bind("$closed_at", StateSql::DbValue(r.ClosedAt));
    s.Bind("$created_at", StateSql::FormatInstant(r.CreatedAt));
    s.Bind("$updated_at", StateSql::FormatInstant(r.UpdatedAt));
    s.Bind("$profit", StateSql::DbValue(r.Profit));
    s.Bind("$commission", StateSql::DbValue(r.Commission));
    s.Bind("$swap", StateSql::DbValue(r.Swap));
    s.Bind("$closed_volume", StateSql::DbValue(r.ClosedVolume));
}

// Rebuilds a record from the current row, wrapping the account and symbol text in their Core types
// again; BindAll unwraps them through Value. Columns are found by name, so a query used with this
// function has to select the whole column list.
OrderRecord Read(const Statement& row) {
    OrderRecord r;
    r.Id = row.GetString("id");
    r.ExecutionSetId = row.GetString("execution_set_id");
    r.StrategyInstanceId = row.GetString("strategy_instance_id");
    r.AccountId = Norv::Vorerev::Core::AccountId(row.GetString("account_id"));
    r.Role = row.GetString("role");
    r.PlatformOrderId = StateSql::GetNullableString(row, "platform_order_id");
    r.ClientOrderId = StateSql::GetNullableString(row, "client_order_id");
    r.Symbol = Norv::Vorerev::Core::Symbol(row.GetString("symbol"));
    r.Side = row.GetString("side");
    r.RequestedVolume = StateSql::GetDecimal(row, "requested_volume");
    r.FilledVolume = StateSql::GetNullableDecimal(row, "filled_volume");
    r.RequestedPrice = StateSql::GetNullableDecimal(row, "requested_price");
    r.FilledPrice = StateSql::GetNullableDecimal(row, "filled_price");
    r.ClosePrice = StateSql::GetNullableDecimal(row, "close_price");
    r.TakeProfit = StateSql::GetNullableDecimal(row, "take_profit");
    r.StopLoss = StateSql::GetNullableDecimal(row, "stop_loss");
    r.Status = row.GetString("status");
    r.FailureCode = StateSql::GetNullableString(row, "failure_code");
    r.FailureMessage = StateSql::GetNullableString(row, "failure_message");
    r.OpenedAt = StateSql::GetNullableInstant(row, "opened_at");
    r.ClosedAt = StateSql::GetNullableInstant(row, "closed_at");
    r.CreatedAt = StateSql::GetInstant(row, "created_at");
    r.UpdatedAt = StateSql::GetInstant(row, "updated_at");
    r.Profit = StateSql::GetNullableDecimal(row, "profit");
    r.Commission = StateSql::GetNullableDecimal(row, "commission");
    r.Swap = StateSql::GetNullableDecimal(row, "swap");
    r.ClosedVolume = StateSql::GetNullableDecimal(row, "closed_volume");
    return r;
}

// Runs a query that takes a single text parameter. The name has to match the parameter written in
// the SQL, dollar sign included. The value is held by reference; callers may pass a temporary, as
// it lives until the call ends.
std::vector<OrderRecord> ReadAllWhere(IStateDb& db, const char* sql, std::string_view name,
                                      const std::optional<std::string>& value, std::stop_token token) {
    return db.Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, sql);
            s.Bind(name, value);
            return Detail::ReadAll(s, inner, Read);
        },
        std::move(token));
}

} // namespace

std::string OrderRecord::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("OrderRecord")
        .Add("Id", Id)
        .Add("ExecutionSetId", ExecutionSetId)
        .Add("StrategyInstanceId", StrategyInstanceId)
        .Add("AccountId", AccountId)
        .Add("Role", Role)
        .Add("PlatformOrderId", PlatformOrderId)
        .Add("ClientOrderId", ClientOrderId)
        .Add("Symbol", Symbol)
        .Add("Side", Side)
        .Add("RequestedVolume", RequestedVolume)
        .Add("FilledVolume", FilledVolume)
        .Add("RequestedPrice", RequestedPrice)
        .Add("FilledPrice", FilledPrice)
        .Add("ClosePrice", ClosePrice)
        .Add("TakeProfit", TakeProfit)
        .Add("StopLoss", StopLoss)
        .Add("Status", Status)
        .Add("FailureCode", FailureCode)
        .Add("FailureMessage", FailureMessage)
        .Add("OpenedAt", OpenedAt)
        .Add("ClosedAt", ClosedAt)
        .Add("CreatedAt", CreatedAt)
        .Add("UpdatedAt", UpdatedAt)
        .Add("Profit", Profit)
        .Add("Commission", Commission)
        .Add("Swap", Swap)
        .Add("ClosedVolume", ClosedVolume)
        .Finish();
}

// A missing logger is replaced by the null logger, so Upsert can log without testing the pointer.
OrdersRepository::OrdersRepository(std::shared_ptr<IStateDb> db, std::shared_ptr<Norv::Base::ILogger> logger)
    : m_db(Detail::RequireDb(std::move(db))), m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()) {}

// Example: order A is Closed with ticket 5001 and order B is stored with 5001 for the first time.
// B had no ticket before, so the search runs, finds A and one warning names it. When B is written
// again with 5001, the stored ticket equals the new one and the search is skipped.
void OrdersRepository::Upsert(const OrderRecord& record, std::stop_token token) {
    std::vector<FinishedOrder> earlier = m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            ThrowIfCancellationRequested(inner);
            std::optional<std::string> storedTicket;
            if (record.PlatformOrderId) {
                // Has to run before the upsert, which overwrites the ticket. An order not stored
                // yet yields no row and leaves storedTicket empty, the same as a row stored
                // without a ticket, so in both cases the incoming ticket counts as new.
                Statement stored(c, StoredTicketSql);
                stored.Bind("$id", record.Id);
                if (stored.Step()) storedTicket = StateSql::GetNullableString(stored, "platform_order_id");
            }
            Statement s(c, UpsertSql);
            BindAll(s, record);
            // A clash on a unique index other than id fails here, before the search for earlier
            // orders, so no reuse warning is logged for a record that was not stored.
            s.ExecuteNonQuery();
            std::vector<FinishedOrder> found;
            // Only a ticket this row did not hold before is looked for, so each clash is told once.
            if (!record.PlatformOrderId || storedTicket == record.PlatformOrderId) return found;
            Statement finished(c, FinishedWithTicketSql);
            finished.Bind("$account_id", record.AccountId.Value);
            finished.Bind("$platform_order_id", record.PlatformOrderId);
            // The row just written already carries this ticket and may itself be Closed or
            // OpenFailed. Excluding its id keeps an order from being reported as its own
            // predecessor.
            finished.Bind("$id", record.Id);
            while (finished.Step()) found.push_back({finished.GetString("id"), finished.GetString("status")});
            return found;
        },
        std::move(token));
    // Logged after the write has left the connection: a log sink never holds the database.
    if (!earlier.empty()) {
        // Only the newest earlier order is named, even when several used the ticket, because the
        // query sorts newest first. The ticket holds a value here: without one the lambda returns
        // an empty list.
        m_logger->LogWarning(StateLogEvents::ReissuedTicketStored(), ReissuedTicketTemplate, record.AccountId.Value,
                             *record.PlatformOrderId, record.Id, earlier.front().Id, earlier.front().Status);
    }
}

std::optional<OrderRecord> OrdersRepository::GetById(std::string_view id, std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, GetSql);
            s.Bind("$id", id);
            return Detail::ReadFirst(s, inner, Read);
        },
        std::move(token));
}

std::vector<OrderRecord> OrdersRepository::ListByExecutionSet(std::string_view executionSetId, std::stop_token token) {
    // The view is copied into a string because ReadAllWhere takes an optional string, not a view.
    return ReadAllWhere(*m_db, ListByExecutionSetSql, "$execution_set_id", std::string(executionSetId), std::move(token));
}

std::vector<OrderRecord> OrdersRepository::ListByInstance(std::string_view strategyInstanceId, std::stop_token token) {
    return ReadAllWhere(*m_db, ListByInstanceSql, "$strategy_instance_id", std::string(strategyInstanceId),
                        std::move(token));
}

// Selects by status alone, so an order still without a ticket is included as long as it is neither
// Closed nor OpenFailed.
std::vector<OrderRecord> OrdersRepository::ListOpenByAccount(const Norv::Vorerev::Core::AccountId& accountId,
                                                             std::stop_token token) {
    return ReadAllWhere(*m_db, ListOpenByAccountSql, "$account_id", accountId.Value, std::move(token));
}

// Shares no rows with ListOpenByAccount, which leaves out OpenFailed. A refused open that did get
// a ticket appears in neither list.
std::vector<OrderRecord> OrdersRepository::ListUnticketedFailuresByAccount(const Norv::Vorerev::Core::AccountId& accountId,
                                                                           std::stop_token token) {
    return ReadAllWhere(*m_db, ListUnticketedFailuresByAccountSql, "$account_id", accountId.Value, std::move(token));
}

} // namespace Norv::Vorerev::State::Repositories
