/*
 * Runs the account and template stores against a real SQLite database and checks both what they
 * return and what the tables then hold. The two parameterised suites run once with memory storage
 * and once with file storage, and a last plain test needs no database. Tests write through
 * f.Accounts or f.Templates and read back through the same object, dropping to f.Sql, f.Text or
 * f.Count where the stored form or the row count matters. Many expectations rest on the rows
 * LedgerFixture starts with: accounts acc-a, acc-b and acc-c, and one template.
 */
#include "RepositoryTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/SqliteException.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stop_token>

namespace {

using Norv::Sqlite::SqliteException;
using namespace Norv::Vorerev::State::Repositories;
using namespace Norv::Vorerev::State::Testing;

class BrokerAccountsRepositoryTest : public ::testing::TestWithParam<Storage> {
protected:
    // GoogleTest builds a new fixture object for each test and storage value, so rows changed by
    // one test are not seen by the next.
    LedgerFixture f{GetParam()};
};

std::vector<std::string> Ids(const std::vector<BrokerAccountRecord>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.Id);
    return ids;
}

TEST_P(BrokerAccountsRepositoryTest, InsertedAccountsReadBackWholeInCreationOrder) {
    auto full = MakeAccount("acc-0", At(-60));
    full.CompanyMetadataJson = "{\"logo\":\"x.png\"}";
    full.ServerAddress = "10.0.0.1:443";
    full.ServerAddressesJson = "[\"10.0.0.1:443\",\"10.0.0.2:443\"]";
    // A value different from CreatedAt, so that swapping the two time columns on write or read
    // would break the comparison.
    full.UpdatedAt = At(-30);
    f.Accounts.Insert(full);
    // Same creation time as the fixture's accounts: the id breaks the tie.
    f.Accounts.Insert(MakeAccount("acc-0b"));

    auto all = f.Accounts.List(BrokerAccountFilter::All);
    EXPECT_EQ(Ids(all), (std::vector<std::string>{"acc-0", "acc-0b", "acc-a", "acc-b", "acc-c"}));
    EXPECT_EQ(all.front(), full);
    // The plain form: no single address, an empty list.
    EXPECT_EQ(all[1], MakeAccount("acc-0b"));
    // quote() turns SQL NULL into the text NULL. Without it the whole concatenation would be NULL,
    // and a missing address could not be told from an empty one.
    EXPECT_EQ(f.Text("SELECT quote(server_address) || '|' || server_addresses FROM broker_accounts WHERE id = 'acc-0b';"),
              "NULL|[]");
}

TEST_P(BrokerAccountsRepositoryTest, SoftDeleteHidesTheAccountFromTheEnabledListOnly) {
    // The clock moves first, so a Delete that stamped updated_at with the current time would show
    // up in the comparison at the end.
    f.Clock->Advance(Norv::Base::TimeSpan::FromHours(1));
    f.Accounts.Delete("acc-b");
    f.Accounts.Delete("acc-b");        // already disabled: no error
    f.Accounts.Delete("no-such-id");   // unknown: no error

    EXPECT_EQ(Ids(f.Accounts.List(BrokerAccountFilter::EnabledOnly)), (std::vector<std::string>{"acc-a", "acc-c"}));
    auto all = f.Accounts.List(BrokerAccountFilter::All);
    ASSERT_EQ(Ids(all), (std::vector<std::string>{"acc-a", "acc-b", "acc-c"}));
    auto expected = MakeAccount("acc-b");
    expected.Enabled = false;   // and nothing else changed, updated_at included
    EXPECT_EQ(all[1], expected);
}

TEST_P(BrokerAccountsRepositoryTest, ReinsertingASoftDeletedIdFailsOnThePrimaryKeyAndKeepsTheOldRow) {
    f.Accounts.Delete("acc-a");
    auto again = MakeAccount("acc-a", At(100));
    again.DisplayName = "New name";
    // A try block rather than EXPECT_THROW, because the extended code has to be read: it tells a
    // primary key clash from other constraint failures.
    try {
        f.Accounts.Insert(again);
        FAIL() << "expected a constraint failure";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ExtendedResultCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    // The fixture's accounts share one creation time, so the id decides the order and front() is
    // acc-a. Its old name and cleared flag show that the failed insert neither replaced nor
    // revived the row.
    auto stored = f.Accounts.List(BrokerAccountFilter::All).front();
    EXPECT_FALSE(stored.Enabled);
    EXPECT_EQ(stored.DisplayName, "Account acc-a");
}

TEST_P(BrokerAccountsRepositoryTest, SchemaChecksRejectBadPlatformAndAddressListsAndStoreNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // spoils a single field of an otherwise valid record, so the failure can only come from
        // that field.
        void (*edit)(BrokerAccountRecord&);
    };
    const Case cases[] = {
        {"platform mt5", [](BrokerAccountRecord& r) { r.Platform = "mt5"; }},
        {"platform in upper case", [](BrokerAccountRecord& r) { r.Platform = "MT4"; }},
        {"addresses an object", [](BrokerAccountRecord& r) { r.ServerAddressesJson = "{\"a\":1}"; }},
        {"addresses not JSON", [](BrokerAccountRecord& r) { r.ServerAddressesJson = "[1,"; }},
        {"addresses a bare string", [](BrokerAccountRecord& r) { r.ServerAddressesJson = "\"10.0.0.1\""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = MakeAccount("bad");
        c.edit(record);
        try {
            f.Accounts.Insert(record);
            ADD_FAILURE() << "expected a constraint failure";
        } catch (const SqliteException& e) {
            // The primary result code covers every kind of constraint, so this does not depend on
            // which one refused the row.
            EXPECT_EQ(e.ResultCode(), SQLITE_CONSTRAINT);
        }
        EXPECT_EQ(f.Count("SELECT COUNT(*) FROM broker_accounts WHERE id = 'bad';"), 0);
    }
}

TEST_P(BrokerAccountsRepositoryTest, ListOfAnEmptyTableIsEmptyAndTheFilterIsNeverSql) {
    // Every account here is referenced by nothing, so it may go.
    f.Sql("DELETE FROM strategy_instances; DELETE FROM broker_accounts;");
    EXPECT_TRUE(f.Accounts.List(BrokerAccountFilter::All).empty());
    EXPECT_TRUE(f.Accounts.List(BrokerAccountFilter::EnabledOnly).empty());
    // The cast makes a value that is neither filter used above. List must refuse it rather than
    // treat it as one of them.
    EXPECT_THROW(f.Accounts.List(static_cast<BrokerAccountFilter>(7)), Norv::Base::ArgumentOutOfRangeException);
}

TEST_P(BrokerAccountsRepositoryTest, AnIdThatLooksLikeSqlIsOnlyText) {
    f.Accounts.Insert(MakeAccount("x'); DROP TABLE broker_accounts; --"));
    f.Accounts.Delete("acc-a' OR '1'='1");
    // Three fixture accounts plus the inserted one make 4. Had the Delete text run as SQL, its OR
    // '1'='1' would have matched every row and this list would be empty.
    EXPECT_EQ(f.Accounts.List(BrokerAccountFilter::EnabledOnly).size(), 4U);
}

// The token is stopped before the calls begin, so this covers refusal at the start, not
// interruption of a running statement. The count of 3 confirms that acc-z was not written.
TEST_P(BrokerAccountsRepositoryTest, AStoppedTokenCancelsBeforeAnyWrite) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(f.Accounts.Insert(MakeAccount("acc-z"), stop.get_token()), Norv::Base::OperationCanceledException);
    EXPECT_THROW(f.Accounts.List(BrokerAccountFilter::All, stop.get_token()), Norv::Base::OperationCanceledException);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM broker_accounts;"), 3);
}

class StrategyTemplatesRepositoryTest : public ::testing::TestWithParam<Storage> {
protected:
    LedgerFixture f{GetParam()};
};

TEST_P(StrategyTemplatesRepositoryTest, UpsertKeepsTheFirstCreatedAtAndTakesEverythingElse) {
    auto first = MakeTemplate("tpl-2");
    first.ConfigSchemaJson = "{\"type\":\"object\"}";
    // tpl-2 cannot share the fixture template's type code, so move that one out of the way.
    f.Sql("DELETE FROM strategy_instances; DELETE FROM strategy_templates;");
    f.Templates.Upsert(first);
    EXPECT_EQ(f.Templates.GetById("tpl-2"), first);

    auto second = first;
    second.DisplayName = "Hedge v4";
    second.Version = 4;
    second.DefaultConfigJson = "{\"a\":1}";
    // Going from a value to none checks that the update writes the null too, instead of keeping
    // the old schema text.
    second.ConfigSchemaJson.reset();
    second.Enabled = false;
    second.CreatedAt = At(500);
    second.UpdatedAt = At(600);
    f.Templates.Upsert(second);

    auto expected = second;
    // CreatedAt is the one member taken from the first write: the At(500) passed in the second
    // call is ignored, while UpdatedAt becomes At(600).
    expected.CreatedAt = first.CreatedAt;
    EXPECT_EQ(f.Templates.GetById("tpl-2"), expected);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_templates;"), 1);
}

TEST_P(StrategyTemplatesRepositoryTest, UnknownIdGivesNoneAndTypeCodeRulesFailTheUpsert) {
    EXPECT_EQ(f.Templates.GetById("nope"), std::nullopt);

    // The id is new, so this is not the update path: the clash on the type code has to surface as
    // an error and must not overwrite the stored template.
    auto other = MakeTemplate("tpl-other");   // same type code as the stored template
    EXPECT_THROW(f.Templates.Upsert(other), SqliteException);
    auto wrongType = MakeTemplate("tpl-wrong");
    wrongType.TypeCode = "grid";
    EXPECT_THROW(f.Templates.Upsert(wrongType), SqliteException);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM strategy_templates;"), 1);
}

// A TEST_P body runs only through an instantiation, so a new suite in this file needs its own line
// here.
INSTANTIATE_TEST_SUITE_P(Storage, BrokerAccountsRepositoryTest, ::testing::Values(Storage::Memory, Storage::File),
                         StorageName);
INSTANTIATE_TEST_SUITE_P(Storage, StrategyTemplatesRepositoryTest, ::testing::Values(Storage::Memory, Storage::File),
                         StorageName);

// Pins the exact text: a member without a value leaves nothing after its equals sign, and booleans
// print as True with a capital.
TEST(BrokerAccountRecord, PrintsMembersInOrder) {
    auto r = MakeAccount("a1");
    EXPECT_EQ(r.ToString(),
              "BrokerAccountRecord { Id = a1, DisplayName = Account a1, CompanyName = Broker Ltd, CompanyMetadataJson = , "
              "Platform = mt4, Server = Broker-Live, ServerAddress = , Login = 100a1, Enabled = True, "
              "CreatedAt = 2024-05-06T07:00:00.0000000+00:00, UpdatedAt = 2024-05-06T07:00:00.0000000+00:00, "
              "ServerAddressesJson = [] }");
}

} // namespace
