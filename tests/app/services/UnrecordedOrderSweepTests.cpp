// The sweep's own rules over stand-in accounts and a ledger in memory: when it waits, what a failed
// read or a removed account does to the list, whose sends it books.

#include "FakeAccountsSession.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Vorerev/App/Services/Ledger/UnrecordedOrderSweep.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace Base = Norv::Base;
namespace Vorerev = Norv::Vorerev;
namespace Abs = Vorerev::Platforms::Abstractions;
using Vorerev::App::Services::UnrecordedOrderSweep;
using Vorerev::Core::AccountId;

class UnrecordedOrderSweepTests : public ::testing::Test {
protected:
    UnrecordedOrderSweepTests() {
        Vorerev::Engine::UnrecordedBrokerOrders::Forget();
        Session->Add(A);
        Sweep.SetListener([this] { ++Told; });
    }
    ~UnrecordedOrderSweepTests() override {
        Sweep.Stop();
        Db->Dispose();
        Vorerev::Engine::UnrecordedBrokerOrders::Forget();
    }

    static Abs::PlatformOrderSnapshot Order(const char* ticket) {
        Abs::PlatformOrderSnapshot order;
        order.OrderId = Vorerev::Core::OrderId(ticket);
        order.Symbol = Vorerev::Core::Symbol("XAUUSD");
        order.Side = Abs::OrderSide::Buy;
        order.Volume = *Base::Decimal::TryParse("0.10");
        return order;
    }
    static std::vector<std::string> Listed(const char* account) {
        std::vector<std::string> tickets;
        for (const auto& order : Vorerev::Engine::UnrecordedBrokerOrders::Of(AccountId(account)))
            tickets.push_back(order.Ticket.ToString());
        return tickets;
    }
    void Settle() { ASSERT_TRUE(Sweep.WaitIdle(std::chrono::seconds(30))); }

    std::shared_ptr<Base::ManualTimeProvider> Clock =
        std::make_shared<Base::ManualTimeProvider>(Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
    std::shared_ptr<Vorerev::State::StateDb> Db =
        std::make_shared<Vorerev::State::StateDb>(Vorerev::State::StateOptions{}, ":memory:", nullptr);
    std::shared_ptr<Norv::SessionTesting::FakeAccountsSession> Session =
        std::make_shared<Norv::SessionTesting::FakeAccountsSession>();
    std::shared_ptr<Norv::Testing::FakePlatform> A =
        std::make_shared<Norv::Testing::FakePlatform>(AccountId("acc-A"), Abs::PlatformConnectionState::Connected, Clock);
    std::atomic<bool> Behind{false};
    std::atomic<int> Told{0};
    std::optional<std::string> Running;  // read on the sweep's thread only while the test waits
    std::shared_ptr<Vorerev::State::Repositories::OrdersRepository> Orders =
        std::make_shared<Vorerev::State::Repositories::OrdersRepository>(Db);
    UnrecordedOrderSweep Sweep{Session, Orders, Clock, nullptr, [this] { return Behind.load(); },
                               [this] { return Running; }};
};

// While the ledger lacks kept writes, a connect's sweep waits and the list stays as it was; once
// they are stored the sweep goes on by itself at its next retry.
TEST_F(UnrecordedOrderSweepTests, ASweepWaitsWhileTheLedgerLacksKeptWritesAndGoesOnOnceTheyAreStored) {
    A->SetOpenOrders({Order("700001")});
    Sweep.Start();
    Settle();
    EXPECT_EQ(Listed("acc-A"), std::vector<std::string>{"700001"});
    EXPECT_EQ(Told.load(), 1);

    Behind = true;
    A->SetOpenOrders({Order("700001"), Order("700002")});
    A->PublishState(Abs::PlatformConnectionState::Connected);
    Settle();
    Clock->Advance(UnrecordedOrderSweep::RetryPeriod);
    Settle();
    EXPECT_EQ(Listed("acc-A"), std::vector<std::string>{"700001"}) << "held back, not guessed";

    Behind = false;
    Clock->Advance(UnrecordedOrderSweep::RetryPeriod);
    Settle();
    EXPECT_EQ(Listed("acc-A"), (std::vector<std::string>{"700001", "700002"}));
    EXPECT_EQ(Told.load(), 2);
}

// An account whose read fails keeps its list until a read succeeds; an account that is not
// connected is swept at its connect; a removed account's list goes.
TEST_F(UnrecordedOrderSweepTests, AFailedReadKeepsTheListAndARemovedAccountsListGoes) {
    A->SetOpenOrders({Order("700001")});
    auto b = std::make_shared<Norv::Testing::FakePlatform>(AccountId("acc-B"), Abs::PlatformConnectionState::Disconnected,
                                                           Clock);
    b->SetOpenOrders({Order("800001")});
    Session->Add(b);
    Sweep.Start();
    Settle();
    EXPECT_EQ(Listed("acc-A"), std::vector<std::string>{"700001"});
    EXPECT_TRUE(Listed("acc-B").empty()) << "not connected: not read";

    b->SetState(Abs::PlatformConnectionState::Connected);
    b->PublishState(Abs::PlatformConnectionState::Connected);
    Settle();
    EXPECT_EQ(Listed("acc-B"), std::vector<std::string>{"800001"});

    A->EnqueueFailure(Norv::Testing::FakePlatformOperation::QueryOpenOrders,
                      Vorerev::Core::PlatformException("the link went down"));
    A->PublishState(Abs::PlatformConnectionState::Connected);
    Settle();
    EXPECT_EQ(Listed("acc-A"), std::vector<std::string>{"700001"});

    Session->Remove(AccountId("acc-B"));
    Settle();
    EXPECT_TRUE(Listed("acc-B").empty());
    EXPECT_EQ(Listed("acc-A"), std::vector<std::string>{"700001"});
}

// A send left in flight without its ticket by an instance that no longer runs (stopped while the
// send was unsettled) is booked on its row when an order that fits it turns up, and not listed;
// while the host runs that instance, the send is the instance's own and its row is left alone.
TEST_F(UnrecordedOrderSweepTests, AStoppedInstancesUnsettledSendTakesTheOrderThatFitsIt) {
    namespace Repos = Vorerev::State::Repositories;
    // The row alone: its instance and set rows say nothing the sweep reads.
    Db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) { c.Execute("PRAGMA foreign_keys = OFF;"); });
    const auto t0 = Clock->GetUtcNow();
    Repos::OrderRecord send;
    send.ExecutionSetId = "SI-7-set-1";
    send.Id = "SI-7-set-1-A";
    send.StrategyInstanceId = "SI-7";
    send.AccountId = AccountId("acc-A");
    send.Role = "A";
    send.ClientOrderId = send.Id;
    send.Symbol = Vorerev::Core::Symbol("XAUUSD");
    send.Side = "Buy";
    send.RequestedVolume = *Base::Decimal::TryParse("0.10");
    send.Status = "Unknown";
    send.CreatedAt = t0;
    send.UpdatedAt = t0;
    Orders->Upsert(send);
    Clock->Advance(Base::TimeSpan::FromSeconds(90));
    auto late = Order("700009");
    late.OpenedAt = Clock->GetUtcNow();
    late.OpenPrice = *Base::Decimal::TryParse("2000.10");
    A->SetOpenOrders({late});

    Running = "SI-7";
    Sweep.Start();
    Settle();
    EXPECT_TRUE(Listed("acc-A").empty());
    EXPECT_FALSE(Orders->GetById(send.Id)->PlatformOrderId) << "the running instance settles its own send";

    Running.reset();
    A->PublishState(Abs::PlatformConnectionState::Connected);
    Settle();
    const auto row = Orders->GetById(send.Id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->PlatformOrderId, "700009");
    EXPECT_EQ(row->Status, "Opened");
    EXPECT_EQ(row->FilledPrice, Base::Decimal::TryParse("2000.10"));
    EXPECT_TRUE(Listed("acc-A").empty());
    EXPECT_TRUE(A->CloseRequests().empty());
}

} // namespace
