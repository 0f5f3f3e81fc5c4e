#include "HedgingStrategyTestsFixture.h"

#include "Norv/Testing/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;
using Abs::OrderEventKind;
namespace Core = Norv::Vorerev::Core;

// The ledger on a file, as the program keeps it, with no busy wait: while another connection
// holds the file's write lock, every write of the store fails at once with SQLITE_BUSY, as it does
// when another process keeps the file; reads still work, as they do on a WAL file.
class HedgingLedgerRefusalTests : public HedgingStrategyFixture {
protected:
    HedgingLedgerRefusalTests() {
        Norv::Vorerev::State::StateDbEnvironment environment;
        environment.Clock = m_clock;
        environment.BusyTimeout = std::chrono::milliseconds(0);
        m_db->Dispose();
        m_db = std::make_shared<Norv::Vorerev::State::StateDb>(Norv::Vorerev::State::StateOptions{.EnableWal = true, .BackupOnStartup = false},
                                                (m_dir / "state.db").string(), nullptr, environment);
        m_instances = std::make_shared<Repos::StrategyInstancesRepository>(m_db);
        m_events = std::make_shared<RecordingEvents>(std::make_shared<Repos::StrategyEventsRepository>(m_db));
        m_sets = std::make_shared<Repos::ExecutionSetsRepository>(m_db);
        m_orders = std::make_shared<Repos::OrdersRepository>(m_db);
        Testing::SeedTemplate(m_db, "tpl-hedge", T0());
        Testing::SeedAccounts(m_db, {AccountA, AccountB, "account_c"}, T0());
        AddInstance("SI-1");
    }
    ~HedgingLedgerRefusalTests() override { Release(); }

    // Another connection takes the file's write lock and keeps it until Release.
    void Lock() {
        ASSERT_EQ(sqlite3_open_v2((m_dir / "state.db").string().c_str(), &m_holder, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(m_holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void Release() {
        if (!m_holder) return;
        sqlite3_exec(m_holder, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(m_holder);
        m_holder = nullptr;
    }
    // A tick after the clock moved on by this much.
    void TickAfter(TimeSpan step) {
        m_clock->Advance(step);
        m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
    }
    std::string StoredStatus(const std::string& id) { return m_instances->GetById(id)->Status; }
    std::string StoredOrder(const std::string& id) { return m_orders->GetById(id)->Status; }

    Norv::Testing::TempDir m_dir{"norv-ledger-refusal"};
    sqlite3* m_holder = nullptr;
};

// A write that fails while an order may be live (its ticket, its fill, its close) never ends the
// loop: the facts stay in memory, the instance is parked, the writes are offered again after a
// back-off on the injected clock, and once the store takes them the ledger reads as if it never
// refused, and the instance goes on where its set calls for.
TEST_F(HedgingLedgerRefusalTests, AWriteRefusedWhileAnOrderIsLiveIsKeptAndStoredLater) {
    struct Case {
        const char* Name;
        std::function<void()> Before;  // up to the moment the lock is taken
        std::function<void()> Refused; // what happens while the store refuses
        StrategyInstanceStatus InMemory;  // before the tick parks it
        const char* StoredWhileRefused;   // the instance row as it stood
        std::vector<std::pair<const char*, const char*>> StoredAfter;  // order role, its stored status
        StrategyInstanceStatus Resumed;
    };
    const std::vector<Case> cases{
        // The lock is taken while both orders are out: their tickets are what is refused.
        {"the tickets",
         [this] {
             m_b->SetPlaceOrderHandler([this](const Abs::OrderSubmitRequest&) {
                 Lock();
                 Abs::BrokerOrderSubmitResult result;
                 result.OrderId = Core::OrderId("700001");
                 result.OccurredAt = m_clock->GetUtcNow();
                 return result;
             });
         },
         [this] { OpeningQuotes(); }, StrategyInstanceStatus::Opening, "Opening", {{"A", "Submitted"}, {"B", "Submitted"}},
         StrategyInstanceStatus::Opening},
        {"a fill",
         [this] {
             OpeningQuotes();
             m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
             Lock();
         },
         [this] {
             m_strategy->OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D("2000.50")), {});
         },
         StrategyInstanceStatus::Hedging, "Opening", {{"A", "Opened"}, {"B", "Opened"}}, StrategyInstanceStatus::Hedging},
        // The broker closed A: the close is booked in memory and the survivor rule still runs.
        {"a close",
         [this] {
             OpenAndFill();
             Lock();
         },
         [this] {
             m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("2001")), {});
         },
         StrategyInstanceStatus::Hedging, "Hedging", {{"A", "Closed"}, {"B", "Opened"}}, StrategyInstanceStatus::Hedging},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-L" + std::to_string(++n);
        m_b->SetPlaceOrderHandler({});
        auto& strategy = Started(id);
        c.Before();
        ASSERT_NO_THROW(c.Refused());
        const std::string storedStatus = c.StoredWhileRefused;
        const auto storedRows = m_events->Rows().size();
        EXPECT_EQ(strategy.Status(), c.InMemory);
        for (const auto& [role, status] : c.StoredAfter) {
            const auto& leg = std::string(role) == "A" ? Set().A : Set().B;
            EXPECT_EQ(ToString(leg->Status), status) << role;  // known in memory
        }
        EXPECT_EQ(StoredStatus(id), storedStatus);
        EXPECT_EQ(m_events->Rows().size(), storedRows);

        // The next tick parks it; the store is offered the writes 500 ms after the refusal, then
        // 1 s after the second refusal, and not before.
        TickAfter(TimeSpan());
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        EXPECT_EQ(StoredStatus(id), storedStatus);
        TickAfter(TimeSpan::FromMilliseconds(499));
        TickAfter(TimeSpan::FromMilliseconds(1));
        TickAfter(TimeSpan::FromMilliseconds(999));
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        EXPECT_EQ(m_events->Rows().size(), storedRows);

        Release();
        TickAfter(TimeSpan::FromMilliseconds(1));
        EXPECT_EQ(strategy.Status(), c.Resumed);
        EXPECT_EQ(StoredStatus(id), std::string(Core::EnumToString(c.Resumed)));
        for (const auto& [role, status] : c.StoredAfter) {
            EXPECT_EQ(StoredOrder(id + "-set-1-" + role), status) << role;
        }
        const auto refused = m_events->OfKind("ledger.write_refused");
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].Level, "Error");
        EXPECT_THAT(refused[0].PayloadJson.value_or(""), ::testing::HasSubstr("database is locked"));
        const auto again = m_events->OfKind("ledger.stored_again");
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].PayloadJson, std::optional<std::string>(R"({"refusals":2})"));
        // The rows keep the order they were made in: the refusal's row after what was refused.
        const auto kinds = m_events->Kinds();
        EXPECT_EQ(kinds.back(), "ledger.stored_again");
        if (std::string(c.Name) == "a close") {
            EXPECT_EQ(Set().A->ClosePrice, D("2001"));
            EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->ClosePrice, D("2001"));
        }
    }
}

// Before any order has left, a refused write ends the loop as it always did, and nothing is sent
// that the ledger does not hold.
TEST_F(HedgingLedgerRefusalTests, AWriteRefusedBeforeTheSendEndsTheLoopWithNothingSent) {
    auto& strategy = Started();
    m_strategy->OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
    Lock();
    EXPECT_ANY_THROW(m_strategy->OnQuote(Quote(AccountB, "2000.50", "2000.60"), {}));
    EXPECT_TRUE(m_a->PlaceOrderRequests().empty());
    EXPECT_TRUE(m_b->PlaceOrderRequests().empty());
    EXPECT_EQ(StoredStatus("SI-1"), "WaitingEntry");
    (void)strategy;
}

} // namespace
