// The storm's two ways a ledger refuses writes, on a database file of their own: each must refuse
// the way SQLite refuses when another process holds the lock (SQLITE_BUSY) or the disk is full
// (SQLITE_FULL), let reads go on, and let writes through again once it is over.
#include "E2eLedgerFaults.h"

#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Testing/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Norv::E2eTesting::FullDataFolder;
using Norv::E2eTesting::LedgerWriteLock;
using Norv::Sqlite::Connection;
using Norv::Sqlite::SqliteException;

// The result code a write meets, SQLITE_OK when it goes through.
int WriteResult(Connection& connection, const std::string& sql) {
    try {
        connection.Execute(sql);
        return SQLITE_OK;
    } catch (const SqliteException& failure) {
        return failure.ResultCode();
    }
}

Connection LedgerLike(const std::string& path) {
    Connection connection(path);
    connection.SetJournalMode("WAL");
    connection.SetBusyTimeout(std::chrono::milliseconds(0));
    connection.Execute("CREATE TABLE IF NOT EXISTS rows (id INTEGER PRIMARY KEY, body TEXT);");
    return connection;
}

TEST(E2eLedgerFaultsTests, AWriteLockRefusesTheProgramsWritesAsBusyWhileReadsGoOn) {
    Norv::Testing::TempDir folder("norv-e2e-ledger");
    const auto path = (folder / "state.db").string();
    auto program = LedgerLike(path);
    program.Execute("INSERT INTO rows (body) VALUES ('before');");
    {
        LedgerWriteLock lock(path);
        EXPECT_EQ(WriteResult(program, "INSERT INTO rows (body) VALUES ('locked');"), SQLITE_BUSY);
        EXPECT_EQ(program.ExecuteScalarInt64("SELECT COUNT(*) FROM rows;"), 1);
    }
    EXPECT_EQ(WriteResult(program, "INSERT INTO rows (body) VALUES ('after');"), SQLITE_OK);
    EXPECT_EQ(program.ExecuteScalarInt64("SELECT COUNT(*) FROM rows;"), 2);
}

TEST(E2eLedgerFaultsTests, AFullDataFolderRefusesWritesThatGrowAFileAsFullAndNothingElse) {
    FullDataFolder disk;
    Norv::Testing::TempDir folder("norv-e2e-ledger");
    auto program = LedgerLike((folder / "state.db").string());
    program.Execute("INSERT INTO rows (body) VALUES ('before');");
    disk.SetFull(true);
    const std::string big = "INSERT INTO rows (body) VALUES (printf('%.*c', 100000, 'x'));";
    EXPECT_EQ(WriteResult(program, big), SQLITE_FULL);
    EXPECT_GT(disk.Refused(), 0);
    EXPECT_EQ(program.ExecuteScalarInt64("SELECT COUNT(*) FROM rows;"), 1) << "the refused write left nothing";
    disk.SetFull(false);
    EXPECT_EQ(WriteResult(program, big), SQLITE_OK);
    EXPECT_EQ(program.ExecuteScalarInt64("SELECT COUNT(*) FROM rows;"), 2);
}

} // namespace
