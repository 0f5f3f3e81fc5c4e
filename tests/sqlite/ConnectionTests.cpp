/*
 * Runs a C++ layer over SQLite against the real library, on in-memory databases where possible and
 * on temporary files where locks, the write-ahead log or reopening matter. SQL goes in through a
 * connection or a prepared statement, and failures come out as typed exceptions whose codes the
 * tests compare with SQLite's own. Several tests rely on scope: leaving a block rolls back an open
 * transaction, hands a statement back to its connection's cache, or closes a connection, and the
 * lines after the block check what that left behind.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/Backup.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Sqlite/Transaction.h"
#include "Norv/Testing/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>

namespace {

using Norv::Sqlite::Backup;
using Norv::Sqlite::Connection;
using Norv::Sqlite::SqliteException;
using Norv::Sqlite::Statement;
using Norv::Sqlite::Transaction;
using Norv::Sqlite::TransactionMode;

// The table name is pasted into the SQL, since a name cannot be bound as a parameter. count(*)
// gives one row even for an empty table, so value() has something to return.
std::int64_t Count(Connection& db, const std::string& table) {
    return db.ExecuteScalarInt64("SELECT count(*) FROM " + table + ";").value();
}

TEST(SqliteConnection, ExecuteRunsEveryStatementOfATextIncludingCommentsAndRows) {
    Connection db(":memory:");
    // The semicolon inside the comment must not split the text, and the blank rest after the last
    // statement must count as the end, not as an empty statement.
    db.Execute("-- leading comment; with a semicolon\n"
               "CREATE TABLE t (x INTEGER);\n"
               "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);\n"
               "SELECT * FROM t; -- a query's rows are discarded\n"
               "PRAGMA user_version = 3;\n   \n");
    EXPECT_EQ(Count(db, "t"), 2);
    EXPECT_EQ(db.UserVersion(), 3);
}

TEST(SqliteConnection, FailureStopsTheTextAndKeepsEarlierStatements) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (x INTEGER PRIMARY KEY);");
    try {
        // Outside a transaction each statement commits by itself: the first insert stays, the
        // second repeats its key and fails, and the third is never reached. Hence the count of 1
        // at the end.
        db.Execute("INSERT INTO t VALUES (1); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
        FAIL() << "expected a constraint failure";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ResultCode(), SQLITE_CONSTRAINT);
        // The extended code tells a primary key from another unique column, which the message does
        // not: it says UNIQUE for both.
        EXPECT_EQ(e.ExtendedResultCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_NE(e.SqliteMessage().find("UNIQUE constraint failed"), std::string::npos);
        // The number in the text is the primary code, 19 for SQLITE_CONSTRAINT, not the extended
        // one.
        EXPECT_EQ(std::string(e.what()), "SQLite Error 19: '" + e.SqliteMessage() + "'.");
    }
    EXPECT_EQ(Count(db, "t"), 1);
}

TEST(SqliteConnection, ErrorCodesOfTypicalFailures) {
    struct Case {
        const char* sql;
        int primary;
        int extended;
    };
    // Each insert into t breaks exactly one rule, so the extended code is unambiguous; ('dup', 1),
    // for example, passes NOT NULL and CHECK and fails only on the row seeded below. Where SQLite
    // has no finer code, the extended one equals the primary. No case leaves a row behind, so
    // their order does not matter.
    const Case cases[] = {
        {"SELEC 1;", SQLITE_ERROR, SQLITE_ERROR},
        {"INSERT INTO t (a, b) VALUES (NULL, 1);", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_NOTNULL},
        {"INSERT INTO t (a, b) VALUES (1, -1);", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_CHECK},
        {"INSERT INTO t (a, b) VALUES ('dup', 1);", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_UNIQUE},
        {"INSERT INTO missing VALUES (1);", SQLITE_ERROR, SQLITE_ERROR},
    };
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (a TEXT NOT NULL UNIQUE, b INTEGER CHECK (b >= 0));"
               "INSERT INTO t VALUES ('dup', 0);");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db.Execute(c.sql);
            ADD_FAILURE() << "expected a failure";
        } catch (const SqliteException& e) {
            EXPECT_EQ(e.ResultCode(), c.primary);
            EXPECT_EQ(e.ExtendedResultCode(), c.extended);
        }
    }
}

TEST(SqliteConnection, AFileThatIsNotADatabaseFailsWithNotADb) {
    Norv::Testing::TempDir dir;
    auto path = dir.WriteFile("garbage.db", std::string(4096, 'x'));
    Connection db(path.string());   // opening does not read the file yet
    try {
        // This is the first statement to read the file, so the wrong header shows up here and not
        // in the constructor.
        db.Execute("PRAGMA journal_mode = WAL;");
        FAIL() << "expected SQLITE_NOTADB";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ResultCode(), SQLITE_NOTADB);
    }
}

TEST(SqliteConnection, OpeningAMissingFileReadOnlyFailsWithCantOpen) {
    Norv::Testing::TempDir dir;
    try {
        // Read-only opening never creates the file, so the constructor itself throws and there is
        // no connection to close.
        Connection db((dir / "absent.db").string(), Norv::Sqlite::OpenFlags::ReadOnly);
        FAIL() << "expected SQLITE_CANTOPEN";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ResultCode(), SQLITE_CANTOPEN);
    }
}

TEST(SqliteConnection, PragmaHelpers) {
    Norv::Testing::TempDir dir;
    Connection db((dir / "p.db").string());
    db.SetForeignKeys(true);
    EXPECT_TRUE(db.ForeignKeys());
    db.SetUserVersion(42);
    EXPECT_EQ(db.UserVersion(), 42);
    // The result is the mode SQLite reports back, in lower case, not an echo of the argument.
    EXPECT_EQ(db.SetJournalMode("WAL"), "wal");
    EXPECT_EQ(db.JournalMode(), "wal");
    EXPECT_THROW(db.SetJournalMode("WAL; DROP TABLE x"), Norv::Base::ArgumentException);

    Connection memory(":memory:");
    // An in-memory database cannot use a write-ahead log. SQLite keeps the old mode without an
    // error, so a caller learns of it only by looking at the returned mode.
    EXPECT_EQ(memory.SetJournalMode("WAL"), "memory");
}

TEST(SqliteConnection, AStoppedTokenRunsNothing) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (x);");
    std::stop_source source;
    // The stop comes before the call, so Execute must look at the token before it runs the first
    // statement, not only while one is running.
    source.request_stop();
    EXPECT_THROW(db.Execute("INSERT INTO t VALUES (1);", source.get_token()), Norv::Base::OperationCanceledException);
    EXPECT_EQ(Count(db, "t"), 0);
}

// A SQL function that asks the token to stop from inside a statement that would never end.
void StopNow(sqlite3_context* context, int, sqlite3_value**) {
    // The user data is the stop source handed over at registration as a bare pointer, so it must
    // stay alive for as long as the function can be called.
    static_cast<std::stop_source*>(sqlite3_user_data(context))->request_stop();
    sqlite3_result_int(context, 1);
}

TEST(SqliteConnection, AStopRequestInterruptsARunningStatement) {
    Connection db(":memory:");
    std::stop_source source;
    ASSERT_EQ(sqlite3_create_function(db.Handle(), "stop_now", 0, SQLITE_UTF8, &source, &StopNow, nullptr, nullptr),
              SQLITE_OK);
    // stop_now() runs once, for the first row; the recursion after it has no limit and count(*)
    // would never finish. Only the interrupt ends it, and that must surface as a cancellation, not
    // as an SqliteException.
    EXPECT_THROW(db.Execute("WITH RECURSIVE c(x) AS (SELECT stop_now() UNION ALL SELECT x + 1 FROM c) "
                            "SELECT count(*) FROM c;",
                            source.get_token()),
                 Norv::Base::OperationCanceledException);
    // The handler is gone afterwards: the connection works without a token.
    EXPECT_EQ(db.ExecuteScalarInt64("SELECT 7;"), 7);
}

TEST(SqliteStatement, NamedParametersWithEveryPrefixAndMissingNamesSkipped) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (a, b, c, d);");
    Statement insert(db, "INSERT INTO t VALUES ($a, :b, @c, $d);");
    // A bare name finds its parameter whatever the prefix in the SQL; a name with a prefix works
    // as well.
    EXPECT_TRUE(insert.Bind("a", std::int64_t{1}));
    EXPECT_TRUE(insert.Bind(":b", "two"));
    EXPECT_TRUE(insert.Bind("@c", 3.5));
    EXPECT_TRUE(insert.Bind("$d", nullptr));
    // An unknown name returns false and does not throw, so a misspelt one goes unnoticed unless
    // the result is checked. b2 shows that a name merely beginning like a parameter is no match.
    EXPECT_FALSE(insert.Bind("$unused", std::int64_t{9}));
    EXPECT_FALSE(insert.Bind("b2", 1));
    EXPECT_EQ(insert.ExecuteNonQuery(), 1);

    Statement select(db, "SELECT a, b, c, d FROM t;");
    ASSERT_TRUE(select.Step());
    EXPECT_EQ(select.GetInt64("a"), 1);
    EXPECT_EQ(select.GetString("B"), "two");   // column lookup ignores case
    EXPECT_DOUBLE_EQ(select.GetDouble(2), 3.5);
    EXPECT_TRUE(select.IsNull("d"));
    EXPECT_FALSE(select.Step());
}

TEST(SqliteStatement, DecimalsAreBoundAsTextKeepingTheirScale) {
    using Norv::Base::Decimal;
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (v TEXT);");
    Statement insert(db, "INSERT INTO t VALUES ($v);");
    // The values would not survive a trip through a double: 1.50 would lose its last zero, and the
    // 29-digit number, 2^96 - 1, would be rounded.
    for (const char* text : {"1.50", "-0.0001", "100", "79228162514264337593543950335", "0.0000000000000000000000000001"}) {
        insert.Bind("v", Decimal::Parse(text));
        insert.ExecuteNonQuery();
    }
    // An empty optional becomes NULL, read back below as nullopt.
    insert.Bind("v", std::optional<Decimal>{});
    insert.ExecuteNonQuery();

    // Rows come back in the order they were inserted, so the second loop can walk the same list.
    Statement select(db, "SELECT v, typeof(v) FROM t ORDER BY rowid;");
    for (const char* text : {"1.50", "-0.0001", "100", "79228162514264337593543950335", "0.0000000000000000000000000001"}) {
        ASSERT_TRUE(select.Step());
        EXPECT_EQ(select.GetString(0), text);
        EXPECT_EQ(select.GetString(1), "text");
    }
    ASSERT_TRUE(select.Step());
    EXPECT_EQ(select.GetNullableString(0), std::nullopt);
}

TEST(SqliteStatement, ReadersRefuseNullMissingColumnsAndOverflow) {
    Connection db(":memory:");
    // 4294967296 is 2^32, just too wide for 32 bits: cut down it would read as 0, so GetInt32 must
    // throw, while GetInt64 returns it whole.
    Statement row(db, "SELECT NULL AS n, 4294967296 AS big, 'x' AS s, -5 AS small;");
    ASSERT_TRUE(row.Step());
    // The plain getters refuse NULL, so it cannot pass for an empty string or a zero; the nullable
    // ones return nullopt for it.
    EXPECT_THROW(row.GetString("n"), Norv::Base::InvalidOperationException);
    EXPECT_THROW(row.GetInt64("n"), Norv::Base::InvalidOperationException);
    EXPECT_EQ(row.GetNullableInt64("n"), std::nullopt);
    EXPECT_EQ(row.GetNullableInt32("small"), -5);
    EXPECT_THROW(row.GetInt32("big"), Norv::Base::OverflowException);
    EXPECT_EQ(row.GetInt64("big"), 4294967296LL);
    try {
        row.GetString("absent");
        FAIL();
    } catch (const Norv::Base::ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "name");
    }
    // The four columns have indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_THROW(row.GetString(4), Norv::Base::ArgumentOutOfRangeException);
    EXPECT_EQ(row.TypeAt(0), Norv::Sqlite::ColumnType::Null);
    EXPECT_EQ(row.TypeAt(1), Norv::Sqlite::ColumnType::Integer);
}

TEST(SqliteStatement, ColumnNamesFindTheFirstExactMatchThenIgnoreCaseInAnyReadingOrder) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (a TEXT, b TEXT, c TEXT);"
               "INSERT INTO t VALUES ('a1', 'b1', 'c1'), ('a2', 'b2', 'c2');");
    // "b" twice: the first column of the name wins, also when the reader just read column 0.
    Statement row(db, "SELECT a, b, b AS B2, c, c AS b FROM t ORDER BY a;");
    // The second row repeats the same lookups, so anything remembered from the first row must not
    // change an answer.
    for (const char* suffix : {"1", "2"}) {
        ASSERT_TRUE(row.Step());
        EXPECT_EQ(row.GetString("a"), std::string("a") + suffix);
        EXPECT_EQ(row.GetString("b"), std::string("b") + suffix);
        EXPECT_EQ(row.ColumnIndex("b"), 1);
        EXPECT_EQ(row.ColumnIndex("c"), 3);
        // c is column 3 and the last column, 4, is named b as well. A search that simply went on
        // from the last hit would return 4 here, not 1.
        EXPECT_EQ(row.ColumnIndex("b"), 1) << "the column after c is also named b";
        EXPECT_EQ(row.ColumnIndex("C"), 3) << "no exact match: the first ignoring case";
        // No column is spelt b2, so the search ignoring case finds B2 at index 2.
        EXPECT_EQ(row.ColumnIndex("b2"), 2);
        EXPECT_EQ(row.ColumnIndex("a"), 0);
        EXPECT_EQ(row.TryColumnIndex("d"), std::nullopt);
    }
    // Looking up names must still work in the new object after a move.
    Statement moved(std::move(row));
    EXPECT_EQ(moved.ColumnIndex("c"), 3);
}

TEST(SqliteStatement, PrepareKeepsTheTailAndRefusesEmptyText) {
    Connection db(":memory:");
    Statement first(db, "SELECT 1; SELECT 2;");
    // The tail starts right behind the first semicolon, with its space, so a caller can prepare
    // the next statement from it.
    EXPECT_EQ(first.Tail(), " SELECT 2;");
    // A text of only blanks and comments compiles to no statement at all, which is refused here,
    // although Execute accepts such a rest at the end of its text.
    EXPECT_THROW(Statement(db, "  -- nothing\n"), Norv::Base::ArgumentException);
}

TEST(SqliteStatement, ResetAndRebindReusesTheStatement) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (x INTEGER);");
    Statement insert(db, "INSERT INTO t VALUES ($x);");
    for (int i = 0; i < 5; ++i) {
        // SQLite rejects a bind on a statement that has been stepped and not reset, so the reset
        // must have happened by the time of the next bind. The values 0 to 4 add up to the 10
        // checked below.
        insert.Bind("x", i);
        EXPECT_EQ(insert.ExecuteNonQuery(), 1);
    }
    EXPECT_EQ(db.ExecuteScalarInt64("SELECT sum(x) FROM t;"), 10);
}

// A statement comes back from the connection's cache for the next use of its text. That use must
// behave as a freshly prepared statement: no parameter of the last use, no row of a read that
// was left half done, and the schema as it is now.
TEST(SqliteStatementCache, ASecondUseOfATextRunsAsAFreshlyPreparedStatement) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (x INTEGER, y INTEGER);");
    constexpr const char* Insert = "INSERT INTO t VALUES ($x, $y);";
    sqlite3_stmt* firstHandle = nullptr;
    {
        Statement insert(db, Insert);
        // Kept only to compare: an equal handle in the next block shows that the statement came
        // from the cache.
        firstHandle = insert.Handle();
        insert.Bind("x", 1);
        insert.Bind("y", 10);
        insert.ExecuteNonQuery();
    }
    {
        Statement insert(db, Insert);
        EXPECT_EQ(insert.Handle(), firstHandle) << "the second use prepared the text again";
        insert.Bind("x", 2);   // $y left unbound: NULL, not the 10 of the last use
        insert.ExecuteNonQuery();
    }
    EXPECT_EQ(db.ExecuteScalarInt64("SELECT count(*) FROM t WHERE x = 2 AND y IS NULL;"), 1);

    constexpr const char* Select = "SELECT * FROM t ORDER BY x;";
    {
        Statement read(db, Select);
        ASSERT_TRUE(read.Step());
        EXPECT_EQ(read.GetInt64(0), 1);
        ASSERT_TRUE(read.Step());   // left on the second row
    }
    // SELECT * was expanded to two columns when its text was first prepared; the added column
    // makes that outdated while the statement lies in the cache.
    db.Execute("ALTER TABLE t ADD COLUMN z INTEGER DEFAULT 7;");
    Statement read(db, Select);
    // The step comes before the column count because SQLite recompiles an outdated statement when
    // it is stepped. The old row then shows the default 7 for z.
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.GetInt64(0), 1) << "the read began where the last one stopped";
    ASSERT_EQ(read.ColumnCount(), 3) << "the statement kept the old schema";
    EXPECT_EQ(read.GetInt64("z"), 7);
}

TEST(SqliteStatementCache, TwoLiveStatementsOfOneTextAndMoreTextsThanTheCacheHolds) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (x INTEGER);");
    db.Execute("INSERT INTO t VALUES (1), (2);");
    constexpr const char* Select = "SELECT x FROM t ORDER BY x;";
    Statement outer(db, Select);
    ASSERT_TRUE(outer.Step());
    {
        Statement inner(db, Select);
        // The outer statement is in the middle of its rows. Sharing its handle would restart it,
        // and the step after this block would no longer give 2.
        EXPECT_NE(inner.Handle(), outer.Handle());
        ASSERT_TRUE(inner.Step());
        EXPECT_EQ(inner.GetInt64(0), 1);
    }
    ASSERT_TRUE(outer.Step());
    EXPECT_EQ(outer.GetInt64(0), 2);

    // The number makes each text different, so every pass needs a statement of its own. With two
    // rows in t, the text for 5, say, gives 5 + 2 = 7.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(db.ExecuteScalarInt64("SELECT " + std::to_string(i) + " + count(*) FROM t;"), i + 2);
    // The first text once more: its result must be the same whether or not its statement is still
    // cached.
    EXPECT_EQ(db.ExecuteScalarInt64("SELECT 0 + count(*) FROM t;"), 2);
}

// A read left half done and handed back would keep its read transaction, and with it the
// write-ahead log, which then can never be folded back into the database.
TEST(SqliteStatementCache, AHalfDoneReadHandedBackHoldsNoReadTransaction) {
    Norv::Testing::TempDir dir;
    const std::string path = (dir / "wal.db").string();
    Connection reader(path);
    reader.SetJournalMode("WAL");
    reader.Execute("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2);");
    {
        // Only one of the two rows is read before the statement goes back, and the connection
        // stays open, so nothing but the hand-back can end the read.
        Statement read(reader, "SELECT x FROM t;");
        ASSERT_TRUE(read.Step());
    }
    Connection writer(path);
    writer.Execute("INSERT INTO t VALUES (3);");
    // A truncating checkpoint needs every reader out of the log. A blocked one raises no error but
    // reports 1 in its first column, so the value has to be read.
    Statement checkpoint(writer, "PRAGMA wal_checkpoint(TRUNCATE);");
    ASSERT_TRUE(checkpoint.Step());
    EXPECT_EQ(checkpoint.GetInt64(0), 0) << "the checkpoint was blocked by a reader";
}

TEST(SqliteStatementCache, AStatementStillInUseOutlivesItsClosedConnection) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2);");
    { Statement idle(db, "SELECT 1;"); }   // one idle in the cache
    Statement read(db, "SELECT x FROM t;");
    ASSERT_TRUE(read.Step());
    // Close may drop the idle statement, but this one stands on the first row and must still reach
    // the second, so the database has to live on beneath it.
    db.Close();
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.GetInt64(0), 2);
}

TEST(SqliteTransaction, RollsBackUnlessCommitted) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (x);");
    {
        // No commit follows, so the end of the block undoes the insert.
        Transaction tx(db);
        db.Execute("INSERT INTO t VALUES (1);");
    }
    EXPECT_EQ(Count(db, "t"), 0);
    {
        Transaction tx(db);
        db.Execute("INSERT INTO t VALUES (1);");
        tx.Commit();
        EXPECT_FALSE(tx.IsActive());
        // Commit ends the object's work for good; a second one is an error of the caller and never
        // reaches another transaction.
        EXPECT_THROW(tx.Commit(), Norv::Base::InvalidOperationException);
    }
    EXPECT_EQ(Count(db, "t"), 1);
    {
        Transaction tx(db);
        db.Execute("INSERT INTO t VALUES (2);");
        tx.Rollback();
    }
    EXPECT_EQ(Count(db, "t"), 1);
    // Autocommit is back, so none of the three blocks left a transaction open.
    EXPECT_TRUE(db.IsAutocommit());
}

TEST(SqliteTransaction, RollbackAfterSqliteEndedTheTransactionItselfIsQuiet) {
    Connection db(":memory:");
    db.Execute("CREATE TABLE t (x);");
    Transaction tx(db);
    // The ROLLBACK in the text ends the transaction without tx taking part. SQLite reports an
    // error for a rollback with none open, so tx must cope with that instead of passing it on.
    db.Execute("INSERT INTO t VALUES (1); ROLLBACK;");
    EXPECT_NO_THROW(tx.Rollback());
    EXPECT_EQ(Count(db, "t"), 0);
}

TEST(SqliteTransaction, ImmediateTakesTheWriteLockAtOnce) {
    Norv::Testing::TempDir dir;
    const std::string path = (dir / "lock.db").string();
    Connection a(path);
    Connection b(path);
    a.Execute("CREATE TABLE t (x);");
    // With no waiting time a lock conflict is reported at once.
    a.SetBusyTimeout(std::chrono::milliseconds(0));
    b.SetBusyTimeout(std::chrono::milliseconds(0));
    // Nothing has been written yet, so with a deferred transaction both connections could begin
    // without a conflict. Immediate takes the write lock at the start, which is why the second
    // constructor throws.
    Transaction held(a, TransactionMode::Immediate);
    try {
        Transaction other(b, TransactionMode::Immediate);
        FAIL() << "expected SQLITE_BUSY";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ResultCode(), SQLITE_BUSY);
    }
    held.Commit();
    Transaction other(b, TransactionMode::Immediate);
    other.Commit();
}

TEST(SqliteBackup, CopiesAWholeDatabaseInSteps) {
    Connection source(":memory:");
    // Each row holds over 500 characters, so 2000 of them make more than a megabyte, too much for
    // the copy to finish in one small step.
    source.Execute("CREATE TABLE t (x TEXT);"
                   "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000) "
                   "INSERT INTO t SELECT printf('row %d %0500d', i, i) FROM c;");
    Norv::Testing::TempDir dir;
    Connection destination((dir / "copy.db").string());
    Backup::Run(destination, source, {}, 16);
    EXPECT_EQ(Count(destination, "t"), 2000);
    EXPECT_EQ(destination.ExecuteScalarText("PRAGMA integrity_check;"), "ok");

    std::stop_source stopped;
    stopped.request_stop();
    Connection other(":memory:");
    // The token was stopped before the start, so the run must throw and not return as if the copy
    // were complete.
    EXPECT_THROW(Backup::Run(other, source, stopped.get_token()), Norv::Base::OperationCanceledException);
}

} // namespace

namespace {

// Returns -1 when the size cannot be read, which keeps a missing file apart from an empty one. The
// error code overload is used so that a missing file does not throw.
std::int64_t FileSize(const std::filesystem::path& path) {
    std::error_code missing;
    const auto size = std::filesystem::file_size(path, missing);
    return missing ? -1 : static_cast<std::int64_t>(size);
}

// Inserts the values from `from` up to, but not including, from + count, as one commit: (20, 20)
// writes 20 to 39. A failing insert stops the text before its COMMIT and leaves the transaction
// open.
void InsertRows(Connection& db, int from, int count) {
    std::string sql = "BEGIN;";
    for (int n = from; n < from + count; ++n) sql += "INSERT INTO t (x) VALUES (" + std::to_string(n) + ");";
    db.Execute(sql + "COMMIT;");
}

} // namespace

// The zeros past the log's last frame must never be read as frames, neither by a connection that
// shares the log nor by the recovery after a crash, and must not land on frames already written.
TEST(SqliteConnection, AReservedLogKeepsEveryCommitForReadersAndForTheRecoveryAfterACrash) {
    Norv::Testing::TempDir dir;
    const std::string path = (dir / "wal.db").string();
    constexpr std::int64_t Reserve = 1 << 20;
    {
        Connection writer(path);
        writer.SetJournalMode("wal");
        // Without automatic checkpoints the commits stay in the log, so the reservation has frames
        // in front of it that it could damage.
        writer.Execute("PRAGMA wal_autocheckpoint = 0; CREATE TABLE t (x INTEGER PRIMARY KEY);");
        InsertRows(writer, 0, 20);
        const auto logBefore = FileSize(path + "-wal");
        ASSERT_GT(logBefore, 0);

        // A different connection from the one that writes makes the reservation, so the writer
        // later meets a log longer than it left it.
        Connection second(path);
        EXPECT_TRUE(second.ReserveWriteAheadLog(Reserve));
        const auto reserved = FileSize(path + "-wal");
        EXPECT_GE(reserved, Reserve);
        EXPECT_TRUE(second.ReserveWriteAheadLog(Reserve));  // big enough: left as it is
        EXPECT_EQ(FileSize(path + "-wal"), reserved);
        // These frames have to follow the last real one, inside the reserved space. The other
        // connection must then see both batches, 20 + 20 rows.
        InsertRows(writer, 20, 20);
        EXPECT_EQ(Count(second, "t"), 40);

        // While another connection writes, it does not wait for the lock: the log grows as written.
        second.SetBusyTimeout(std::chrono::milliseconds(0));
        Transaction holding(writer, TransactionMode::Immediate);
        // Twice the reserve is more than the log has, so the call cannot succeed just by finding
        // it big enough; it has to give up on the lock.
        EXPECT_FALSE(second.ReserveWriteAheadLog(2 * Reserve));
        holding.Rollback();

        // What a crash leaves: the files as they are, with no checkpoint and the log not folded.
        std::filesystem::copy_file(path, dir / "crashed.db");
        // Copied while both connections are open, because closing the last one would fold the log
        // and delete it. The shared-memory index is left out, so the next opening has to rebuild
        // it from the log, reading past the last frame into the zeros.
        std::filesystem::copy_file(path + "-wal", dir / "crashed.db-wal");
    }
    // The first file was closed in the normal way, the second has to be recovered; both must hold
    // the same 40 rows and still accept a new one.
    for (const char* name : {"wal.db", "crashed.db"}) {
        SCOPED_TRACE(name);
        Connection reopened((dir / name).string());
        EXPECT_EQ(Count(reopened, "t"), 40);
        EXPECT_EQ(reopened.ExecuteScalarText("PRAGMA integrity_check;"), "ok");
        InsertRows(reopened, 40, 1);
        EXPECT_EQ(Count(reopened, "t"), 41);
    }

    Connection rollbackJournal((dir / "journal.db").string());
    rollbackJournal.Execute("CREATE TABLE t (x INTEGER);");
    // Without a write-ahead log there is nothing to reserve: the call returns false, and no
    // journal file may be left behind.
    EXPECT_FALSE(rollbackJournal.ReserveWriteAheadLog(Reserve));
    EXPECT_EQ(FileSize(dir / "journal.db-journal"), -1);
}
