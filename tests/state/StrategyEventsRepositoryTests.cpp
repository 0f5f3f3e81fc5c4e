/*
 * Checks how strategy events are appended to SQLite and listed again: numbering per instance,
 * refusal of bad rows, batches, several repositories sharing one commit, and retries on a busy
 * database. The parameterised tests run on memory and on file storage, start from two sets and one
 * order, and compare what the repository returns with raw SQL counts. The busy tests need a file,
 * because a second connection has to hold the write lock on the same database.
 */
#include "RepositoryTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Vorerev/Core/StateException.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

using Norv::Sqlite::Connection;
using Norv::Sqlite::SqliteException;
using namespace Norv::Vorerev::State::Repositories;
using namespace Norv::Vorerev::State::Testing;

// The defaults give an event that can be stored with no set and no order; a test overrides just
// the field whose effect it checks.
StrategyEventAppend Event(std::string instanceId, std::optional<std::string> setId = std::nullopt,
                          std::optional<std::string> orderId = std::nullopt, std::string level = "Information") {
    StrategyEventAppend e;
    e.StrategyInstanceId = std::move(instanceId);
    e.ExecutionSetId = std::move(setId);
    e.OrderId = std::move(orderId);
    e.OccurredAt = At(1);
    e.Kind = "execution_set.opened";
    e.Level = std::move(level);
    e.PayloadJson = "{\"seq\":1}";
    return e;
}

class StrategyEventsRepositoryTest : public ::testing::TestWithParam<Storage> {
protected:
    void SetUp() override {
        // The sets go in before the order, which belongs to set1. The tests then find it under the
        // id set1.Id + "-A".
        f.Sets.Insert(set1);
        f.Sets.Insert(set2);
        f.Orders.Upsert(MakeOrder(set1, "A"));
    }

    // Members are initialised in declaration order, so the fixture must stay above the repository
    // that takes its Db.
    LedgerFixture f{GetParam()};
    StrategyEventsRepository events{f.Db};
    ExecutionSetRecord set1 = MakeSet("SI-1", 1, "Closed");
    ExecutionSetRecord set2 = MakeSet("SI-2", 1);
};

// The steps interleave two instances, so a counter shared by the table or restarted per set would
// give wrong numbers: SI-1 must get 1, 2, 3, 4 while SI-2 gets 1, 2.
TEST_P(StrategyEventsRepositoryTest, SeqCountsEachInstanceFromOneWhateverTheSetOrOrder) {
    struct Step {
        StrategyEventAppend evt;
        std::int64_t seq;
    };
    const Step steps[] = {
        {Event("SI-1", set1.Id, set1.Id + "-A"), 1},
        {Event("SI-1"), 2},
        {Event("SI-2", set2.Id), 1},   // another instance counts on its own
        {Event("SI-1", set1.Id), 3},
        {Event("SI-2"), 2},
        {Event("SI-1", std::nullopt, set1.Id + "-A", "Critical"), 4},
    };
    std::int64_t lastId = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.evt.ToString());
        StrategyEventRecord stored = events.Append(s.evt);
        EXPECT_EQ(stored.Seq, s.seq);
        // Ids rise over the whole table while seq restarts per instance: the third step has seq 1
        // but still a larger id than the second.
        EXPECT_GT(stored.Id, lastId);
        lastId = stored.Id;
        // The id is taken from the result because the database assigns it; the other fields come
        // from the input and the step table.
        StrategyEventRecord expected{stored.Id,        s.evt.StrategyInstanceId, s.evt.ExecutionSetId, s.evt.OrderId,
                                     s.seq,            s.evt.OccurredAt,         s.evt.Kind,           s.evt.Level,
                                     s.evt.PayloadJson};
        EXPECT_EQ(stored, expected);
    }

    // The set's list comes by seq and holds only its own events, read back exactly as returned.
    auto listed = events.ListByExecutionSet(set1.Id);
    // Just the first and fourth steps name set1, hence seq 1 and 3 with a gap. The last step names
    // an order of set1 but no set, and that does not put it in the list.
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].Seq, 1);
    EXPECT_EQ(listed[1].Seq, 3);
    EXPECT_EQ(listed[0].OrderId, set1.Id + "-A");
    EXPECT_EQ(listed[1].OrderId, std::nullopt);
    EXPECT_EQ(listed[0].OccurredAt, At(1));
    EXPECT_TRUE(events.ListByExecutionSet("SI-9-set-1").empty());
    // Events without a set are stored with NULL and listed under no set.
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_events WHERE execution_set_id IS NULL AND order_id IS NULL;"), 2);
}

// Each case breaks one rule and is otherwise valid, so the constraint error can be traced to that
// field.
TEST_P(StrategyEventsRepositoryTest, NonTransientFailuresFailAtOnceAndStoreNothing) {
    struct Case {
        const char* name;
        StrategyEventAppend evt;
    };
    const Case cases[] = {
        {"level outside the six", Event("SI-1", std::nullopt, std::nullopt, "Info")},
        {"level in lower case", Event("SI-1", std::nullopt, std::nullopt, "warning")},
        {"unknown instance", Event("SI-404")},
        {"unknown set", Event("SI-1", "SI-1-set-9")},
        {"unknown order", Event("SI-1", std::nullopt, "nope")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            events.Append(c.evt);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "expected a failure";
        } catch (const SqliteException& e) {
            EXPECT_EQ(e.ResultCode(), SQLITE_CONSTRAINT);
        }
    }
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_events;"), 0);
    // The five refused appends used up no number: the first event stored for SI-1 still gets 1.
    EXPECT_EQ(events.Append(Event("SI-1")).Seq, 1);
}

TEST_P(StrategyEventsRepositoryTest, AnInsertThatReturnsNoRowFailsWithTheExactStateError) {
    // A trigger that silently skips the row leaves RETURNING with nothing to give.
    f.Sql("CREATE TRIGGER skip_events BEFORE INSERT ON strategy_events BEGIN SELECT RAISE(IGNORE); END;");
    try {
        // SQLite reports no error for a row skipped by RAISE(IGNORE), so the missing row has to be
        // noticed by the append itself.
        events.Append(Event("SI-1"));
        FAIL() << "expected a StateException";
    } catch (const Norv::Vorerev::Core::StateException& e) {
        EXPECT_EQ(std::string(e.what()), "strategy_events INSERT ... RETURNING produced no row.");
    }
}

TEST_P(StrategyEventsRepositoryTest, ABatchStoresItsRowsInOrderAllOrNone) {
    // Kept as the reference for the connection's sync level, which must be the same again after
    // each batch, stored or failed.
    const std::int64_t sync = f.Count("PRAGMA synchronous;");
    events.Append(Event("SI-1"));
    // SI-1 already has seq 1, so the batch must get 2 for SI-1, 1 for SI-2 and 3 for SI-1,
    // counting its own earlier rows.
    std::vector<StrategyEventAppend> batch = {Event("SI-1", set1.Id), Event("SI-2"), Event("SI-1")};
    batch[0].Kind = "entry.skip";
    batch[2].Kind = "entry.open";
    events.AppendBatch(batch);
    // The inner query sorts by id so that the joined text shows the order of insertion.
    EXPECT_EQ(f.Text("SELECT group_concat(strategy_instance_id || ':' || seq || ':' || kind, ' ') FROM"
                     " (SELECT * FROM strategy_events ORDER BY id);"),
              "SI-1:1:execution_set.opened SI-1:2:entry.skip SI-2:1:execution_set.opened SI-1:3:entry.open");
    // The commit's relaxed sync does not outlive it.
    EXPECT_EQ(f.Count("PRAGMA synchronous;"), sync);

    // One bad row: none of the batch is stored, and the next append goes on from the last stored seq.
    const std::vector<StrategyEventAppend> bad = {Event("SI-1"), Event("SI-404"), Event("SI-1")};
    // The bad row stands in the middle: the valid one before it must be undone too, leaving the
    // single append and the three rows of the first batch.
    EXPECT_THROW(events.AppendBatch(bad), SqliteException);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_events;"), 4);
    EXPECT_EQ(f.Count("PRAGMA synchronous;"), sync);
    // SI-1 holds 1 to 3, so 4 is next; the failed batch left no gap.
    EXPECT_EQ(events.Append(Event("SI-1")).Seq, 4);
    // An empty batch is accepted and adds nothing; the fifth row is the append just above.
    events.AppendBatch({});
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_events;"), 5);
}

TEST_P(StrategyEventsRepositoryTest, WritesInOneCommitSpanRepositoriesAndAreStoredAllOrNone) {
    const std::int64_t sync = f.Count("PRAGMA synchronous;");
    int commits = 0;
    f.Db->Execute([&](Connection& c, std::stop_token) {
        // SQLite calls the hook as a commit is about to happen. The comma expression counts it and
        // returns 0, since any other value would turn the commit into a rollback.
        sqlite3_commit_hook(
            c.Handle(), [](void* count) { return ++*static_cast<int*>(count), 0; }, &commits);
    });
    const auto set3 = MakeSet("SI-1", 3);
    for (const bool waitForDisk : {true, false}) {
        SCOPED_TRACE(waitForDisk);
        commits = 0;
        // The number differs per pass, and set2 already uses 1 for SI-2, so each pass inserts a
        // set of its own.
        const auto set = MakeSet("SI-2", waitForDisk ? 2 : 3, "Closed");
        // A set, its order and an event, one joined call inside another: one commit.
        events.WriteInOneCommit(waitForDisk, [&](std::stop_token) {
            f.Sets.Insert(set);
            // The inner call asks for the opposite sync setting, yet it must join the outer
            // transaction and not commit by itself. The same holds for the append and the batch
            // that follow.
            events.WriteInOneCommit(!waitForDisk, [&](std::stop_token) { f.Orders.Upsert(MakeOrder(set, "B", "acc-b")); });
            events.Append(Event("SI-2", set.Id));
            events.AppendBatch({Event("SI-2", set.Id)});
        });
        EXPECT_EQ(commits, 1);
        EXPECT_EQ(f.Count("SELECT COUNT(*) FROM orders WHERE execution_set_id = '" + set.Id + "';"), 1);
        EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_events WHERE execution_set_id = '" + set.Id + "';"), 2);
        EXPECT_EQ(f.Count("PRAGMA synchronous;"), sync);  // a relaxed commit does not outlive itself
    }

    // A failing write, or a failure after the writes, stores none of them.
    const auto before = f.Count("SELECT COUNT(*) FROM strategy_events;");
    EXPECT_THROW(events.WriteInOneCommit(true,
                                         [&](std::stop_token) {
                                             // This insert succeeds before the event with the
                                             // unknown instance fails, so finding set3 later would
                                             // mean a partial commit.
                                             f.Sets.Insert(set3);
                                             events.Append(Event("SI-404"));
                                         }),
                 SqliteException);
    EXPECT_THROW(events.WriteInOneCommit(false,
                                         [&](std::stop_token) {
                                             f.Sets.Insert(set3);
                                             // Here the database refused nothing; an exception
                                             // from the callback alone must undo the writes and
                                             // reach the caller with its own type.
                                             throw Norv::Base::InvalidOperationException("after the writes");
                                         }),
                 Norv::Base::InvalidOperationException);
    EXPECT_FALSE(f.Sets.GetById(set3.Id));
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_events;"), before);
    EXPECT_EQ(f.Count("PRAGMA synchronous;"), sync);
    EXPECT_THROW(events.WriteInOneCommit(true, {}), Norv::Base::ArgumentNullException);
    f.Sets.Insert(set3);  // the connection is usable, outside any transaction
}

INSTANTIATE_TEST_SUITE_P(Storage, StrategyEventsRepositoryTest, ::testing::Values(Storage::Memory, Storage::File),
                         StorageName);

// An extended code carries its primary code in the low byte: SQLITE_BUSY_RECOVERY is 261, and 261
// & 255 is 5, which is SQLITE_BUSY.
TEST(StrategyEventsRepository, RetriesOnlyOnBusyOrLockedPrimaryCodes) {
    struct Case {
        int code;
        bool transient;
    };
    const Case cases[] = {
        {SQLITE_BUSY, true},
        {SQLITE_LOCKED, true},
        {SQLITE_BUSY_RECOVERY, true},      // extended codes count by their primary code
        {SQLITE_BUSY_SNAPSHOT, true},
        {SQLITE_LOCKED_SHAREDCACHE, true},
        {SQLITE_CONSTRAINT, false},
        {SQLITE_CONSTRAINT_UNIQUE, false},
        {SQLITE_CONSTRAINT_FOREIGNKEY, false},
        {SQLITE_IOERR_WRITE, false},
        {SQLITE_ERROR, false},
        {SQLITE_FULL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(StrategyEventsRepository::IsTransient(SqliteException(c.code, "x")), c.transient);
    }
    // The exception type decides, not the text: a timeout that says "busy" is not transient.
    EXPECT_FALSE(StrategyEventsRepository::IsTransient(Norv::Base::TimeoutException("busy")));
}

// A second connection holds the write lock; the repository's connection reports busy at once and
// counts each try through its busy handler, which may let the lock go on a chosen try.
class StrategyEventsBusyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // IMMEDIATE takes the write lock at once and not at the first write, so the append is sure
        // to meet it.
        blocker.Execute("BEGIN IMMEDIATE;");
        f.Db->Execute([this](Connection& c, std::stop_token) { sqlite3_busy_handler(c.Handle(), &OnBusy, this); });
    }
    void TearDown() override {
        // The handler holds a pointer to this test object, so it is removed before the object goes
        // away.
        f.Db->Execute([](Connection& c, std::stop_token) { sqlite3_busy_handler(c.Handle(), nullptr, nullptr); });
        // After OnBusy has committed, no transaction is open and a ROLLBACK would be an error.
        if (!blocker.IsAutocommit()) blocker.Execute("ROLLBACK;");
    }

    static int OnBusy(void* self, int) {
        auto* test = static_cast<StrategyEventsBusyTest*>(self);
        ++test->busyTries;
        // The lock is released during a try that still fails, so a value of 2 lets the third try
        // succeed.
        if (test->busyTries == test->releaseOnTry) test->blocker.Execute("COMMIT;");
        return 0;   // fail this try with busy
    }

    LedgerFixture f{Storage::File};
    StrategyEventsRepository events{f.Db};
    Connection blocker{f.Path()};
    int busyTries = 0;
    // Zero means the lock is not released, as the count is at least 1 when compared.
    int releaseOnTry = 0;
};

TEST_F(StrategyEventsBusyTest, BusyOnTheFirstTwoTriesThenTheThirdTryIsReturned) {
    releaseOnTry = 2;
    StrategyEventRecord stored = events.Append(Event("SI-1"));
    EXPECT_EQ(busyTries, 2);
    EXPECT_EQ(stored.Seq, 1);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_events;"), 1);
}

TEST_F(StrategyEventsBusyTest, BusyOnAllFourTriesEndsWithTheBusyErrorAndStoresNothing) {
    try {
        events.Append(Event("SI-1"));
        FAIL() << "expected busy";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ResultCode(), SQLITE_BUSY);
    }
    EXPECT_EQ(busyTries, 4);   // the first try and three retries
    // The blocker's transaction must end here, because SQLite refuses the BEGIN below inside an
    // open one.
    blocker.Execute("ROLLBACK;");
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_events;"), 0);
    // The fourth try was the last: releasing on it is too late for this append.
    busyTries = 0;
    blocker.Execute("BEGIN IMMEDIATE;");
    releaseOnTry = 4;
    EXPECT_THROW(events.Append(Event("SI-1")), SqliteException);
    EXPECT_EQ(busyTries, 4);
    // The lock went during the failed fourth try, so this new append finds it free and takes the
    // first number.
    EXPECT_EQ(events.Append(Event("SI-1")).Seq, 1);
}

} // namespace
