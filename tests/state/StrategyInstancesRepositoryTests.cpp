/*
 * Checks how a strategy's single status is split into a lifecycle and a run phase, and how
 * instance rows are stored, updated, listed and searched by id prefix. The projection tests call
 * static functions without a database. The repository tests run on memory and on file storage, and
 * show that writes derive the two layered columns from the status through the same rules. One last
 * test reads the account legs that belong to the instances.
 */
#include "RepositoryTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstanceAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyLifecycleProjection.h"

#include <gtest/gtest.h>

namespace {

using Norv::Base::ArgumentException;
using Norv::Base::ArgumentOutOfRangeException;
using Norv::Base::Instant;
using Norv::Sqlite::SqliteException;
using Norv::Vorerev::Core::AccountId;
using namespace Norv::Vorerev::State::Repositories;
using namespace Norv::Vorerev::State::Testing;

// --- the projection

TEST(StrategyLifecycleProjection, EveryStatusProjectsForwardAndBackAsTheTablesSay) {
    // The way back loses detail, because several statuses share one pair: Ready becomes Draft
    // without a phase and returns as Configuring, and Stopping becomes Live without a phase and
    // returns as Paused.
    struct Case {
        const char* status;
        const char* lifecycle;
        std::optional<const char*> runPhase;
        std::optional<const char*> back;   // none: an ended pair is not projected back
    };
    const Case cases[] = {
        {"Configuring", "Draft", std::nullopt, "Configuring"},
        {"Ready", "Draft", std::nullopt, "Configuring"},
        {"Initializing", "Draft", std::nullopt, "Configuring"},
        {"WaitingEntry", "Live", "WaitingEntry", "WaitingEntry"},
        {"Opening", "Live", "Opening", "Opening"},
        {"Hedging", "Live", "Hedging", "Hedging"},
        {"Closing", "Live", "Closing", "Closing"},
        {"Cooldown", "Live", "Cooldown", "Cooldown"},
        {"Paused", "Live", std::nullopt, "Paused"},
        {"Stopping", "Live", std::nullopt, "Paused"},
        {"Finished", "Ended", std::nullopt, std::nullopt},
        {"Failed", "Ended", std::nullopt, std::nullopt},
        {"Interrupted", "Ended", std::nullopt, std::nullopt},
        {"Cancelled", "Ended", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const LayeredLifecycle layered = StrategyLifecycleProjection::ToLayered(c.status);
        EXPECT_EQ(layered.Lifecycle, c.lifecycle);
        EXPECT_EQ(layered.RunPhase.has_value(), c.runPhase.has_value());
        // A mismatch in presence is already reported above and does not stop the test, so both
        // sides are checked before they are dereferenced.
        if (c.runPhase && layered.RunPhase) {
            EXPECT_EQ(*layered.RunPhase, *c.runPhase);
        }
        if (c.back) {
            EXPECT_EQ(StrategyLifecycleProjection::ProjectToLegacyStatus(layered.Lifecycle, layered.RunPhase), *c.back);
        } else {
            // Four statuses share the Ended pair, so the pair cannot tell which one it was; the
            // projection refuses it and does not pick one.
            EXPECT_THROW(StrategyLifecycleProjection::ProjectToLegacyStatus(layered.Lifecycle, layered.RunPhase),
                         ArgumentOutOfRangeException);
        }
    }
}

// Names must match exactly: other case, a space at either end, the empty string and a plausible
// but unknown word are each refused, with no trimming or folding.
TEST(StrategyLifecycleProjection, RefusesNamesOutsideTheTablesWithExactMessages) {
    for (const char* status : {"paused", "PAUSED", "", " Paused", "Paused ", "Running"}) {
        SCOPED_TRACE(status);
        try {
            StrategyLifecycleProjection::ToLayered(status);
            ADD_FAILURE() << "expected a refusal";
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), "legacyStatus");
            EXPECT_EQ(e.Message(), "Not a CHECK-valid strategy_instances.status value.");
        }
    }
    struct Back {
        const char* lifecycle;
        std::optional<std::string_view> runPhase;
        const char* param;
        const char* message;
    };
    // Ended is refused with or without a valid phase, and the error names the lifecycle. "Paused"
    // is a status but not a Live phase: a paused instance is Live with no phase at all.
    const Back backs[] = {
        {"Ended", std::nullopt, "lifecycleValue",
         "Ended is not forward-projected: the caller passes the preserved terminal status through."},
        {"Ended", "Hedging", "lifecycleValue",
         "Ended is not forward-projected: the caller passes the preserved terminal status through."},
        {"draft", std::nullopt, "lifecycleValue", "Not a CHECK-valid lifecycle value."},
        {"", std::nullopt, "lifecycleValue", "Not a CHECK-valid lifecycle value."},
        {"Live", "Paused", "runPhaseValue", "Not a valid Live run_phase value."},
        {"Live", "hedging", "runPhaseValue", "Not a valid Live run_phase value."},
    };
    for (const Back& b : backs) {
        SCOPED_TRACE(b.lifecycle);
        try {
            StrategyLifecycleProjection::ProjectToLegacyStatus(b.lifecycle, b.runPhase);
            ADD_FAILURE() << "expected a refusal";
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), b.param);
            EXPECT_EQ(e.Message(), b.message);
        }
    }
    // Draft takes any run phase.
    EXPECT_EQ(StrategyLifecycleProjection::ProjectToLegacyStatus("Draft", "anything"), "Configuring");
}

// --- the repository

class StrategyInstancesRepositoryTest : public ::testing::TestWithParam<Storage> {
protected:
    // The fixture already holds the instances SI-1 and SI-2, which is why the row counts below
    // stay at 2 when nothing is added.
    LedgerFixture f{GetParam()};
};

// The record carries a lifecycle and phase that contradict its status, so a write that copied them
// through would be caught when the row is read back.
TEST_P(StrategyInstancesRepositoryTest, InsertDerivesTheLayeredColumnsFromTheStatusAlone) {
    auto record = MakeInstance("SI-240506-0001");
    record.DisplayName = "Gold hedge";
    record.StartedAt = At(5);
    record.InterruptedAt = At(6);
    record.EndReason = "none yet";
    record.Lifecycle = "Ended";          // ignored on write
    record.RunPhase = "Hedging";         // ignored on write
    f.Instances.Insert(record);

    // Just the two derived columns are replaced in the copy, so the comparison also covers the
    // other fields, among them the start and interruption instants and the end reason.
    auto expected = record;
    expected.Lifecycle = "Draft";
    expected.RunPhase.reset();
    EXPECT_EQ(f.Instances.GetById("SI-240506-0001"), expected);

    // The first record has a Draft status and thus no phase; this one checks a status that yields
    // both columns, and that a missing contract version is read back as missing.
    auto bare = MakeInstance("SI-bare", "Hedging");
    bare.StrategyContractVersion.reset();
    f.Instances.Insert(bare);
    auto read = f.Instances.GetById("SI-bare");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Lifecycle, "Live");
    EXPECT_EQ(read->RunPhase, "Hedging");
    EXPECT_EQ(read->StrategyContractVersion, std::nullopt);
    // An unknown id gives an empty result, not an error.
    EXPECT_EQ(f.Instances.GetById("SI-none"), std::nullopt);
}

// The optional arguments follow two different rules. A missing start instant keeps the stored one,
// while a missing end instant or end reason clears what was stored.
TEST_P(StrategyInstancesRepositoryTest, UpdatesFollowTheirColumnRules) {
    struct Step {
        const char* status;
        std::optional<Instant> startedAt;
        std::optional<Instant> endedAt;
        std::optional<std::string> endReason;
        // expected afterwards
        const char* lifecycle;
        std::optional<std::string> runPhase;
        // The start needs an expectation of its own because it can outlive the call that set it:
        // the second step passes none and still expects At(10). The end instant and reason are
        // expected just as passed.
        std::optional<Instant> storedStart;
        bool active;
    };
    // One instance walks through the steps in order; each row states the stored result.
    const Step steps[] = {
        {"WaitingEntry", At(10), std::nullopt, std::nullopt, "Live", "WaitingEntry", At(10), true},
        // no start instant: the stored one stays
        {"Hedging", std::nullopt, std::nullopt, std::nullopt, "Live", "Hedging", At(10), true},
        {"Stopping", std::nullopt, At(30), "user", "Live", std::nullopt, At(10), true},
        // no end instant or reason: both are cleared again
        {"Paused", std::nullopt, std::nullopt, std::nullopt, "Live", std::nullopt, At(10), true},
        // a later start instant replaces the first
        {"Opening", At(40), std::nullopt, std::nullopt, "Live", "Opening", At(40), true},
        {"Finished", std::nullopt, At(50), "done", "Ended", std::nullopt, At(40), false},
    };
    // Taken before the first update, so that each later step can show which columns an update
    // leaves alone.
    auto original = *f.Instances.GetById("SI-1");
    // Moves on by 10 per step, giving 100, 110, 120 and so on, so an update instant left over from
    // an earlier step would not match.
    int second = 100;
    bool layeredCall = false;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.status);
        // The two update operations are the same; alternate them.
        if (layeredCall) f.Instances.UpdateLayeredState("SI-1", s.status, At(second), s.startedAt, s.endedAt, s.endReason);
        else f.Instances.UpdateStatus("SI-1", s.status, At(second), s.startedAt, s.endedAt, s.endReason);
        layeredCall = !layeredCall;

        auto stored = f.Instances.GetById("SI-1");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Status, s.status);
        EXPECT_EQ(stored->Lifecycle, s.lifecycle);
        EXPECT_EQ(stored->RunPhase, s.runPhase);
        EXPECT_EQ(stored->StartedAt, s.storedStart);
        EXPECT_EQ(stored->EndedAt, s.endedAt);
        EXPECT_EQ(stored->EndReason, s.endReason);
        EXPECT_EQ(stored->UpdatedAt, At(second));
        // never touched by an update
        EXPECT_EQ(stored->TemplateId, original.TemplateId);
        EXPECT_EQ(stored->ConfigSnapshotJson, original.ConfigSnapshotJson);
        EXPECT_EQ(stored->CreatedAt, original.CreatedAt);
        EXPECT_EQ(stored->InterruptedAt, original.InterruptedAt);
        EXPECT_EQ(stored->StrategyContractVersion, original.StrategyContractVersion);

        // ListActive follows the lifecycle: the instance is listed in the first five steps,
        // Stopping included, and leaves the list once Finished makes it Ended.
        bool listed = false;
        for (const auto& r : f.Instances.ListActive()) listed = listed || r.Id == "SI-1";
        EXPECT_EQ(listed, s.active);
        second += 10;
    }
    // An unknown id changes nothing and is no error.
    EXPECT_NO_THROW(f.Instances.UpdateStatus("SI-unknown", "Failed", At(1), At(1), At(1), "x"));
    // The update of the unknown id must not have inserted a row either.
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_instances;"), 2);
}

// The refusal has the parameter name and message of the projection itself. It must come before
// anything is written, for both update operations and for the insert.
TEST_P(StrategyInstancesRepositoryTest, LowerCasePausedIsRefusedAndNothingIsWritten) {
    try {
        f.Instances.UpdateStatus("SI-1", "paused", At(99), At(99), std::nullopt, std::nullopt);
        FAIL() << "expected a refusal";
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "legacyStatus");
        EXPECT_EQ(e.Message(), "Not a CHECK-valid strategy_instances.status value.");
    }
    EXPECT_THROW(f.Instances.UpdateLayeredState("SI-1", "", At(99), std::nullopt, std::nullopt, std::nullopt),
                 ArgumentOutOfRangeException);
    EXPECT_THROW(f.Instances.Insert(MakeInstance("SI-3", "paused")), ArgumentOutOfRangeException);
    // The helper's record gets its derived lifecycle by hand before the comparison. Since the
    // whole row is compared, an update or start instant of At(99) left behind by a refused call
    // would show.
    EXPECT_EQ(f.Instances.GetById("SI-1"), [] {
        auto r = MakeInstance("SI-1");
        r.Lifecycle = "Draft";
        return r;
    }());
    EXPECT_EQ(f.Instances.GetById("SI-3"), std::nullopt);
}

// A bad status is refused with an argument error, but a duplicate id or a missing template is
// found by SQLite, and that exception type must come through as it is.
TEST_P(StrategyInstancesRepositoryTest, DatabaseErrorsReachTheCallerUnchanged) {
    EXPECT_THROW(f.Instances.Insert(MakeInstance("SI-1")), SqliteException);   // duplicate id
    auto orphan = MakeInstance("SI-orphan");
    orphan.TemplateId = "tpl-missing";
    EXPECT_THROW(f.Instances.Insert(orphan), SqliteException);                  // foreign key
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_instances;"), 2);
}

// SI-9 was created first of all but is Ended, so it is left out. SI-10 comes last by its creation
// instant, although by text it would stand between SI-1 and SI-2.
TEST_P(StrategyInstancesRepositoryTest, ListActiveIsDraftAndLiveInCreationOrder) {
    f.Instances.Insert(MakeInstance("SI-0", "Hedging", At(-10)));
    f.Instances.Insert(MakeInstance("SI-9", "Failed", At(-20)));
    f.Instances.Insert(MakeInstance("SI-10", "Paused", At(1)));
    std::vector<std::string> ids;
    for (const auto& r : f.Instances.ListActive()) ids.push_back(r.Id);
    EXPECT_EQ(ids, (std::vector<std::string>{"SI-0", "SI-1", "SI-2", "SI-10"}));
}

TEST_P(StrategyInstancesRepositoryTest, MaxIdIsNumericOnTheDayNumberAndMatchesThePrefixLiterally) {
    // The ids include near misses. If "_" were a wildcard, the prefix "si-x_y-" would also match
    // si-xzy-0004, whose higher number would win over the expected 0003.
    const char* stored[] = {"SI-240506-0009", "SI-240506-0010", "SI-240507-0042", "SI-240506-9999",
                            "SI_240506-5000", "SI%240506-6000", "si-x_y-0003", "si-xzy-0004", "a\\b-0001",
                            "Q-0001", "Q-abc"};
    for (const char* id : stored) f.Instances.Insert(MakeInstance(id));

    struct Case {
        const char* prefix;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"SI-240506-", "SI-240506-9999"},
        {"SI-240507-", "SI-240507-0042"},
        {"SI-240508-", std::nullopt},
        // "_" and "%" are literal, not LIKE wildcards
        {"SI_", "SI_240506-5000"},
        {"SI%", "SI%240506-6000"},
        {"si-x_y-", "si-x_y-0003"},
        {"a\\b-", "a\\b-0001"},
        // LIKE ignores ASCII case
        {"si-240506-", "SI-240506-9999"},
        // a numeric rest wins over one that is not a number
        {"Q-", "Q-0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(f.Instances.GetMaxIdMatching(c.prefix), c.expected);
    }

    // The 10,000th start of a day: the text maximum would stay at 9999 and every later start
    // would collide with an existing id.
    f.Instances.Insert(MakeInstance("SI-240506-10000"));
    // As text "10000" sorts before "9999", because "1" comes before "9"; compared as numbers it is
    // the larger.
    EXPECT_EQ(f.Instances.GetMaxIdMatching("SI-240506-"), "SI-240506-10000");
    f.Instances.Insert(MakeInstance("SI-240506-10001"));
    EXPECT_EQ(f.Instances.GetMaxIdMatching("SI-240506-"), "SI-240506-10001");

    f.Instances.Insert(MakeInstance("R-zzz"));
    EXPECT_EQ(f.Instances.GetMaxIdMatching("R-"), "R-zzz");   // only non-numeric rests: by text

    try {
        // An empty prefix is refused and not taken as matching each id.
        f.Instances.GetMaxIdMatching("");
        FAIL() << "expected a refusal";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), "idPrefix");
    }
}

// The sort key is the end instant if there is one, else the start, else the creation; it is not
// the largest of the three. SI-old was created at 500 but ended at -300, so its key is -300.
TEST_P(StrategyInstancesRepositoryTest, ListRecentOrdersByLatestOfEndedStartedCreatedThenId) {
    // Fixture rows SI-1 and SI-2 have only created_at = T0.
    auto endedLongAgo = MakeInstance("SI-old", "Finished", At(500));
    endedLongAgo.StartedAt = At(-400);
    endedLongAgo.EndedAt = At(-300);
    f.Instances.Insert(endedLongAgo);
    // Created at -1000 but started at 200, so its key is 200 and it comes first, ahead of SI-new
    // with 100.
    auto started = MakeInstance("SI-started", "Hedging", At(-1000));
    started.StartedAt = At(200);
    f.Instances.Insert(started);
    f.Instances.Insert(MakeInstance("SI-new", "Configuring", At(100)));

    struct Case {
        int limit;
        std::vector<std::string> ids;
    };
    // The limit cuts the list after sorting, and one above the number of rows, such as 10 for five
    // rows, returns them all.
    const Case cases[] = {
        {1, {"SI-started"}},
        {3, {"SI-started", "SI-new", "SI-2"}},
        // equal keys (T0) by id descending; the row created last but ended long ago comes last
        {10, {"SI-started", "SI-new", "SI-2", "SI-1", "SI-old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        std::vector<std::string> ids;
        for (const auto& r : f.Instances.ListRecent(c.limit)) ids.push_back(r.Id);
        EXPECT_EQ(ids, c.ids);
    }
    // Zero is refused like a negative limit, and does not give an empty list.
    for (int limit : {0, -1}) {
        try {
            f.Instances.ListRecent(limit);
            ADD_FAILURE() << "expected a refusal";
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), "limit");
        }
    }
}

TEST_P(StrategyInstancesRepositoryTest, InstanceLegsOfAnAccountComeByInstanceThenRole) {
    StrategyInstanceAccountsRepository legs(f.Db);
    // The rows go in out of order and include a leg of another account, so the expected A and C of
    // SI-1, then B of SI-2, must come from the query's own filter and sort.
    f.Sql("INSERT INTO strategy_instance_accounts (strategy_instance_id, account_id, role, symbol, lot_size) VALUES"
          " ('SI-2', 'acc-a', 'B', 'XAUUSD', '0.10'), ('SI-1', 'acc-a', 'C', 'EURUSD', '1.50'),"
          " ('SI-1', 'acc-b', 'B', 'XAUUSD', '0.20'), ('SI-1', 'acc-a', 'A', 'XAUUSD', '0.10');");
    auto rows = legs.ListByAccount(AccountId("acc-a"));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], (StrategyInstanceAccountRecord{"SI-1", AccountId("acc-a"), "A", Norv::Vorerev::Core::Symbol("XAUUSD"),
                                                      Dec("0.10")}));
    EXPECT_EQ(rows[1].Role, "C");
    // The lot size keeps its trailing zero, so the stored text survives the trip through the
    // decimal type.
    EXPECT_EQ(rows[1].LotSize.ToString(), "1.50");
    EXPECT_EQ(rows[2].StrategyInstanceId, "SI-2");
    EXPECT_TRUE(legs.ListByAccount(AccountId("acc-c")).empty());
    // A default account id matches no leg and is no error.
    EXPECT_TRUE(legs.ListByAccount(AccountId()).empty());
}

// Each TEST_P of this suite runs twice, once per storage kind; the projection tests above are
// plain tests and run once.
INSTANTIATE_TEST_SUITE_P(Storage, StrategyInstancesRepositoryTest, ::testing::Values(Storage::Memory, Storage::File),
                         StorageName);

} // namespace
