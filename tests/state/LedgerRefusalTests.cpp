/*
 * Provokes real SQLite failures on a temporary file and checks which cause LedgerRefusal::Of reads
 * from each, and whether that cause counts as transient. Every case runs the same path: make a
 * small database, let the case's Fail function throw, keep the exception, then classify it. Two
 * exceptions that do not come from SQLite are classified at the end.
 */
#include "StateTestSupport.h"

#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/State/LedgerRefusal.h"
#include "Norv/Vorerev/State/Repositories/RecordNotFoundException.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Norv::Sqlite::Connection;
using Norv::Vorerev::State::IsTransient;
using Norv::Vorerev::State::LedgerRefusal;
using Norv::Vorerev::State::LedgerRefusalCause;
using Norv::Vorerev::State::Testing::FaultVfs;

// Each refusal made by a real SQLite file as the store meets it, read by the one rule that says
// whether it is offered again by itself.
TEST(LedgerRefusalTests, EachStoreFailureIsReadAsItsCause) {
    struct Case {
        const char* Name;
        std::function<void(const std::string& path)> Fail;  // throws the store's failure
        LedgerRefusalCause Cause;
        bool Transient;
    };
    const auto writeRow = [](const std::string& path) {
        Connection c(path);
        // With no busy timeout a locked file fails at once instead of waiting for the holder.
        c.SetBusyTimeout(std::chrono::milliseconds(0));
        c.Execute("INSERT INTO t(id) VALUES (2);");
    };
    const std::vector<Case> cases{
        {"another connection holds the lock",
         [&](const std::string& path) {
             // BEGIN IMMEDIATE takes the write lock without writing anything. The holder lives
             // until the lambda ends, so the lock is still held when writeRow tries its insert.
             Connection holder(path);
             holder.Execute("BEGIN IMMEDIATE;");
             writeRow(path);
         },
         LedgerRefusalCause::Busy, true},
        {"the disk is full",
         [&](const std::string& path) {
             // Must exist before writeRow opens its connection, because the VFS is chosen at
             // opening. The connection is closed again before this object goes.
             FaultVfs vfs;
             vfs.FailWrites(SQLITE_FULL);
             writeRow(path);
         },
         LedgerRefusalCause::DiskFull, true},
        {"the disk fails the write",
         [&](const std::string& path) {
             FaultVfs vfs;
             vfs.FailWrites(SQLITE_IOERR_WRITE);
             writeRow(path);
         },
         LedgerRefusalCause::IoError, true},
        {"a unique key the row breaks",
         [](const std::string& path) { Connection(path).Execute("INSERT INTO t(id) VALUES (1);"); },
         LedgerRefusalCause::Constraint, false},
        {"a table the file does not have",
         [](const std::string& path) { Connection(path).Execute("INSERT INTO missing(id) VALUES (1);"); },
         LedgerRefusalCause::Schema, false},
        {"a file that is not a database",
         [](const std::string& path) {
             {
                 // Opened for update, so the existing file is overwritten in place from its first
                 // byte, which destroys the SQLite header.
                 std::FILE* file = std::fopen(path.c_str(), "r+b");
                 // An ASSERT in a lambda leaves just the lambda; the check for a caught failure
                 // below then ends the test.
                 ASSERT_NE(file, nullptr);
                 const std::string garbage(4096, 'x');
                 std::fwrite(garbage.data(), 1, garbage.size(), file);
                 std::fclose(file);
             }
             Connection(path).Execute("INSERT INTO t(id) VALUES (3);");
         },
         LedgerRefusalCause::Damaged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh directory for each case keeps a damaged or locked file away from the next one.
        Norv::Testing::TempDir dir{"norv-ledger-refusal-cause"};
        const std::string path = (dir / "state.db").string();
        // Row 1 is there for the duplicate key case, while id 2 stays free, so writeRow can fail
        // only for the reason its case sets up.
        Connection(path).Execute("CREATE TABLE t(id INTEGER PRIMARY KEY); INSERT INTO t(id) VALUES (1);");
        std::exception_ptr failure;
        try {
            c.Fail(path);
        } catch (const Norv::Sqlite::SqliteException&) {
            // The exception_ptr keeps the exception alive after the handler ends. Other exception
            // types are not caught here and fail the test.
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure) << "the store took the write";
        const auto refusal = LedgerRefusal::Of(failure);
        EXPECT_EQ(refusal.Cause, c.Cause) << refusal.Message;
        EXPECT_FALSE(refusal.Message.empty());
        EXPECT_EQ(IsTransient(refusal.Cause), c.Transient);
        // The text form of a cause must parse back to the same cause.
        EXPECT_EQ(Norv::Vorerev::State::ParseLedgerRefusalCause(ToString(refusal.Cause)), refusal.Cause);
    }
    // A failure that is not the store's own is read as Other, offered again like a busy file.
    const auto other = LedgerRefusal::Of(std::make_exception_ptr(std::runtime_error("odd")));
    EXPECT_EQ(other.Cause, LedgerRefusalCause::Other);
    EXPECT_EQ(other.Message, "odd");
    EXPECT_TRUE(IsTransient(other.Cause));
    // An update whose row is not stored meets no row every time it is offered: never offered again.
    const auto missing = LedgerRefusal::Of(std::make_exception_ptr(
        Norv::Vorerev::State::Repositories::RecordNotFoundException("Execution set 'SI-1-set-4' is not stored.")));
    EXPECT_EQ(missing.Cause, LedgerRefusalCause::Constraint);
    EXPECT_EQ(missing.Message, "Execution set 'SI-1-set-4' is not stored.");
    EXPECT_FALSE(IsTransient(missing.Cause));
}

} // namespace
