// The schema a fresh database reaches at version 10: tables, columns, keys, indexes, CHECKs.
#include "StateTestSupport.h"

#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Vorerev/State/StateMigrationRunner.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;
using Norv::Vorerev::State::StateMigrationRunner;
using namespace Norv::Vorerev::State::Testing;
using Strings = std::vector<std::string>;

// "name|type|notnull|default|pk" per column, in table order.
Strings Columns(Connection& db, const std::string& table) {
    Statement s(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info($t);");
    // A table that does not exist gives no rows instead of an error, so a misspelt name shows up
    // as an empty list in the comparison.
    s.Bind("t", table);
    Strings out;
    while (s.Step())
        out.push_back(s.GetString(0) + "|" + s.GetString(1) + "|" + std::to_string(s.GetInt64(2)) + "|" +
                      s.GetNullableString(3).value_or("") + "|" + std::to_string(s.GetInt64(4)));
    return out;
}

// "name|unique|origin|partial|col,col" per index of the table, sorted; SQLite's own index
// names are replaced by "auto".
Strings Indexes(Connection& db, const std::string& table) {
    // "unique" is a keyword and needs its quotes. The origin is "pk" for a primary key, "u" for a
    // UNIQUE clause and "c" for a CREATE INDEX; partial is 1 when the index has a WHERE clause.
    Statement list(db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list($t) ORDER BY name;");
    list.Bind("t", table);
    Strings out;
    while (list.Step()) {
        // The real name is kept because the lookup of the index's columns needs it; "auto" goes
        // into the output text alone.
        std::string name = list.GetString(0);
        // seqno is the column's place in the index key. An index on account_id,started_at serves
        // other queries than one on started_at,account_id, so the order is part of what gets
        // compared.
        Statement info(db, "SELECT name FROM pragma_index_info($i) ORDER BY seqno;");
        info.Bind("i", name);
        std::string columns;
        while (info.Step()) columns += (columns.empty() ? "" : ",") + info.GetString(0);
        // SQLite builds its own names from the table and a counter. For orders,
        // sqlite_autoindex_orders_1 comes out as "auto|1|pk|0|id", which ties the expectation to
        // the key and not to the counter.
        out.push_back((name.starts_with("sqlite_autoindex_") ? "auto" : name) + "|" + std::to_string(list.GetInt64(1)) +
                      "|" + list.GetString(2) + "|" + std::to_string(list.GetInt64(3)) + "|" + columns);
    }
    // The order from the query no longer holds after the renaming: "sqlite_autoindex_..." sorts
    // after "idx_...", but "auto" sorts before it. Several "auto" entries of one table are then
    // ordered by the rest of their text.
    std::sort(out.begin(), out.end());
    return out;
}

// "from->table.to|on_update|on_delete" per foreign key.
Strings ForeignKeys(Connection& db, const std::string& table) {
    // "from", "table" and "to" are keywords, hence the quotes. Sorting by the referring column
    // gives a fixed order that does not depend on how SQLite numbers the keys. A key declared
    // without ON UPDATE or ON DELETE reads "NO ACTION" in both places.
    Statement s(db, "SELECT \"from\", \"table\", \"to\", on_update, on_delete FROM pragma_foreign_key_list($t) ORDER BY \"from\";");
    s.Bind("t", table);
    Strings out;
    while (s.Step())
        out.push_back(s.GetString(0) + "->" + s.GetString(1) + "." + s.GetString(2) + "|" + s.GetString(3) + "|" +
                      s.GetString(4));
    return out;
}

// Builds the whole schema anew for each test, since googletest makes a new fixture object per
// test. Rows or changes from one test therefore cannot reach another.
class FreshSchema : public ::testing::Test {
protected:
    void SetUp() override {
        db.Execute("PRAGMA foreign_keys = ON;");
        // The database is still empty here, so the tables the tests see come from the migrations
        // and not from any setup SQL.
        StateMigrationRunner().ApplyMigrations(db);
    }
    // An in-memory database belongs to its connection and goes away with it. A second connection
    // to ":memory:" would see another, empty database, so the helpers are handed this one.
    Connection db{":memory:"};
};

TEST_F(FreshSchema, ReachesVersionTenWithExactlyTheLedgerTables) {
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
    // Comparing whole sets makes a surplus table fail as well as a missing one. SQLite adds a
    // table sqlite_sequence for the AUTOINCREMENT key of strategy_events; it is not expected here,
    // so the comparison holds only if Names leaves it out.
    EXPECT_EQ(Names(db, "table"),
              (std::set<std::string>{"broker_accounts", "strategy_templates", "strategy_instances",
                                     "strategy_instance_accounts", "execution_sets", "orders", "strategy_events",
                                     "equity_snapshots", "connection_intervals"}));
    // Views and triggers are pinned to none, so a migration that adds one has to change this test
    // as well.
    EXPECT_TRUE(Names(db, "view").empty());
    EXPECT_TRUE(Names(db, "trigger").empty());
}

// Compares each listed table's columns exactly, order included. ALTER TABLE ADD COLUMN puts a
// column last, so a new one belongs at the end of its list here, unless the migration rebuilds the
// table.
TEST_F(FreshSchema, ColumnsOfEveryTable) {
    // The last field is the column's place in the primary key, counted from 1, or 0 outside it:
    // strategy_instance_accounts has strategy_instance_id as 1 and role as 2. SQLite does not
    // imply NOT NULL for a TEXT primary key, so id reads 0 unless the column says so, as in
    // connection_intervals. Defaults are SQL text, so '[]' keeps its quotes.
    const std::map<std::string, Strings> expected = {
        {"broker_accounts",
         {"id|TEXT|0||1", "display_name|TEXT|1||0", "company_name|TEXT|1||0", "company_metadata_json|TEXT|0||0",
          "platform|TEXT|1||0", "server|TEXT|1||0", "server_address|TEXT|0||0", "login|TEXT|1||0",
          "enabled|INTEGER|1|1|0", "created_at|TEXT|1||0", "updated_at|TEXT|1||0", "server_addresses|TEXT|1|'[]'|0"}},
        {"strategy_templates",
         {"id|TEXT|0||1", "type_code|TEXT|1||0", "display_name|TEXT|1||0", "version|INTEGER|1||0",
          "default_config_json|TEXT|1||0", "config_schema_json|TEXT|0||0", "enabled|INTEGER|1|1|0",
          "created_at|TEXT|1||0", "updated_at|TEXT|1||0"}},
        {"strategy_instances",
         {"id|TEXT|0||1", "template_id|TEXT|1||0", "type_code|TEXT|1||0", "display_name|TEXT|0||0",
          "config_snapshot_json|TEXT|1||0", "status|TEXT|1||0", "started_at|TEXT|0||0", "ended_at|TEXT|0||0",
          "end_reason|TEXT|0||0", "interrupted_at|TEXT|0||0", "created_at|TEXT|1||0", "updated_at|TEXT|1||0",
          "lifecycle|TEXT|1|'Ended'|0", "run_phase|TEXT|0||0", "strategy_contract_version|INTEGER|0||0"}},
        {"strategy_instance_accounts",
         {"strategy_instance_id|TEXT|1||1", "account_id|TEXT|1||0", "role|TEXT|1||2", "symbol|TEXT|1||0",
          "lot_size|TEXT|1||0"}},
        {"execution_sets",
         {"id|TEXT|0||1", "strategy_instance_id|TEXT|1||0", "sequence_no|INTEGER|1||0", "status|TEXT|1||0",
          "direction|TEXT|0||0", "candidate_basis_points|TEXT|0||0", "entry_basis_points|TEXT|0||0",
          "exit_basis_points|TEXT|0||0", "candidate_quote_snapshot_json|TEXT|0||0",
          "entry_quote_snapshot_json|TEXT|0||0", "exit_quote_snapshot_json|TEXT|0||0", "failure_code|TEXT|0||0",
          "failure_message|TEXT|0||0", "opened_at|TEXT|0||0", "closed_at|TEXT|0||0", "created_at|TEXT|1||0",
          "updated_at|TEXT|1||0"}},
        {"orders",
         {"id|TEXT|0||1", "execution_set_id|TEXT|1||0", "strategy_instance_id|TEXT|1||0", "account_id|TEXT|1||0",
          "role|TEXT|1||0", "platform_order_id|TEXT|0||0", "client_order_id|TEXT|0||0", "symbol|TEXT|1||0",
          "side|TEXT|1||0", "requested_volume|TEXT|1||0", "filled_volume|TEXT|0||0", "requested_price|TEXT|0||0",
          "filled_price|TEXT|0||0", "close_price|TEXT|0||0", "take_profit|TEXT|0||0", "stop_loss|TEXT|0||0",
          "status|TEXT|1||0", "failure_code|TEXT|0||0", "failure_message|TEXT|0||0", "opened_at|TEXT|0||0",
          "closed_at|TEXT|0||0", "created_at|TEXT|1||0", "updated_at|TEXT|1||0", "profit|TEXT|0||0",
          "commission|TEXT|0||0", "swap|TEXT|0||0", "closed_volume|TEXT|0||0"}},
        {"strategy_events",
         {"id|INTEGER|0||1", "strategy_instance_id|TEXT|1||0", "execution_set_id|TEXT|0||0", "order_id|TEXT|0||0",
          "seq|INTEGER|1||0", "occurred_at|TEXT|1||0", "kind|TEXT|1||0", "level|TEXT|1||0", "payload_json|TEXT|0||0"}},
        {"equity_snapshots",
         {"account_id|TEXT|1||1", "recorded_at|TEXT|1||2", "equity|TEXT|1||0", "balance|TEXT|1||0", "margin|TEXT|1||0",
          "free_margin|TEXT|1||0", "floating_pnl|TEXT|1||0"}},
        {"connection_intervals",
         {"id|TEXT|1||1", "account_id|TEXT|1||0", "started_at|TEXT|1||0", "ended_at|TEXT|0||0", "state|TEXT|1||0",
          "reason|TEXT|0||0"}},
    };
    // This covers the tables in the map and no others; an unlisted table is caught by the
    // comparison of table names in the test above.
    for (const auto& [table, columns] : expected) {
        SCOPED_TRACE(table);
        // EXPECT instead of ASSERT lets the loop go on, so one run reports the differences in all
        // tables.
        EXPECT_EQ(Columns(db, table), columns);
    }
    // strategy_events.id is AUTOINCREMENT: ids are never reused.
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM sqlite_master WHERE name = 'strategy_events' AND sql LIKE '%AUTOINCREMENT%';"), 1);
}

// Pins indexes first, then foreign keys. "ux_one_active_execution_set|1|c|1|strategy_instance_id"
// reads: unique, made by CREATE INDEX, partial, on one column. strategy_events has no "auto" entry
// because an INTEGER PRIMARY KEY is the rowid itself and needs no separate index.
TEST_F(FreshSchema, IndexesAndKeysOfEveryTable) {
    // The partial flag tells that an index has a WHERE clause but not what it says. The conditions
    // are exercised through rows and query plans in the Constraints tests, so a changed condition
    // would pass here.
    const std::map<std::string, Strings> expected = {
        {"broker_accounts", {"auto|1|pk|0|id"}},
        {"strategy_templates", {"auto|1|pk|0|id", "auto|1|u|0|type_code"}},
        {"strategy_instances", {"auto|1|pk|0|id", "idx_strategy_instances_status|0|c|1|status"}},
        {"strategy_instance_accounts",
         {"auto|1|pk|0|strategy_instance_id,role", "idx_strategy_instance_accounts_account|0|c|0|account_id"}},
        {"execution_sets",
         {"auto|1|pk|0|id", "auto|1|u|0|strategy_instance_id,sequence_no",
          "idx_execution_sets_instance_seq|0|c|0|strategy_instance_id,sequence_no",
          "ux_one_active_execution_set|1|c|1|strategy_instance_id"}},
        {"orders",
         {"auto|1|pk|0|id", "idx_orders_account_id|0|c|0|account_id", "idx_orders_execution_set|0|c|0|execution_set_id",
          "idx_orders_strategy_instance_id|0|c|0|strategy_instance_id",
          "ux_orders_account_open_platform_order|1|c|1|account_id,platform_order_id",
          "ux_orders_client_order|1|c|1|strategy_instance_id,client_order_id"}},
        {"strategy_events",
         {"idx_strategy_events_execution_set|0|c|0|execution_set_id", "idx_strategy_events_kind|0|c|0|strategy_instance_id,kind",
          "ux_strategy_events_instance_seq|1|c|0|strategy_instance_id,seq"}},
        {"equity_snapshots",
         {"auto|1|pk|0|account_id,recorded_at", "idx_equity_snapshots_account_time|0|c|0|account_id,recorded_at"}},
        {"connection_intervals",
         {"auto|1|pk|0|id", "idx_connection_intervals_account_open|0|c|1|account_id",
          "idx_connection_intervals_account_time|0|c|0|account_id,started_at"}},
    };
    for (const auto& [table, indexes] : expected) {
        SCOPED_TRACE(table);
        // The map's lists are const, so a copy is sorted. Indexes sorts the same way, which leaves
        // the entries above free to stand in any order.
        Strings sorted = indexes;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Indexes(db, table), sorted);
    }

    // Unlike the index lists, these are not sorted before the comparison: entries must stand in
    // order of the referring column, such as account_id, execution_set_id, strategy_instance_id
    // for orders.
    const std::map<std::string, Strings> keys = {
        {"broker_accounts", {}},
        {"strategy_templates", {}},
        {"strategy_instances", {"template_id->strategy_templates.id|NO ACTION|NO ACTION"}},
        {"strategy_instance_accounts",
         {"account_id->broker_accounts.id|NO ACTION|NO ACTION", "strategy_instance_id->strategy_instances.id|NO ACTION|NO ACTION"}},
        {"execution_sets", {"strategy_instance_id->strategy_instances.id|NO ACTION|NO ACTION"}},
        {"orders",
         {"account_id->broker_accounts.id|NO ACTION|NO ACTION", "execution_set_id->execution_sets.id|NO ACTION|NO ACTION",
          "strategy_instance_id->strategy_instances.id|NO ACTION|NO ACTION"}},
        {"strategy_events",
         {"execution_set_id->execution_sets.id|NO ACTION|NO ACTION", "order_id->orders.id|NO ACTION|NO ACTION",
          "strategy_instance_id->strategy_instances.id|NO ACTION|NO ACTION"}},
        {"equity_snapshots", {}},
        {"connection_intervals", {}},
    };
    // Tables without foreign keys are listed with an empty list, so a key added to one of them
    // fails too. equity_snapshots and connection_intervals are such tables, although both have an
    // account_id.
    for (const auto& [table, list] : keys) {
        SCOPED_TRACE(table);
        EXPECT_EQ(ForeignKeys(db, table), list);
    }
}

// One valid row in each table; every case then changes one thing.
class Constraints : public FreshSchema {
protected:
    void SetUp() override {
        // googletest calls just the most derived SetUp, so the base one must be called by hand,
        // and first: the inserts need its tables.
        FreshSchema::SetUp();
        // Parents go in before children, because each insert is checked against the foreign keys
        // at once. The five tables filled hold one row each, so an UPDATE without WHERE changes
        // exactly that row; the other four start empty. set1 is Closed and so leaves room for a
        // set in flight, while o1 is Opened and holds ticket T1 and client id C1, which later
        // cases collide with.
        db.Execute(
            "INSERT INTO broker_accounts (id, display_name, company_name, platform, server, login, created_at, updated_at)"
            " VALUES ('acc', 'A', 'Co', 'mt4', 'srv', '1', 't', 't');"
            "INSERT INTO strategy_templates (id, type_code, display_name, version, default_config_json, created_at, updated_at)"
            " VALUES ('tpl', 'multi_account_hedge_arbitrage', 'T', 1, '{}', 't', 't');"
            "INSERT INTO strategy_instances (id, template_id, type_code, config_snapshot_json, status, created_at, updated_at)"
            " VALUES ('si', 'tpl', 'multi_account_hedge_arbitrage', '{}', 'Hedging', 't', 't');"
            "INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at)"
            " VALUES ('set1', 'si', 1, 'Closed', 't', 't');"
            "INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side,"
            " requested_volume, status, platform_order_id, client_order_id, created_at, updated_at)"
            " VALUES ('o1', 'set1', 'si', 'acc', 'A', 'XAUUSD', 'Buy', '0.10', 'Opened', 'T1', 'C1', 't', 't');");
    }

    // The extended result code of running sql, or 0 when it succeeds (inside a rolled-back savepoint).
    int Outcome(const std::string& sql) {
        // The savepoint opens a transaction of its own when none is running. It takes back a whole
        // script, including statements that succeeded before a later one was refused; SQLite
        // itself undoes just the failing statement.
        db.Execute("SAVEPOINT probe;");
        int code = 0;
        try {
            // A script may hold several statements. The code tells how one was refused but not
            // which one, so a script's earlier statements should be valid by themselves.
            db.Execute(sql);
        } catch (const Norv::Sqlite::SqliteException& e) {
            // The plain result code is 19, SQLITE_CONSTRAINT, for all these refusals. The extended
            // code adds the kind in the higher bits: 19 + 256 = 275 for a CHECK, 19 + 2048 = 2067
            // for a UNIQUE.
            code = e.ExtendedResultCode();
        }
        // ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE has to follow or
        // savepoints would pile up from case to case. Nothing is ever committed, so a foreign key
        // declared as deferred would go unnoticed here; the Foreign cases rely on immediate
        // checks.
        db.Execute("ROLLBACK TO probe; RELEASE probe;");
        return code;
    }
};

// Runs each script against the same seeded rows and compares the kind of refusal, not just the
// fact of one. Accepted values stand beside refused ones, so a CHECK that is too strict fails as
// well as one that is too loose.
TEST_F(Constraints, ChecksUniquesAndForeignKeysRefuseBadRows) {
    constexpr int Ok = 0;
    // Text comparison in SQLite is case-sensitive by default, which is why 'MT4' is refused where
    // the seed's 'mt4' passes.
    constexpr int Check = SQLITE_CONSTRAINT_CHECK;
    constexpr int Unique = SQLITE_CONSTRAINT_UNIQUE;
    // A CHECK whose result is NULL counts as passed, so NULL needs its own NOT NULL rule and
    // reports its own code.
    constexpr int NotNull = SQLITE_CONSTRAINT_NOTNULL;
    constexpr int Foreign = SQLITE_CONSTRAINT_FOREIGNKEY;
    // SQLite reports a clash on the primary key apart from other unique clashes. A second row for
    // si and role B gives this code, while a second set with sequence number 1 gives Unique.
    constexpr int PrimaryKey = SQLITE_CONSTRAINT_PRIMARYKEY;
    // The code is 0 for a script that must run to its end, otherwise that of the statement that
    // must be refused.
    struct Case {
        const char* sql;
        int code;
    };
    // Cases do not build on each other, so their order is free and ids such as 'o2' can be reused.
    // Within a script order matters: in the ticket cases the UPDATE without WHERE comes before o2
    // exists and so changes o1 alone, freeing T1 if the new status is Closed or OpenFailed but not
    // if it is CloseFailed. Once both orders exist, the reopening needs WHERE id = 'o1'.
    const Case cases[] = {
        {"UPDATE broker_accounts SET platform = 'mt5';", Check},
        {"UPDATE broker_accounts SET platform = 'MT4';", Check},
        {"UPDATE broker_accounts SET enabled = 2;", Check},
        {"UPDATE broker_accounts SET enabled = 0;", Ok},
        {"UPDATE broker_accounts SET server_addresses = '{\"a\":1}';", Check},
        {"UPDATE broker_accounts SET server_addresses = 'not json';", Check},
        {"UPDATE broker_accounts SET server_addresses = '[\"1.2.3.4:443\"]';", Ok},
        {"UPDATE broker_accounts SET server_addresses = NULL;", NotNull},
        {"UPDATE strategy_templates SET type_code = 'other';", Check},
        {"UPDATE strategy_templates SET enabled = -1;", Check},
        {"INSERT INTO strategy_templates (id, type_code, display_name, version, default_config_json, created_at, updated_at)"
         " VALUES ('tpl2', 'multi_account_hedge_arbitrage', 'T', 1, '{}', 't', 't');", Unique},
        {"UPDATE strategy_instances SET status = 'Running';", Check},
        {"UPDATE strategy_instances SET status = 'paused';", Check},
        {"UPDATE strategy_instances SET status = 'Cancelled';", Ok},
        {"UPDATE strategy_instances SET lifecycle = 'Live';", Ok},
        {"UPDATE strategy_instances SET lifecycle = 'Running';", Check},
        {"UPDATE strategy_instances SET run_phase = 'Hedging';", Ok},
        {"UPDATE strategy_instances SET run_phase = 'Paused';", Check},
        {"UPDATE strategy_instances SET strategy_contract_version = 0;", Ok},
        {"UPDATE strategy_instances SET strategy_contract_version = -1;", Check},
        {"UPDATE strategy_instances SET template_id = 'none';", Foreign},
        {"INSERT INTO strategy_instance_accounts VALUES ('si', 'acc', 'A', 'XAUUSD', '0.10');", Ok},
        {"INSERT INTO strategy_instance_accounts VALUES ('si', 'acc', 'D', 'XAUUSD', '0.10');", Check},
        {"INSERT INTO strategy_instance_accounts VALUES ('si', 'nobody', 'A', 'XAUUSD', '0.10');", Foreign},
        {"INSERT INTO strategy_instance_accounts VALUES ('si', 'acc', 'B', 'X', '1');"
         "INSERT INTO strategy_instance_accounts VALUES ('si', 'acc', 'B', 'Y', '1');", PrimaryKey},
        {"UPDATE execution_sets SET status = 'Open';", Check},
        {"UPDATE execution_sets SET direction = 'ALongBShort';", Ok},
        {"UPDATE execution_sets SET direction = 'Long';", Check},
        {"INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at)"
         " VALUES ('set1b', 'si', 1, 'Closed', 't', 't');", Unique},
        // One set in flight per instance; finished ones do not count.
        {"INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at)"
         " VALUES ('set2', 'si', 2, 'Hedging', 't', 't');"
         "INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at)"
         " VALUES ('set3', 'si', 3, 'Opening', 't', 't');", Unique},
        {"INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at)"
         " VALUES ('set2', 'si', 2, 'ManualIntervention', 't', 't');"
         "INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at)"
         " VALUES ('set3', 'si', 3, 'Failed', 't', 't');"
         "INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at)"
         " VALUES ('set4', 'si', 4, 'Pending', 't', 't');", Ok},
        {"UPDATE orders SET side = 'Short';", Check},
        {"UPDATE orders SET role = 'a';", Check},
        {"UPDATE orders SET status = 'Filled';", Check},
        {"UPDATE orders SET status = 'ModifyTpSlFailed';", Ok},
        {"UPDATE orders SET account_id = 'nobody';", Foreign},
        {"INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side,"
         " requested_volume, status, platform_order_id, created_at, updated_at)"
         " VALUES ('o2', 'set1', 'si', 'acc', 'B', 'XAUUSD', 'Sell', '0.10', 'Opened', 'T1', 't', 't');", Unique},
        // A ticket is unique per account among the orders that may still be open only: a closed or
        // refused order gives its number up, and a finished order cannot be opened again onto it.
        {"UPDATE orders SET status = 'Closed';"
         "INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side,"
         " requested_volume, status, platform_order_id, created_at, updated_at)"
         " VALUES ('o2', 'set1', 'si', 'acc', 'B', 'XAUUSD', 'Sell', '0.10', 'Opened', 'T1', 't', 't');", Ok},
        {"UPDATE orders SET status = 'OpenFailed';"
         "INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side,"
         " requested_volume, status, platform_order_id, created_at, updated_at)"
         " VALUES ('o2', 'set1', 'si', 'acc', 'B', 'XAUUSD', 'Sell', '0.10', 'Closed', 'T1', 't', 't');", Ok},
        {"UPDATE orders SET status = 'CloseFailed';"
         "INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side,"
         " requested_volume, status, platform_order_id, created_at, updated_at)"
         " VALUES ('o2', 'set1', 'si', 'acc', 'B', 'XAUUSD', 'Sell', '0.10', 'Opened', 'T1', 't', 't');", Unique},
        {"UPDATE orders SET status = 'Closed';"
         "INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side,"
         " requested_volume, status, platform_order_id, created_at, updated_at)"
         " VALUES ('o2', 'set1', 'si', 'acc', 'B', 'XAUUSD', 'Sell', '0.10', 'Opened', 'T1', 't', 't');"
         "UPDATE orders SET status = 'Opened' WHERE id = 'o1';", Unique},
        {"INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side,"
         " requested_volume, status, client_order_id, created_at, updated_at)"
         " VALUES ('o2', 'set1', 'si', 'acc', 'B', 'XAUUSD', 'Sell', '0.10', 'Opened', 'C1', 't', 't');", Unique},
        // Several orders without tickets or client ids are fine.
        {"INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side,"
         " requested_volume, status, created_at, updated_at)"
         " VALUES ('o2', 'set1', 'si', 'acc', 'B', 'XAUUSD', 'Sell', '0.10', 'Pending', 't', 't'),"
         " ('o3', 'set1', 'si', 'acc', 'C', 'XAUUSD', 'Sell', '0.10', 'Pending', 't', 't');", Ok},
        {"INSERT INTO strategy_events (strategy_instance_id, seq, occurred_at, kind, level) VALUES ('si', 1, 't', 'k', 'Information');", Ok},
        {"INSERT INTO strategy_events (strategy_instance_id, seq, occurred_at, kind, level) VALUES ('si', 1, 't', 'k', 'Info');", Check},
        {"INSERT INTO strategy_events (strategy_instance_id, seq, occurred_at, kind, level) VALUES ('si', 1, 't', 'k', 'Error');"
         "INSERT INTO strategy_events (strategy_instance_id, seq, occurred_at, kind, level) VALUES ('si', 1, 't', 'k', 'Error');", Unique},
        {"INSERT INTO strategy_events (strategy_instance_id, order_id, seq, occurred_at, kind, level) VALUES ('si', 'o9', 1, 't', 'k', 'Debug');", Foreign},
        {"INSERT INTO equity_snapshots VALUES ('acc', 't1', '1', '1', '0', '1', '0');"
         "INSERT INTO equity_snapshots VALUES ('acc', 't1', '2', '2', '0', '2', '0');", PrimaryKey},
        {"INSERT INTO connection_intervals VALUES ('ci', 'acc', 't', NULL, 'Connected', NULL);", Ok},
        {"INSERT INTO connection_intervals VALUES ('ci', 'acc', 't', NULL, 'Online', NULL);", Check},
        {"INSERT INTO connection_intervals VALUES (NULL, 'acc', 't', NULL, 'Unknown', NULL);", NotNull},
    };
    for (const Case& c : cases) {
        // The SQL text serves as the label of a failure, since the cases have no names.
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(Outcome(c.sql), c.code);
    }
}

// SQLite uses a partial index only if the query's WHERE clause implies the index's own. This asks
// the planner which index it picks, so a reworded index condition that no longer matches the
// queries is caught.
TEST_F(Constraints, PartialIndexesServeTheQueriesTheyWereMadeFor) {
    struct Case {
        const char* query;
        const char* index;
    };
    // The planner does not work out that 'Hedging' lies outside the NOT IN list, so the first
    // query states both terms. For the second, idx_connection_intervals_account_time also starts
    // with account_id and could serve it; the case pins the choice of the partial index.
    const Case cases[] = {
        {"SELECT id FROM strategy_instances WHERE status NOT IN ('Finished', 'Failed', 'Interrupted', 'Cancelled') AND status = 'Hedging'",
         "idx_strategy_instances_status"},
        {"SELECT id FROM connection_intervals WHERE account_id = 'acc' AND ended_at IS NULL", "idx_connection_intervals_account_open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // EXPLAIN QUERY PLAN describes the query without running it, so the rows in the tables do
        // not matter to the check.
        Statement plan(db, std::string("EXPLAIN QUERY PLAN ") + c.query);
        // A plan has one row per step, with its description in the fourth column, hence index 3
        // below. All steps are joined, so the index may appear in any of them.
        std::string details;
        while (plan.Step()) details += plan.GetString(3) + "\n";
        // This is a plain substring search: an index whose name merely begins with the expected
        // one would match too. On failure the whole plan is printed.
        EXPECT_NE(details.find(c.index), std::string::npos) << details;
    }
}

} // namespace
