// The History tab when its ledger read fails: a failure is its own state, never an empty log,
// and Retry reads again. Once over a reader that throws, once over a real ledger file with a
// damaged page of its orders table.
#include "../../engine/LedgerSeed.h"
#include "HistoryTestSupport.h"

#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace Norv::Testing::History {
namespace {

namespace Repos = Norv::Vorerev::State::Repositories;
using Norv::Vorerev::App::LedgerReadState;
using Svc::ExecSetStatus;

// Spelled as an escape, so the value does not depend on the encoding of the source file.
const QString NotRead = QStringLiteral("\u2014");

// Every figure and count of the page reads "—" and the lists are empty.
void ExpectNothingShown(const Vm::ExecutionLogViewModel& model) {
    // A zero would fail here: "0" claims that the ledger was read and holds nothing, while the
    // dash says that the count is not known.
    for (const QString& figure : {model.KpiSetsValue(), model.KpiPnlValue(), model.KpiWinRateValue(),
                                  model.KpiLatencyValue(), model.KpiFailedValue(), model.SetCountText(),
                                  model.OrderCountText()}) {
        EXPECT_EQ(figure, NotRead);
    }
    // Captions go blank instead of showing the dash.
    for (const QString& delta : {model.KpiSetsDelta(), model.KpiPnlDelta(), model.KpiWinRateDelta(),
                                 model.KpiLatencyDelta()}) {
        EXPECT_EQ(delta, QString()) << "a caption counting what was not read";
    }
    // The total is unknown, not a known zero, so its tone must be neither a gain nor a loss.
    EXPECT_FALSE(model.TotalPnl().IsKnown());
    EXPECT_EQ(model.KpiPnlTone(), Norv::Vorerev::App::KpiTone::None);
    EXPECT_EQ(model.Sets()->Count(), 0);
    EXPECT_EQ(model.Orders()->Count(), 0);
}

// Runs the page's Retry and returns once the load has been handled. The command has to be enabled
// after a failed read too, since the tests call this in that state. The ASSERT leaves only this
// helper, so a disabled command is reported here and the calling test still goes on to its own
// checks.
void RetryAndSettle(Vm::ExecutionLogViewModel& model) {
    ASSERT_TRUE(model.RefreshCommand()->CanExecute(QVariant()));
    model.RefreshCommand()->Execute(QVariant());
    // The wait is on the pending count because the state cannot tell when a retry is over: a
    // second failure leaves it at Failed, just as it was before.
    PumpUntil([&] { return model.PendingLoadCount() == 0; });
}

class ExecutionLogFailedReadTest : public HistoryFixture {};

// Walks one model through Reading, Read, Failed, Failed again and Read, checking at each stop what
// the page shows.
TEST_F(ExecutionLogFailedReadTest, AFailedReadIsShownAsFailedWithNothingCountedAndRetryShowsTheLedger) {
    auto& model = Model();
    EXPECT_EQ(model.LedgerState(), LedgerReadState::Reading);
    ExpectNothingShown(model);  // before the first read, nothing is counted either

    // A good read comes first so that the failure has something to clear: the set count has to go
    // from "1" to the dash.
    Svc::ExecutionLogSnapshot shown;
    shown.Sets = {Set("S1", ExecSetStatus::Completed, "4.50", 1)};
    Load(shown);
    ASSERT_EQ(model.LedgerState(), LedgerReadState::Read);
    ASSERT_EQ(model.KpiSetsValue(), "1");

    // Attached after the first load, so the notifications it counts come from the failing retry
    // and not from the change to Read.
    NotifyRecorder changes(&model);
    // No snapshot plus an error text makes this answer a failure. The last member is the blocker
    // that can hold a read; null lets it finish at once.
    Reader->Push(ScriptedReader::Answer{std::nullopt, "database disk image is malformed", nullptr});
    RetryAndSettle(model);
    EXPECT_EQ(model.LedgerState(), LedgerReadState::Failed);
    EXPECT_TRUE(model.LedgerReadFailed());
    EXPECT_GT(changes.Count("LedgerState"), 0) << "the page learns of the failure";
    ExpectNothingShown(model);  // what was shown before may not be what the ledger holds now
    const auto entries = Log->ByEventId(Vm::ExecutionLogViewModel::LoadFailedEventId);
    // Checked before the second retry, while exactly one read has failed.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].EventId.Name, "ExecutionLogLoadFailed");
    EXPECT_TRUE(entries[0].Exception);

    // A second failure stays failed; the read that then succeeds shows the ledger again.
    RetryAndSettle(model);
    // Nothing was pushed for this retry, so the expectation relies on the scripted reader failing
    // again by itself.
    EXPECT_EQ(model.LedgerState(), LedgerReadState::Failed);
    Svc::ExecutionLogSnapshot back;
    // Two sets, one of them failed, differ from the first snapshot, so the "2" and "1" below
    // cannot be left over from the earlier read.
    back.Sets = {Set("S1", ExecSetStatus::Completed, "4.50", 1), Set("S2", ExecSetStatus::Failed, "-1.00", 2)};
    Reader->Push(back);
    // Taken just before the retry, so the check proves one read for one click, neither none nor
    // two.
    const std::size_t before = Reader->Queries().size();
    RetryAndSettle(model);
    EXPECT_EQ(Reader->Queries().size(), before + 1) << "Retry reads again";
    EXPECT_EQ(model.LedgerState(), LedgerReadState::Read);
    EXPECT_FALSE(model.LedgerReadFailed());
    EXPECT_EQ(model.Sets()->Count(), 2);
    EXPECT_EQ(model.KpiSetsValue(), "2");
    EXPECT_EQ(model.KpiFailedValue(), "1");
    EXPECT_NE(model.KpiPnlValue(), NotRead);
}

// Two requests overlap and finish in reverse order: the newer one succeeds while the older is
// held, then the older one fails. The late failure must not replace the result already on the
// page.
TEST_F(ExecutionLogFailedReadTest, AReadThatFailsAfterANewerRequestLeavesTheNewerResultShown) {
    auto& model = Model();
    auto door = std::make_shared<OperationBlocker>();
    // Answers are handed out in the order pushed, so the failing one has to be queued first to
    // reach the older request.
    Reader->Push(ScriptedReader::Answer{std::nullopt, "database disk image is malformed", door});
    Svc::ExecutionLogSnapshot newer;
    newer.Sets = {Set("newer", ExecSetStatus::Completed, "1", 1)};
    Reader->Push(newer);
    model.SelectRangeCommand()->Execute(QStringLiteral("24h"));  // the older request, held
    // Makes sure that the older request has already taken the failing answer. Without this wait
    // the second request could take it, and the roles would be swapped.
    door->WaitUntilEntered(1);
    model.SelectRangeCommand()->Execute(QStringLiteral("all"));
    // Waits on the state, because the held load keeps the pending count above zero until the door
    // is released.
    PumpUntil([&] { return model.LedgerState() == LedgerReadState::Read; });
    door->Release();
    // Lets the late failure arrive and be handled; checking sooner would pass without testing
    // anything.
    PumpUntil([&] { return model.PendingLoadCount() == 0; });
    EXPECT_EQ(model.LedgerState(), LedgerReadState::Read) << "only the newest request is shown";
    EXPECT_EQ(model.KpiSetsValue(), "1");
}

// A ledger file with one instance, one set and enough orders to fill pages: the reader over it
// reads until a page of the orders table is overwritten while the program runs.
class ExecutionLogDamagedLedgerTest : public HistoryFixture {
protected:
    // Has to equal the page size of the database file, since the damage is placed by page number
    // times this size. 4096 is SQLite's default.
    static constexpr std::size_t PageBytes = 4096;

    void SetUp() override {
        HistoryFixture::SetUp();
        Vorerev::State::StateDbEnvironment environment;
        environment.Clock = Clock;
        m_db = std::make_shared<Vorerev::State::StateDb>(Vorerev::State::StateOptions{}, Path().string(), nullptr,
                                                          environment);
        // One instant serves for all the rows; the test reads with the range "all", so their age
        // does not matter.
        const Base::Instant at = MinutesAgo(30);
        // Rows go in parents first: template and accounts, then the instance that names the
        // template, then the set, then the orders that name all of these.
        Vorerev::Engine::Testing::SeedTemplate(m_db, "tpl", at);
        Vorerev::Engine::Testing::SeedAccounts(m_db, {"acc-a", "acc-b"}, at);
        Repos::StrategyInstanceRecord instance;
        instance.Id = "SI-1";
        instance.TemplateId = "tpl";
        instance.TypeCode = Vorerev::Engine::Testing::HedgeTypeCode;
        instance.ConfigSnapshotJson = "{}";
        instance.Status = "Hedging";
        instance.Lifecycle = "Live";
        instance.CreatedAt = at;
        instance.UpdatedAt = at;
        Repos::StrategyInstancesRepository(m_db).Insert(instance);
        Repos::ExecutionSetRecord set;
        set.Id = "SI-1-set-1";
        set.StrategyInstanceId = "SI-1";
        set.SequenceNo = 1;
        set.Status = "Closed";
        set.OpenedAt = at;
        set.CreatedAt = at;
        set.UpdatedAt = at;
        Repos::ExecutionSetsRepository(m_db).Insert(set);
        Repos::OrdersRepository orders(m_db);
        // Orders alternate between the two legs: order-6 is a Buy of role A on acc-a with ticket
        // 1006, order-7 a Sell of role B on acc-b with ticket 1007.
        for (int i = 0; i < 200; ++i) {
            Repos::OrderRecord order;
            order.Id = "order-" + std::to_string(i);
            order.ExecutionSetId = set.Id;
            order.StrategyInstanceId = "SI-1";
            order.AccountId = Vorerev::Core::AccountId(i % 2 == 0 ? "acc-a" : "acc-b");
            order.Role = i % 2 == 0 ? "A" : "B";
            order.PlatformOrderId = std::to_string(1000 + i);
            // The number in front keeps each id distinct. The padding alone comes to 200 x 80 =
            // 16,000 bytes, more than one page of 4096 can hold, so the root page only leads to
            // further pages and losing it cuts off the whole table.
            order.ClientOrderId = std::to_string(i) + std::string(80, 'c');  // fills pages
            order.Symbol = Vorerev::Core::Symbol("XAUUSD");
            order.Side = i % 2 == 0 ? "Buy" : "Sell";
            order.RequestedVolume = Base::Decimal::Parse("0.10");
            order.FilledPrice = Base::Decimal::Parse("2000.00");
            order.Status = "Closed";
            order.Profit = Base::Decimal::Parse("0.25");
            order.CreatedAt = at;
            order.UpdatedAt = at;
            orders.Upsert(order);
        }
        // Everything in the main file, so the damage below is what the next read meets.
        m_db->Execute([](Sqlite::Connection& c, std::stop_token) { c.Execute("PRAGMA wal_checkpoint(TRUNCATE);"); });
    }
    void TearDown() override { m_db->Dispose(); }

    std::filesystem::path Path() const { return m_dir / "state.db"; }

    // Random bytes over the orders table's root page, and the connection's page cache dropped,
    // as when the disk changed under a running program.
    void DamageTheOrdersTable() {
        std::int64_t root = 0;
        m_db->Execute([&](Sqlite::Connection& c, std::stop_token) {
            // The root page is looked up because its number depends on the schema. The dereference
            // needs the table to exist, which SetUp has seen to by inserting orders.
            root = *c.ExecuteScalarInt64("SELECT rootpage FROM sqlite_master WHERE name = 'orders';");
        });
        {
            // Opening with both in and out keeps the existing content; out alone would truncate
            // the file. The inner block closes the stream, so the bytes are written out before the
            // cache is dropped.
            std::fstream file(Path(), std::ios::in | std::ios::out | std::ios::binary);
            // The fixed seed gives the same bytes on each run, so the damage is repeatable.
            std::mt19937 random(7);
            std::string bytes(PageBytes, '\0');
            for (char& byte : bytes) byte = static_cast<char>(random());
            // SQLite numbers pages from 1, so page 5 starts at byte 4 x 4096 = 16384.
            file.seekp(static_cast<std::streamoff>((root - 1) * static_cast<std::int64_t>(PageBytes)));
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        // SQLite does not notice a write made behind its back, so pages still in its cache could
        // answer the next read and hide the damage.
        m_db->Execute([](Sqlite::Connection& c, std::stop_token) { c.Execute("PRAGMA shrink_memory;"); });
    }

    // All five repositories share the one store, so the reader goes through the same connection
    // whose cache was dropped.
    std::shared_ptr<Svc::ExecutionLogReader> RealReader() {
        return std::make_shared<Svc::ExecutionLogReader>(
            std::make_shared<Repos::BrokerAccountsRepository>(m_db), std::make_shared<Repos::StrategyInstancesRepository>(m_db),
            std::make_shared<Repos::ExecutionSetsRepository>(m_db), std::make_shared<Repos::OrdersRepository>(m_db),
            std::make_shared<Repos::StrategyEventsRepository>(m_db));
    }

    // Declared before the store and so destroyed after it: the directory object outlives the
    // connection to the file inside.
    TempDir m_dir;
    std::shared_ptr<Vorerev::State::StateDb> m_db;
};

TEST_F(ExecutionLogDamagedLedgerTest, ADamagedOrdersPageIsShownAsAFailedReadNotAsAnEmptyLog) {
    // A model of its own over the real reader; the one from Model() is fed by the scripted reader.
    Vm::ExecutionLogViewModel model(RealReader(), Clock, Log, Settings);
    model.SelectRangeCommand()->Execute(QStringLiteral("all"));
    PumpUntil([&] { return model.PendingLoadCount() == 0; });
    // The same ledger must read well first. Otherwise the later failure could come from the
    // seeding and not from the damage.
    ASSERT_EQ(model.LedgerState(), LedgerReadState::Read);
    ASSERT_EQ(model.KpiSetsValue(), "1");
    ASSERT_EQ(model.OrderCountText(), "200");

    DamageTheOrdersTable();
    RetryAndSettle(model);
    EXPECT_EQ(model.LedgerState(), LedgerReadState::Failed);
    ExpectNothingShown(model);
    const auto entries = Log->ByEventId(Vm::ExecutionLogViewModel::LoadFailedEventId);
    ASSERT_EQ(entries.size(), 1u);
    try {
        // The log keeps the exception as a pointer, and rethrowing it is the way to get at its
        // type and code. The specific handler stands first, since the general one would catch it
        // as well.
        std::rethrow_exception(entries[0].Exception);
    } catch (const Sqlite::SqliteException& error) {
        EXPECT_EQ(error.ResultCode(), 11) << "SQLite's own damage code";
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not the store's damage: " << error.what();
    }
}

} // namespace
} // namespace Norv::Testing::History
