#include "StateTestSupport.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Sqlite/Transaction.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Transaction;
using Norv::Sqlite::TransactionMode;
using Norv::Testing::CapturingLogger;
using Norv::Testing::TempDir;
using Norv::Vorerev::State::StateDb;
using Norv::Vorerev::State::StateDbEnvironment;
using Norv::Vorerev::State::StateOptions;
using namespace Norv::Vorerev::State::Testing;

constexpr int Commits = 150;
constexpr int RowsPerCommit = 16;
const TimeSpan Span = StateDb::CheckpointIdleSpan;

// A ledger file on the manual clock. The busy wait is far longer than any test: a checkpoint
// that waited for another connection instead of giving way would hang the test, not pass it.
class Ledger {
public:
    Ledger() {
        StateDbEnvironment environment;
        environment.Clock = clock;
        environment.BusyTimeout = std::chrono::minutes(30);
        db = std::make_unique<StateDb>(StateOptions{.EnableWal = true, .BackupOnStartup = false}, Path().string(),
                                       std::make_shared<CapturingLogger>(), environment);
        db->Execute([](Connection& c, std::stop_token) {
            c.Execute("CREATE TABLE burst (id INTEGER PRIMARY KEY, body BLOB NOT NULL);");
        });
        workingBytes = LogBytes();
    }

    fs::path Path() const { return dir / "state.db"; }
    std::int64_t LogBytes() const { return static_cast<std::int64_t>(fs::file_size(dir / "state.db-wal")); }

    void Write(int rows) {
        db->Execute([rows](Connection& c, std::stop_token) {
            Transaction tx(c, TransactionMode::Immediate);
            c.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(rows) + ") INSERT INTO burst (body) SELECT randomblob(3000) FROM n;");
            tx.Commit();
        });
        written += rows;
    }

    // Many commits while another connection reads an older snapshot, so no checkpoint can take
    // the log back to its start: it grows well past its working length, as in a quote flood
    // beside a long read.
    void Burst() {
        HoldSnapshot();
        for (int i = 0; i < Commits; ++i) Write(RowsPerCommit);
        grownBytes = LogBytes();
        EXPECT_GT(grownBytes, 2 * workingBytes);
    }

    void HoldSnapshot() {
        reader.emplace(Path().string());
        readerTx.emplace(*reader, TransactionMode::Deferred);
        EXPECT_GE(Scalar(*reader, "SELECT count(*) FROM burst;"), 0);
    }
    void EndSnapshot() {
        readerTx.reset();
        reader.reset();
    }

    // Back at the length the opening reserved, so the next commit that waits for the disk does
    // not wait for the file to grow either.
    bool CutBack() const { return LogBytes() == workingBytes; }

    std::int64_t RowsAfterReopen() {
        db.reset();
        Connection check(Path().string());
        return Scalar(check, "SELECT count(*) FROM burst;");
    }

    TempDir dir;
    std::shared_ptr<ManualTimeProvider> clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2024, 5, 6, 7));
    std::unique_ptr<StateDb> db;
    std::int64_t workingBytes = 0;
    std::int64_t grownBytes = 0;
    std::int64_t written = 0;
    std::optional<Connection> reader;
    std::optional<Transaction> readerTx;
};

TEST(StateDbCheckpoint, ANewLedgerStartsAtItsWorkingLength) {
    // The length the idle pass cuts back to is the one the opening reserves, not an empty file.
    Ledger t;
    EXPECT_GT(t.workingBytes, 0);
    EXPECT_LE(t.workingBytes, StateDb::WalSizeLimitBytes);
}

// What may stand in the way when the first idle span after a burst ends. Whatever it is, the
// pass neither waits for it nor loses the log's rows; once it is gone, the next idle span cuts
// the log back without a further write.
TEST(StateDbCheckpoint, TheFirstIdleSpanAfterABurstCutsTheLogBackUnlessSomethingHoldsIt) {
    struct Case {
        const char* Name;
        bool CutAtFirstIdle;
        // Runs the first idle span with the holder in place.
        std::function<void(Ledger&)> FirstIdle;
    };
    const Case cases[] = {
        {"nothing", true,
         [](Ledger& t) {
             t.EndSnapshot();
             t.clock->Advance(Span);
         }},
        {"a reader on an older snapshot", false, [](Ledger& t) { t.clock->Advance(Span); }},
        {"an operation of this database under way", false,
         [](Ledger& t) {
             t.EndSnapshot();
             // The span ends while the operation holds the connection: the pass does not queue behind it.
             t.db->Execute([&t](Connection&, std::stop_token) { t.clock->Advance(Span); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Ledger t;
        t.Burst();

        c.FirstIdle(t);
        EXPECT_EQ(t.CutBack(), c.CutAtFirstIdle);
        if (!c.CutAtFirstIdle) {
            EXPECT_EQ(t.LogBytes(), t.grownBytes);
            if (t.reader) {
                t.clock->Advance(Span);  // still held: tried again, and given way again
                EXPECT_EQ(t.LogBytes(), t.grownBytes);
            }
            t.EndSnapshot();
            t.clock->Advance(Span);
            EXPECT_TRUE(t.CutBack());
        }
        EXPECT_EQ(t.RowsAfterReopen(), t.written);
    }
}

TEST(StateDbCheckpoint, NoCheckpointWhileWritesComeFasterThanTheIdleSpan) {
    Ledger t;
    t.Burst();
    t.EndSnapshot();
    t.clock->Advance(Span - TimeSpan::FromMilliseconds(1));
    EXPECT_EQ(t.LogBytes(), t.grownBytes);  // one tick short of the span

    for (int i = 0; i < 5; ++i) {
        t.Write(1);
        t.clock->Advance(Span - TimeSpan::FromMilliseconds(1));
        EXPECT_GE(t.LogBytes(), t.grownBytes) << "after write " << i;
    }
    t.clock->Advance(TimeSpan::FromMilliseconds(1));
    EXPECT_TRUE(t.CutBack());
    EXPECT_EQ(t.RowsAfterReopen(), t.written);
}

TEST(StateDbCheckpoint, ReadsDoNotPutTheCheckpointOff) {
    Ledger t;
    t.Burst();
    t.EndSnapshot();
    t.clock->Advance(Span / 2);
    EXPECT_EQ(t.db->Execute([](Connection& c, std::stop_token) { return Scalar(c, "SELECT count(*) FROM burst;"); }),
              t.written);
    EXPECT_EQ(t.LogBytes(), t.grownBytes);
    t.clock->Advance(Span / 2);
    EXPECT_TRUE(t.CutBack());
}

TEST(StateDbCheckpoint, TheNextBurstAfterACutGrowsTheLogAndIsCutAgain) {
    Ledger t;
    t.Burst();
    t.EndSnapshot();
    t.clock->Advance(Span);
    ASSERT_TRUE(t.CutBack());

    t.Burst();
    t.EndSnapshot();
    t.clock->Advance(Span);
    EXPECT_TRUE(t.CutBack());
    EXPECT_EQ(t.RowsAfterReopen(), t.written);
}

TEST(StateDbCheckpoint, ADatabaseGoneBeforeItsIdleSpanEndsLeavesNoTimerBehind) {
    Ledger t;
    t.Burst();
    t.EndSnapshot();
    EXPECT_EQ(t.clock->ActiveTimersCount(), 1U);
    t.db.reset();
    EXPECT_EQ(t.clock->ActiveTimersCount(), 0U);
    t.clock->Advance(Span);
}

} // namespace
