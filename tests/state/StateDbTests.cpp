/*
 * Drives StateDb against SQLite files in a temporary folder, plus two in-memory databases, and
 * checks what its opening leaves behind: schema version, journal mode, permissions, backup and
 * set-aside files, and log entries. Constructing a StateDb does not open the database; the first
 * Execute does, so opening errors surface there and a later Execute tries again. MakeDatabase or
 * WriteBytes prepares the starting file, the StateDbFiles fixture supplies logger, clock and
 * environment, and the tests then read the folder back. The last test uses latches and a counting
 * scope to force two first operations to overlap.
 */
#include "StateTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Sqlite/Transaction.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Core/StateException.h"
#include "Norv/Vorerev/Core/StateMigrationFailedException.h"
#include "Norv/Vorerev/Core/StateSchemaTooNewException.h"
#include "Norv/Vorerev/State/StateDataScope.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "Norv/Vorerev/State/StateMigrationRunner.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <latch>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Norv::Base::Instant;
using Norv::Sqlite::Connection;
using Norv::Testing::CapturingLogger;
using Norv::Testing::TempDir;
using Norv::Vorerev::State::StateDataScope;
using Norv::Vorerev::State::StateDb;
using Norv::Vorerev::State::StateDbEnvironment;
using Norv::Vorerev::State::StateMigrationRunner;
using Norv::Vorerev::State::StateOptions;
using namespace Norv::Vorerev::State::Testing;

// Goes through Execute, so on a database that is not open yet this call also runs the opening and
// its migrations. Many tests use it as their first operation for that reason, and expect opening
// failures to be thrown from here.
std::int64_t Version(StateDb& db) {
    return db.Execute([](Connection& c, std::stop_token) { return StateMigrationRunner::GetUserVersion(c); });
}

std::string JournalMode(StateDb& db) {
    return db.Execute([](Connection& c, std::stop_token) { return c.JournalMode(); });
}

// The address lets tests tell whether two operations got the same connection. Compare it and
// nothing more, because the connection is meant to be used inside Execute.
Connection* ConnectionOf(StateDb& db) {
    return db.Execute([](Connection& c, std::stop_token) { return &c; });
}

// Writes a file database at the given version, with a marker row from version 4 on.
void MakeDatabase(const fs::path& path, int version) {
    // The connection is local, so the file is no longer held when a test opens it.
    Connection c(path.string());
    // MigrateTo knows scripts 1 to 8, hence the cap. From 9 on the runner finishes the work, and
    // it goes to the newest version: asking for 3 gives 3, while 9 would give 11 just as 11 does.
    MigrateTo(c, std::min(version, 8));
    if (version >= 9) StateMigrationRunner().ApplyMigrations(c);
    if (version >= 4)
        c.Execute("INSERT INTO broker_accounts (id, display_name, company_name, platform, server, login, created_at, updated_at)"
                  " VALUES ('keep', 'K', 'C', 'mt4', 's', '1', 't', 't');");
}

// Matches on the prefix, so the "-wal" and "-shm" companions of a set-aside file are found too. An
// empty result tells a test that recovery did not move the database away.
std::vector<fs::path> FailedCopies(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("state.db.failed.")) found.push_back(entry.path());
    // Directory iteration has no defined order; sorting lets a test compare against a fixed list.
    std::sort(found.begin(), found.end());
    return found;
}

// GoogleTest builds a new fixture object for each test, so the folder, logger and clock are not
// shared between tests and log counts start at zero.
class StateDbFiles : public ::testing::Test {
protected:
    // Scripts may be null; tests that pass none still expect the database to reach version 11.
    StateDbEnvironment Environment(std::shared_ptr<EditableScripts> scripts = nullptr) {
        StateDbEnvironment environment;
        environment.Clock = clock;
        environment.Scripts = std::move(scripts);
        // Makes the check and startup copy part of the opening, so a test can look for
        // state.db.bak or a set-aside file as soon as its first Execute returns.
        environment.CheckInsideOpening = true;
        return environment;
    }
    // Builds the object without touching the database yet. Tests may therefore open a damaged or
    // too new file here and catch the error around a later Execute.
    std::unique_ptr<StateDb> Open(const fs::path& path, StateOptions options = {},
                                  std::shared_ptr<EditableScripts> scripts = nullptr) {
        return std::make_unique<StateDb>(options, path.string(), logger, Environment(std::move(scripts)));
    }

    TempDir dir;
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
    // A manually driven clock that no test moves, so the time stamp in set-aside file names is
    // known in advance: 20240506070809.
    std::shared_ptr<Norv::Base::ManualTimeProvider> clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2024, 5, 6, 7, 8, 9));
};

// The "root" folder does not exist beforehand, so the modes checked below are those given by the
// opening and not left over from the test's setup.
TEST_F(StateDbFiles, FirstOperationCreatesPrivateFoldersAndAWalDatabaseAtTheCurrentVersion) {
    auto scope = std::make_shared<StateDataScope>((dir / "root").string());
    scope->SetIdentity("user@example.com");
    StateDb db(StateOptions{}, scope, logger, Environment());

    // Has to come first: it triggers the opening that creates the folders and files inspected
    // below.
    EXPECT_EQ(Version(db), 11);
    const fs::path folder = scope->CurrentDirectory();
    EXPECT_EQ(folder.parent_path().filename(), "identities");
    EXPECT_EQ(Mode(dir / "root"), 0700U);
    EXPECT_EQ(Mode(folder.parent_path()), 0700U);
    EXPECT_EQ(Mode(folder), 0700U);
    EXPECT_EQ(Mode(folder / "state.db"), 0600U);
    EXPECT_EQ(JournalMode(db), "wal");
    // SQLite normally removes the log when the last connection closes, so this check needs db to
    // be still open.
    EXPECT_TRUE(fs::exists(folder / "state.db-wal"));
    EXPECT_EQ(Mode(folder / "state.db-wal"), 0600U);
    EXPECT_FALSE(fs::exists(folder / "state.db.bak"));   // nothing to copy yet
    EXPECT_EQ(logger->Count(), 0U);
    // SQLite keeps foreign key enforcement per connection and normally leaves it off, so the
    // opening has to turn it on.
    EXPECT_TRUE(db.Execute([](Connection& c, std::stop_token) { return c.ForeignKeys(); }));
}

// A second opening would show in three ways: another connection address, another read of the first
// script, or a backup, since by then there would be a file to copy.
TEST_F(StateDbFiles, LaterOperationsReuseTheConnection) {
    auto scripts = std::make_shared<EditableScripts>();
    auto db = Open(dir / "state.db", {}, scripts);
    Connection* first = ConnectionOf(*db);
    EXPECT_EQ(ConnectionOf(*db), first);
    EXPECT_EQ(scripts->Opens("V001_initial.sql"), 1);
    EXPECT_FALSE(fs::exists(dir / "state.db.bak"));
}

// Moves from the root folder to one identity and back without replacing the StateDb. The directory
// is looked up again for later operations, so a changed identity leads to another file.
TEST_F(StateDbFiles, EachNewOpeningCopiesTheFileFirstAndFollowsTheIdentity) {
    auto scope = std::make_shared<StateDataScope>(dir.Path().string());
    StateDb db(StateOptions{}, scope, logger, Environment());
    // Marks the root file with a row, so the counts below show which file an operation reached: 0
    // under alice, 1 back in the root.
    db.Execute([](Connection& c, std::stop_token) { c.Execute("INSERT INTO connection_intervals VALUES ('root-row', 'a', 't', NULL, 'Unknown', NULL);"); });

    scope->SetIdentity("alice");
    const fs::path alice = scope->CurrentDirectory();
    EXPECT_EQ(db.Execute([](Connection& c, std::stop_token) { return c.Path(); }), (alice / "state.db").string());
    // Reads alice's file through a separate connection, so the result does not depend on which one
    // StateDb currently holds.
    EXPECT_EQ(Scalar(*std::make_unique<Connection>((alice / "state.db").string()), "SELECT count(*) FROM connection_intervals;"), 0);
    EXPECT_FALSE(fs::exists(alice / "state.db.bak"));

    scope->ClearIdentity();
    EXPECT_EQ(db.Execute([](Connection& c, std::stop_token) { return Scalar(c, "SELECT count(*) FROM connection_intervals;"); }), 1);
    // Back on the root file: it was copied before the new connection was opened.
    ASSERT_TRUE(fs::exists(dir / "state.db.bak"));
    EXPECT_EQ(Mode(dir / "state.db.bak"), 0600U);
    Connection backup((dir / "state.db.bak").string(), Norv::Sqlite::OpenFlags::ReadOnly);
    // The root file had been migrated by the first opening, so its copy is already at 11.
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(backup), 11);
}

// The copy must be taken before migrating: the live file ends at 11 while state.db.bak stays at 3,
// with the old schema intact.
TEST_F(StateDbFiles, StartupCopyHoldsTheLedgerFromBeforeTheMigration) {
    MakeDatabase(dir / "state.db", 3);
    auto db = Open(dir / "state.db");
    EXPECT_EQ(Version(*db), 11);
    Connection copy((dir / "state.db.bak").string(), Norv::Sqlite::OpenFlags::ReadOnly);
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(copy), 3);
    EXPECT_EQ(copy.ExecuteScalarText("PRAGMA integrity_check;"), "ok");
    // The expected table set comes from a second database built at version 3. The lambda creates
    // that file and then returns its path, so it exists before the connection opens it.
    EXPECT_EQ(Names(copy, "table"), Names(*std::make_unique<Connection>([&] {
                                                 MakeDatabase(dir / "v3.db", 3);
                                                 return (dir / "v3.db").string();
                                             }()),
                                             "table"));
}

// EnableWal = false means leaving the journal mode alone, not forcing it back: a file in "delete"
// mode stays there, and so does one in WAL mode.
TEST_F(StateDbFiles, OptionsTurnTheCopyAndWalOff) {
    MakeDatabase(dir / "state.db", 11);
    {
        auto db = Open(dir / "state.db", StateOptions{.EnableWal = false, .BackupOnStartup = false});
        EXPECT_EQ(JournalMode(*db), "delete");
    }
    EXPECT_FALSE(fs::exists(dir / "state.db.bak"));

    // A file that is already in WAL mode stays in it.
    { Connection(((dir / "state.db").string())).SetJournalMode("WAL"); }
    // WAL mode is recorded in the database file itself, so it survives the closing of the
    // connection that set it.
    auto db = Open(dir / "state.db", StateOptions{.EnableWal = false, .BackupOnStartup = true});
    EXPECT_EQ(JournalMode(*db), "wal");
}

// The startup copy is a precaution and not a condition for opening: failing to write it yields a
// warning with the cause attached, and the operation still succeeds.
TEST_F(StateDbFiles, AStartupCopyThatCannotBeWrittenIsLoggedAndTheOpeningGoesOn) {
    MakeDatabase(dir / "state.db", 11);
    fs::create_directory(dir / "state.db.bak");   // the copy cannot replace a folder
    auto db = Open(dir / "state.db");
    EXPECT_EQ(Version(*db), 11);
    // Event id 1 is the skipped copy. Other tests look for id 0, logged when a damaged file is set
    // aside, and id 2, logged when a migration fails.
    auto entry = logger->Single(1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Level, Norv::Base::LogLevel::Warning);
    EXPECT_EQ(entry->EventId.Name, "LogStartupBackupSkipped");
    EXPECT_EQ(entry->Message, "State database startup backup was skipped because the file could not be copied: " +
                                  (dir / "state.db").string());
    EXPECT_TRUE(entry->Exception);
}

// Version 12 is one above the supported 11. That is a refusal and not damage, so the file must
// neither be migrated nor set aside and replaced by an empty one.
TEST_F(StateDbFiles, ATooNewSchemaIsRefusedAndTheFileLeftAsItWas) {
    MakeDatabase(dir / "state.db", 11);
    { Connection(((dir / "state.db").string())).SetUserVersion(12); }
    const std::string before = ReadBytes(dir / "state.db");
    // With WAL and the copy turned off the opening has no reason to write, which makes the byte
    // comparison below meaningful.
    auto db = Open(dir / "state.db", StateOptions{.EnableWal = false, .BackupOnStartup = false});

    // The second pass shows that a failed opening is not remembered as an open database: the same
    // refusal comes again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Version(*db);
            FAIL() << "expected StateSchemaTooNewException";
        } catch (const Norv::Vorerev::Core::StateSchemaTooNewException& e) {
            EXPECT_EQ(e.Message(), "state.db schema version 12 is newer than this build supports (max 11); "
                                   "the database is preserved and the app must be updated.");
        }
    }
    EXPECT_EQ(ReadBytes(dir / "state.db"), before);
    EXPECT_TRUE(FailedCopies(dir.Path()).empty());
    EXPECT_TRUE(logger->ByEventId(0).empty());

    // With the default options the journal mode is switched first, as always, but no table,
    // row or version changes.
    auto withDefaults = Open(dir / "state.db");
    EXPECT_THROW(Version(*withDefaults), Norv::Vorerev::Core::StateSchemaTooNewException);
    // Ends this StateDb before the file is inspected through another connection.
    withDefaults.reset();
    Connection check((dir / "state.db").string());
    EXPECT_EQ(StateMigrationRunner::GetUserVersion(check), 12);
    EXPECT_EQ(Scalar(check, "SELECT count(*) FROM broker_accounts WHERE id = 'keep';"), 1);
    EXPECT_EQ(Names(check, "table").size(), 9U);
    EXPECT_TRUE(FailedCopies(dir.Path()).empty());
}

// Recovery moves three files, not one. Stale side files left beside a new state.db could be taken
// for its own log, so they must go along with the damaged file.
TEST_F(StateDbFiles, AFileThatIsNotADatabaseIsSetAsideWithItsSideFilesAndReplaced) {
    // Plain letters lack the header that an SQLite file starts with, which is what produces
    // SQLITE_NOTADB below.
    const std::string garbage(8192, 'g');
    WriteBytes(dir / "state.db", garbage);
    WriteBytes(dir / "state.db-wal", "stale wal bytes");
    WriteBytes(dir / "state.db-shm", "stale shm bytes");
    auto db = Open(dir / "state.db");

    EXPECT_EQ(Version(*db), 11);

    // The name is built from the fixture's clock, 2024-05-06 07:08:09 UTC. The side files take the
    // same stem with their own suffix appended.
    const std::string stem = (dir / "state.db.failed.20240506070809.bak").string();
    EXPECT_EQ(FailedCopies(dir.Path()),
              (std::vector<fs::path>{stem, stem + "-shm", stem + "-wal"}));
    EXPECT_EQ(ReadBytes(stem), garbage);
    // WriteBytes set no special permissions, so the private mode has to come from the recovery.
    EXPECT_EQ(Mode(stem), 0600U);
    // The new database's log starts afresh: nothing of the old side files is left.
    EXPECT_EQ(ReadBytes(dir / "state.db-wal").find("stale"), std::string::npos);
    EXPECT_EQ(ReadBytes(dir / "state.db-shm").find("stale"), std::string::npos);
    auto entry = logger->Single(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Level, Norv::Base::LogLevel::Error);
    EXPECT_EQ(entry->Message, "State database " + (dir / "state.db").string() + " is damaged; it is kept at " + stem +
                                  " and the last good copy, if there is one, takes its place.");
    ASSERT_TRUE(entry->Exception);
    // The log entry holds an exception pointer; rethrowing it is the way to reach its type and
    // result code.
    try {
        std::rethrow_exception(entry->Exception);
    } catch (const Norv::Sqlite::SqliteException& e) {
        EXPECT_EQ(e.ResultCode(), SQLITE_NOTADB);
    }
    db->Execute([](Connection& c, std::stop_token) { EXPECT_EQ(c.ExecuteScalarText("PRAGMA integrity_check;"), "ok"); });
}

// In WAL mode the main file alone does not tell whether a database is damaged, because newer pages
// may be in the log. Judging by the main file's header would discard committed data here.
TEST_F(StateDbFiles, CommittedPagesStillInTheWriteAheadLogAreNotLost) {
    // A snapshot of a WAL database whose last commits, page 1 included, live only in its log.
    const fs::path live = dir / "live";
    fs::create_directory(live);
    {
        Connection writer((live / "state.db").string());
        // Turning automatic checkpoints off keeps the committed pages in the log instead of
        // letting them be moved into the main file.
        writer.Execute("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                       "CREATE TABLE t (x); INSERT INTO t VALUES ('in the log');");
        // Copies while the writer is still open. Closing the last connection would checkpoint the
        // log and delete it, and the snapshot would lose the state under test.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::copy_file(live / (std::string("state.db") + suffix), dir / (std::string("state.db") + suffix));
    }
    // The main file's header is damaged; the log holds a good page 1, so the file is sound.
    std::string main = ReadBytes(dir / "state.db");
    // The replacement is exactly 16 bytes, the length of SQLite's header string, so the bytes
    // after it keep their offsets.
    main.replace(0, 16, "not a database!!");
    WriteBytes(dir / "state.db", main);

    auto db = Open(dir / "state.db", StateOptions{.EnableWal = true, .BackupOnStartup = false});
    // The snapshot had none of the migrations, so the opening applies them beside table t, whose
    // row must survive.
    EXPECT_EQ(Version(*db), 11);
    EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return c.ExecuteScalarText("SELECT x FROM t;"); }),
              "in the log");
    EXPECT_TRUE(FailedCopies(dir.Path()).empty());
    EXPECT_TRUE(logger->ByEventId(0).empty());
}

// Set-aside names are precise to one second, so two recoveries within a second share a name. The
// later file wins: "older" gives way to the 4096 bytes just moved.
TEST_F(StateDbFiles, AFailedCopyOfTheSameSecondIsOverwritten) {
    WriteBytes(dir / "state.db.failed.20240506070809.bak", "older");
    WriteBytes(dir / "state.db", std::string(4096, 'z'));
    auto db = Open(dir / "state.db");
    EXPECT_EQ(Version(*db), 11);
    EXPECT_EQ(ReadBytes(dir / "state.db.failed.20240506070809.bak"), std::string(4096, 'z'));
}

// A lock held elsewhere says nothing about the file's health, so SQLITE_BUSY must reach the caller
// without starting recovery.
TEST_F(StateDbFiles, ABusyDatabaseFailsTheOpeningAndDeletesNothing) {
    MakeDatabase(dir / "state.db", 3);
    const std::string before = ReadBytes(dir / "state.db");
    Connection holder((dir / "state.db").string());
    // Held through a pointer so the test can roll back by hand between the failing attempt and the
    // successful one.
    auto lock = std::make_unique<Norv::Sqlite::Transaction>(holder, Norv::Sqlite::TransactionMode::Exclusive);

    StateDbEnvironment environment = Environment();
    // Without a wait the lock conflict is reported at once instead of after a timeout.
    environment.BusyTimeout = std::chrono::milliseconds(0);
    StateDb db(StateOptions{}, (dir / "state.db").string(), logger, environment);
    try {
        Version(db);
        FAIL() << "expected SQLITE_BUSY";
    } catch (const Norv::Sqlite::SqliteException& e) {
        EXPECT_EQ(e.ResultCode(), SQLITE_BUSY);
    }
    EXPECT_EQ(ReadBytes(dir / "state.db"), before);
    EXPECT_TRUE(FailedCopies(dir.Path()).empty());
    EXPECT_TRUE(logger->ByEventId(0).empty());

    // Nothing was cached: once the lock is gone the next operation opens and migrates.
    lock->Rollback();
    EXPECT_EQ(Version(db), 11);
    // The table is there but empty, because MakeDatabase adds its marker row from version 4 on and
    // this file began at 3.
    EXPECT_EQ(db.Execute([](Connection& c, std::stop_token) { return Scalar(c, "SELECT count(*) FROM broker_accounts;"); }), 0);
}

// Covers a write error and a full disk. Both are conditions of the machine and not of the data, so
// the file must stay in place and a later attempt on the same StateDb must succeed.
TEST_F(StateDbFiles, DiskFailuresFailTheOpeningAndDeleteNothing) {
    for (int code : {SQLITE_IOERR_WRITE, SQLITE_FULL}) {
        SCOPED_TRACE(code);
        // A folder of its own for each code, so the second pass does not start from the file that
        // the first one migrated.
        TempDir local;
        MakeDatabase(local / "state.db", 11);
        { Connection(((local / "state.db").string())).SetUserVersion(7); }
        // The version was just set back from 11 to 7, which gives the opening migrations to run
        // and therefore writes that can fail.
        const std::string before = ReadBytes(local / "state.db");
        // Installs itself as the default VFS, so it must exist before StateDb opens its
        // connection. Being declared before db, it is also destroyed after it, while the
        // connection may still need it.
        FaultVfs vfs;
        vfs.FailWrites(code);
        auto db = std::make_unique<StateDb>(StateOptions{.EnableWal = false, .BackupOnStartup = false},
                                            (local / "state.db").string(), logger, Environment());
        try {
            Version(*db);
            ADD_FAILURE() << "expected a disk failure";
        } catch (const Norv::Sqlite::SqliteException& e) {
            // SQLite keeps the primary code in the low byte. SQLITE_IOERR_WRITE is 778, and 778 &
            // 0xFF gives 10, SQLITE_IOERR; SQLITE_FULL is 13 and stays 13.
            EXPECT_EQ(e.ResultCode(), code & 0xFF);
        }
        EXPECT_GT(vfs.FailedWrites(), 0);
        vfs.Heal();
        EXPECT_EQ(ReadBytes(local / "state.db"), before);
        EXPECT_TRUE(FailedCopies(local.Path()).empty());
        // The same object tries again once writes work, which shows that the failed opening left
        // nothing cached.
        EXPECT_EQ(Version(*db), 11);
        EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return Scalar(c, "SELECT count(*) FROM broker_accounts WHERE id = 'keep';"); }), 1);
    }
}

// The file is at version 5, so script 6 is the next one needed. Its absence is an error in the
// program's resources, so the error names the script and the file stays byte for byte the same.
TEST_F(StateDbFiles, AMissingScriptStopsStartUpAndKeepsTheLedger) {
    MakeDatabase(dir / "state.db", 5);
    const std::string before = ReadBytes(dir / "state.db");
    auto scripts = std::make_shared<EditableScripts>();
    scripts->Remove("V006_equity_history.sql");
    auto db = Open(dir / "state.db", StateOptions{.EnableWal = false, .BackupOnStartup = false}, scripts);
    try {
        Version(*db);
        FAIL() << "expected StateException";
    } catch (const Norv::Vorerev::Core::StateException& e) {
        EXPECT_EQ(e.Message(), "Missing embedded state migration 'V006_equity_history.sql'.");
    }
    EXPECT_EQ(ReadBytes(dir / "state.db"), before);
    EXPECT_TRUE(FailedCopies(dir.Path()).empty());
}

TEST_F(StateDbFiles, AFailedVersionNineKeepsTheFileAtEightAndTheNextOpeningRetries) {
    MakeDatabase(dir / "state.db", 8);
    auto scripts = std::make_shared<EditableScripts>();
    // The failing statement comes last, so the real script's statements have already run when it
    // fails. Staying at version 8 with the row intact therefore needs a rollback.
    scripts->Replace("V009_strategy_layered_lifecycle.sql",
                     EmbeddedScript("V009_strategy_layered_lifecycle.sql") + "\nSELECT * FROM no_such_table;");
    auto db = Open(dir / "state.db", {}, scripts);
    EXPECT_THROW(Version(*db), Norv::Vorerev::Core::StateMigrationFailedException);
    {
        Connection check((dir / "state.db").string());
        EXPECT_EQ(StateMigrationRunner::GetUserVersion(check), 8);
        EXPECT_EQ(Scalar(check, "SELECT count(*) FROM broker_accounts;"), 1);
    }
    EXPECT_TRUE(FailedCopies(dir.Path()).empty());
    EXPECT_TRUE(logger->Single(2));

    // The StateDb shares this script source, so the repaired text is picked up by its next opening
    // without building a new object.
    scripts->Replace("V009_strategy_layered_lifecycle.sql", EmbeddedScript("V009_strategy_layered_lifecycle.sql"));
    EXPECT_EQ(Version(*db), 11);
}

// SQLite itself recognises just the lower-case ":memory:"; other spellings would create a file of
// that name. StateDb has to map them itself.
TEST_F(StateDbFiles, InMemoryPathsInAnyCaseSkipFoldersCopiesJournalAndRecovery) {
    auto scripts = std::make_shared<EditableScripts>();
    StateDb db(StateOptions{}, ":MEMORY:", logger, Environment(scripts));
    EXPECT_EQ(Version(db), 11);
    EXPECT_EQ(JournalMode(db), "memory");
    EXPECT_FALSE(fs::exists(":MEMORY:"));

    // The first database is already open and unaffected. The second starts empty, needs the first
    // script and fails, which shows that an in-memory failure does not lead to recovery.
    scripts->Remove("V001_initial.sql");
    StateDb broken(StateOptions{}, ":Memory:", logger, Environment(scripts));
    EXPECT_THROW(Version(broken), Norv::Vorerev::Core::StateException);
    EXPECT_TRUE(logger->ByEventId(0).empty());
}

TEST_F(StateDbFiles, OperationsFailuresAndArguments) {
    auto db = Open(dir / "state.db");
    Connection* connection = ConnectionOf(*db);
    // An exception from the operation itself passes through unchanged and does not cost the
    // connection; the next operation gets the same one.
    EXPECT_THROW(db->Execute([](Connection&, std::stop_token) { throw Norv::Base::InvalidOperationException("op failed"); }),
                 Norv::Base::InvalidOperationException);
    EXPECT_EQ(ConnectionOf(*db), connection);

    try {
        // A default-constructed operation holds nothing to call and is rejected as a null
        // argument.
        db->Execute(Norv::Vorerev::State::StateOperation{});
        FAIL();
    } catch (const Norv::Base::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "op");
    }

    db->Dispose();
    EXPECT_THROW(Version(*db), Norv::Base::ObjectDisposedException);
}

// The file is garbage that an ordinary opening would set aside. Because stop is requested
// beforehand, cancellation must win and the bytes must stay where they are.
TEST_F(StateDbFiles, ACancelledOpeningCachesNothingAndNeverRecovers) {
    WriteBytes(dir / "state.db", std::string(4096, 'q'));
    auto db = Open(dir / "state.db");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(db->Execute([](Connection&, std::stop_token) {}, stop.get_token()), Norv::Base::OperationCanceledException);
    EXPECT_EQ(ReadBytes(dir / "state.db"), std::string(4096, 'q'));
    EXPECT_TRUE(FailedCopies(dir.Path()).empty());
}

// A data scope whose directory lookups can be counted, to see where a second caller is.
class CountingScope final : public Norv::Vorerev::State::IStateDataScope {
public:
    explicit CountingScope(std::string directory) : m_directory(std::move(directory)) {}
    // Const in the interface, so the counter is mutable. Waiters are notified after the increment,
    // so they wake to the new value.
    std::string CurrentDirectory() const override {
        ++m_calls;
        m_calls.notify_all();
        return m_directory;
    }
    std::optional<std::string> IdentityKey() const override { return std::nullopt; }
    void SetIdentity(std::string_view) override {}
    void ClearIdentity() override {}
    // The wait blocks only while the counter still equals the value just read, so an increment in
    // between is not missed. With count 3 and seen 2, a third lookup arriving before the wait
    // makes it return at once.
    void WaitForCalls(int count) const {
        for (int seen = m_calls.load(); seen < count; seen = m_calls.load()) m_calls.wait(seen);
    }

private:
    std::string m_directory;
    mutable std::atomic<int> m_calls{0};
};

// Holds the first caller in the middle of its opening until the second has arrived, so the overlap
// is certain and does not depend on thread timing.
TEST_F(StateDbFiles, TwoFirstOperationsAtOnceOpenTheDatabaseOnce) {
    auto scope = std::make_shared<CountingScope>(dir.Path().string());
    auto scripts = std::make_shared<EditableScripts>();
    std::latch firstInside(1);
    std::latch release(1);
    // The hook runs outside the script source's own lock, so blocking in it stops the opening and
    // not other users of the scripts. Names carry a resource prefix, hence the match on the
    // ending.
    scripts->OnOpen([&](std::string_view name) {
        if (name.ends_with("V001_initial.sql")) {
            firstInside.count_down();
            release.wait();
        }
    });
    StateDb db(StateOptions{}, scope, logger, Environment(scripts));

    std::vector<std::string> order;
    std::mutex orderMutex;
    Connection* seen[2] = {nullptr, nullptr};
    auto operation = [&](int index) {
        // The index is copied while the rest is captured by reference; those locals outlive both
        // threads, which are joined before the test ends.
        db.Execute([&, index](Connection& c, std::stop_token) {
            std::lock_guard lock(orderMutex);
            order.push_back("op" + std::to_string(index));
            seen[index] = &c;
        });
    };
    std::thread first(operation, 0);
    firstInside.wait();   // the first caller is inside the opening, holding the open gate
    std::thread second(operation, 1);
    scope->WaitForCalls(3);   // first: two lookups; second: its first lookup, then the gate
    release.count_down();
    first.join();
    second.join();

    EXPECT_EQ(scripts->Opens("V001_initial.sql"), 1);
    EXPECT_EQ(order.size(), 2U);
    EXPECT_EQ(seen[0], seen[1]);
    // Two null pointers would also compare equal, so this confirms that the operations really ran.
    EXPECT_NE(seen[0], nullptr);
}

} // namespace
