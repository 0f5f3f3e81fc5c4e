/*
 * Exercises StrategyLedgerWriter against real SQLite tables: what each write puts in a row, how
 * held steps become one commit, and what happens to writes the database refuses. The first fixture
 * works in memory and moves a manual clock by hand, so stored times can be compared exactly. The
 * second works on a file, takes the write lock from another connection and lets a
 * LedgerWriteKeeper hold the refused writes until a clock advance offers them again. Rows must
 * arrive parents first: template and accounts, then instance, set, order and the events that name
 * them.
 */
#include "CommitCounter.h"
#include "LedgerSeed.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Testing/LedgerWriteLock.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "Norv/Vorerev/State/StateSql.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::State;
using namespace Norv::Vorerev::State::Repositories;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Platforms::Abstractions::OrderSide;

Instant T0() { return Instant::FromUtc(2026, 3, 2, 9); }
// Offsets may pass a minute: At(70) is 09:01:10 on the day of T0.
Instant At(int seconds) { return T0() + TimeSpan::FromSeconds(seconds); }
// Parses from text, so a price such as 2000.15 is exact and price gaps come out as whole points; a
// double could not hold it exactly.
Decimal D(const char* text) { return Decimal::Parse(text); }

// An in-memory ledger holding the template, account and instance rows the foreign keys need.
class LedgerWriterTests : public ::testing::Test {
protected:
    // The members below are built before this body runs, so the database and repositories are
    // ready. The instance goes last because it names the template.
    LedgerWriterTests() {
        Norv::Vorerev::Engine::Testing::SeedTemplate(m_db, "tpl-hedge", T0());
        Norv::Vorerev::Engine::Testing::SeedAccounts(m_db, {"acc-a", "acc-b"}, T0());
        m_instances->Insert(Norv::Vorerev::Engine::Testing::MakeInstanceRow("SI-1", "tpl-hedge", "Configuring", T0()));
    }
    // The repositories and writers share ownership of the database, so it is closed here
    // explicitly and not when its last owner goes.
    ~LedgerWriterTests() override { m_db->Dispose(); }

    // Runs as the initialiser of m_db, before the later members exist, so it is static and gets
    // the clock as an argument.
    static std::shared_ptr<StateDb> MakeDb(std::shared_ptr<ManualTimeProvider> clock) {
        StateDbEnvironment environment;
        environment.Clock = std::move(clock);
        // SQLite drops an in-memory database with its connection, so each test starts from empty
        // tables.
        return std::make_shared<StateDb>(StateOptions{}, std::string(":memory:"), nullptr, std::move(environment));
    }
    // A Pending leg with no ticket, fill, close price, open time or close time; tests add what
    // their case needs.
    static HedgingLeg Leg(OrderRole role, const char* account, OrderSide side) {
        HedgingLeg leg;
        leg.Role = role;
        leg.AccountId = account;
        leg.Symbol = "XAUUSD";
        leg.Side = side;
        leg.RequestedVolume = D("0.10");
        leg.Status = OrderStatus::Pending;
        leg.CreatedAt = At(1);
        return leg;
    }
    // Returns a new value on each call, so a case can change its set without touching another's.
    // The sides agree with the direction: A buys and B sells for ALongBShort.
    static HedgingExecutionSet Set() {
        HedgingExecutionSet set;
        set.Id = "SI-1-set-1";
        set.SequenceNo = 1;
        set.Status = ExecutionSetStatus::Opening;
        set.Direction = HedgingDirection::ALongBShort;
        set.CandidateBasisPoints = D("12.5");
        set.CreatedAt = At(1);
        set.A = Leg(OrderRole::A, "acc-a", OrderSide::Buy);
        set.B = Leg(OrderRole::B, "acc-b", OrderSide::Sell);
        return set;
    }

    // Members are initialised in the order they are declared: the database takes the clock, the
    // repositories take the database, and the writer takes them all. Moving one above what it
    // depends on would use that member before it is built.
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(T0());
    std::shared_ptr<StateDb> m_db = MakeDb(m_clock);
    std::shared_ptr<StrategyInstancesRepository> m_instances = std::make_shared<StrategyInstancesRepository>(m_db);
    std::shared_ptr<StrategyEventsRepository> m_events = std::make_shared<StrategyEventsRepository>(m_db);
    std::shared_ptr<ExecutionSetsRepository> m_sets = std::make_shared<ExecutionSetsRepository>(m_db);
    std::shared_ptr<OrdersRepository> m_orders = std::make_shared<OrdersRepository>(m_db);
    // The 0.01 is the size of one point: a price gap of 0.15 is stored as 15 in the basis fields
    // of a set row.
    StrategyLedgerWriter m_writer{"SI-1", D("0.01"), m_instances, m_events, m_sets, m_orders, m_clock};
};

// Drives one instance row through a series of statuses ten seconds apart and reads it back after
// each write. The start time is set by the first of them and kept; the end time and reason appear
// with Failed and are cleared again when the instance returns to WaitingEntry.
TEST_F(LedgerWriterTests, StatusWritesKeepTheFirstStartAndEndOnlyWhenTerminal) {
    struct Step {
        StrategyInstanceStatus status;
        std::optional<Instant> startedAt, endedAt;
        std::optional<std::string> endReason;
        bool restarted = false;  // written by a new writer, as after a restart's reattach
    };
    // The step at index i is written at At(10 * (i + 1)). The first falls on At(10), which stays
    // the start throughout; Failed, at index 6, falls on At(70), which becomes its end.
    const std::vector<Step> steps{
        {StrategyInstanceStatus::WaitingEntry, At(10), std::nullopt, std::nullopt},
        {StrategyInstanceStatus::Hedging, At(10), std::nullopt, std::nullopt},
        {StrategyInstanceStatus::WaitingEntry, At(10), std::nullopt, std::nullopt},  // the next cycle
        {StrategyInstanceStatus::Paused, At(10), std::nullopt, std::nullopt},
        {StrategyInstanceStatus::WaitingEntry, At(10), std::nullopt, std::nullopt},  // resumed
        {StrategyInstanceStatus::WaitingEntry, At(10), std::nullopt, std::nullopt, true},
        {StrategyInstanceStatus::Failed, At(10), At(70), "Failed"},
        {StrategyInstanceStatus::WaitingEntry, At(10), std::nullopt, std::nullopt},
    };
    // Built while the row has no start time yet and first used at the sixth step, so the At(10) it
    // must keep can come neither from its construction nor from an earlier write of its own.
    StrategyLedgerWriter reattached{"SI-1", D("0.01"), m_instances, m_events, m_sets, m_orders, m_clock};
    bool restarted = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(ToString(steps[i].status));
        // Latches: once a step has switched to the second writer, the later steps stay with it.
        restarted = restarted || steps[i].restarted;
        m_clock->SetUtcNow(At(static_cast<int>(10 * (i + 1))));
        (restarted ? reattached : m_writer).PersistInstanceStatus(steps[i].status, {});
        const auto row = m_instances->GetById("SI-1");
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->Status, ToString(steps[i].status));
        EXPECT_EQ(row->StartedAt, steps[i].startedAt);
        EXPECT_EQ(row->EndedAt, steps[i].endedAt);
        EXPECT_EQ(row->EndReason, steps[i].endReason);
        EXPECT_EQ(row->UpdatedAt, m_clock->GetUtcNow());
    }
}

// Inside a held step the first status is not in the table yet when the next one is made. The
// writer has to carry over the start it has already given, or the writes at At(20) would find none
// and store a later one.
TEST_F(LedgerWriterTests, HeldStatusWritesStoreTheFirstStartOnce) {
    m_clock->SetUtcNow(At(10));
    m_writer.Holding({}, [&] {
        m_writer.PersistInstanceStatus(StrategyInstanceStatus::WaitingEntry, {});
        // Moved inside the step, so a start taken from a later write or from the commit would show
        // as At(20).
        m_clock->SetUtcNow(At(20));
        m_writer.PersistInstanceStatus(StrategyInstanceStatus::Paused, {});
        m_writer.PersistInstanceStatus(StrategyInstanceStatus::WaitingEntry, {});
    });
    const auto row = m_instances->GetById("SI-1");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->Status, "WaitingEntry");
    EXPECT_EQ(row->StartedAt, At(10));
}

// Checks a new set without fills, then rewrites the same row from a series of changed sets. The
// entry fields need a filled price on both legs, the exit basis a close price on both, and
// ClosedAt the status Closed.
TEST_F(LedgerWriterTests, SetRowsCarryEntryFieldsOnlyWithBothFillsAndCloseFieldsOnlyWhenClosed) {
    auto set = Set();
    // true marks the first write of this set; the later writes of the same id pass false.
    m_writer.PersistExecutionSet(set, true, At(2), {});
    auto row = m_sets->GetById(set.Id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->Status, "Opening");
    EXPECT_EQ(row->Direction, "ALongBShort");
    EXPECT_EQ(row->CandidateBasisPoints, D("12.5"));
    EXPECT_FALSE(row->EntryBasisPoints.has_value());
    EXPECT_FALSE(row->ExitBasisPoints.has_value());
    EXPECT_FALSE(row->OpenedAt.has_value());
    EXPECT_FALSE(row->ClosedAt.has_value());
    // The instant passed in and not the clock, which still stands at T0.
    EXPECT_EQ(row->UpdatedAt, At(2));

    // change edits a fresh Set(), and the optional fields are what the stored row must then hold.
    // exitBasis defaults to none, so cases without both close prices can leave it out.
    struct Case {
        std::string name;
        std::function<void(HedgingExecutionSet&)> change;
        std::optional<Decimal> entryBasis;
        std::optional<Instant> openedAt, closedAt;
        std::optional<Decimal> exitBasis = std::nullopt;
    };
    // The entry basis is the short leg's fill less the long leg's, in points of 0.01. With A long,
    // fills of 2000.00 and 2000.15 give 15, while 2000.20 and 2000.15 give -5. The exit basis does
    // the same subtraction on the close prices.
    const std::vector<Case> cases{
        {"only A filled", [](HedgingExecutionSet& s) { s.A->FilledPrice = D("2000.00"); }, std::nullopt,
         std::nullopt, std::nullopt},
        {"both filled, later OpenedAt wins",
         [](HedgingExecutionSet& s) {
             s.Status = ExecutionSetStatus::Hedging;
             s.A->FilledPrice = D("2000.00");
             s.B->FilledPrice = D("2000.15");
             // The later of the two times counts, since the set is fully open once the second leg
             // is; At(1), when the legs were created, is passed over.
             s.A->OpenedAt = At(5);
             s.B->OpenedAt = At(6);
         },
         D("15"), At(6), std::nullopt},
        {"both filled, no OpenedAt: leg A's CreatedAt",
         [](HedgingExecutionSet& s) {
             s.A->FilledPrice = D("2000.20");
             s.B->FilledPrice = D("2000.15");
             // Leg B still has the At(1) that Set() gives, so the expected At(3) can come from leg
             // A alone.
             s.A->CreatedAt = At(3);
         },
         D("-5"), At(3), std::nullopt},
        {"closed, later ClosedAt wins",
         [](HedgingExecutionSet& s) {
             s.Status = ExecutionSetStatus::Closed;
             s.A->FilledPrice = D("2000.00");
             s.B->FilledPrice = D("2000.15");
             // A closes after B here, the reverse of the next case with At(90) and At(91), so
             // neither leg's time can win by position.
             s.A->ClosedAt = At(90);
             s.B->ClosedAt = At(80);
         },
         D("15"), At(1), At(90)},
        {"closed at both brokers: the close basis over the close prices, as the entry's",
         [](HedgingExecutionSet& s) {
             s.Status = ExecutionSetStatus::Closed;
             s.A->FilledPrice = D("2000.00");
             s.B->FilledPrice = D("2000.15");
             // 2000.45 less 2000.40 is 0.05, stored as 5.
             s.A->ClosePrice = D("2000.40");
             s.B->ClosePrice = D("2000.45");
             s.A->ClosedAt = At(90);
             s.B->ClosedAt = At(91);
         },
         D("15"), At(1), At(91), D("5")},
        {"the other direction: A's close price less B's",
         [](HedgingExecutionSet& s) {
             s.Status = ExecutionSetStatus::Closed;
             // With A short the subtraction turns round: 2000.15 less 2000.00 gives 15 at entry,
             // and 2000.30 less 2000.38 gives -8 at the close. Neither leg has a ClosedAt, so the
             // row takes the At(100) passed to the write.
             s.Direction = HedgingDirection::AShortBLong;
             s.A->FilledPrice = D("2000.15");
             s.B->FilledPrice = D("2000.00");
             s.A->ClosePrice = D("2000.30");
             s.B->ClosePrice = D("2000.38");
         },
         D("15"), At(1), At(100), D("-8")},
        {"only A closed: no close basis yet",
         [](HedgingExecutionSet& s) {
             // One close price is not enough for a difference, and Closing is not yet Closed, so
             // both close fields stay empty.
             s.Status = ExecutionSetStatus::Closing;
             s.A->FilledPrice = D("2000.00");
             s.B->FilledPrice = D("2000.15");
             s.A->ClosePrice = D("2000.40");
         },
         D("15"), At(1), std::nullopt},
        {"closed without leg times: the given instant",
         [](HedgingExecutionSet& s) { s.Status = ExecutionSetStatus::Closed; }, std::nullopt, std::nullopt, At(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = Set();
        c.change(changed);
        // Each case overwrites the row the one before it left, so a field that no longer applies
        // must go back to null. The last case has no fills and has to clear the basis of 15 stored
        // just before it.
        m_writer.PersistExecutionSet(changed, false, At(100), {});
        row = m_sets->GetById(set.Id);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->EntryBasisPoints, c.entryBasis);
        EXPECT_EQ(row->ExitBasisPoints, c.exitBasis);
        EXPECT_EQ(row->OpenedAt, c.openedAt);
        EXPECT_EQ(row->ClosedAt, c.closedAt);
        EXPECT_EQ(row->UpdatedAt, At(100));
    }
}

// Follows a leg into its order row. The row's id is the set id, a dash and the role, SI-1-set-1-A
// for leg A, and the broker's ticket is stored in a field of its own.
TEST_F(LedgerWriterTests, OrderRowsUseTheInternalIdClearTakeProfitAndCloseWithNowWhenNeeded) {
    const auto set = Set();
    // The set row must exist first, because order rows refer to it.
    m_writer.PersistExecutionSet(set, true, At(2), {});
    // A row with take-profit and stop-loss set from elsewhere loses them on the next leg write.
    auto withStops = StrategyLedgerWriter::OrderRow("SI-1", set.Id, *set.A, At(2));
    withStops.TakeProfit = D("2010");
    withStops.StopLoss = D("1990");
    m_orders->Upsert(withStops);

    // Copies the leg, since the set is const, and fills in what a completed order would have. With
    // ClosedAt left empty the writer has to take the clock's time, At(60).
    auto leg = *set.A;
    leg.PlatformOrderId = OrderId("778899");
    leg.FilledVolume = D("0.10");
    leg.FilledPrice = D("2000.00");
    leg.OpenedAt = At(5);
    leg.Status = OrderStatus::Closed;  // without ClosedAt
    leg.ClosePrice = D("2001.00");
    leg.Profit = D("10.00");
    m_clock->SetUtcNow(At(60));
    m_writer.PersistOrder(set.Id, leg, {});
    const auto row = m_orders->GetById("SI-1-set-1-A");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->ClientOrderId, "SI-1-set-1-A");
    EXPECT_EQ(row->ExecutionSetId, set.Id);
    EXPECT_EQ(row->Role, "A");
    EXPECT_EQ(row->Side, "Buy");
    EXPECT_EQ(row->PlatformOrderId, "778899");
    EXPECT_EQ(row->Status, "Closed");
    EXPECT_EQ(row->ClosedAt, At(60));
    EXPECT_EQ(row->UpdatedAt, At(60));
    EXPECT_EQ(row->OpenedAt, At(5));
    EXPECT_EQ(row->Profit, D("10.00"));
    EXPECT_FALSE(row->TakeProfit.has_value());
    EXPECT_FALSE(row->StopLoss.has_value());

    // The opposite case: a close time is present but the status says the leg is open. The status
    // decides, and the column stays null.
    auto open = *set.B;
    open.Status = OrderStatus::Opened;
    open.ClosedAt = At(70);  // ignored while the leg is not Closed
    m_writer.PersistOrder(set.Id, open, {});
    const auto b = m_orders->GetById("SI-1-set-1-B");
    ASSERT_TRUE(b.has_value());
    EXPECT_FALSE(b->ClosedAt.has_value());
    EXPECT_EQ(b->Side, "Sell");
}

// A broker that lost its book numbers again from its start: the next set's leg gets the ticket of
// an order the ledger holds closed. It is stored as its own row; a second open order with the
// ticket of an open one still fails the write.
TEST_F(LedgerWriterTests, ALegWithTheTicketOfAClosedOrderOfItsAccountIsStoredAsItsOwnOrder) {
    // Stores a whole first set whose leg B holds ticket 100000 on acc-b and ends Closed, which
    // frees the number for a later order of that account.
    auto first = Set();
    m_writer.PersistExecutionSet(first, true, At(2), {});
    auto closed = *first.B;
    closed.PlatformOrderId = OrderId("100000");
    closed.Status = OrderStatus::Closed;
    closed.ClosedAt = At(3);
    m_writer.PersistOrder(first.Id, closed, {});
    first.Status = ExecutionSetStatus::Closed;
    m_writer.PersistExecutionSet(first, false, At(3), {});

    auto second = Set();
    // A new set id gives the legs new row ids, so leg B goes to SI-1-set-2-B and does not
    // overwrite SI-1-set-1-B.
    second.Id = "SI-1-set-2";
    second.SequenceNo = 2;
    m_writer.PersistExecutionSet(second, true, At(4), {});
    auto reissued = *second.B;
    reissued.PlatformOrderId = OrderId("100000");
    reissued.Status = OrderStatus::Submitted;
    // The one order of acc-b that has this ticket so far is Closed, so the write is accepted.
    ASSERT_NO_THROW(m_writer.PersistOrder(second.Id, reissued, {}));

    // The old row must be untouched: matching it by account and ticket would have turned it into
    // the new Submitted order.
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Closed");
    const auto stored = m_orders->GetById("SI-1-set-2-B");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->PlatformOrderId, "100000");
    EXPECT_EQ(stored->Status, "Submitted");

    // Leg A of the second set on the other account holding the same number is fine too; an
    // open order of acc-b with it is not.
    auto otherAccount = *second.A;
    // The same number on acc-a does not collide, because tickets are compared within one account.
    otherAccount.PlatformOrderId = OrderId("100000");
    otherAccount.Status = OrderStatus::Submitted;
    EXPECT_NO_THROW(m_writer.PersistOrder(second.Id, otherAccount, {}));
    // A copy of leg B, so it is on acc-b, where the reissued order with this ticket is still
    // Submitted. Role C gives it a row id of its own; with role B the write would go to
    // SI-1-set-2-B itself and not collide.
    auto duplicate = *second.B;
    duplicate.Role = OrderRole::C;
    duplicate.PlatformOrderId = OrderId("100000");
    duplicate.Status = OrderStatus::Opened;
    EXPECT_THROW(m_writer.PersistOrder(second.Id, duplicate, {}), Norv::Sqlite::SqliteException);
    // The refused write leaves no row behind.
    EXPECT_FALSE(m_orders->GetById("SI-1-set-2-C").has_value());
}

// AppendEvent takes its time from the clock and numbers the rows, while the set id, order id,
// level and payload are stored as passed. The event without a set is checked with SQL, since a
// lookup by set cannot return it.
TEST_F(LedgerWriterTests, EventRowsTakeTheActiveSetTheOrderIdAndTheCurrentInstant) {
    const auto set = Set();
    m_writer.PersistExecutionSet(set, true, At(2), {});
    m_writer.PersistOrder(set.Id, *set.A, {});  // the event's order id refers to the order row
    m_clock->SetUtcNow(At(7));
    m_writer.AppendEvent(set.Id, "order.submit.rejected", "Warning", R"({"role":"A"})", {}, "SI-1-set-1-A");
    m_writer.AppendEvent(std::nullopt, "strategy.started", "Information", std::nullopt, {});
    const auto rows = m_events->ListByExecutionSet(set.Id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].StrategyInstanceId, "SI-1");
    EXPECT_EQ(rows[0].OrderId, "SI-1-set-1-A");
    EXPECT_EQ(rows[0].OccurredAt, At(7));
    EXPECT_EQ(rows[0].Kind, "order.submit.rejected");
    EXPECT_EQ(rows[0].Level, "Warning");
    EXPECT_EQ(rows[0].PayloadJson, R"({"role":"A"})");
    // Counting starts at 1. The second event gets 2 although it belongs to no set, so the numbers
    // are not counted per set.
    EXPECT_EQ(rows[0].Seq, 1);
    // Asks for nulls and not for empty text, which is how an absent set and an absent payload must
    // be stored.
    const auto unbound = m_db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
        return c.ExecuteScalarInt64(
            "SELECT COUNT(*) FROM strategy_events WHERE execution_set_id IS NULL AND payload_json IS NULL AND seq = 2");
    });
    // The fallback of -1 makes a query without a result fail, as no count can be negative.
    EXPECT_EQ(unbound.value_or(-1), 1);
}

// Runs one round for each kind of write. A round holds a run row, checks that the table has not
// changed, makes the write, and checks that the held row went in ahead of it. The expected list
// grows from round to round, so a lost or reordered row shows up in the later ones too.
TEST_F(LedgerWriterTests, HeldRowsAreStoredBeforeAnyLaterWriteInTheOrderTheyWereMade) {
    // Reads the table as one text in id order, such as "entry.skip@1 strategy.started@2", so order
    // and sequence numbers are compared together. An empty table gives an empty string.
    const auto kinds = [this] {
        return m_db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
            return c.ExecuteScalarText("SELECT group_concat(kind || '@' || seq, ' ') FROM"
                                       " (SELECT kind, seq FROM strategy_events ORDER BY id)").value_or("");
        });
    };
    // Written by the third round below and needed by the fourth, since the order row refers to it;
    // those two rounds cannot change places.
    const auto set = Set();
    // Each later write of every kind stores what is held first.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"event", [&] { m_writer.AppendEvent(std::nullopt, "strategy.started", "Information", std::nullopt, {}); }},
        {"status", [&] { m_writer.PersistInstanceStatus(StrategyInstanceStatus::WaitingEntry, {}); }},
        {"set", [&] { m_writer.PersistExecutionSet(set, true, At(2), {}); }},
        {"order", [&] { m_writer.PersistOrder(set.Id, *set.A, {}); }},
    };
    std::string expected;
    // The last sequence number expected. The event round takes 1 and 2 and the other three take
    // one each, so the loop ends at 5 and the flush after it stores 6.
    int seq = 0;
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        m_clock->SetUtcNow(At(seq + 3));
        // A run's row held twice is one row, in its latest form.
        m_writer.DeferRunRow(std::nullopt, "entry.skip", "Information", R"({"n":1})");
        // Takes the place of the row held just before it, as both belong to the same run. The
        // payload read back after the write must therefore have n at 2.
        m_writer.DeferRunRow(std::nullopt, "entry.skip", "Information", R"({"n":2})");
        EXPECT_TRUE(m_writer.HasDeferred());
        EXPECT_EQ(kinds(), expected);  // held, not stored yet
        write();
        EXPECT_FALSE(m_writer.HasDeferred());
        ++seq;
        expected += std::string(expected.empty() ? "" : " ") + "entry.skip@" + std::to_string(seq);
        const auto payload = m_db->Execute([seq](Norv::Sqlite::Connection& c, std::stop_token) {
            return c.ExecuteScalarText("SELECT payload_json FROM strategy_events WHERE kind = 'entry.skip' AND seq = " +
                                       std::to_string(seq)).value_or("");
        });
        EXPECT_EQ(payload, R"({"n":2})");
        // Of the four writes this is the one that adds an event of its own, so its round takes a
        // second number.
        if (std::string(name) == "event") {
            ++seq;
            expected += " strategy.started@" + std::to_string(seq);
        }
        EXPECT_EQ(kinds(), expected);
    }
    // A flush on its own stores them too, with the time they were made at.
    m_clock->SetUtcNow(At(40));
    m_writer.DeferRunRow(std::nullopt, "entry.skip", "Information", std::nullopt);
    // The clock moves on before the flush, so a row stamped when it is stored would show At(41).
    m_clock->SetUtcNow(At(41));
    m_writer.FlushDeferred({});
    m_writer.FlushDeferred({});  // nothing held: nothing written
    EXPECT_EQ(kinds(), expected + " entry.skip@" + std::to_string(seq + 1));
    const auto last = m_db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
        return c.ExecuteScalarText("SELECT occurred_at FROM strategy_events ORDER BY id DESC LIMIT 1").value_or("");
    });
    // The query returns the raw column, so the expected instant is put into the stored text form
    // first.
    EXPECT_EQ(last, Norv::Vorerev::State::StateSql::FormatInstant(At(40)));
}

// Covers four ways a step can go: nested steps that succeed, a commit that fails, a step that
// throws after writing, and writes made outside any step.
TEST_F(LedgerWriterTests, WritesOfAHeldStepGoInOneCommitAllOrNoneAndAFailedStepKeepsWhatItMade) {
    const auto count = [this](const char* table) {
        return m_db->Execute([table](Norv::Sqlite::Connection& c, std::stop_token) {
            return c.ExecuteScalarInt64(std::string("SELECT count(*) FROM ") + table).value_or(-1);
        });
    };
    const auto set = Set();
    // Take returns the commits since it was last called, which is why one call further down throws
    // its result away.
    Norv::Vorerev::Engine::Testing::CommitCounter commits(m_db);
    // Makes two event rows, one of them a deferred run row, then a set, its two orders and a
    // status. The set comes before the orders, which refer to it even within one commit.
    const auto everyKind = [&](const HedgingExecutionSet& s) {
        m_writer.DeferRunRow(std::nullopt, "entry.skip", "Information", std::nullopt);
        m_writer.AppendEvent(std::nullopt, "entry.open", "Information", std::nullopt, {});
        m_writer.PersistExecutionSet(s, true, At(2), {});
        m_writer.PersistOrder(s.Id, *s.A, {});
        m_writer.PersistOrder(s.Id, *s.B, {});
        m_writer.PersistInstanceStatus(StrategyInstanceStatus::Opening, {});
    };

    // Nested steps share the outermost one's commit; nothing is stored before it.
    m_writer.Holding({}, [&] {
        // The inner step is over after this line, yet the tables must still be empty, because the
        // outer step owns the commit.
        m_writer.Holding({}, [&] { everyKind(set); });
        EXPECT_EQ(count("execution_sets"), 0);
        EXPECT_TRUE(m_writer.IsHolding());
    });
    EXPECT_FALSE(m_writer.IsHolding());
    EXPECT_EQ(commits.Take(), 1);
    EXPECT_EQ(count("strategy_events"), 2);
    EXPECT_EQ(count("orders"), 2);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Opening");

    // A commit that fails on one row stores none of the step's rows.
    auto orphan = Set();
    // This set is not stored. Its leg is written under SI-1-set-9, which does not exist, so the
    // foreign key refuses the order, and the event made ahead of it has to go too.
    orphan.Id = "SI-1-set-2";
    orphan.SequenceNo = 2;
    EXPECT_ANY_THROW(m_writer.Holding({}, [&] {
        m_writer.AppendEvent(std::nullopt, "execution_set.created", "Information", std::nullopt, {});
        m_writer.PersistOrder("SI-1-set-9", *orphan.A, {});  // no such set
    }));
    // Still the two from the first step.
    EXPECT_EQ(count("strategy_events"), 2);
    EXPECT_FALSE(m_writer.IsHolding());

    // A step that fails after its writes keeps them, as writes made one by one would have been.
    std::stop_source stopped;
    // The token is stopped before the throw, so the closing commit must not be given up because of
    // it. The event is stored all the same, and the original exception still reaches the caller.
    EXPECT_THROW(m_writer.Holding(stopped.get_token(),
                                  [&] {
                                      m_writer.AppendEvent(std::nullopt, "order.submit.unknown", "Warning", std::nullopt,
                                                           {});
                                      stopped.request_stop();
                                      throw std::runtime_error("broker call failed");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(count("strategy_events"), 3);
    EXPECT_FALSE(m_writer.IsHolding());
    // Clears the count, so the check at the end sees just the two writes after it.
    commits.Take();

    // Outside a step every write is a commit of its own, as before.
    m_writer.CommitHeld({});  // nothing held: nothing happens
    m_writer.AppendEvent(std::nullopt, "strategy.started", "Information", std::nullopt, {});
    m_writer.PersistInstanceStatus(StrategyInstanceStatus::WaitingEntry, {});
    EXPECT_EQ(commits.Take(), 2);
}

// The events repository, remembering whether each commit of a held step was asked to wait for the disk.
class DiskWaitRecorder final : public IStrategyEventsRepository {
public:
    // Wraps the real repository, so rows are still stored and a test can read them back.
    explicit DiskWaitRecorder(std::shared_ptr<IStrategyEventsRepository> inner) : m_inner(std::move(inner)) {}
    StrategyEventRecord Append(const StrategyEventAppend& evt, std::stop_token token) override {
        return m_inner->Append(evt, token);
    }
    std::vector<StrategyEventRecord> ListByExecutionSet(std::string_view id, std::stop_token token) override {
        return m_inner->ListByExecutionSet(id, token);
    }
    // Records the flag before passing the call on, so a commit that then fails is listed too.
    void WriteInOneCommit(bool waitForDisk, const std::function<void(std::stop_token)>& writes,
                          std::stop_token token) override {
        Waits.push_back(waitForDisk);
        m_inner->WriteInOneCommit(waitForDisk, writes, token);
    }
    // One entry for each commit, in order; the test clears it before each step.
    std::vector<bool> Waits;

private:
    std::shared_ptr<IStrategyEventsRepository> m_inner;
};

// Only the commit whose orders are sent next, and an instance's end, wait for the disk: every
// other step of a set reaches the log at once and can be undone only by a power loss, with
// everything after it, leaving a ledger the restart classifies.
TEST_F(LedgerWriterTests, OnlyANewSetAndAnInstancesEndWaitForTheDisk) {
    // Goes to a writer built for this test in place of m_events; the fixture's own writer would
    // bypass the recorder.
    auto recorder = std::make_shared<DiskWaitRecorder>(m_events);
    StrategyLedgerWriter writer{"SI-1", D("0.01"), m_instances, recorder, m_sets, m_orders, m_clock};
    auto set = Set();
    // This helper and the next take the leg by value and return the changed copy, which a step
    // assigns back to the set.
    const auto submitted = [](HedgingLeg leg, const char* ticket) {
        leg.Status = OrderStatus::Submitted;
        leg.PlatformOrderId = OrderId(ticket);
        return leg;
    };
    const auto filled = [](HedgingLeg leg) {
        leg.Status = OrderStatus::Opened;
        leg.FilledVolume = leg.RequestedVolume;
        leg.FilledPrice = D("2034.50");
        leg.OpenedAt = At(3);
        return leg;
    };
    struct Step {
        const char* Name;
        std::function<void()> Writes;
        bool Waits;
    };
    // The steps capture the set by reference and build on one another, tickets before fills and
    // fills before the close, so their order matters.
    const std::vector<Step> steps{
        {"open: the set and both Pending orders",
         [&] {
             writer.AppendEvent(std::nullopt, "entry.open", "Information", std::nullopt, {});
             // The one write in this list that passes true for a new set. The step it belongs to
             // waits for the disk, while the later writes of the same set do not.
             writer.PersistExecutionSet(set, true, At(2), {});
             writer.PersistOrder(set.Id, *set.A, {});
             writer.PersistOrder(set.Id, *set.B, {});
             writer.PersistInstanceStatus(StrategyInstanceStatus::Opening, {});
         },
         true},
        {"tickets",
         [&] {
             set.A = submitted(*set.A, "101");
             set.B = submitted(*set.B, "202");
             writer.PersistOrder(set.Id, *set.A, {});
             writer.PersistOrder(set.Id, *set.B, {});
         },
         false},
        {"fills: the set Hedging",
         [&] {
             set.A = filled(*set.A);
             set.B = filled(*set.B);
             set.Status = ExecutionSetStatus::Hedging;
             writer.PersistOrder(set.Id, *set.A, {});
             writer.PersistOrder(set.Id, *set.B, {});
             // false, as the set already exists: even with its status, both orders and the
             // instance changing together, this step does not wait.
             writer.PersistExecutionSet(set, false, At(3), {});
             writer.PersistInstanceStatus(StrategyInstanceStatus::Hedging, {});
         },
         false},
        {"closed: the set and both orders",
         [&] {
             set.A->Status = OrderStatus::Closed;
             set.B->Status = OrderStatus::Closed;
             set.Status = ExecutionSetStatus::Closed;
             writer.PersistOrder(set.Id, *set.A, {});
             writer.PersistOrder(set.Id, *set.B, {});
             writer.PersistExecutionSet(set, false, At(4), {});
             // Cooldown follows the end of the set but does not end the instance, so this step
             // does not wait; Finished in the next one does.
             writer.PersistInstanceStatus(StrategyInstanceStatus::Cooldown, {});
         },
         false},
        {"the instance's end", [&] { writer.PersistInstanceStatus(StrategyInstanceStatus::Finished, {}); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        recorder->Waits.clear();
        // Turns all writes of a step into one commit, so a single recorded flag answers for the
        // whole step.
        writer.Holding({}, step.Writes);
        ASSERT_EQ(recorder->Waits.size(), 1u);
        EXPECT_EQ(recorder->Waits[0], step.Waits);
    }
    // Shows that the recorder passed the writes on and that the last set write took effect.
    EXPECT_EQ(m_sets->GetById(set.Id)->Status, "Closed");
}

} // namespace

namespace {

// The ledger on a file with no busy wait: while another connection holds the write lock every
// write fails at once with SQLITE_BUSY, the refusal writers keep and offer again.
class KeptLedgerWritesTests : public ::testing::Test {
protected:
    // Members without an initialiser are built here, since the database needs its environment
    // filled in first. It is a file and not :memory:, because the lock comes from a second
    // connection, which could not reach a private in-memory database.
    KeptLedgerWritesTests() {
        StateDbEnvironment environment;
        environment.Clock = m_clock;
        environment.BusyTimeout = std::chrono::milliseconds(0);
        m_db = std::make_shared<StateDb>(StateOptions{.EnableWal = true, .BackupOnStartup = false},
                                         (m_dir / "state.db").string(), nullptr, environment);
        m_instances = std::make_shared<StrategyInstancesRepository>(m_db);
        m_events = std::make_shared<StrategyEventsRepository>(m_db);
        m_sets = std::make_shared<ExecutionSetsRepository>(m_db);
        m_orders = std::make_shared<OrdersRepository>(m_db);
        Norv::Vorerev::Engine::Testing::SeedTemplate(m_db, "tpl-hedge", T0());
        Norv::Vorerev::Engine::Testing::SeedAccounts(m_db, {"acc-a", "acc-b"}, T0());
        for (const char* id : {"SI-1", "SI-2"}) {
            m_instances->Insert(Norv::Vorerev::Engine::Testing::MakeInstanceRow(id, "tpl-hedge", "Configuring", T0()));
        }
        // Order rows of SI-1 refer to this set. SI-2 gets none, as its test writes a status and no
        // order.
        m_sets->Insert(StrategyLedgerWriter::ExecutionSetRow("SI-1", SetOf("SI-1"), D("0.01"), At(1)));
    }
    // Lets go of the lock first, so the database is not closed while another connection still
    // holds the write lock.
    ~KeptLedgerWritesTests() override {
        Release();
        m_db->Dispose();
    }

    // The file stays locked for as long as the optional holds a value.
    void Lock() { m_lock.emplace((m_dir / "state.db").string()); }
    // Does nothing when no lock is held, so a test may release early and the destructor may call
    // it again.
    void Release() { m_lock.reset(); }
    // Writers given the same keeper share its kept writes, which is how a writer started later
    // meets the rows of one already gone.
    std::unique_ptr<StrategyLedgerWriter> Writer(const std::string& id, std::shared_ptr<LedgerWriteKeeper> keeper) {
        auto writer = std::make_unique<StrategyLedgerWriter>(id, D("0.01"), m_instances, m_events, m_sets, m_orders,
                                                             m_clock, std::move(keeper));
        // Answers true for every refusal, so a refused write is kept and the call returns instead
        // of throwing.
        writer->SetKeepRefused([](std::exception_ptr) { return true; });
        return writer;
    }
    // Has no legs of its own; the tests write order rows under its id directly.
    static HedgingExecutionSet SetOf(const std::string& instanceId) {
        HedgingExecutionSet set;
        set.Id = instanceId + "-set-1";
        set.SequenceNo = 1;
        set.Status = ExecutionSetStatus::Hedging;
        set.Direction = HedgingDirection::ALongBShort;
        set.CandidateBasisPoints = D("12.5");
        set.CreatedAt = At(1);
        return set;
    }
    static HedgingLeg OpenedLeg() {
        HedgingLeg leg;
        leg.Role = OrderRole::A;
        leg.AccountId = "acc-a";
        leg.Symbol = "XAUUSD";
        leg.Side = OrderSide::Buy;
        leg.RequestedVolume = D("0.10");
        leg.FilledVolume = D("0.10");
        leg.FilledPrice = D("2000.10");
        leg.PlatformOrderId = OrderId{"7001"};
        leg.Status = OrderStatus::Opened;
        leg.OpenedAt = At(2);
        leg.CreatedAt = At(1);
        return leg;
    }
    // Starts from OpenedLeg, so it has the same role and goes to the same order row, SI-1-set-1-A,
    // with newer contents.
    static HedgingLeg ClosedLeg() {
        auto leg = OpenedLeg();
        leg.Status = OrderStatus::Closed;
        leg.ClosePrice = D("2001.40");
        leg.Profit = D("13.00");
        leg.ClosedAt = At(5);
        return leg;
    }

    // Declared first and so destroyed last: the directory outlives the database and the lock that
    // use a file in it.
    Norv::Testing::TempDir m_dir{"norv-kept-writes"};
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(T0());
    std::shared_ptr<StateDb> m_db;
    std::shared_ptr<StrategyInstancesRepository> m_instances;
    std::shared_ptr<StrategyEventsRepository> m_events;
    std::shared_ptr<ExecutionSetsRepository> m_sets;
    std::shared_ptr<OrdersRepository> m_orders;
    std::optional<Norv::Testing::LedgerWriteLock> m_lock;
};

// An instance stopped while its open row was kept; started again in the same run, its next writer
// books the close. The close joins behind the kept open, so the ledger ends Closed with the
// figures, never with the older row stored last over the newer one.
TEST_F(KeptLedgerWritesTests, ALaterWriterOfTheSameInstanceStoresItsRowsBehindTheEarlierOnesKeptRows) {
    // Passed to both writers below. The kept rows outlive the first writer because this object
    // holds them.
    const auto keeper = std::make_shared<LedgerWriteKeeper>();
    Lock();
    {
        // Goes out of scope while its row is still refused, as a stopped instance's writer would.
        auto stopped = Writer("SI-1", keeper);
        stopped->PersistOrder("SI-1-set-1", OpenedLeg(), {});
        ASSERT_TRUE(stopped->HasUnstored());
    }
    Release();
    // The file is free by now, so a writer that looked just at the lock would store the close at
    // once. The kept open would then follow it and leave the order Opened without its close price.
    auto restarted = Writer("SI-1", keeper);
    restarted->PersistOrder("SI-1-set-1", ClosedLeg(), {});
    EXPECT_EQ(restarted->UnstoredCount(), 2u) << "the close waits behind the kept open";
    EXPECT_FALSE(m_orders->GetById("SI-1-set-1-A").has_value());

    // Moving the clock lets the keeper offer its rows again; one second is enough for both.
    m_clock->Advance(TimeSpan::FromSeconds(1));
    EXPECT_TRUE(keeper->All().empty());
    const auto row = m_orders->GetById("SI-1-set-1-A");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->Status, "Closed");
    EXPECT_EQ(row->ClosePrice, D("2001.40"));
    EXPECT_EQ(row->Profit, D("13.00"));
}

// Kept writes belong to their owner: a second owner (another test, another host) sees none of
// them, another instance of the same owner does not wait behind them, and with the writer gone
// the owner still stores them on their own timer.
TEST_F(KeptLedgerWritesTests, KeptWritesStayWithTheirOwnerAndAreStoredAfterTheirWriterIsGone) {
    const auto keeper = std::make_shared<LedgerWriteKeeper>();
    const auto other = std::make_shared<LedgerWriteKeeper>();
    Lock();
    // The writer is a temporary and is gone at the end of this statement, so what All returns next
    // is held by the keeper alone.
    Writer("SI-1", keeper)->PersistOrder("SI-1-set-1", ClosedLeg(), {});
    const auto kept = keeper->All();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().InstanceId, "SI-1");
    EXPECT_EQ(kept.front().Count, 1u);
    EXPECT_EQ(kept.front().Refusal.Cause, LedgerRefusalCause::Busy);
    EXPECT_TRUE(other->All().empty());
    // Frees the file but stores nothing by itself; the next offer waits for the clock.
    Release();

    auto second = Writer("SI-2", keeper);
    second->PersistInstanceStatus(StrategyInstanceStatus::WaitingEntry, {});
    EXPECT_FALSE(second->HasUnstored()) << "another instance's rows go straight in";
    EXPECT_EQ(m_instances->GetById("SI-2")->Status, "WaitingEntry");
    // SI-2's write has reached the table while SI-1's is still kept, so a successful write of one
    // instance does not flush another's.
    EXPECT_FALSE(m_orders->GetById("SI-1-set-1-A").has_value());

    // There is no writer for SI-1 any more; 500 ms on the clock is enough for the keeper's own
    // offer.
    m_clock->Advance(TimeSpan::FromMilliseconds(500));
    EXPECT_TRUE(keeper->All().empty());
    const auto row = m_orders->GetById("SI-1-set-1-A");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->Status, "Closed");
}

// An orderly exit waits its bound for what is still kept: stored once the file is free within it;
// still refused after it, the wait ends and names it unstored.
TEST_F(KeptLedgerWritesTests, AnExitWaitsForKeptWritesWithinItsBound) {
    struct Case {
        const char* name;
        bool freedWithinTheBound;
    };
    // Each scene has its own keeper but both use the fixture's database. In the second the order
    // row is already there from the first, so the checks look at the keeper and not at the table.
    for (const Case& scene : {Case{"freed", true}, Case{"still locked", false}}) {
        SCOPED_TRACE(scene.name);
        const auto keeper = std::make_shared<LedgerWriteKeeper>();
        Lock();
        Writer("SI-1", keeper)->PersistOrder("SI-1-set-1", ClosedLeg(), {});
        ASSERT_EQ(keeper->All().size(), 1u);
        if (scene.freedWithinTheBound) Release();
        const auto began = m_clock->GetUtcNow();
        std::stop_source done;
        // The wait blocks until the manual clock moves, so it runs on a second thread while this
        // one moves the clock. It returns true when everything was stored within the bound.
        std::thread exiting([&] {
            EXPECT_EQ(keeper->WaitUntilStored(*m_clock, StrategyLedgerWriter::KeptWritesWaitOnEnd(), {}),
                      scene.freedWithinTheBound);
            // Ends the loop below, which has no exit condition of its own.
            done.request_stop();
        });
        try {
            // Each turn waits until something is waiting on the clock and then moves time by 250
            // ms, so time does not run ahead of the exiting thread. Once stop is requested,
            // WaitForWaiters throws the cancellation caught below, which is the normal end of the
            // loop.
            for (;;) {
                m_clock->WaitForWaiters(1, done.get_token());
                m_clock->Advance(TimeSpan::FromMilliseconds(250));
            }
        } catch (const Norv::Base::OperationCanceledException&) {
        }
        exiting.join();
        // Measured on the manual clock. The extra second leaves room to overshoot the bound, as
        // time moves in steps of 250 ms.
        EXPECT_LE(m_clock->GetUtcNow() - began, StrategyLedgerWriter::KeptWritesWaitOnEnd() + TimeSpan::FromSeconds(1));
        EXPECT_EQ(keeper->All().empty(), scene.freedWithinTheBound);
        // In the freed scene the lock is gone already and this does nothing. In the other it lets
        // the next offer succeed, which must come within the 30 seconds added below.
        Release();
        m_clock->Advance(TimeSpan::FromSeconds(30));
        EXPECT_TRUE(keeper->All().empty()) << "what outlived the wait is still offered while the owner lives";
    }
}

} // namespace
