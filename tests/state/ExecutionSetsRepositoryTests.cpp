/*
 * Checks how execution set records are written to and read from the execution_sets table, running
 * the whole suite once on memory storage and once on file storage. Tests write through the
 * fixture's Sets repository, then compare the record read back, and in places the raw column
 * content fetched with SQL, so that an error made the same way in writing and reading still shows.
 * Later tests hand the repository bad records, or change rows behind its back, to fix which
 * exception the caller gets and what stays in the table.
 */
#include "RepositoryTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/SqliteException.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

using Norv::Sqlite::SqliteException;
using namespace Norv::Vorerev::State::Repositories;
using namespace Norv::Vorerev::State::Testing;

class ExecutionSetsRepositoryTest : public ::testing::TestWithParam<Storage> {
protected:
    // GoogleTest builds a new fixture object for every test and storage kind, so no rows pass from
    // one test to the next. The parameter is set before construction, which is why GetParam()
    // works in this initializer.
    LedgerFixture f{GetParam()};
};

// Has every optional field filled, under the same id that MakeSet("SI-1", 1) gives, so it can be
// inserted as a new row or used to update that one. The figures carry trailing zeros and a minus
// sign, and the message has non-ASCII letters, as these are the details a careless conversion
// loses.
ExecutionSetRecord FullSet() {
    auto r = MakeSet("SI-1", 1, "Hedging");
    r.Direction = "ALongBShort";
    r.CandidateBasisPoints = Dec("12.50");
    r.EntryBasisPoints = Dec("-3.000");
    r.ExitBasisPoints = Dec("0.1");
    r.CandidateQuoteSnapshotJson = "{\"a\":{\"bid\":1.1}}";
    r.EntryQuoteSnapshotJson = "{\"e\":2}";
    r.ExitQuoteSnapshotJson = "{\"x\":3}";
    r.FailureCode = "none";
    r.FailureMessage = "Ünïcode – ok";
    r.OpenedAt = At(10);
    r.ClosedAt = At(20);
    return r;
}

TEST_P(ExecutionSetsRepositoryTest, RecordsReadBackExactlyWithOptionalsAbsentOrPresent) {
    const ExecutionSetRecord full = FullSet();
    const ExecutionSetRecord bare = MakeSet("SI-2", 1);
    f.Sets.Insert(full);
    f.Sets.Insert(bare);
    EXPECT_EQ(f.Sets.GetById(full.Id), full);
    EXPECT_EQ(f.Sets.GetById(bare.Id), bare);
    // 12.50 keeps its scale.
    EXPECT_EQ(f.Sets.GetById(full.Id)->CandidateBasisPoints->ToString(), "12.50");
    // Reads the stored text itself: "-3.000" must keep its zeros in the file, not just after
    // parsing. A NULL in either column would turn the whole concatenation into NULL.
    EXPECT_EQ(f.Text("SELECT candidate_basis_points || '|' || entry_basis_points FROM execution_sets WHERE id = 'SI-1-set-1';"),
              "12.50|-3.000");
    // Absent optionals must be stored as SQL NULL, not as empty text or zero, which a query would
    // take for real values.
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM execution_sets WHERE id = 'SI-2-set-1' AND direction IS NULL"
                      " AND candidate_basis_points IS NULL AND exit_quote_snapshot_json IS NULL AND opened_at IS NULL"
                      " AND closed_at IS NULL AND failure_message IS NULL;"),
              1);
    EXPECT_EQ(f.Sets.GetById("SI-1-set-9"), std::nullopt);
}

TEST_P(ExecutionSetsRepositoryTest, UpdateSetsTheThirteenMutableColumnsAndKeepsTheOtherThree) {
    const ExecutionSetRecord stored = MakeSet("SI-1", 1);
    f.Sets.Insert(stored);

    // Carries the id SI-1-set-1 like the stored row, so the update finds it although the instance
    // and number below differ.
    ExecutionSetRecord changed = FullSet();
    changed.Status = "Closed";
    changed.StrategyInstanceId = "SI-2";   // never changed by an update
    changed.SequenceNo = 7;                // never changed
    changed.CreatedAt = At(999);           // never changed
    changed.UpdatedAt = At(1000);
    f.Sets.Update(changed);

    // Starting from the changed record and putting back just three fields means the comparison
    // also covers every column that should have changed.
    ExecutionSetRecord expected = changed;
    expected.StrategyInstanceId = stored.StrategyInstanceId;
    expected.SequenceNo = stored.SequenceNo;
    expected.CreatedAt = stored.CreatedAt;
    EXPECT_EQ(f.Sets.GetById(stored.Id), expected);

    // And back to all-absent optionals: every one is cleared.
    ExecutionSetRecord cleared = MakeSet("SI-1", 1, "Failed");
    cleared.UpdatedAt = At(2000);
    f.Sets.Update(cleared);
    EXPECT_EQ(f.Sets.GetById(stored.Id), cleared);

    // An unknown id: no effect, and the caller is told, since what it meant to store is not.
    auto ghost = MakeSet("SI-1", 42, "Pending");
    EXPECT_THROW(f.Sets.Update(ghost), RecordNotFoundException);
    EXPECT_EQ(f.Sets.GetById(ghost.Id), std::nullopt);
    // A count of one rules out an update that quietly inserts the unknown row.
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM execution_sets;"), 1);
}

TEST_P(ExecutionSetsRepositoryTest, ListByInstanceIsInSequenceOrder) {
    // Inserted out of order so that plain insertion order cannot pass for sorting. All are Closed
    // because an instance may hold just one active set.
    for (int seq : {3, 1, 2}) f.Sets.Insert(MakeSet("SI-1", seq, "Closed"));
    f.Sets.Insert(MakeSet("SI-2", 1, "Closed"));
    std::vector<int> seqs;
    for (const auto& r : f.Sets.ListByInstance("SI-1")) seqs.push_back(r.SequenceNo);
    EXPECT_EQ(seqs, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(f.Sets.ListByInstance("SI-404").empty());
}

TEST_P(ExecutionSetsRepositoryTest, ActiveSetIsTheHighestNumberedOneNotInATerminalStatus) {
    // No case has more than one non-terminal status, since the schema would refuse the second
    // insert.
    struct Case {
        std::vector<const char*> statuses;   // sets 1..n in order
        std::optional<int> active;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"Closed", "Failed", "Cancelled", "ManualIntervention"}, std::nullopt},
        {{"Closed", "Pending"}, 2},
        {{"Opening"}, 1},
        {{"Closed", "Hedging", "Failed"}, 2},
        {{"Failed", "Closing"}, 2},
        {{"OpenCompensating", "Cancelled"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.statuses));
        // The cases share one ledger and reuse the same ids, so the former rows must go first.
        f.Sql("DELETE FROM execution_sets;");
        // The list position gives the number: {"Closed", "Hedging", "Failed"} stores sets 1 to 3,
        // and set 2 is the active one although set 3 is higher.
        for (std::size_t i = 0; i < c.statuses.size(); ++i)
            f.Sets.Insert(MakeSet("SI-1", static_cast<int>(i) + 1, c.statuses[i]));
        auto active = f.Sets.GetActiveByInstance("SI-1");
        EXPECT_EQ(active ? std::optional<int>(active->SequenceNo) : std::nullopt, c.active);
        EXPECT_EQ(f.Sets.GetActiveByInstance("SI-2"), std::nullopt);
    }
}

TEST_P(ExecutionSetsRepositoryTest, SchemaFailuresReachTheCallerUnchanged) {
    f.Sets.Insert(MakeSet("SI-1", 1, "Hedging"));
    f.Sets.Insert(MakeSet("SI-1", 2, "Closed"));
    struct Case {
        const char* name;
        std::function<void()> write;
        int extended;
    };
    const Case cases[] = {
        {"duplicate id",
         [&] {
             // Instance SI-2 and number 5 are both free, so the id alone clashes.
             auto r = MakeSet("SI-2", 5, "Closed");
             r.Id = "SI-1-set-1";
             f.Sets.Insert(r);
         },
         SQLITE_CONSTRAINT_PRIMARYKEY},
        {"duplicate instance and number",
         [&] {
             // MakeSet would give the id of the stored set 2, and the primary key would fail
             // instead. A fresh id leaves the pair of instance and number as the only clash.
             auto r = MakeSet("SI-1", 2, "Closed");
             r.Id = "other-id";
             f.Sets.Insert(r);
         },
         SQLITE_CONSTRAINT_UNIQUE},
        // ux_one_active: SI-1 already has set 1 in Hedging
        {"second active set by insert", [&] { f.Sets.Insert(MakeSet("SI-1", 3, "Pending")); }, SQLITE_CONSTRAINT_UNIQUE},
        {"second active set by update", [&] { f.Sets.Update(MakeSet("SI-1", 2, "Opening")); }, SQLITE_CONSTRAINT_UNIQUE},
        {"unknown instance", [&] { f.Sets.Insert(MakeSet("SI-404", 1, "Closed")); }, SQLITE_CONSTRAINT_FOREIGNKEY},
        {"status outside the list", [&] { f.Sets.Insert(MakeSet("SI-2", 1, "closed")); }, SQLITE_CONSTRAINT_CHECK},
        {"direction outside the list",
         [&] {
             auto r = MakeSet("SI-2", 1, "Closed");
             r.Direction = "Long";
             f.Sets.Insert(r);
         },
         SQLITE_CONSTRAINT_CHECK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.write();
            ADD_FAILURE() << "expected a constraint failure";
        } catch (const SqliteException& e) {
            // The primary result code is the same for all these failures; the extended one tells
            // which constraint refused the row.
            EXPECT_EQ(e.ExtendedResultCode(), c.extended);
        }
    }
    // Refused writes must leave the two seeded rows as they were, and that also keeps the cases
    // independent of each other.
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM execution_sets;"), 2);
    EXPECT_EQ(f.Sets.GetById("SI-1-set-2")->Status, "Closed");
}

TEST_P(ExecutionSetsRepositoryTest, AStoredValueThatDoesNotParseFailsTheWholeList) {
    f.Sets.Insert(MakeSet("SI-1", 1, "Closed"));
    f.Sets.Insert(MakeSet("SI-1", 2, "Closed"));
    // Raw SQL plants a text that the repository would not write from a decimal value. Set 1 is
    // still readable, yet the list throws rather than leaving out the bad row.
    f.Sql("UPDATE execution_sets SET entry_basis_points = 'abc' WHERE sequence_no = 2;");
    EXPECT_THROW(f.Sets.ListByInstance("SI-1"), Norv::Base::FormatException);
    // The basis points are cleared first, so the date is the only value left that cannot be
    // parsed.
    f.Sql("UPDATE execution_sets SET entry_basis_points = NULL, created_at = 'yesterday' WHERE sequence_no = 2;");
    EXPECT_THROW(f.Sets.GetById("SI-1-set-2"), Norv::Base::FormatException);
}

INSTANTIATE_TEST_SUITE_P(Storage, ExecutionSetsRepositoryTest, ::testing::Values(Storage::Memory, Storage::File),
                         StorageName);

} // namespace
