// A process killed in the middle of a write transaction must leave a database that opens,
// passes the integrity check and holds exactly the committed rows.
#include "StateTestSupport.h"

#include "Norv/Sqlite/Statement.h"
#include "Norv/Sqlite/Transaction.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;
using Norv::Vorerev::State::StateDb;
using Norv::Vorerev::State::StateOptions;
using namespace Norv::Vorerev::State::Testing;

constexpr int CommittedRows = 200;

void InsertSnapshot(Connection& c, int i, const std::string& filler) {
    Statement s(c, "INSERT INTO equity_snapshots VALUES ($account, $at, $equity, '1', '0', '1', $filler);");
    s.Bind("account", "acc");
    s.Bind("at", "t" + std::to_string(100000 + i));
    s.Bind("equity", std::to_string(i) + ".50");
    s.Bind("filler", filler);
    s.ExecuteNonQuery();
}

// Runs in the forked child: commits rows one by one, then starts a large transaction that
// spills pages to disk and reports it is inside it; it never finishes on its own.
[[noreturn]] void ChildWriter(const std::string& path, int reportFd) {
    try {
        StateDb db(StateOptions{}, path, nullptr);
        for (int i = 0; i < CommittedRows; ++i) {
            db.Execute([i](Connection& c, std::stop_token) { InsertSnapshot(c, i, "committed"); });
        }
        db.Execute([reportFd](Connection& c, std::stop_token) {
            c.Execute("PRAGMA cache_size = 10;");   // force pages of the open transaction to disk
            Norv::Sqlite::Transaction tx(c, Norv::Sqlite::TransactionMode::Immediate);
            const std::string filler(2000, 'u');
            for (int i = CommittedRows; i < CommittedRows + 2000; ++i) {
                InsertSnapshot(c, i, filler);
                if (i == CommittedRows + 1500) {
                    char mark = 'T';
                    if (::write(reportFd, &mark, 1) != 1) ::_exit(3);
                }
            }
            c.Execute("UPDATE equity_snapshots SET floating_pnl = 'rewritten';");
            pause();   // wait here, transaction open, until killed
        });
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(1);
}

TEST(StateDbCrash, KilledWriterLeavesAnIntactDatabaseWithEveryCommittedRow) {
    Norv::Testing::TempDir dir;
    const std::string path = (dir / "state.db").string();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        ChildWriter(path, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    char mark = 0;
    ssize_t got = ::read(pipeFds[0], &mark, 1);
    ::close(pipeFds[0]);
    ASSERT_EQ(got, 1) << "the writer ended before reaching its transaction";
    ASSERT_EQ(mark, 'T');
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    StateDb reopened(StateOptions{}, path, nullptr);
    reopened.Execute([](Connection& c, std::stop_token) {
        EXPECT_EQ(c.ExecuteScalarText("PRAGMA integrity_check;"), "ok");
        EXPECT_EQ(Scalar(c, "SELECT count(*) FROM equity_snapshots;"), CommittedRows);
        EXPECT_EQ(Scalar(c, "SELECT count(*) FROM equity_snapshots WHERE floating_pnl = 'committed';"), CommittedRows);
        EXPECT_EQ(Scalar(c, "PRAGMA user_version;"), 11);
        // Every committed row, with its exact value.
        Statement s(c, "SELECT equity FROM equity_snapshots ORDER BY recorded_at;");
        for (int i = 0; i < CommittedRows; ++i) {
            ASSERT_TRUE(s.Step());
            EXPECT_EQ(s.GetString(0), std::to_string(i) + ".50");
        }
    });
    // Nothing was set aside: the file was sound.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("state.db.failed.")) << entry.path();
}

} // namespace
