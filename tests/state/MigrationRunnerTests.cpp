/*
 * Runs the state database migrations on in-memory databases, from versions 3, 7, 8 and 9 as well
 * as from an empty file, and checks the schema, the rows and the stamped version afterwards. A
 * test usually brings the file to an old version, plants rows that fit that schema, calls
 * ApplyMigrations and reads the result with plain SQL. EditableScripts swaps single scripts to
 * force failures: versions 9 to 11 must roll back as a whole, while the earlier scripts keep what
 * ran before the error. StatementTrace shows which statements the runner sends when it has nothing
 * to do or refuses the file.
 */
#include "StateTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/Core/StateException.h"
#include "Norv/Vorerev/Core/StateMigrationFailedException.h"
#include "Norv/Vorerev/Core/StateSchemaTooNewException.h"
#include "Norv/Vorerev/State/StateMigrationRunner.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;
using Norv::Vorerev::Core::StateException;
using Norv::Vorerev::Core::StateMigrationFailedException;
using Norv::Vorerev::Core::StateSchemaTooNewException;
using Norv::Vorerev::State::StateMigrationRunner;
using namespace Norv::Vorerev::State::Testing;

// Compared word for word with the exception. The schema named as preserved is the one before the
// failing script.
const char* const V009Message =
    "V009 strategy layered-lifecycle migration failed and was rolled back. The database is preserved at "
    "schema V008; the next launch will retry.";
const char* const V010Message =
    "V010 order ticket index migration failed and was rolled back. The database is preserved at schema "
    "V009; the next launch will retry.";

// Turns each row into one string, with the columns joined by a bar and NULL written as <null>. A
// row of 'a', an empty text and NULL gives "a||<null>", so empty and absent values stay distinct
// in the comparisons.
std::vector<std::string> Rows(Connection& db, const std::string& sql) {
    Statement s(db, sql);
    std::vector<std::string> rows;
    while (s.Step()) {
        std::string row;
        for (int i = 0; i < s.ColumnCount(); ++i) row += (i ? "|" : "") + s.GetNullableString(i).value_or("<null>");
        rows.push_back(row);
    }
    return rows;
}

// Creates the template 'tpl' that InsertInstance refers to, so it has to be called first.
void InsertTemplate(Connection& db) {
    db.Execute("INSERT INTO strategy_templates (id, type_code, display_name, version, default_config_json, created_at, updated_at)"
               " VALUES ('tpl', 'multi_account_hedge_arbitrage', 'T', 1, '{}', 't', 't');");
}

// Names no column that version 9 adds, so the same helper works on a version 8 and a version 9
// schema. The migration or the column defaults supply the rest.
void InsertInstance(Connection& db, const std::string& id, const std::string& status) {
    Statement s(db, "INSERT INTO strategy_instances (id, template_id, type_code, config_snapshot_json, status, created_at, updated_at)"
                    " VALUES ($id, 'tpl', 'multi_account_hedge_arbitrage', '{}', $status, 't', 't');");
    s.Bind("id", id);
    s.Bind("status", status);
    s.ExecuteNonQuery();
}

// A ledger as version 9 left it: the ticket unique per account over every order.
void MigrateToNine(Connection& db) {
    MigrateTo(db, 8);
    // Calls the one step directly, because ApplyMigrations would carry on to version 11.
    StateMigrationRunner().EnsureStrategyLayeredLifecycleColumns(db);
}

// Inserts an order of set "set" given as "id|account|ticket or empty|status".
void InsertOrder(Connection& db, const std::string& order) {
    std::vector<std::string> field;
    std::string rest = order;
    // Cuts one field off the front per round; the rest after the last bar is added below.
    // "no-ticket|acc-a||Pending" gives "no-ticket", "acc-a", an empty field and "Pending".
    for (std::size_t cut; (cut = rest.find('|')) != std::string::npos; rest.erase(0, cut + 1))
        field.push_back(rest.substr(0, cut));
    field.push_back(rest);
    Statement s(db, "INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, platform_order_id,"
                    " symbol, side, requested_volume, status, profit, created_at, updated_at)"
                    " VALUES ($id, 'set', 'si', $account, 'A', $ticket, 'XAUUSD', 'Buy', '0.10', $status, '1.50', 't', 't');");
    s.Bind("id", field.at(0));
    s.Bind("account", field.at(1));
    // An empty ticket is bound as NULL. SQLite treats NULLs as different from each other in a
    // unique index, so orders without a ticket do not clash.
    s.Bind("ticket", field.at(2).empty() ? std::optional<std::string>() : std::optional<std::string>(field.at(2)));
    // The at() calls throw when an order string has fewer than four fields, so a mistyped test row
    // does not go in half filled.
    s.Bind("status", field.at(3));
    s.ExecuteNonQuery();
}

// Two accounts, one instance with one set, and its orders.
void InsertLedger(Connection& db, const std::vector<std::string>& orders) {
    // Parents go in before children: template, instance, accounts and set, then the orders that
    // point to them. The ids 'si' and 'set' are fixed because InsertOrder writes them literally.
    InsertTemplate(db);
    InsertInstance(db, "si", "Hedging");
    db.Execute("INSERT INTO broker_accounts (id, display_name, company_name, platform, server, login, created_at, updated_at)"
               " VALUES ('acc-a', 'A', 'C', 'mt4', 's', '1', 't', 't'), ('acc-b', 'B', 'C', 'mt4', 's', '2', 't', 't');"
               "INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at)"
               " VALUES ('set', 'si', 1, 'Hedging', 't', 't');");
    for (const std::string& order : orders) InsertOrder(db, order);
}

// Records every statement the connection runs.
class StatementTrace {
public:
    // SQLite keeps this address as the callback context, so the object must stay in place and go
    // before the connection does. Declaring it after the connection in a test ensures that order.
    explicit StatementTrace(Connection& db) : m_db(db) {
        sqlite3_trace_v2(db.Handle(), SQLITE_TRACE_STMT, &StatementTrace::OnTrace, this);
    }
    // An empty mask and no callback switch tracing off, so SQLite holds no pointer to an object
    // that is gone.
    ~StatementTrace() { sqlite3_trace_v2(m_db.Handle(), 0, nullptr, nullptr); }
    const std::vector<std::string>& Statements() const { return m_statements; }

private:
    static int OnTrace(unsigned, void* self, void* stmt, void*) {
        // For this event the third argument is the statement being started. Its SQL text is
        // copied, since the statement may be finalized long before the test looks at the list.
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        static_cast<StatementTrace*>(self)->m_statements.emplace_back(sql ? sql : "");
        return 0;
    }
    Connection& m_db;
    std::vector<std::string> m_statements;
};

TEST(MigrationRunner, FromVersionThreeTheLegacyTablesGoAndNothingIsCarriedOver) {
    Connection db(":memory:");
    MigrateTo(db, 3);
    ASSERT_EQ(StateMigrationRunner::GetUserVersion(db), 3);
    // Each legacy table gets a row, so the drop is tried on tables with content and a row carried
    // over would show up later.
    db.Execute("INSERT INTO accounts (id, name, platform, server, login, created_at, updated_at, account_name, server_address)"
               " VALUES ('a1', 'n', 'mt4', 's', 'l', 't', 't', 'acct', '1.2.3.4');"
               "INSERT INTO runs (id, strategy_type, strategy_snap, accounts_json, state, started_at)"
               " VALUES ('r1', 'x', '{}', '[]', 'RUNNING', 't');"
               "INSERT INTO run_events (run_id, seq, occurred_at, kind, level) VALUES ('r1', 1, 't', 'k', 'Info');");

    StateMigrationRunner().ApplyMigrations(db);

    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
    const auto tables = Names(db, "table");
    for (const char* legacy : {"accounts", "runs", "run_events"}) EXPECT_FALSE(tables.contains(legacy)) << legacy;
    EXPECT_FALSE(Names(db, "index").contains("idx_runs_state"));
    EXPECT_FALSE(Names(db, "index").contains("idx_run_events_run_seq"));
    // The old account must not reappear as a broker account.
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM broker_accounts;"), 0);
    // The total catches a leftover or extra table that the three named checks would miss. A
    // database migrated from nothing has the same nine.
    EXPECT_EQ(tables.size(), 9U);
}

TEST(MigrationRunner, VersionSevenBackfillsServerAddressesFromTheSingleAddress) {
    Connection db(":memory:");
    MigrateTo(db, 7);
    // Four kinds of old value: a real address, spaces only, empty text and NULL.
    db.Execute("INSERT INTO broker_accounts (id, display_name, company_name, platform, server, server_address, login, created_at, updated_at) VALUES"
               " ('addr', 'A', 'C', 'mt4', 's', '10.0.0.1:443', '1', 't', 't'),"
               " ('blank', 'B', 'C', 'mt4', 's', '   ', '2', 't', 't'),"
               " ('empty', 'E', 'C', 'mt4', 's', '', '3', 't', 't'),"
               " ('null', 'N', 'C', 'mt4', 's', NULL, '4', 't', 't');");

    StateMigrationRunner().ApplyMigrations(db);

    // Just the real address becomes a one-element JSON list; the other three get an empty list.
    // The old column keeps its content exactly, including the three spaces and the NULL.
    EXPECT_EQ(Rows(db, "SELECT id, server_addresses, server_address FROM broker_accounts ORDER BY id;"),
              (std::vector<std::string>{"addr|[\"10.0.0.1:443\"]|10.0.0.1:443", "blank|[]|   ", "empty|[]|",
                                        "null|[]|<null>"}));
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
}

TEST(MigrationRunner, VersionSevenThatAlreadyHasServerAddressesOnlyGetsTheFallbackColumn) {
    Connection db(":memory:");
    MigrateTo(db, 7);
    // Builds a version 7 file that already has the new list column but lacks the old single one,
    // with a list already filled in.
    db.Execute("ALTER TABLE broker_accounts DROP COLUMN server_address;"
               "ALTER TABLE broker_accounts ADD COLUMN server_addresses TEXT NOT NULL DEFAULT '[]';"
               "INSERT INTO broker_accounts (id, display_name, company_name, platform, server, login, created_at, updated_at, server_addresses)"
               " VALUES ('a', 'A', 'C', 'mt4', 's', '1', 't', 't', '[\"h:1\",\"h:2\"]');");
    StateMigrationRunner runner;

    // Called directly rather than through ApplyMigrations, so the version this step stamps can be
    // seen before later steps raise it.
    runner.EnsureBrokerAccountServerAddresses(db);

    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 8);
    // The stored list must survive: running the backfill here would replace two entries with
    // something derived from a column that was not there. The added column starts as NULL.
    EXPECT_EQ(Rows(db, "SELECT id, server_addresses, server_address FROM broker_accounts;"),
              (std::vector<std::string>{"a|[\"h:1\",\"h:2\"]|<null>"}));
    // The upper-case name shows that the returned set ignores case, as SQLite does for column
    // names.
    EXPECT_TRUE(StateMigrationRunner::ReadColumnNames(db, "broker_accounts").contains("SERVER_ADDRESS"));
}

TEST(MigrationRunner, VersionEightInstancesAllReadAsEnded) {
    Connection db(":memory:");
    MigrateTo(db, 8);
    InsertTemplate(db);
    // The first five statuses mean a run that had not ended and become Interrupted; the other four
    // are final already and stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"Configuring", "Interrupted"}, {"WaitingEntry", "Interrupted"}, {"Hedging", "Interrupted"},
        {"Paused", "Interrupted"},      {"Stopping", "Interrupted"},     {"Finished", "Finished"},
        {"Failed", "Failed"},           {"Cancelled", "Cancelled"},      {"Interrupted", "Interrupted"},
    };
    // The old status is part of the id, so the checks below can find each row after its status has
    // changed.
    for (const auto& [before, after] : cases) InsertInstance(db, std::string("si-") + before, before);

    StateMigrationRunner().ApplyMigrations(db);

    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        Statement s(db, "SELECT status, lifecycle, run_phase, strategy_contract_version FROM strategy_instances WHERE id = $id;");
        s.Bind("id", std::string("si-") + before);
        ASSERT_TRUE(s.Step());
        EXPECT_EQ(s.GetString(0), after);
        EXPECT_EQ(s.GetString(1), "Ended");
        // An ended instance has no run phase, and no contract version is made up for old rows.
        EXPECT_TRUE(s.IsNull(2));
        EXPECT_TRUE(s.IsNull(3));
    }
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
}

TEST(MigrationRunner, VersionEightThatAlreadyHasLifecycleOnlyEnsuresTheOrderIndexes) {
    Connection db(":memory:");
    MigrateTo(db, 8);
    // A version 8 file with two of the later columns and one of the order indexes already in
    // place. The contract version column is left out on purpose, as a sign of whether the full
    // script ran.
    db.Execute("ALTER TABLE strategy_instances ADD COLUMN lifecycle TEXT NOT NULL DEFAULT 'Ended';"
               "ALTER TABLE strategy_instances ADD COLUMN run_phase TEXT NULL;"
               "CREATE INDEX idx_orders_account_id ON orders(account_id);");
    InsertTemplate(db);
    db.Execute("INSERT INTO strategy_instances (id, template_id, type_code, config_snapshot_json, status, created_at, updated_at, lifecycle, run_phase)"
               " VALUES ('si', 'tpl', 'multi_account_hedge_arbitrage', '{}', 'Hedging', 't', 't', 'Live', 'Hedging');");

    StateMigrationRunner().ApplyMigrations(db);

    // The full script would have turned this row into Interrupted and Ended; Hedging and Live show
    // that it was left alone.
    EXPECT_EQ(Rows(db, "SELECT status, lifecycle, run_phase FROM strategy_instances;"),
              (std::vector<std::string>{"Hedging|Live|Hedging"}));
    // One index existed and one did not, so the step must accept the first and still create the
    // second.
    EXPECT_TRUE(Names(db, "index").contains("idx_orders_account_id"));
    EXPECT_TRUE(Names(db, "index").contains("idx_orders_strategy_instance_id"));
    // Still missing although the version moves on, which proves that the column script was
    // skipped.
    EXPECT_FALSE(StateMigrationRunner::ReadColumnNames(db, "strategy_instances").contains("strategy_contract_version"));
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
}

TEST(MigrationRunner, AFailingVersionNineStatementRollsEverythingBackToEight) {
    Connection db(":memory:");
    MigrateTo(db, 8);
    InsertTemplate(db);
    InsertInstance(db, "si", "Hedging");
    auto scripts = std::make_shared<EditableScripts>();
    // The first two columns are added before the failing statement; the rollback must undo them.
    std::string script = EmbeddedScript("V009_strategy_layered_lifecycle.sql");
    const std::string marker = "ALTER TABLE strategy_instances ADD COLUMN strategy_contract_version";
    // If the marker is no longer in the script, find returns npos and insert throws, so the test
    // cannot go on with an unbroken script.
    script.insert(script.find(marker), "UPDATE no_such_table SET x = 1;\n");
    scripts->Replace("V009_strategy_layered_lifecycle.sql", script);
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();

    try {
        StateMigrationRunner(logger, scripts).ApplyMigrations(db);
        FAIL() << "expected StateMigrationFailedException";
    } catch (const StateSchemaTooNewException&) {
        // A too-new error is ruled out before the next handler, which therefore cannot accept one
        // by mistake.
        FAIL() << "wrong kind";
    } catch (const StateMigrationFailedException& e) {
        EXPECT_EQ(e.Message(), V009Message);
        // Must stop the test when empty, because rethrowing a null exception_ptr is undefined
        // behaviour.
        ASSERT_TRUE(e.InnerException());
        try {
            // Rethrowing is the way to look inside an exception_ptr. The inner error has to be
            // SQLite's own and name the table, so the real reason is not lost behind the general
            // message.
            std::rethrow_exception(e.InnerException());
        } catch (const Norv::Sqlite::SqliteException& inner) {
            EXPECT_NE(inner.SqliteMessage().find("no_such_table"), std::string::npos);
        }
    }

    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 8);
    const auto columns = StateMigrationRunner::ReadColumnNames(db, "strategy_instances");
    for (const char* added : {"lifecycle", "run_phase", "strategy_contract_version"}) EXPECT_FALSE(columns.contains(added)) << added;
    EXPECT_EQ(Rows(db, "SELECT status FROM strategy_instances;"), (std::vector<std::string>{"Hedging"}));
    // Autocommit is on again only when no transaction is open. One left behind would also swallow
    // later writes on this connection.
    EXPECT_TRUE(db.IsAutocommit());
    auto logged = logger->Single(2);
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->Level, Norv::Base::LogLevel::Error);
    EXPECT_EQ(logged->EventId.Name, "LogV009MigrationRolledBack");
    EXPECT_TRUE(logged->Exception);
    EXPECT_TRUE(logger->ByEventId(3).empty());

    // The next attempt, with the real script, succeeds.
    StateMigrationRunner().ApplyMigrations(db);
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
}

TEST(MigrationRunner, VersionNineLedgerKeepsEveryOrderAndItsTicketIsThenUniqueOnlyAmongOpenOrders) {
    Connection db(":memory:");
    MigrateToNine(db);
    ASSERT_EQ(StateMigrationRunner::GetUserVersion(db), 9);
    ASSERT_TRUE(Names(db, "index").contains("ux_orders_account_platform_order"));
    // Ticket 100000 is used on both accounts, which the per-account index allows. The closed and
    // the refused order hold the tickets that are given out again below.
    InsertLedger(db, {"closed|acc-a|100000|Closed", "refused|acc-a|100001|OpenFailed", "open|acc-a|100002|Opened",
                      "other-account|acc-b|100000|Opened", "no-ticket|acc-a||Pending"});
    // Every order kept as it was, with a closed volume not known.
    const auto before = Rows(db, "SELECT *, NULL FROM orders ORDER BY id;");

    StateMigrationRunner().ApplyMigrations(db);

    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
    // The extra NULL selected above stands for the closed volume. The comparison therefore relies
    // on the new column being the last one in the table.
    EXPECT_EQ(Rows(db, "SELECT * FROM orders ORDER BY id;"), before);
    EXPECT_FALSE(Names(db, "index").contains("ux_orders_account_platform_order"));
    EXPECT_TRUE(Names(db, "index").contains("ux_orders_account_open_platform_order"));
    EXPECT_EQ(db.ExecuteScalarText("PRAGMA integrity_check;"), "ok");

    struct Case {
        const char* order;
        bool stored;
    };
    // On acc-a, 100000 belongs to a closed order and 100001 to a refused one, so both may be used
    // again. 100002 is still open there and is refused, but the same number is free on acc-b.
    const Case cases[] = {
        {"reissued-after-close|acc-a|100000|Submitted", true},
        {"reissued-after-refusal|acc-a|100001|Opened", true},
        {"duplicate-open|acc-a|100002|Opened", false},
        {"second-on-other-account|acc-b|100002|Opened", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // Each probe runs inside its own savepoint, so every case meets the ledger as it was
        // migrated and not the rows of former cases.
        db.Execute("SAVEPOINT probe;");
        // Stays zero when the insert goes through, so one comparison covers both outcomes.
        int code = 0;
        try {
            InsertOrder(db, c.order);
        } catch (const Norv::Sqlite::SqliteException& e) {
            code = e.ExtendedResultCode();
        }
        EXPECT_EQ(code, c.stored ? 0 : SQLITE_CONSTRAINT_UNIQUE);
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE removes it. Both
        // work after a refused insert too, because a constraint error undoes just its own
        // statement.
        db.Execute("ROLLBACK TO probe; RELEASE probe;");
    }
}

TEST(MigrationRunner, AFailingVersionTenKeepsTheOldTicketIndexAtNineAndTheNextRunRetries) {
    Connection db(":memory:");
    MigrateToNine(db);
    InsertLedger(db, {"closed|acc-a|100000|Closed"});
    auto scripts = std::make_shared<EditableScripts>();
    // The old index is dropped before the failing statement; the rollback must bring it back.
    scripts->Replace("V010_orders_open_ticket_unique.sql",
                     EmbeddedScript("V010_orders_open_ticket_unique.sql") + "\nSELECT * FROM no_such_table;");
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();

    try {
        StateMigrationRunner(logger, scripts).ApplyMigrations(db);
        FAIL() << "expected StateMigrationFailedException";
    } catch (const StateMigrationFailedException& e) {
        EXPECT_EQ(e.Message(), V010Message);
        EXPECT_TRUE(e.InnerException());
    }

    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 9);
    // Old index present and new one absent: the ledger must not be left with both or with neither,
    // or the ticket rule would not fit the version.
    EXPECT_TRUE(Names(db, "index").contains("ux_orders_account_platform_order"));
    EXPECT_FALSE(Names(db, "index").contains("ux_orders_account_open_platform_order"));
    EXPECT_EQ(Rows(db, "SELECT id, status FROM orders;"), (std::vector<std::string>{"closed|Closed"}));
    // No transaction may stay open, since the retry below uses the same connection.
    EXPECT_TRUE(db.IsAutocommit());
    auto logged = logger->Single(5);
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->EventId.Name, "LogV010MigrationRolledBack");
    EXPECT_EQ(logged->Level, Norv::Base::LogLevel::Error);
    EXPECT_TRUE(logger->ByEventId(6).empty());

    // A new runner with the real scripts finishes on the file the failure left, with no repair in
    // between.
    StateMigrationRunner().ApplyMigrations(db);
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
    EXPECT_TRUE(Names(db, "index").contains("ux_orders_account_open_platform_order"));
}

// A ledger from before the closed volume was stored: its orders keep every figure, and their
// closed volume reads as not known. A failing version 11 leaves the file at 10 with its rows,
// and the next run adds the column.
TEST(MigrationRunner, VersionElevenKeepsTheOrdersOfATenFileAndAFailureLeavesItAtTen) {
    Connection db(":memory:");
    MigrateToNine(db);
    InsertLedger(db, {"part|acc-a|100000|Closing", "done|acc-b|100001|Closed"});

    auto scripts = std::make_shared<EditableScripts>();
    // The failing query comes after the real script, so the column has been added by then and the
    // rollback has something to undo.
    scripts->Replace("V011_orders_closed_volume.sql",
                     EmbeddedScript("V011_orders_closed_volume.sql") + "\nSELECT * FROM no_such_table;");
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
    EXPECT_THROW(StateMigrationRunner(logger, scripts).ApplyMigrations(db), StateMigrationFailedException);
    // The file started at 9, so version 10 was applied and kept. Each of these steps commits on
    // its own, and a later failure takes back just its own work.
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 10);
    EXPECT_FALSE(StateMigrationRunner::ReadColumnNames(db, "orders").contains("closed_volume"));
    ASSERT_TRUE(logger->Single(12));
    EXPECT_EQ(logger->Single(12)->EventId.Name, "LogV011MigrationRolledBack");

    StateMigrationRunner().ApplyMigrations(db);
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
    // The order in Closing gets no closed volume either: the column stays NULL, which coalesce
    // shows as 'none', and nothing is estimated from the status.
    EXPECT_EQ(Rows(db, "SELECT id, status, profit, coalesce(closed_volume, 'none') FROM orders ORDER BY id;"),
              (std::vector<std::string>{"done|Closed|1.50|none", "part|Closing|1.50|none"}));
}

TEST(MigrationRunner, ACancellationInsideVersionNineIsReportedAsAMigrationFailure) {
    Connection db(":memory:");
    MigrateTo(db, 8);
    auto scripts = std::make_shared<EditableScripts>();
    std::stop_source stop;
    // The stop arrives while the script is read, so it is seen inside the transaction.
    scripts->OnOpen([&](std::string_view name) {
        // The full resource name is longer than the file name, hence the test on its end.
        if (name.ends_with("V009_strategy_layered_lifecycle.sql")) stop.request_stop();
    });
    // The caller sees the same exception type as for a failing statement, not a separate one for
    // cancellation.
    EXPECT_THROW(StateMigrationRunner(nullptr, scripts).ApplyMigrations(db, stop.get_token()), StateMigrationFailedException);
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 8);
    // The missing column shows that the version 9 changes did not stay behind.
    EXPECT_FALSE(StateMigrationRunner::ReadColumnNames(db, "strategy_instances").contains("lifecycle"));
}

TEST(MigrationRunner, AtTheCurrentVersionOnlyTheVersionIsRead) {
    Connection db(":memory:");
    StateMigrationRunner().ApplyMigrations(db);
    auto scripts = std::make_shared<EditableScripts>();
    // Attached after the first run, so the list holds just what the second run sends.
    StatementTrace trace(db);
    StateMigrationRunner(nullptr, scripts).ApplyMigrations(db);
    // The exact list shows that an up-to-date file gets no transaction, no schema query and no
    // write at startup.
    EXPECT_EQ(trace.Statements(), (std::vector<std::string>{"PRAGMA user_version;"}));
    // The scripts are not opened either, as the version alone decides.
    EXPECT_EQ(scripts->Opens("V001_initial.sql"), 0);
}

TEST(MigrationRunner, NewerSchemasAreRefusedWithoutAnyChange) {
    // 12 is the first version above the supported 11, so it catches a limit that is off by one.
    for (int version : {12, 13, 1000}) {
        SCOPED_TRACE(version);
        Connection db(":memory:");
        // The extra table makes a change to a refused file visible, and the version is set in the
        // same call.
        db.Execute("CREATE TABLE keep (x); INSERT INTO keep VALUES (1); PRAGMA user_version = " + std::to_string(version) + ";");
        StatementTrace trace(db);
        try {
            StateMigrationRunner().ApplyMigrations(db);
            FAIL() << "expected StateSchemaTooNewException";
        } catch (const StateSchemaTooNewException& e) {
            EXPECT_EQ(e.Message(), "state.db schema version " + std::to_string(version) +
                                       " is newer than this build supports (max 11); the database is preserved and the app must be updated.");
        }
        // Checked before the helpers below, because their own queries run on the traced connection
        // and would be counted too.
        EXPECT_EQ(trace.Statements().size(), 1U);
        EXPECT_EQ(Names(db, "table"), (std::set<std::string>{"keep"}));
        // The version must not be lowered to 11, or an older build would later open a file it does
        // not understand.
        EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), version);
    }
}

TEST(MigrationRunner, ANegativeVersionCountsAsZero) {
    Connection db(":memory:");
    // SQLite stores this number as a signed integer, so a negative value is possible. It must lead
    // to the full run from the first script, with the same nine tables as a new file.
    db.Execute("PRAGMA user_version = -3;");
    StateMigrationRunner().ApplyMigrations(db);
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 11);
    EXPECT_EQ(Names(db, "table").size(), 9U);
}

TEST(MigrationRunner, AFailingPlainScriptStopsWithTheDatabaseErrorAndKeepsEarlierSteps) {
    Connection db(":memory:");
    auto scripts = std::make_shared<EditableScripts>();
    // The first statement works, the second is a syntax error, and the third, which would stamp
    // version 6, is not reached.
    scripts->Replace("V006_equity_history.sql", "CREATE TABLE equity_snapshots (x);\nCREATE TABLE broken (;\nPRAGMA user_version = 6;");
    // The plain scripts let SQLite's own exception through; the wrapping into a migration failure
    // is for the versions that roll back.
    EXPECT_THROW(StateMigrationRunner(nullptr, scripts).ApplyMigrations(db), Norv::Sqlite::SqliteException);
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(db), 5);
    // The table made before the error is still there although the version stays at 5, since no
    // transaction surrounds this script.
    EXPECT_TRUE(Names(db, "table").contains("equity_snapshots"));
}

TEST(MigrationRunner, ScriptsAreFoundByTheEndOfTheirResourceName) {
    for (const char* file : {"V001_initial.sql", "V002_account_name.sql", "V003_account_server_address.sql",
                             "V004_strategy_v2_create.sql", "V005_strategy_v2_drop_legacy.sql", "V006_equity_history.sql",
                             "V007_orders_economics.sql", "V008_account_server_addresses.sql",
                             "V009_strategy_layered_lifecycle.sql", "V010_orders_open_ticket_unique.sql",
                             "V011_orders_closed_volume.sql"}) {
        SCOPED_TRACE(file);
        std::string text = StateMigrationRunner().ReadMigration(file);
        EXPECT_FALSE(text.empty());
        // A UTF-8 signature at the start of a script must be removed before the text goes to
        // SQLite.
        EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos);
    }
    // Scripts 1 to 8 stamp their own version; 9 to 11 have neither a version nor a transaction statement.
    EXPECT_NE(StateMigrationRunner().ReadMigration("V008_account_server_addresses.sql").find("PRAGMA user_version = 8;"), std::string::npos);
    for (const char* file : {"V009_strategy_layered_lifecycle.sql", "V010_orders_open_ticket_unique.sql",
                             "V011_orders_closed_volume.sql"}) {
        // Split first, so BEGIN and COMMIT count just at the start of a statement. These scripts
        // run inside the runner's transaction: a COMMIT in one would end it early, and a later
        // error could no longer undo the earlier statements.
        for (const std::string& statement : StateMigrationRunner::SplitSqlStatements(StateMigrationRunner().ReadMigration(file))) {
            EXPECT_EQ(statement.find("user_version"), std::string::npos) << statement;
            EXPECT_FALSE(statement.starts_with("BEGIN") || statement.starts_with("COMMIT")) << statement;
        }
    }
}

TEST(MigrationRunner, ScriptLookupFailuresAndSignature) {
    auto scripts = std::make_shared<EditableScripts>();
    scripts->Remove("V004_strategy_v2_create.sql");
    // Without a text the script is still listed but cannot be opened, which has a message of its
    // own, unlike the removed one above.
    scripts->Replace("V005_strategy_v2_drop_legacy.sql", std::nullopt);
    scripts->Replace("V006_equity_history.sql", "\xEF\xBB\xBF-- signed\nSELECT 1;");
    // A name that only contains the file name elsewhere, or differs in case, is no match.
    scripts->Remove("V007_orders_economics.sql");
    StateMigrationRunner runner(nullptr, scripts);

    struct Case {
        const char* file;
        const char* message;
    };
    // "equity_history.sql" is the tail of a script that exists and is still reported missing, so a
    // bare comparison of endings is not enough. "v006" differs from the real name in case alone.
    const Case failures[] = {
        {"V004_strategy_v2_create.sql", "Missing embedded state migration 'V004_strategy_v2_create.sql'."},
        {"V005_strategy_v2_drop_legacy.sql", "Unable to open embedded state migration 'V005_strategy_v2_drop_legacy.sql'."},
        {"v006_equity_history.sql", "Missing embedded state migration 'v006_equity_history.sql'."},
        {"equity_history.sql", "Missing embedded state migration 'equity_history.sql'."},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.file);
        try {
            runner.ReadMigration(c.file);
            ADD_FAILURE() << "expected StateException";
        } catch (const StateMigrationFailedException&) {
            // This handler stands before the general one, so a migration failure cannot pass as a
            // plain StateException. A script that cannot be found is not a failed migration and
            // promises no rollback or retry.
            ADD_FAILURE() << "must not be a migration failure";
        } catch (const StateException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // Just the three signature bytes are gone; the comment and the line break stay.
    EXPECT_EQ(runner.ReadMigration("V006_equity_history.sql"), "-- signed\nSELECT 1;");
}

TEST(MigrationRunner, ColumnNamesAreReadWithABoundTableName) {
    Connection db(":memory:");
    // The quote in the table name would end a string literal early if the name were pasted into
    // the SQL.
    db.Execute("CREATE TABLE \"it's\" (Alpha, beta); CREATE TABLE victim (x);");
    auto names = StateMigrationRunner::ReadColumnNames(db, "it's");
    EXPECT_EQ(names.size(), 2U);
    // Lookup ignores case in both directions: Alpha is found as ALPHA, and beta as Beta.
    EXPECT_TRUE(names.contains("ALPHA"));
    EXPECT_TRUE(names.contains("Beta"));
    // An unknown table gives an empty set, not an exception.
    EXPECT_TRUE(StateMigrationRunner::ReadColumnNames(db, "missing").empty());
    // As a bound value the whole text is just the name of a table that does not exist. The check
    // below confirms that the DROP inside it was not run.
    EXPECT_TRUE(StateMigrationRunner::ReadColumnNames(db, "victim'); DROP TABLE victim; --").empty());
    EXPECT_TRUE(Names(db, "table").contains("victim"));
}

} // namespace
