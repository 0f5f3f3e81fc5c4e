/*
 * Brings a SQLite state database from the version it holds up to the one this build knows.
 * ApplyMigrations reads the version once and runs each due step in ascending order, so a step may
 * count on the tables its predecessors left. Steps 1 to 7 run as whole scripts, 8, 9 and 11 look
 * at the existing columns first, and 9, 10 and 11 run their scripts through RunInOneTransaction.
 * Script text comes from the script source by file name, and a failing step throws, which stops
 * the later ones.
 */
#include "Norv/Vorerev/State/StateMigrationRunner.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Sqlite/Transaction.h"
#include "Norv/Vorerev/Core/StateException.h"
#include "Norv/Vorerev/Core/StateMigrationFailedException.h"
#include "Norv/Vorerev/Core/StateSchemaTooNewException.h"
#include "Norv/Vorerev/State/EmbeddedMigrationScripts.h"
#include "Norv/Vorerev/State/StateLogEvents.h"

namespace Norv::Vorerev::State {

using Norv::Base::LogLevel;
using Norv::Sqlite::Connection;
using Norv::Vorerev::Core::StateException;

// A script run statement by statement inside one transaction that also sets its version; a
// failure rolls all of it back and leaves the database at the version before.
struct TransactionalScript {
    // Matched by ReadMigration against the end of a resource name, so it must be the full file
    // name with its extension.
    const char* FileName;
    std::int64_t Version;
    // Becomes the text of the thrown exception; the two templates below go only to the log.
    const char* FailedMessage;
    const char* RolledBackTemplate;
    const char* RollbackFailedTemplate;
    // Function pointers let the constant tables name an event without building it; they are called
    // only when Error logging is enabled.
    Norv::Base::EventId (*RolledBackEvent)();
    Norv::Base::EventId (*RollbackFailedEvent)();
};

namespace {

// The UTF-8 byte order mark, which ReadMigration strips from the start of a script.
constexpr std::string_view Utf8Signature = "\xEF\xBB\xBF";

// Run only when strategy_instances has no lifecycle column; otherwise
// EnsureStrategyLayeredLifecycleColumns stamps version 9 without it.
constexpr TransactionalScript V009Script{
    "V009_strategy_layered_lifecycle.sql",
    9,
    "V009 strategy layered-lifecycle migration failed and was rolled back. The database is preserved at "
    "schema V008; the next launch will retry.",
    "V009 strategy layered-lifecycle migration failed and was rolled back. The database (live ledger) is "
    "preserved at schema V008 and is NOT deleted; startup fails fast with a controlled migration-failed "
    "error and the next launch will retry.",
    "Rolling back the failed V009 migration transaction itself threw. The transaction is abandoned on "
    "connection close, which also rolls it back.",
    &StateLogEvents::V009MigrationRolledBack,
    &StateLogEvents::V009RollbackFailed,
};

// Unlike V009 and V011, this one runs without a look at the existing columns, on the version
// number alone.
constexpr TransactionalScript V010Script{
    "V010_orders_open_ticket_unique.sql",
    10,
    "V010 order ticket index migration failed and was rolled back. The database is preserved at schema "
    "V009; the next launch will retry.",
    "V010 order ticket index migration failed and was rolled back. The database (live ledger) is preserved "
    "at schema V009 and is NOT deleted; startup fails fast with a controlled migration-failed error and "
    "the next launch will retry.",
    "Rolling back the failed V010 migration transaction itself threw. The transaction is abandoned on "
    "connection close, which also rolls it back.",
    &StateLogEvents::V010MigrationRolledBack,
    &StateLogEvents::V010RollbackFailed,
};

constexpr TransactionalScript V011Script{
    "V011_orders_closed_volume.sql",
    11,
    "V011 order closed-volume migration failed and was rolled back. The database is preserved at schema "
    "V010; the next launch will retry.",
    "V011 order closed-volume migration failed and was rolled back. The database (live ledger) is preserved "
    "at schema V010 and is NOT deleted; startup fails fast with a controlled migration-failed error and "
    "the next launch will retry.",
    "Rolling back the failed V011 migration transaction itself threw. The transaction is abandoned on "
    "connection close, which also rolls it back.",
    &StateLogEvents::V011MigrationRolledBack,
    &StateLogEvents::V011RollbackFailed,
};

// The scripts run whole by the runner, in order; each stamps its own version.
constexpr const char* PlainScripts[] = {
    "V001_initial.sql",
    "V002_account_name.sql",
    "V003_account_server_address.sql",
    "V004_strategy_v2_create.sql",
    "V005_strategy_v2_drop_legacy.sql",
    "V006_equity_history.sql",
    "V007_orders_economics.sql",
};

} // namespace

// Null arguments are replaced here, so the other methods use both members without a null check.
StateMigrationRunner::StateMigrationRunner(std::shared_ptr<Norv::Base::ILogger> logger,
                                           std::shared_ptr<const IMigrationScriptSource> scripts)
    : m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()),
      m_scripts(scripts ? std::move(scripts) : EmbeddedMigrationScripts::Instance()) {}

// A database at version 6 runs V007 from the loop and then steps 8, 9, 10 and 11; one at version
// 10 runs only the closed-volume step.
void StateMigrationRunner::ApplyMigrations(Connection& connection, std::stop_token token) const {
    const std::int64_t version = GetUserVersion(connection, token);
    // Checked before any step, so a database from a newer build is refused without a write.
    if (version > CurrentVersion) {
        throw Norv::Vorerev::Core::StateSchemaTooNewException(
            "state.db schema version " + std::to_string(version) + " is newer than this build supports (max " +
            std::to_string(CurrentVersion) + "); the database is preserved and the app must be updated.");
    }
    // Script n is due while the version is below n; a negative version counts as 0.
    for (std::int64_t script = 1; script <= 7; ++script) {
        // The array starts at 0, so script 1 is entry 0 and script 7 is entry 6.
        if (version < script) RunScript(connection, PlainScripts[script - 1], token);
    }
    // These steps must stay in ascending order, because each stamps its own number: running 9
    // after 10 would leave the file marked 9 and repeat step 10 at the next start.
    if (version < 8) EnsureBrokerAccountServerAddresses(connection, token);
    if (version < 9) EnsureStrategyLayeredLifecycleColumns(connection, token);
    if (version < 10) RunInOneTransaction(connection, V010Script, token);
    if (version < 11) EnsureOrderClosedVolumeColumn(connection, token);
}

// SQLite reports 0 for a file whose version was never set, so a new database gets every step.
std::int64_t StateMigrationRunner::GetUserVersion(Connection& connection, std::stop_token token) {
    return connection.ExecuteScalarInt64("PRAGMA user_version;", std::move(token)).value_or(0);
}

// Looks a script up by the end of its resource name. The ".Migrations." in front makes the whole
// file name match, so "V001_initial.sql" does not pick up a resource ending in
// "OldV001_initial.sql".
std::string StateMigrationRunner::ReadMigration(std::string_view fileName, std::stop_token token) const {
    Norv::Base::ThrowIfCancellationRequested(token);
    const std::string suffix = ".Migrations." + std::string(fileName);
    std::optional<std::string> match;
    bool ambiguous = false;
    for (const std::string& name : m_scripts->ResourceNames()) {
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            // Must come before match is overwritten, or the first hit would already count as a
            // duplicate. The loop runs on after a hit so that a second one is noticed.
            ambiguous = ambiguous || match.has_value();
            match = name;
        }
    }
    if (!match) throw StateException("Missing embedded state migration '" + std::string(fileName) + "'.");
    if (ambiguous) throw StateException("Ambiguous embedded state migration '" + std::string(fileName) + "'.");
    std::optional<std::string> text = m_scripts->Open(*match);
    if (!text) throw StateException("Unable to open embedded state migration '" + std::string(fileName) + "'.");
    // The mark is not SQL and would otherwise become part of the first statement.
    if (text->starts_with(Utf8Signature)) text->erase(0, Utf8Signature.size());
    // The dereferenced optional is not moved on return by itself; without the move the whole
    // script would be copied.
    return std::move(*text);
}

// Takes a single statement or several separated by semicolons; RunScript hands it a whole script.
void StateMigrationRunner::ExecuteNonQuery(Connection& connection, std::string_view sql, std::stop_token token) {
    connection.Execute(sql, std::move(token));
}

// A table that does not exist yields no rows and so an empty set, which callers see as a missing
// column.
ColumnNameSet StateMigrationRunner::ReadColumnNames(Connection& connection, std::string_view table,
                                                    std::stop_token token) {
    Norv::Base::ThrowIfCancellationRequested(token);
    // The table name is bound, never spliced into the SQL text.
    Norv::Sqlite::Statement statement(connection, "SELECT name FROM pragma_table_info(?1);");
    statement.BindAt(1, Norv::Sqlite::Value{std::string(table)});
    ColumnNameSet names;
    while (statement.Step()) names.insert(statement.GetString(0));
    return names;
}

// Drops whole-line comments, then cuts at each semicolon without parsing the SQL. Scripts run
// through RunInOneTransaction must therefore keep semicolons out of string literals, trailing
// comments and trigger bodies. For example "-- a; b", "CREATE TABLE t(x);" and "DROP TABLE u" on
// three lines give two statements, the last needing no semicolon.
std::vector<std::string> StateMigrationRunner::SplitSqlStatements(std::string_view sql) {
    std::string kept;
    std::size_t start = 0;
    bool firstLine = true;
    // At start == size the line is empty and substr is still valid; the next start is size + 1,
    // which ends the loop.
    while (start <= sql.size()) {
        std::size_t end = sql.find('\n', start);
        if (end == std::string_view::npos) end = sql.size();
        std::string_view line = sql.substr(start, end - start);
        if (!Norv::Base::TrimStart(line).starts_with("--")) {
            // Puts back the line break, so words on neighbouring lines do not join and a trailing
            // comment still ends with its line.
            if (!firstLine) kept += '\n';
            kept.append(line);
            firstLine = false;
        }
        start = end + 1;
    }

    std::vector<std::string> statements;
    std::string_view rest = kept;
    while (true) {
        std::size_t cut = rest.find(';');
        std::string_view statement = Norv::Base::Trim(rest.substr(0, cut));
        // Copies the text, since the view points into kept, which ends with this call. Blank
        // pieces, such as the one after the last semicolon, are skipped.
        if (!statement.empty()) statements.emplace_back(statement);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return statements;
}

// Opens no transaction and wraps no exception. The script is read first, so a missing one throws
// before the database is touched.
void StateMigrationRunner::RunScript(Connection& connection, std::string_view fileName, std::stop_token token) const {
    std::string script = ReadMigration(fileName, token);
    ExecuteNonQuery(connection, script, std::move(token));
}

// Decides by the columns present, as SQLite refuses to add a column twice. Without
// server_addresses the V008 script does the work; with it, only a missing server_address is added
// and the version stamped.
void StateMigrationRunner::EnsureBrokerAccountServerAddresses(Connection& connection, std::stop_token token) const {
    ColumnNameSet columns = ReadColumnNames(connection, "broker_accounts", token);
    if (!columns.contains("server_addresses")) {
        RunScript(connection, "V008_account_server_addresses.sql", std::move(token));
        return;
    }
    if (!columns.contains("server_address"))
        ExecuteNonQuery(connection, "ALTER TABLE broker_accounts ADD COLUMN server_address TEXT;", token);
    // Stamped last: if the run stops after the ALTER, the next one finds both columns and only has
    // to set the version.
    ExecuteNonQuery(connection, "PRAGMA user_version = 8;", std::move(token));
}

// Takes the lifecycle column as the sign that the V009 changes are already in the file. Then only
// the two indexes are made sure of, which can be repeated without harm, and the version is
// stamped.
void StateMigrationRunner::EnsureStrategyLayeredLifecycleColumns(Connection& connection, std::stop_token token) const {
    ColumnNameSet columns = ReadColumnNames(connection, "strategy_instances", token);
    if (columns.contains("lifecycle")) {
        ExecuteNonQuery(connection,
                        "CREATE INDEX IF NOT EXISTS idx_orders_account_id ON orders(account_id);"
                        "CREATE INDEX IF NOT EXISTS idx_orders_strategy_instance_id ON orders(strategy_instance_id);",
                        token);
        ExecuteNonQuery(connection, "PRAGMA user_version = 9;", std::move(token));
        return;
    }

    RunInOneTransaction(connection, V009Script, std::move(token));
}

void StateMigrationRunner::EnsureOrderClosedVolumeColumn(Connection& connection, std::stop_token token) const {
    // A file whose version was set back after the column came keeps it.
    if (ReadColumnNames(connection, "orders", token).contains("closed_volume")) {
        ExecuteNonQuery(connection, "PRAGMA user_version = 11;", std::move(token));
        return;
    }
    RunInOneTransaction(connection, V011Script, std::move(token));
}

// Any failure inside the try, a cancellation or a failed commit included, reaches the caller as
// StateMigrationFailedException. Reading the script and opening the transaction come before it, so
// their exceptions pass through unchanged.
void StateMigrationRunner::RunInOneTransaction(Connection& connection, const TransactionalScript& step,
                                               std::stop_token token) const {
    std::string script = ReadMigration(step.FileName, token);
    // Taking the write lock up front keeps another writer from slipping in between statements.
    Norv::Sqlite::Transaction transaction(connection, Norv::Sqlite::TransactionMode::Immediate);
    try {
        for (const std::string& statement : SplitSqlStatements(script)) {
            // Running statement by statement gives cancellation a chance between any two of them.
            Norv::Base::ThrowIfCancellationRequested(token);
            ExecuteNonQuery(connection, statement, token);
        }
        ExecuteNonQuery(connection, "PRAGMA user_version = " + std::to_string(step.Version) + ";", token);
        transaction.Commit();
    } catch (...) {
        // Held before the rollback, which may throw an exception of its own; the log entry and the
        // new exception need the first cause.
        std::exception_ptr failure = std::current_exception();
        // A throwing rollback is logged and swallowed here, or it would replace the migration
        // failure on its way to the caller.
        try {
            transaction.Rollback();
        } catch (...) {
            if (m_logger->IsEnabled(LogLevel::Error))
                m_logger->LogError(step.RollbackFailedEvent(), std::current_exception(), step.RollbackFailedTemplate);
        }
        if (m_logger->IsEnabled(LogLevel::Error))
            m_logger->LogError(step.RolledBackEvent(), failure, step.RolledBackTemplate);
        throw Norv::Vorerev::Core::StateMigrationFailedException(step.FailedMessage, failure);
    }
}

} // namespace Norv::Vorerev::State
