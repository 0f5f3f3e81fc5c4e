// The engine on MetaTrader 4 from quote to ledger: one hedging instance across two simulated
// brokers. Every scenario ends with the books check (TearDown): what the servers hold open and
// what the ledger holds open are the same orders, by account, ticket, side and volume.
#include "E2eBooks.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Engine/Commands/ReattachHedgingRequest.h"
#include "Norv/Vorerev/Engine/Resume/BrokerOpenOrders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace {

using namespace Norv::E2eTesting;
using Engine::ExecutionMode;
using Norv::Testing::RunWithDeadline;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using State = Abs::PlatformConnectionState;
using Status = StrategyInstanceStatus;

constexpr std::chrono::seconds ScenarioLimit{90};

bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

class E2eScenarioTests : public ::testing::Test {
protected:
    void TearDown() override { EndCheckingTheBooks(m_rig); }

    // The instance started on a flat market, waiting for its entry.
    void StartWaitingForEntry(std::string& id) {
        auto& rig = *m_rig;
        rig.Flat();
        id = rig.StartInstance(E2eConfig());
        ASSERT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();
    }

    // The instance started as above, its first set opened and hedging.
    void StartAndOpenTheFirstSet(std::string& id, std::string& setId) {
        ASSERT_NO_FATAL_FAILURE(StartWaitingForEntry(id));
        setId = id + "-set-1";
        OpenSet(setId);
    }

    // Opens set n by crossing the band and waits until both legs are filled and on the books.
    void OpenSet(const std::string& setId) {
        auto& rig = *m_rig;
        rig.Flat();
        rig.Cross();
        ASSERT_TRUE(rig.WaitStatus(Status::Hedging)) << rig.Trace();
        ExpectOpenedAtEntryPrices(setId);
    }

    // Both legs at the crossing quote: A bought at A's ask, B sold at B's bid, one ticket each on
    // the servers, the same tickets in the ledger.
    void ExpectOpenedAtEntryPrices(const std::string& setId) {
        auto& rig = *m_rig;
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksHoldOne(); })) << rig.Trace();
        // Announced once the step's rows are committed, so the row is there already.
        ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "execution_set.opened"); }))
            << rig.Trace();
        const auto set = rig.Set(setId);
        ASSERT_TRUE(set.has_value()) << setId;
        EXPECT_EQ(set->EntryBasisPoints, D("50"));
        struct Leg {
            std::string Id;
            SimBroker* Broker;
            const char* Side;
            const char* Price;
        };
        for (const Leg& leg : {Leg{setId + "-A", rig.BrokerA.get(), "Buy", "2000.00"},
                               Leg{setId + "-B", rig.BrokerB.get(), "Sell", "2000.50"}}) {
            SCOPED_TRACE(leg.Id);
            const auto order = rig.Order(leg.Id);
            ASSERT_TRUE(order.has_value());
            EXPECT_EQ(order->Status, "Opened");
            EXPECT_EQ(order->Side, leg.Side);
            EXPECT_EQ(order->FilledPrice, D(leg.Price));
            EXPECT_EQ(order->FilledVolume, D("0.10")) << "a fill reported twice is still one fill";
            const auto open = leg.Broker->OpenOrders();
            ASSERT_EQ(open.size(), 1u);
            EXPECT_EQ(open.begin()->first, order->PlatformOrderId.value_or(""));
            EXPECT_EQ(D(open.begin()->second.at("openPrice").get<std::string>()), D(leg.Price));
        }
    }

    // The set closed both legs at the profitable quote: +10 on A, 0 on B.
    void ExpectClosedByRule(const std::string& setId) {
        auto& rig = *m_rig;
        EXPECT_EQ(rig.Set(setId).value().Status, "Closed");
        const auto a = rig.Order(setId + "-A").value();
        const auto b = rig.Order(setId + "-B").value();
        EXPECT_EQ(a.Status, "Closed");
        EXPECT_EQ(b.Status, "Closed");
        EXPECT_EQ(a.ClosePrice, D("2001.00"));
        EXPECT_EQ(b.ClosePrice, D("2000.50"));
        EXPECT_EQ(a.Profit, D("10"));
        EXPECT_EQ(b.Profit, D("0"));
        EXPECT_TRUE(Contains(rig.SetKinds(setId), "execution_set.closing"));
        EXPECT_TRUE(Contains(rig.SetKinds(setId), "execution_set.closed"));
    }

    // The profitable market until the close rule (two seconds held, 10 of profit) has closed the
    // set and the instance reached `after`.
    void CloseByRule(const std::string& setId, Status after) {
        auto& rig = *m_rig;
        rig.Profitable();
        ASSERT_TRUE(rig.DriveToStatus(after)) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "execution_set.closed"); }))
            << rig.Trace();
        ExpectClosedByRule(setId);
    }

    // The instance's row catches up with its announced status.
    void ExpectStored(const std::string& id, const std::string& status) {
        EXPECT_TRUE(m_rig->WaitUntil([&] { return m_rig->InstanceStatus(id) == status; }))
            << m_rig->InstanceStatus(id) << " stored, expected " << status;
    }

    std::unique_ptr<Rig> m_rig = std::make_unique<Rig>();
};

TEST_F(E2eScenarioTests, AFullCycleOpensClosesByRuleCoolsDownAndEntersAgain) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            rig.Flat();
            const auto id = rig.StartInstance(E2eConfig(ExecutionMode::FixedCount, 2));
            ASSERT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();
            ExpectStored(id, "WaitingEntry");

            OpenSet(id + "-set-1");
            ExpectStored(id, "Hedging");
            CloseByRule(id + "-set-1", Status::Cooldown);
            const Instant cooldownFrom = rig.LastEntered(Status::Cooldown).value();

            // The band stays crossed through the cooldown; only its end lets the next set open.
            rig.Flat();
            rig.Cross();
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() == Status::Hedging; })) << rig.Trace();
            const Instant waitingFrom = rig.LastEntered(Status::WaitingEntry).value();
            // The cooldown runs from the set's close, ten seconds.
            const Instant closedAt = rig.Set(id + "-set-1").value().ClosedAt.value();
            EXPECT_LE(closedAt, cooldownFrom);
            EXPECT_GE(waitingFrom - closedAt, TimeSpan::FromSeconds(10));
            EXPECT_GE(rig.LastEntered(Status::Opening).value(), waitingFrom);
            ExpectOpenedAtEntryPrices(id + "-set-2");
            EXPECT_NE(rig.Ticket(id + "-set-2-A"), rig.Ticket(id + "-set-1-A"));

            CloseByRule(id + "-set-2", Status::Finished);
            ExpectStored(id, "Finished");
            EXPECT_EQ(rig.App->Sets->ListByInstance(id).size(), 2u);
        },
        ScenarioLimit);
}

// B's server restarted between two sets without its book, as the stand-in restarts: it numbers
// its orders from the start again, so set 2's B order carries the ticket of set 1's closed one.
// Both orders are kept, told apart by their ledger ids, and set 2 trades to its close.
TEST_F(E2eScenarioTests, ABrokerRestartedBetweenSetsHandsOutAClosedOrdersTicketAndTheNextSetTradesOn) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            rig.Flat();
            const auto id = rig.StartInstance(E2eConfig(ExecutionMode::FixedCount, 2));
            ASSERT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();
            OpenSet(id + "-set-1");
            CloseByRule(id + "-set-1", Status::Cooldown);
            const auto firstB = rig.Ticket(id + "-set-1-B");

            rig.BrokerB->Restart();
            ASSERT_TRUE(rig.Drive([&] {
                return rig.App->B->Platform->State() == State::Connected && rig.App->Status() == Status::WaitingEntry;
            })) << rig.Trace();
            rig.Flat();
            rig.Cross();
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() == Status::Hedging; })) << rig.Trace();
            ExpectOpenedAtEntryPrices(id + "-set-2");
            EXPECT_EQ(rig.Ticket(id + "-set-2-B"), firstB) << "B's server numbers its orders from the start again";
            EXPECT_EQ(rig.Order(id + "-set-1-B").value().Status, "Closed");

            CloseByRule(id + "-set-2", Status::Finished);
            ExpectStored(id, "Finished");
        },
        ScenarioLimit);
}

// B's server restarts while a set is open and comes back without its book (and numbering from the
// start again): B's leg is gone at its broker. The reconnect's read books it closed by the broker,
// A is protected as the survivor and closes by its own stop, and the next set's B order gets the
// ticket the ledger holds for set 1's: both kept, and set 2 trades to its close.
TEST_F(E2eScenarioTests, ABrokerRestartedWithASetOpenLosesTheLegAndTheSurvivorAndTheNextSetCarryOn) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            rig.Flat();
            const auto id = rig.StartInstance(E2eConfig(ExecutionMode::FixedCount, 2));
            ASSERT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();
            const std::string setId = id + "-set-1";
            OpenSet(setId);
            const auto firstB = rig.Ticket(setId + "-B");

            rig.BrokerB->Restart();
            ASSERT_TRUE(rig.BrokerB->OpenOrders().empty()) << "the server kept no book";
            ASSERT_TRUE(rig.Drive([&] { return rig.Order(setId + "-B").value().Status == "Closed"; })) << rig.Trace();
            EXPECT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "account.reconnected"); }))
                << rig.Trace();
            EXPECT_EQ(rig.Order(setId + "-A").value().Status, "Opened");

            // The survivor A (bought at 2000.00) is given its stops at its broker.
            ASSERT_TRUE(rig.Drive([&] {
                const auto open = rig.BrokerA->OpenOrders();
                return open.size() == 1 && D(open.begin()->second.at("sl").get<std::string>()) > Decimal();
            })) << rig.Trace();
            const auto survivorStop = D(rig.BrokerA->OpenOrders().begin()->second.at("sl").get<std::string>());
            EXPECT_LT(survivorStop, D("2000.00"));

            // The market runs through A's stop on both servers alike (no crossing): A closes at its
            // broker and the set with it.
            rig.BrokerB->Quote(survivorStop - D("0.10"), survivorStop);
            rig.BrokerA->Quote(survivorStop - D("0.10"), survivorStop);
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            ASSERT_TRUE(rig.Drive([&] { return rig.Set(setId).value().Status == "Closed"; })) << rig.Trace();
            EXPECT_EQ(rig.Order(setId + "-A").value().Status, "Closed");

            ASSERT_TRUE(rig.DriveToStatus(Status::WaitingEntry)) << rig.Trace();
            // Both servers stand at A's stop: back to the flat market in turns, or the moment
            // one has moved and the other not is a basis the strategy enters on.
            rig.WalkToFlat(survivorStop - D("0.10"));
            rig.Flat();
            rig.Cross();
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() == Status::Hedging; })) << rig.Trace();
            ExpectOpenedAtEntryPrices(id + "-set-2");
            EXPECT_EQ(rig.Ticket(id + "-set-2-B"), firstB) << "B's server numbers its orders from the start again";
            EXPECT_EQ(rig.Order(setId + "-B").value().Status, "Closed");

            CloseByRule(id + "-set-2", Status::Finished);
            ExpectStored(id, "Finished");
        },
        ScenarioLimit);
}

// The user stops a hedging set; B's server carries B's close out but loses its reply and drops
// the link with it. The wind-down closes A, reads B's book once B is back, finds the order gone
// and books it closed: both servers end flat and the instance ends with nothing open.
TEST_F(E2eScenarioTests, AStopWhoseCloseOfBLosesItsReplyAndItsLinkEndsFlatOnBothServers) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet(id, setId));

            const auto acceptedB = rig.BrokerB->Server->AcceptedCount();
            rig.BrokerB->Server->LoseReplies("close", 1, true);
            auto stopped = std::async(std::launch::async,
                                      [&] { rig.App->Host->Stop(Engine::StopReason::UserStop); });
            ASSERT_TRUE(rig.Drive([&] {
                return stopped.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            })) << rig.Trace();
            stopped.get();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            EXPECT_EQ(rig.Order(setId + "-A").value().Status, "Closed");
            EXPECT_EQ(rig.Order(setId + "-B").value().Status, "Closed") << rig.Order(setId + "-B").value();
            EXPECT_GT(rig.BrokerB->Server->AcceptedCount(), acceptedB) << "B's link was dropped and made again";
            ExpectStored(id, "Finished");
        },
        ScenarioLimit);
}

TEST_F(E2eScenarioTests, ASecondLegRejectedByItsServerIsCompensatedAndBothServersEndFlat) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id;
            ASSERT_NO_FATAL_FAILURE(StartWaitingForEntry(id));

            rig.BrokerB->Server->RejectNext("send", "Off quotes");
            rig.Flat();
            const auto mark = rig.Transitions().size();
            rig.Cross();
            // The rejection turns the open into closing the leg that was filled; the close needs
            // nothing of the test's, so the instance may be waiting again already.
            ASSERT_TRUE(rig.WaitEntered(Status::Closing, mark)) << rig.Trace();
            rig.Flat();
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() == Status::WaitingEntry; })) << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();

            const std::string setId = id + "-set-1";
            EXPECT_EQ(rig.Set(setId).value().Status, "Cancelled");
            const auto a = rig.Order(setId + "-A").value();
            const auto b = rig.Order(setId + "-B").value();
            EXPECT_EQ(a.Status, "Closed") << a;
            EXPECT_TRUE(a.PlatformOrderId.has_value());
            EXPECT_EQ(b.Status, "OpenFailed") << b;
            EXPECT_FALSE(b.PlatformOrderId.has_value()) << b;
            const auto kinds = rig.SetKinds(setId);
            EXPECT_TRUE(Contains(kinds, "order.submit.rejected"));
            EXPECT_TRUE(Contains(kinds, "execution_set.partial_open_failed"));
            EXPECT_TRUE(rig.BrokerB->OpenOrders().empty()) << "the rejected leg never reached B's book";

            // A failed set does not use up the run: the next crossing opens and closes normally.
            OpenSet(id + "-set-2");
            CloseByRule(id + "-set-2", Status::Finished);
            ExpectStored(id, "Finished");
        },
        ScenarioLimit);
}

// B's server carries the send out two seconds after the platform's order time-out and answers
// only then: the engine reads B's book before it would compensate A, finds the order and goes on
// with the set as opened. Nothing is closed twice or left open at a server.
TEST_F(E2eScenarioTests, ASendCarriedOutAfterItsTimeOutIsFoundAtItsBrokerAndTheSetGoesOn) {
    m_rig = std::make_unique<Rig>(RigOptions{TimeSpan::Zero(), true});
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id;
            ASSERT_NO_FATAL_FAILURE(StartWaitingForEntry(id));
            const std::string setId = id + "-set-1";

            rig.BrokerB->Server->DelaySends(TimeSpan::FromSeconds(7), TimeSpan::Zero());
            rig.Flat();
            rig.Cross();
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() == Status::Hedging; })) << rig.Trace();
            rig.BrokerB->Server->DelaySends(TimeSpan::Zero(), TimeSpan::Zero());
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksHoldOne(); })) << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "execution_set.opened"); }))
                << rig.Trace();

            const auto b = rig.Order(setId + "-B").value();
            EXPECT_EQ(b.Status, "Opened") << b;
            const auto bookB = rig.BrokerB->OpenOrders();
            ASSERT_EQ(bookB.size(), 1u);
            EXPECT_EQ(b.PlatformOrderId.value_or(""), bookB.begin()->first);
            EXPECT_EQ(b.FilledPrice, D(bookB.begin()->second.at("openPrice").get<std::string>()));
            const auto kinds = rig.SetKinds(setId);
            EXPECT_TRUE(Contains(kinds, "order.submit.unknown")) << rig.Trace();
            EXPECT_TRUE(Contains(kinds, "order.settle.adopted")) << rig.Trace();
            EXPECT_FALSE(Contains(kinds, "execution_set.partial_open_failed")) << "A was never compensated";
            EXPECT_EQ(rig.Order(setId + "-A").value().Status, "Opened");

            CloseByRule(setId, Status::Finished);
            ExpectStored(id, "Finished");
        },
        ScenarioLimit);
}

// B's feed goes quiet while its link still answers: the watchdog's trip and the reconnect are in
// the set's connection history like any other gap, and the instance rides it out. B's last quote
// is then stale: with A's move the figures read would reach the minimum profit, while B's market
// has moved against the set, so the close rule must wait for B's quotes to return.
TEST_F(E2eScenarioTests, AZombieFeedIsAGapInTheHistoryAndItsFrozenProfitClosesNothing) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet(id, setId));
            rig.QuoteAndWait(*rig.BrokerB, &Program::B, D("2000.40"), D("2000.50"));  // 0 on the sold leg

            rig.BrokerB->Server->SetZombie(true);
            ASSERT_TRUE(rig.Drive([&] { return Contains(rig.SetKinds(setId), "account.disconnected"); }))
                << rig.Trace();
            ASSERT_TRUE(rig.Drive([&] {
                return Contains(rig.SetKinds(setId), "account.reconnected") && rig.App->Status() == Status::Hedging;
            })) << rig.Trace();
            EXPECT_EQ(rig.App->B->Platform->State(), State::Connected);

            rig.BrokerB->Quote(D("2001.00"), D("2001.10"));  // B's feed does not pass this on
            rig.QuoteAndWait(*rig.BrokerA, &Program::A, D("2001.00"), D("2001.10"));  // +10 on the bought leg
            rig.Drive([] { return false; }, TimeSpan::FromMilliseconds(500), 8);
            EXPECT_EQ(rig.App->Status(), Status::Hedging) << rig.Trace();
            EXPECT_TRUE(rig.BothBooksHoldOne()) << rig.Trace();
            EXPECT_FALSE(Contains(rig.SetKinds(setId), "execution_set.closing")) << rig.Trace();

            rig.BrokerB->Server->SetZombie(false);
            CloseByRule(setId, Status::Finished);
            ExpectStored(id, "Finished");
        },
        ScenarioLimit);
}

TEST_F(E2eScenarioTests, AServerDownInTheMiddleOfASetParksUntilItIsBackThenTheSetCompletes) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet(id, setId));
            const auto ticketB = rig.Ticket(setId + "-B");

            rig.BrokerB->Server->Stop();
            ASSERT_TRUE(rig.WaitStatus(Status::Paused)) << rig.Trace();
            EXPECT_EQ(rig.App->B->Platform->State(), State::Reconnecting);
            // While B is away the profitable market must not close anything: the set is parked.
            rig.Profitable();
            rig.Drive([] { return false; }, TimeSpan::FromMilliseconds(500), 8);
            EXPECT_EQ(rig.App->Status(), Status::Paused) << rig.Trace();
            EXPECT_EQ(rig.BrokerA->OpenOrders().size(), 1u);
            EXPECT_EQ(rig.Order(setId + "-A").value().Status, "Opened");
            EXPECT_EQ(rig.Order(setId + "-B").value().Status, "Opened");

            // B comes back with its book; the platform reconnects after its back-off, the strategy
            // reconciles against B's open orders, finds its leg and carries on.
            rig.BrokerB->Server->Start();
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() != Status::Paused; })) << rig.Trace();
            EXPECT_EQ(rig.App->B->Platform->State(), State::Connected);
            EXPECT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "account.reconnected"); }));
            EXPECT_TRUE(Contains(rig.SetKinds(setId), "account.disconnected"));
            EXPECT_EQ(rig.Ticket(setId + "-B"), ticketB);

            ASSERT_TRUE(rig.DriveToStatus(Status::Finished)) << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "execution_set.closed"); }));
            ExpectClosedByRule(setId);
            ExpectStored(id, "Finished");
        },
        ScenarioLimit);
}

// Both servers number their orders from 100000, as two brokers may: the legs share a ticket and
// only their accounts tell them apart, in the engine's figures and through a reconnect.
TEST_F(E2eScenarioTests, TwoServersHandingOutTheSameTicketKeepTheirLegsApart) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet(id, setId));
            const std::string ticket = rig.Ticket(setId + "-A");
            ASSERT_EQ(rig.Ticket(setId + "-B"), ticket);
            const Norv::Vorerev::Core::AccountTicket keyA(AccountA, ticket), keyB(AccountB, ticket);

            // Each leg's live figure is its own server's order profit, and the legs add up to the
            // instance's floating figure: A bought at 2000.00 marked at 1999.50 is -5, B sold at
            // 2000.50 marked at 2000.80 is -3.
            std::string last;
            const auto agree = [&](const Decimal& a, const Decimal& b) {
                const auto live = rig.App->Host->GetCurrentLiveLegProfits();
                const auto openA = rig.BrokerA->OpenOrders();
                const auto openB = rig.BrokerB->OpenOrders();
                if (live->size() != 2 || !live->contains(keyA) || !live->contains(keyB) || openA.size() != 1 ||
                    openB.size() != 1) {
                    last = "live legs " + std::to_string(live->size());
                    return false;
                }
                const Decimal serverA = D(openA.begin()->second.at("profit").get<std::string>());
                const Decimal serverB = D(openB.begin()->second.at("profit").get<std::string>());
                const Decimal floating = rig.App->Host->QueryFloatingPnl();
                last = "A " + live->at(keyA).ToString() + " / server " + serverA.ToString() + ", B " +
                       live->at(keyB).ToString() + " / server " + serverB.ToString() + ", floating " + floating.ToString();
                return serverA == a && serverB == b && live->at(keyA) == serverA && live->at(keyB) == serverB &&
                       live->at(keyA) + live->at(keyB) == floating;
            };
            rig.BrokerA->Quote(D("1999.50"), D("1999.60"));
            rig.BrokerB->Quote(D("2000.70"), D("2000.80"));
            ASSERT_TRUE(rig.Drive([&] { return agree(D("-5"), D("-3")); })) << last << "\n" << rig.Trace();

            // B's server goes down and comes back: reconciling against B's book finds B's order,
            // not A's of the same number, and neither leg is booked closed.
            rig.BrokerB->Server->Stop();
            ASSERT_TRUE(rig.WaitStatus(Status::Paused)) << rig.Trace();
            rig.BrokerB->Server->Start();
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() == Status::Hedging; })) << rig.Trace();
            EXPECT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "account.reconnected"); }));
            EXPECT_FALSE(Contains(rig.SetKinds(setId), "reconnect.reconcile.broker_closed_detected"));
            EXPECT_EQ(rig.Order(setId + "-A").value().Status, "Opened");
            EXPECT_EQ(rig.Order(setId + "-B").value().Status, "Opened");
            EXPECT_EQ(rig.Ticket(setId + "-B"), ticket);
            rig.BrokerA->Quote(D("1999.40"), D("1999.50"));
            rig.BrokerB->Quote(D("2000.60"), D("2000.70"));
            ASSERT_TRUE(rig.Drive([&] { return agree(D("-6"), D("-2")); })) << last << "\n" << rig.Trace();

            // Closed by the rule, each leg books its own server's realised profit.
            CloseByRule(setId, Status::Finished);
            ExpectStored(id, "Finished");
        },
        ScenarioLimit);
}

TEST_F(E2eScenarioTests, ABrokerStopLossOnOneLegLeavesASurvivorThatTheSurvivorRuleProtects) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet(id, setId));

            // A stop-loss put on leg A at the terminal, then the market runs through it.
            Abs::ModifyOrderTpSlRequest stop;
            stop.OrderId = OrderId(rig.Ticket(setId + "-A"));
            stop.StopLoss = D("1999.50");
            stop.RequestedAt = rig.Clock->GetUtcNow();
            ASSERT_EQ(rig.App->A->Platform->ModifyOrderTpSl(stop, {}).Status, Abs::ModifyOrderTpSlStatus::Applied);
            rig.BrokerB->Quote(D("2000.50"), D("2000.60"));
            rig.BrokerA->Quote(D("1999.40"), D("1999.50"));
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BrokerA->OpenOrders().empty(); })) << rig.Trace();

            // The survivor B (sold at 2000.50) gets 150 points of take-profit and 60 of stop-loss.
            ASSERT_TRUE(rig.WaitUntil([&] {
                const auto open = rig.BrokerB->OpenOrders();
                return open.size() == 1 && D(open.begin()->second.at("sl").get<std::string>()) > Decimal();
            })) << rig.Trace();
            const auto survivor = rig.BrokerB->OpenOrders().begin()->second;
            EXPECT_EQ(D(survivor.at("tp").get<std::string>()), D("1999.00"));
            EXPECT_EQ(D(survivor.at("sl").get<std::string>()), D("2001.10"));
            ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "survivor.modify_tpsl"); }));
            for (const auto& row : rig.App->Events->ListByExecutionSet(setId)) {
                if (row.Kind != "survivor.modify_tpsl") continue;
                const auto payload = row.PayloadJson.value_or("");
                EXPECT_NE(payload.find(R"("closedLeg":"A")"), std::string::npos) << payload;
                EXPECT_NE(payload.find(R"("closedReason":"StopLoss")"), std::string::npos) << payload;
            }
            const auto a = rig.Order(setId + "-A").value();
            EXPECT_EQ(a.Status, "Closed") << a;
            EXPECT_EQ(a.ClosePrice, D("1999.40"));
            EXPECT_EQ(rig.App->Status(), Status::Hedging) << "one leg is still held";

            // The survivor's own stop closes it at the broker and the set with it.
            rig.BrokerA->Quote(D("2001.10"), D("2001.20"));
            rig.BrokerB->Quote(D("2001.00"), D("2001.10"));
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            ASSERT_TRUE(rig.DriveToStatus(Status::Finished)) << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "execution_set.closed"); }));
            EXPECT_EQ(rig.Set(setId).value().Status, "Closed");
            const auto b = rig.Order(setId + "-B").value();
            EXPECT_EQ(b.Status, "Closed") << b;
            EXPECT_EQ(b.ClosePrice, D("2001.10"));
            ExpectStored(id, "Finished");
        },
        ScenarioLimit);
}

TEST_F(E2eScenarioTests, AProcessRestartInTheMiddleOfASetReattachesAndClosesIt) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet(id, setId));
            const auto tickets = std::make_pair(rig.Ticket(setId + "-A"), rig.Ticket(setId + "-B"));

            // The process ends: the host detaches, the connections close, the files stay.
            rig.ShutDown();
            EXPECT_TRUE(rig.BothBooksHoldOne()) << "an exit closes nothing at the brokers";

            rig.Boot();
            const auto row = rig.App->Instances->GetById(id).value();
            EXPECT_EQ(row.Status, "Hedging") << "a detached instance is left as it was";
            EXPECT_FALSE(rig.App->Host->IsRunning());
            const auto config = Engine::HedgingConfigJson::DeserializeConfig(row.ConfigSnapshotJson);
            ASSERT_TRUE(config.has_value());
            const auto sets = rig.App->Sets->ListByInstance(id);
            const auto orders = rig.App->Orders->ListByInstance(id);
            const std::vector<Engine::BrokerOpenOrders> brokers{
                {AccountId(AccountA), rig.App->A->Platform->QueryOpenOrders({})},
                {AccountId(AccountB), rig.App->B->Platform->QueryOpenOrders({})}};
            const auto reconstructed =
                Engine::RuntimeStateReconstructor::Reconstruct(sets, orders, brokers, config->Execution->IntervalSeconds);
            ASSERT_EQ(reconstructed.Classification, Engine::RecoveryClassification::CleanIntact) << reconstructed;
            EXPECT_EQ(reconstructed.ActiveExecutionSetId, setId);

            Engine::ReattachHedgingRequest request;
            request.InstanceId = id;
            request.Config = *config;
            request.Accounts = rig.App->Accounts();
            rig.App->Host->Reattach(request, reconstructed);
            ASSERT_TRUE(rig.WaitStatus(Status::Hedging)) << rig.Trace();
            EXPECT_EQ(rig.Ticket(setId + "-A"), tickets.first);
            EXPECT_EQ(rig.Ticket(setId + "-B"), tickets.second);

            CloseByRule(setId, Status::Finished);
            ExpectStored(id, "Finished");
            EXPECT_EQ(rig.App->Sets->ListByInstance(id).size(), 1u) << "the reattached instance opened nothing new";
        },
        ScenarioLimit);
}

} // namespace
