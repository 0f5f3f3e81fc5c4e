#include "HedgingStrategyTestsFixture.h"

#include "Norv/Testing/FullDiskVfs.h"
#include "Norv/Testing/LedgerWriteLock.h"
#include "Norv/Testing/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <future>
#include <optional>
#include <thread>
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
        m_disk = std::make_unique<Norv::Testing::FullDiskVfs>();  // before the ledger's file is opened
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
    ~HedgingLedgerRefusalTests() override {
        Release();
        m_disk->SetFull(false);
        m_disk->SetDamaged(false);
        m_strategy.reset();
        m_db->Dispose();  // the ledger's connection closes through the file system it opened on
    }

    // Another connection takes the file's write lock and keeps it until Release.
    void Lock() { m_lock.emplace((m_dir / "state.db").string()); }
    void Release() { m_lock.reset(); }
    // A tick after the clock moved on by this much.
    void TickAfter(TimeSpan step) {
        m_clock->Advance(step);
        m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
    }
    std::string StoredStatus(const std::string& id) { return m_instances->GetById(id)->Status; }
    std::string StoredOrder(const std::string& id) { return m_orders->GetById(id)->Status; }

    // What the host's keeper still holds unstored for this instance, if anything.
    std::optional<UnstoredLedgerWrites> UnstoredOf(const std::string& id) const {
        for (auto& one : m_keptWrites->All()) {
            if (one.InstanceId == id) return one;
        }
        return std::nullopt;
    }
    // A rule the rows break every time, as a unique index against a reissued ticket does.
    void RefuseOrderUpdates() { Refuse("BEFORE UPDATE ON orders"); }
    void Refuse(const std::string& when) {
        sqlite3* side = nullptr;
        ASSERT_EQ(sqlite3_open_v2((m_dir / "state.db").string().c_str(), &side, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(side,
                               ("CREATE TRIGGER refuse_writes " + when +
                                " BEGIN SELECT RAISE(ABORT, 'orders refused'); END;")
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(side);
    }

    // Starts a manual open on another thread and answers it on the next tick.
    ManualOpenResult ForceOpen(HedgingDirection direction) {
        while (true) {
            auto waiting = std::async(std::launch::async, [&] { return m_strategy->ForceOpenManual(direction); });
            std::stop_source stopped;
            stopped.request_stop();
            try {
                const auto probe = m_strategy->ForceOpenManual(direction, stopped.get_token());
                if (probe.Detail && probe.Detail->find("already_pending") != std::string::npos) {
                    m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
                    return waiting.get();
                }
            } catch (const Norv::Base::OperationCanceledException&) {
                // The probe took the slot first, so the other was refused; the tick drops the probe.
            }
            waiting.get();
            m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
        }
    }

    Norv::Testing::TempDir m_dir{"norv-ledger-refusal"};
    std::unique_ptr<Norv::Testing::FullDiskVfs> m_disk;
    std::optional<Norv::Testing::LedgerWriteLock> m_lock;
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
        // The lock is taken while both orders are out: their tickets are what is refused. A's send
        // answers only once B's has taken it, so A's ticket, stored as it comes, is refused too.
        {"the tickets",
         [this] {
             auto locked = std::make_shared<std::promise<void>>();
             auto lockTaken = locked->get_future().share();
             m_b->SetPlaceOrderHandler([this, locked](const Abs::OrderSubmitRequest&) {
                 Lock();
                 locked->set_value();
                 Abs::BrokerOrderSubmitResult result;
                 result.OrderId = Core::OrderId("700001");
                 result.OccurredAt = m_clock->GetUtcNow();
                 return result;
             });
             m_a->SetPlaceOrderHandler([this, lockTaken](const Abs::OrderSubmitRequest&) {
                 lockTaken.wait();
                 Abs::BrokerOrderSubmitResult result;
                 result.OrderId = Core::OrderId("700002");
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
        m_a->SetPlaceOrderHandler({});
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

// A set's first commit refused before any order has left: nothing is sent that the ledger does
// not hold, the set is undone, and the instance is held, not ended; once the store takes writes
// again it goes on, and the next entry opens set 1.
TEST_F(HedgingLedgerRefusalTests, AWriteRefusedBeforeTheSendHoldsTheInstanceWithNothingSent) {
    auto& strategy = Started();
    m_strategy->OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
    Lock();
    EXPECT_NO_THROW(m_strategy->OnQuote(Quote(AccountB, "2000.50", "2000.60"), {}));
    EXPECT_TRUE(m_a->PlaceOrderRequests().empty());
    EXPECT_TRUE(m_b->PlaceOrderRequests().empty());
    EXPECT_FALSE(State().ActiveSet.has_value());
    EXPECT_EQ(StoredStatus("SI-1"), "WaitingEntry");
    TickAfter(TimeSpan());
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    QuotesAgain();
    EXPECT_TRUE(m_a->PlaceOrderRequests().empty());

    Release();
    TickAfter(TimeSpan::FromSeconds(1));
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
    QuotesAgain();
    EXPECT_EQ(m_a->PlaceOrderRequests().size(), 1u);
    EXPECT_EQ(State().ActiveSet->Id, "SI-1-set-1");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Opening");
}

// The set's first commit is stored and both orders go out; B's refusal comes back first, while A's
// send is still out, and the store refuses its row; A's broker then takes A. The orders left, so
// the set is not undone as one that never was: its rows are kept, A is driven to its outcome, and
// once the store takes writes again the ledger holds what the brokers did, no row left Pending.
TEST_F(HedgingLedgerRefusalTests, AnAnswerRefusedWhileTheOtherSendIsOutKeepsTheSetThatWasSent) {
    auto& strategy = Started("SI-SA");
    const auto doorA = m_a->Block(Norv::Testing::FakePlatformOperation::PlaceOrder);
    m_b->SetPlaceOrderHandler([this](const Abs::OrderSubmitRequest&) {
        Lock();
        return Abs::BrokerOrderSubmitResult::Rejected("no money", m_clock->GetUtcNow());
    });
    m_a->SetPlaceOrderHandler([this](const Abs::OrderSubmitRequest&) {
        Abs::BrokerOrderSubmitResult result;
        result.OrderId = Core::OrderId("710001");
        result.OccurredAt = m_clock->GetUtcNow();
        return result;
    });
    std::thread quotes([&] { EXPECT_NO_THROW(OpeningQuotes()); });
    doorA->WaitUntilEntered();
    // A is held until B's answer, stored as it came, has been refused.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_events->RefusedCommits() == 0 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    EXPECT_EQ(m_events->RefusedCommits(), 1);
    doorA->Release();
    quotes.join();

    ASSERT_EQ(m_a->PlaceOrderRequests().size(), 1u);
    ASSERT_EQ(m_b->PlaceOrderRequests().size(), 1u);
    for (const auto& message : m_logger->Messages()) {
        EXPECT_THAT(message, ::testing::Not(::testing::HasSubstr("nothing was sent")));
    }
    ASSERT_TRUE(State().ActiveSet.has_value());
    EXPECT_EQ(Set().Id, "SI-SA-set-1");
    EXPECT_EQ(Set().A->Status, OrderStatus::Submitted);
    EXPECT_EQ(TicketOf(OrderRole::A), "710001");
    EXPECT_EQ(Set().B->Status, OrderStatus::OpenFailed);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);
    EXPECT_EQ(StoredOrder("SI-SA-set-1-B"), "Pending");  // the ledger as it stood

    TickAfter(TimeSpan());
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    Release();
    TickAfter(TimeSpan::FromSeconds(1));
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);
    EXPECT_EQ(StoredOrder("SI-SA-set-1-A"), "Submitted");
    EXPECT_EQ(m_orders->GetById("SI-SA-set-1-A")->PlatformOrderId, std::optional<std::string>("710001"));
    EXPECT_EQ(StoredOrder("SI-SA-set-1-B"), "OpenFailed");
    EXPECT_EQ(m_events->OfKind("ledger.write_refused").size(), 1u);
    EXPECT_EQ(m_events->OfKind("ledger.stored_again").size(), 1u);

    // A's fill: alone, it is closed at once, and the set ends in the ledger as at the brokers.
    RunThroughWaits([&] { m_strategy->OnOrderEvent(Event(AccountA, "710001", OrderEventKind::Filled, D("2000.00")), {}); });
    EXPECT_EQ(m_a->CloseRequests().size(), 1u);
    EXPECT_EQ(StoredOrder("SI-SA-set-1-A"), "Closed");
    EXPECT_EQ(m_sets->GetById("SI-SA-set-1")->Status, "Cancelled");
    EXPECT_EQ(StoredStatus("SI-SA"), "WaitingEntry");
}

// An instance stopped while the store refused its writes is started again before they are
// stored: the kept writes are the new run's too, so its first set would only join them and go out
// with nothing in the ledger. Nothing is sent; the instance waits as for a refusal of its own, and
// once the store takes the kept writes the next entry opens set 1, stored before it is sent.
TEST_F(HedgingLedgerRefusalTests, AStartWhileAnEarlierRunsWritesAreKeptSendsNothingUntilTheyAreStored) {
    Started("SI-KW");
    Lock();
    ASSERT_NO_THROW(m_strategy->OnStopping(StopReason::UserStop, {}));
    ASSERT_TRUE(UnstoredOf("SI-KW").has_value());
    m_strategy.reset();

    auto& strategy = Started("SI-KW");
    EXPECT_NO_THROW(OpeningQuotes());
    EXPECT_TRUE(m_a->PlaceOrderRequests().empty());
    EXPECT_TRUE(m_b->PlaceOrderRequests().empty());
    EXPECT_FALSE(State().ActiveSet.has_value());
    TickAfter(TimeSpan());
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    QuotesAgain();
    EXPECT_TRUE(m_a->PlaceOrderRequests().empty());

    Release();
    TickAfter(TimeSpan::FromSeconds(30));
    EXPECT_FALSE(UnstoredOf("SI-KW").has_value());
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
    QuotesAgain();
    ASSERT_EQ(m_a->PlaceOrderRequests().size(), 1u);
    EXPECT_EQ(State().ActiveSet->Id, "SI-KW-set-1");
    EXPECT_EQ(m_sets->GetById("SI-KW-set-1")->Status, "Opening");
}

// The data folder fills up while a set is hedging, and the user stops the instance: both legs
// are closed at the brokers, the closes and the set's end are kept in memory, the end waits its
// bound on the clock and lets the instance go, and the writer's own timer, with no strategy left,
// stores them once space is free. Until then the process names what is unstored and why.
TEST_F(HedgingLedgerRefusalTests, ADiskFullDuringASetThenStopKeepsTheCloses) {
    auto& strategy = Started("SI-DF");
    OpenAndFill();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    m_disk->SetFull(true);

    ASSERT_NO_THROW(strategy.OnStopping(StopReason::UserStop, {}));
    EXPECT_EQ(m_a->CloseRequests().size(), 1u);
    EXPECT_EQ(m_b->CloseRequests().size(), 1u);
    EXPECT_TRUE(StrategyBase::IsTerminal(strategy.Status()));
    EXPECT_GT(m_disk->Refused(), 0);
    EXPECT_EQ(StoredOrder("SI-DF-set-1-A"), "Opened");  // the ledger as it stood
    EXPECT_EQ(m_sets->GetById("SI-DF-set-1")->Status, "Hedging");

    const auto stoppedAt = m_clock->GetUtcNow();
    RunThroughWaits([&] { strategy.OnLoopEnding({}); });
    EXPECT_GE(m_clock->GetUtcNow() - stoppedAt, StrategyLedgerWriter::KeptWritesWaitOnEnd());
    const auto unstored = UnstoredOf("SI-DF");
    ASSERT_TRUE(unstored.has_value());
    EXPECT_EQ(unstored->Refusal.Cause, Norv::Vorerev::State::LedgerRefusalCause::DiskFull);
    EXPECT_GT(unstored->Count, 0u);
    EXPECT_TRUE(unstored->NextAttemptAt.has_value());
    EXPECT_EQ(unstored->FirstRefusedAt, stoppedAt);

    // The instance is let go; space is freed; the writer's timer offers the writes again.
    const auto ended = strategy.Status();
    m_strategy.reset();
    m_disk->SetFull(false);
    m_clock->Advance(TimeSpan::FromSeconds(30));
    EXPECT_FALSE(UnstoredOf("SI-DF").has_value());
    for (const char* role : {"A", "B"}) {
        const auto order = m_orders->GetById(std::string("SI-DF-set-1-") + role);
        ASSERT_TRUE(order.has_value()) << role;
        EXPECT_EQ(order->Status, "Closed") << role;
        EXPECT_TRUE(order->ClosePrice.has_value()) << role;
        EXPECT_TRUE(order->ClosedAt.has_value()) << role;
    }
    EXPECT_EQ(m_sets->GetById("SI-DF-set-1")->Status, "Closed");
    EXPECT_TRUE(m_sets->GetById("SI-DF-set-1")->ExitBasisPoints.has_value());
    EXPECT_EQ(StoredStatus("SI-DF"), std::string(Core::EnumToString(ended)));
}

// B's send is called never opened and its account watched; then the data folder fills and a write
// is refused, so the instance holds. B's broker carries the send out and its notice is lost, on a
// link that stays up: the watched read of B still comes on the tick while the store refuses, and
// the order is closed at once, its rows kept with the rest and stored once the folder has room.
TEST_F(HedgingLedgerRefusalTests, ALateOrderOfAWatchedSendIsClosedWhileTheLedgerIsFull) {
    Started("SI-LF");
    m_b->EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult::Unknown("timed out", m_clock->GetUtcNow()));
    RunThroughWaits([&] { OpeningQuotes(); });
    m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
    const auto sent = m_orders->GetById("SI-LF-set-1-B");
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(sent->Status, "OpenFailed");
    RunThroughWaits([&] { TickAfter(TimeSpan::FromSeconds(1)); });  // the watch on B begins

    m_disk->SetFull(true);
    LoseLink(AccountA);  // its row is refused: the instance holds
    ASSERT_GT(m_disk->Refused(), 0);
    Abs::PlatformOrderSnapshot late;
    late.OrderId = Core::OrderId("930001");
    late.Symbol = sent->Symbol;
    late.Side = sent->Side == "Buy" ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    late.Volume = sent->RequestedVolume;
    late.OpenPrice = D("2000.40");
    late.OpenedAt = m_clock->GetUtcNow();
    m_b->SetOpenOrders({late});
    const auto closes = m_b->CloseRequests().size();

    RunThroughWaits([&] { TickAfter(TimeSpan::FromSeconds(16)); });
    ASSERT_EQ(m_b->CloseRequests().size(), closes + 1) << "the late order waited for the store";
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, late.OrderId);
    EXPECT_EQ(StoredOrder("SI-LF-set-1-B"), "OpenFailed");  // the ledger as it stood

    m_disk->SetFull(false);
    RunThroughWaits([&] { TickAfter(TimeSpan::FromSeconds(30)); });
    EXPECT_FALSE(UnstoredOf("SI-LF").has_value());
    const auto b = m_orders->GetById("SI-LF-set-1-B");
    EXPECT_EQ(b->Status, "Closed");
    EXPECT_EQ(b->PlatformOrderId, "930001");
}

// The commit that books a set's last close comes after the set has left memory: it is kept like
// any other, the loop goes on, and the close's figures reach the ledger once the store takes them.
TEST_F(HedgingLedgerRefusalTests, ARefusalAtTheSetEndCommitIsKept) {
    auto& strategy = Started("SI-SE");
    OpenAndFill();
    const auto ticketB = TicketOf(OrderRole::B);
    m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("2001")), {});
    ASSERT_TRUE(State().ActiveSet.has_value());  // B still open
    Lock();
    ASSERT_NO_THROW(m_strategy->OnOrderEvent(Event(AccountB, ticketB, OrderEventKind::Closed, D("2001.50")), {}));
    EXPECT_FALSE(State().ActiveSet.has_value());
    EXPECT_EQ(StoredOrder("SI-SE-set-1-B"), "Opened");
    EXPECT_TRUE(UnstoredOf("SI-SE").has_value());

    Release();
    TickAfter(TimeSpan::FromSeconds(1));
    EXPECT_FALSE(UnstoredOf("SI-SE").has_value());
    const auto b = m_orders->GetById("SI-SE-set-1-B");
    EXPECT_EQ(b->Status, "Closed");
    EXPECT_EQ(b->ClosePrice, D("2001.50"));
    EXPECT_EQ(m_sets->GetById("SI-SE-set-1")->Status, "Closed");
    EXPECT_EQ(m_events->OfKind("ledger.stored_again").size(), 1u);
    (void)strategy;
}

// A refusal the store gives every time (here a rule of the ledger the row breaks) is kept and
// named, the instance parked with it, and it is not offered again by itself, tick after tick.
TEST_F(HedgingLedgerRefusalTests, APermanentRefusalParksTheInstanceAndIsNotRetried) {
    auto& strategy = Started("SI-PR");
    OpenAndFill();
    RefuseOrderUpdates();
    ASSERT_NO_THROW(
        m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("2001")), {}));
    TickAfter(TimeSpan());
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    const auto unstored = UnstoredOf("SI-PR");
    ASSERT_TRUE(unstored.has_value());
    EXPECT_EQ(unstored->Refusal.Cause, Norv::Vorerev::State::LedgerRefusalCause::Constraint);
    EXPECT_THAT(unstored->Refusal.Message, ::testing::HasSubstr("orders refused"));
    EXPECT_FALSE(unstored->NextAttemptAt.has_value());
    for (int i = 0; i < 20; ++i) TickAfter(TimeSpan::FromSeconds(30));
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(UnstoredOf("SI-PR")->Refusals, 1);
    // Kept, not lost: the close is still known in memory.
    EXPECT_EQ(Set().A->Status, OrderStatus::Closed);
}

// The same at a set's start, with nothing sent: the instance stays parked with the error, and
// no later quote tries to open again.
TEST_F(HedgingLedgerRefusalTests, APermanentRefusalOfASetStartParksTheInstanceAndSendsNothing) {
    auto& strategy = Started("SI-PS");
    Refuse("BEFORE INSERT ON execution_sets");
    EXPECT_NO_THROW(OpeningQuotes());
    TickAfter(TimeSpan());
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    for (int i = 0; i < 10; ++i) {
        TickAfter(TimeSpan::FromSeconds(30));
        QuotesAgain();
    }
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_TRUE(m_a->PlaceOrderRequests().empty());
    EXPECT_TRUE(m_b->PlaceOrderRequests().empty());
    EXPECT_FALSE(m_sets->GetById("SI-PS-set-1").has_value());
    EXPECT_EQ(m_events->OfKind("ledger.write_refused").size(), 1u);
}

// The ledger found damaged while a set is hedging (the store refuses a close's write as damaged):
// every instance stops opening, automatically or by hand, and says why; the instance is not
// parked, so the user's close is carried out at both brokers; the closes are kept in memory with
// the cause, and not offered again to a file that refuses them every time.
TEST_F(HedgingLedgerRefusalTests, ADamagedLedgerWhileLiveOpensNothingAndTheOpenLegsStillClose) {
    ASSERT_FALSE(m_keptWrites->Damage().has_value());
    auto& strategy = Started("SI-DM");
    OpenAndFill();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    m_disk->SetDamaged(true);
    ASSERT_NO_THROW(
        m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("2001")), {}));
    const auto damage = m_keptWrites->Damage();
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(damage->Cause, Norv::Vorerev::State::LedgerRefusalCause::Damaged);

    // Not parked: the tick goes on, and the user's close of the survivor is carried out.
    TickAfter(TimeSpan::FromSeconds(1));
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    auto closing = std::async(std::launch::async, [&] { return strategy.ForceCloseManual(); });
    while (closing.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        strategy.OnTimerTick(m_clock->GetUtcNow(), {});
        std::this_thread::yield();
    }
    EXPECT_TRUE(closing.get().Submitted);
    EXPECT_EQ(m_b->CloseRequests().size(), 1u);
    EXPECT_FALSE(State().ActiveSet.has_value());

    // Nothing opens again, on quotes or by hand, however long it waits.
    for (int i = 0; i < 20; ++i) {
        TickAfter(TimeSpan::FromSeconds(30));
        QuotesAgain();
    }
    EXPECT_EQ(m_a->PlaceOrderRequests().size(), 1u);
    EXPECT_EQ(m_b->PlaceOrderRequests().size(), 1u);
    const auto manual = ForceOpen(HedgingDirection::ALongBShort);
    EXPECT_FALSE(manual.Submitted);
    EXPECT_EQ(manual.RejectReason, std::optional(ManualOrderRejectReason::LedgerDamaged));
    EXPECT_EQ(m_a->PlaceOrderRequests().size(), 1u);

    // The closes are kept with the cause, and the store is not offered them again.
    const auto unstored = UnstoredOf("SI-DM");
    ASSERT_TRUE(unstored.has_value());
    EXPECT_EQ(unstored->Refusal.Cause, Norv::Vorerev::State::LedgerRefusalCause::Damaged);
    EXPECT_FALSE(unstored->NextAttemptAt.has_value());
    EXPECT_EQ(unstored->Refusals, 1);
    EXPECT_EQ(m_orders->GetById("SI-DM-set-1-A")->Status, "Opened");  // the ledger as it stood
    // Another instance on the same ledger opens nothing either.
    m_disk->SetDamaged(false);
    auto& other = Started("SI-DM2");
    OpeningQuotes();
    EXPECT_EQ(m_a->PlaceOrderRequests().size(), 1u);
    EXPECT_EQ(other.Status(), StrategyInstanceStatus::WaitingEntry);
}

} // namespace
