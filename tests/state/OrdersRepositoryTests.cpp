/*
 * Checks how orders are stored, listed and refused, against a real SQLite database that is held
 * once in memory and once in a file. Each test gets a fresh LedgerFixture, SetUp adds three
 * execution sets, and orders built by MakeOrder go through Upsert and are read back through the
 * repository or raw SQL. Refusals are told apart by SQLite's extended result code. Rows stay in
 * the database while a loop over cases runs, so the loops that store a row per case vary the ids
 * and creation times.
 */
#include "RepositoryTestSupport.h"

#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Testing/CapturingLogger.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

using Norv::Sqlite::SqliteException;
using Norv::Vorerev::Core::AccountId;
using namespace Norv::Vorerev::State::Repositories;
using namespace Norv::Vorerev::State::Testing;

// GoogleTest builds a new object for each test and parameter, so rows of one test cannot reach
// another. set1 and set2 belong to instance SI-1 and set3 to SI-2; their ids are SI-1-set-1,
// SI-1-set-2 and SI-2-set-1.
class OrdersRepositoryTest : public ::testing::TestWithParam<Storage> {
protected:
    // Orders refer to their set by a foreign key, so the sets must be stored before a test's first
    // Upsert.
    void SetUp() override {
        f.Sets.Insert(set1);
        f.Sets.Insert(set2);
        f.Sets.Insert(set3);
    }

    // Keeps the row order, so a comparison checks both which rows came back and their sequence.
    std::vector<std::string> Ids(const std::vector<OrderRecord>& rows) {
        std::vector<std::string> ids;
        for (const auto& r : rows) ids.push_back(r.Id);
        return ids;
    }

    LedgerFixture f{GetParam()};
    ExecutionSetRecord set1 = MakeSet("SI-1", 1, "Closed");
    ExecutionSetRecord set2 = MakeSet("SI-1", 2, "Hedging");
    ExecutionSetRecord set3 = MakeSet("SI-2", 1, "Hedging");
};

// Fills the optional fields on top of MakeOrder but keeps its id, SI-1-set-2-A for set2. An Upsert
// after that of MakeOrder(set2, "A") therefore hits the same row and takes the update path.
OrderRecord FullOrder(const ExecutionSetRecord& set) {
    auto r = MakeOrder(set, "A");
    r.PlatformOrderId = "778899";
    r.ClientOrderId = "cid-1";
    r.FilledVolume = Dec("0.10");
    r.RequestedPrice = Dec("2034.50");
    r.FilledPrice = Dec("2034.55");
    r.ClosePrice = Dec("2040.00");
    r.TakeProfit = Dec("2100.0");
    r.StopLoss = Dec("1990.000");
    r.Status = "Closed";
    r.FailureCode = "code";
    r.FailureMessage = "message";
    r.OpenedAt = At(10);
    r.ClosedAt = At(20);
    r.Profit = Dec("54.50");
    r.Commission = Dec("-0.70");
    r.Swap = Dec("0.00");
    r.ClosedVolume = Dec("0.10");
    return r;
}

TEST_P(OrdersRepositoryTest, UpsertInsertsThenUpdatesOnlyTheSeventeenMutableColumns) {
    const OrderRecord first = MakeOrder(set2, "A");
    f.Orders.Upsert(first);
    EXPECT_EQ(f.Orders.GetById(first.Id), first);

    OrderRecord second = FullOrder(set2);
    // kept from the first upsert, whatever the record says
    second.ExecutionSetId = set1.Id;
    second.StrategyInstanceId = "SI-2";
    second.AccountId = AccountId("acc-b");
    second.Role = "B";
    second.Symbol = Norv::Vorerev::Core::Symbol("EURUSD");
    second.Side = "Sell";
    second.RequestedVolume = Dec("0.50");
    second.CreatedAt = At(300);
    second.UpdatedAt = At(400);
    f.Orders.Upsert(second);

    // Starts from the second record and puts back the eight fields that the first insert fixed.
    // Whatever is not put back must have been replaced, UpdatedAt with its At(400) included, so a
    // column that becomes fixed or changeable needs a change here.
    OrderRecord expected = second;
    expected.ExecutionSetId = first.ExecutionSetId;
    expected.StrategyInstanceId = first.StrategyInstanceId;
    expected.AccountId = first.AccountId;
    expected.Role = first.Role;
    expected.Symbol = first.Symbol;
    expected.Side = first.Side;
    expected.RequestedVolume = first.RequestedVolume;
    expected.CreatedAt = first.CreatedAt;
    auto stored = f.Orders.GetById(first.Id);
    EXPECT_EQ(stored, expected);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->RequestedPrice->ToString(), "2034.50");   // replaced, scale kept
    // A zero swap is a value of its own and must not come back as an absent one.
    EXPECT_EQ(stored->Swap->ToString(), "0.00");

    // Absent optionals overwrite with NULL: the close figures go back to none.
    OrderRecord third = second;
    third.Profit.reset();
    third.Commission.reset();
    third.Swap.reset();
    third.ClosedVolume.reset();
    third.PlatformOrderId.reset();
    third.Status = "Unknown";
    f.Orders.Upsert(third);
    stored = f.Orders.GetById(first.Id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Profit, std::nullopt);
    EXPECT_EQ(stored->Commission, std::nullopt);
    EXPECT_EQ(stored->Swap, std::nullopt);
    EXPECT_EQ(stored->ClosedVolume, std::nullopt);
    EXPECT_EQ(stored->PlatformOrderId, std::nullopt);
    EXPECT_EQ(stored->Status, "Unknown");
    // Asks the table itself whether the columns hold NULL, without the repository's reading of a
    // row in between.
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM orders WHERE profit IS NULL AND commission IS NULL AND swap IS NULL;"), 1);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM orders;"), 1);
}

TEST_P(OrdersRepositoryTest, ListsComeInTheirOrders) {
    // Roles B, A, C with equal creation times come back A, B, C; within a role oldest first, then id.
    f.Orders.Upsert(MakeOrder(set2, "B", "acc-b"));
    f.Orders.Upsert(MakeOrder(set2, "A", "acc-a"));
    f.Orders.Upsert(MakeOrder(set2, "C", "acc-c"));
    // Same set and role as the A order above, but five seconds older. By id it would sort after
    // SI-1-set-2-A, so finding it first shows that the creation time is compared before the id.
    auto retryA = MakeOrder(set2, "A", "acc-a", At(-5));
    // MakeOrder derives the id from set and role; without a new id this Upsert would overwrite the
    // A order.
    retryA.Id = set2.Id + "-A-retry";
    f.Orders.Upsert(retryA);
    auto earlier = MakeOrder(set1, "A", "acc-a", At(-100));
    f.Orders.Upsert(earlier);
    f.Orders.Upsert(MakeOrder(set3, "A", "acc-a", At(-50)));

    EXPECT_EQ(Ids(f.Orders.ListByExecutionSet(set2.Id)),
              (std::vector<std::string>{set2.Id + "-A-retry", set2.Id + "-A", set2.Id + "-B", set2.Id + "-C"}));
    EXPECT_EQ(Ids(f.Orders.ListByInstance("SI-1")),
              (std::vector<std::string>{set1.Id + "-A", set2.Id + "-A-retry", set2.Id + "-A", set2.Id + "-B",
                                        set2.Id + "-C"}));
    // An unknown set or instance gives an empty list, and an unknown order id gives no value.
    EXPECT_TRUE(f.Orders.ListByExecutionSet("SI-1-set-9").empty());
    EXPECT_TRUE(f.Orders.ListByInstance("SI-404").empty());
    EXPECT_EQ(f.Orders.GetById("nope"), std::nullopt);
}

// Goes through eleven statuses and expects nine of them in the list; Closed and OpenFailed are
// left out. A failed close and an unknown outcome still count as open.
TEST_P(OrdersRepositoryTest, OpenByAccountLeavesOutOnlyAConfirmedCloseAndARefusedOpen) {
    struct Case {
        const char* status;
        bool open;
    };
    const Case cases[] = {
        {"Pending", true},        {"Submitted", true},         {"Opened", true},
        {"PartiallyFilled", true}, {"Closing", true},           {"ModifyTpSlPending", true},
        {"ModifyTpSlFailed", true}, {"Closed", false},          {"OpenFailed", false},
        {"CloseFailed", true},    {"Unknown", true},
    };
    // Filled in insertion order with creation times one second apart, so the comparison also
    // demands oldest first. Sorted by id, o-CloseFailed would come before o-Pending.
    std::vector<std::string> expected;
    int i = 0;
    for (const Case& c : cases) {
        auto r = MakeOrder(set1, "A", "acc-a", At(i));
        r.Id = std::string("o-") + c.status;
        r.Status = c.status;
        f.Orders.Upsert(r);
        if (c.open) expected.push_back(r.Id);
        ++i;
    }
    f.Orders.Upsert(MakeOrder(set3, "B", "acc-b"));   // another account
    EXPECT_EQ(Ids(f.Orders.ListOpenByAccount(AccountId("acc-a"))), expected);
    EXPECT_EQ(Ids(f.Orders.ListOpenByAccount(AccountId("acc-b"))), (std::vector<std::string>{set3.Id + "-B"}));
    EXPECT_TRUE(f.Orders.ListOpenByAccount(AccountId("acc-c")).empty());
}

// The sends a broker may still carry out late: any instance's, failed without a ticket, on the
// account asked for, newest first; a refused open that got a ticket, an open order and another
// account's failure are left out.
TEST_P(OrdersRepositoryTest, UnticketedFailuresByAccountAreTheSendsABrokerMayStillCarryOut) {
    struct Case {
        const char* id;
        const char* account;
        const char* status;
        bool ticket;
        bool listed;
    };
    // The rows left out differ from the listed ones in one respect each: o-2 has a ticket, o-3
    // another status, o-4 another account.
    const Case cases[] = {
        {"o-1", "acc-a", "OpenFailed", false, true},
        {"o-2", "acc-a", "OpenFailed", true, false},
        {"o-3", "acc-a", "Opened", false, false},
        {"o-4", "acc-b", "OpenFailed", false, false},
        {"o-5", "acc-a", "OpenFailed", false, true},
    };
    std::vector<std::string> expected;
    int i = 0;
    for (const Case& c : cases) {
        auto r = MakeOrder(set1, "A", c.account, At(i++));
        r.Id = c.id;
        r.ClientOrderId = c.id;
        r.Status = c.status;
        r.PlatformOrderId = c.ticket ? std::optional<std::string>(std::string("T-") + c.id) : std::nullopt;
        f.Orders.Upsert(r);
        // The creation times rise with the case number, so inserting at the front gives newest
        // first: after o-1 and o-5 the vector reads o-5, o-1.
        if (c.listed) expected.insert(expected.begin(), c.id);
    }
    EXPECT_EQ(Ids(f.Orders.ListUnticketedFailuresByAccount(AccountId("acc-a"))), expected);
    EXPECT_TRUE(f.Orders.ListUnticketedFailuresByAccount(AccountId("acc-c")).empty());
}

TEST_P(OrdersRepositoryTest, TicketsAndClientIdsAreUniqueWhenPresentAndFailTheStatement) {
    // Two orders of one account without a ticket are both accepted.
    f.Orders.Upsert(MakeOrder(set2, "A", "acc-a"));
    f.Orders.Upsert(MakeOrder(set2, "C", "acc-a"));
    // Has the id of the first A order, so this updates that row to hold ticket 1001 and client id
    // cid-1, which the first two cases then collide with.
    auto ticketed = MakeOrder(set2, "A", "acc-a");
    ticketed.PlatformOrderId = "1001";
    ticketed.ClientOrderId = "cid-1";
    f.Orders.Upsert(ticketed);

    struct Case {
        const char* name;
        std::function<OrderRecord()> make;
        int extended;
    };
    const Case cases[] = {
        {"same ticket on the same account, both open",
         [&] {
             // The C order is already stored without a ticket, so this refusal comes from an
             // update, not from an insert.
             auto r = MakeOrder(set2, "C", "acc-a");
             r.PlatformOrderId = "1001";
             return r;
         },
         SQLITE_CONSTRAINT_UNIQUE},
        {"same client id in the same instance",
         [&] {
             auto r = MakeOrder(set2, "C", "acc-a");
             r.ClientOrderId = "cid-1";
             return r;
         },
         SQLITE_CONSTRAINT_UNIQUE},
        {"unknown set", [&] { return MakeOrder(MakeSet("SI-1", 9), "A"); }, SQLITE_CONSTRAINT_FOREIGNKEY},
        {"unknown account", [&] { return MakeOrder(set2, "B", "acc-404"); }, SQLITE_CONSTRAINT_FOREIGNKEY},
        {"role outside the list", [&] { return MakeOrder(set2, "D"); }, SQLITE_CONSTRAINT_CHECK},
        {"side outside the list",
         [&] {
             auto r = MakeOrder(set2, "B");
             // The check is case-sensitive: the "Buy" of MakeOrder is accepted, "buy" is not.
             r.Side = "buy";
             return r;
         },
         SQLITE_CONSTRAINT_CHECK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            f.Orders.Upsert(c.make());
            ADD_FAILURE() << "expected a constraint failure";
        } catch (const SqliteException& e) {
            // The primary code is SQLITE_CONSTRAINT for all of these cases. The extended code
            // tells which kind of rule refused the row, so a case cannot pass by breaking a rule
            // of another kind.
            EXPECT_EQ(e.ExtendedResultCode(), c.extended);
        }
    }
    // The same ticket on another account is fine.
    auto other = MakeOrder(set3, "B", "acc-b");
    other.PlatformOrderId = "1001";
    // The client id can repeat as well, because set3 belongs to SI-2 and client ids are unique per
    // instance.
    other.ClientOrderId = "cid-1";
    EXPECT_NO_THROW(f.Orders.Upsert(other));
    // The refused update to ticket 1001 left the stored C order as it was.
    EXPECT_EQ(f.Orders.GetById(set2.Id + "-C")->PlatformOrderId, std::nullopt);
}

// A broker that lost its book hands out ticket numbers again: a later order of the account may
// carry the ticket of a finished one, and is then stored as its own row with a warning. Between
// orders that may still be open the ticket stays unique.
TEST_P(OrdersRepositoryTest, ATicketIsUniquePerAccountOnlyAmongOrdersThatMayStillBeOpen) {
    // The fixture builds its own Orders without a logger, so this test puts a second repository on
    // the same database and counts what it logs.
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
    OrdersRepository orders(f.Db, logger);
    struct Case {
        const char* name;
        const char* earlierStatus;
        const char* earlierAccount;
        const char* laterStatus;
        bool stored;
        bool warned;
    };
    // A row is refused when both orders are on the same account and both may still be open. The
    // warning needs a finished earlier order on the same account; if just the later one is
    // finished, it is stored silently.
    const Case cases[] = {
        {"after a close", "Closed", "acc-a", "Submitted", true, true},
        {"after a refused open", "OpenFailed", "acc-a", "Opened", true, true},
        {"both finished", "Closed", "acc-a", "Closed", true, true},
        {"both open", "Opened", "acc-a", "Opened", false, false},
        {"after a failed close", "CloseFailed", "acc-a", "Opened", false, false},
        {"after an unknown outcome", "Unknown", "acc-a", "Opened", false, false},
        {"open and finished later", "Opened", "acc-a", "Closed", true, false},
        {"open on another account", "Opened", "acc-b", "Opened", true, false},
        {"closed on another account", "Closed", "acc-b", "Opened", true, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One ticket per case, from 100000 for the first to 100008 for the last, so that the cases
        // do not collide with each other.
        const std::string ticket = std::to_string(100000 + i);
        auto earlier = MakeOrder(set1, "A", c.earlierAccount, At(i));
        earlier.Id = "earlier-" + std::to_string(i);
        earlier.PlatformOrderId = ticket;
        earlier.Status = c.earlierStatus;
        orders.Upsert(earlier);
        auto later = MakeOrder(set2, "B", "acc-a", At(100 + i));
        later.Id = "later-" + std::to_string(i);
        later.PlatformOrderId = ticket;
        later.Status = c.laterStatus;
        const std::size_t logged = logger->Count();
        try {
            orders.Upsert(later);
            EXPECT_TRUE(c.stored);
            EXPECT_EQ(orders.GetById(later.Id), later);
            EXPECT_EQ(orders.GetById(earlier.Id), earlier);
        } catch (const SqliteException& e) {
            EXPECT_FALSE(c.stored);
            EXPECT_EQ(e.ExtendedResultCode(), SQLITE_CONSTRAINT_UNIQUE);
            EXPECT_EQ(orders.GetById(later.Id), std::nullopt);
        }
        // Holds for refused writes too, which must log nothing. The check is fatal because the
        // block below reads the last entry.
        ASSERT_EQ(logger->Count() - logged, c.warned ? 1U : 0U);
        if (c.warned) {
            const auto entry = logger->Entries().back();
            EXPECT_EQ(entry.Level, Norv::Base::LogLevel::Warning);
            EXPECT_EQ(entry.EventId.Name, "LogReissuedTicketStored");
            EXPECT_EQ(entry.Message, "Account acc-a ticket " + ticket + " of order " + later.Id +
                                         " was already used by order " + earlier.Id + " (" + c.earlierStatus +
                                         "); the broker handed the number out again, and the order is stored as its own row.");
        }
        ++i;
    }

    // The open orders of the account hold each ticket once: the reissued one, not the closed one.
    std::vector<std::string> withFirstTicket;
    // Case 0 leaves earlier-0 Closed and later-0 Submitted, both with ticket 100000, so the filter
    // may find just later-0.
    for (const auto& r : orders.ListOpenByAccount(AccountId("acc-a")))
        if (r.PlatformOrderId == "100000") withFirstTicket.push_back(r.Id);
    EXPECT_EQ(withFirstTicket, (std::vector<std::string>{"later-0"}));

    // The warning comes with the ticket, not with every later write of the order.
    auto closing = *orders.GetById("later-0");
    // earlier-0 is still Closed and still holds the same ticket, so a lookup made on every write
    // would log again here.
    closing.Status = "Closing";
    const std::size_t logged = logger->Count();
    orders.Upsert(closing);
    EXPECT_EQ(logger->Count(), logged);
    // A finished order cannot be opened again onto the ticket an open order now holds.
    auto reopened = *orders.GetById("earlier-0");
    // later-0 is Closing by now, which counts as open, so this status would put two open orders on
    // ticket 100000.
    reopened.Status = "Opened";
    try {
        orders.Upsert(reopened);
        ADD_FAILURE() << "expected a constraint failure";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ExtendedResultCode(), SQLITE_CONSTRAINT_UNIQUE);
    }
    EXPECT_EQ(orders.GetById("earlier-0")->Status, "Closed");
}

// Runs each TEST_P above twice. The first argument is a name prefix, not the enum, and StorageName
// supplies the ending, as in Storage/OrdersRepositoryTest.ListsComeInTheirOrders/Memory.
INSTANTIATE_TEST_SUITE_P(Storage, OrdersRepositoryTest, ::testing::Values(Storage::Memory, Storage::File), StorageName);

} // namespace
