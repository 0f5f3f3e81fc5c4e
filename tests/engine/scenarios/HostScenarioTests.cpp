/*
 * Runs the strategy host end to end against a simulated broker and checks each scenario from
 * several sides: ledger rows, stored sets and orders, published statuses and the requests the
 * broker received. Each test hands its body to RunBody, starts an instance, drives quotes, broker
 * faults and the clock, and lets the host catch up through Until or Settle before asserting.
 * Faults have to be armed before the quotes that set off the orders they hit. Ledger checks after
 * the opening phase take a mark first, so that only the rows of the step under test are compared.
 */
#include "HostScenarioFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;
using Norv::Testing::FakePlatformOperation;
using Norv::Testing::SimulatedBroker;
using St = StrategyInstanceStatus;
using Kinds = std::vector<std::string>;

// Adds helpers that reduce ledger rows and broker requests to plain lists, so a whole sequence is
// compared in one assertion and order, count and duplicates all matter. Submits and Closes also
// carry expectations of their own, so calling them checks the order type or the close volume too.
class HostScenarioTests : public HostScenarioFixture {
protected:
    // The rows written from the entry decision to the open set (the two fills come in either order).
    static Kinds Opening() {
        // Kinds carry no role, so this one list fits whichever leg is answered or filled first.
        // Both submit rows still have to come before both fills, and a changed row order in the
        // opening path breaks each test that uses this list.
        return {"entry.open",   "execution_set.created", "order.submit.submitted", "order.submit.submitted",
                "order.filled", "order.filled",          "execution_set.opened"};
    }
    // Concatenates in the order given, without sorting or removing duplicates, so a run of two
    // cycles can name Opening() twice around its own rows.
    static Kinds Join(std::initializer_list<Kinds> parts) {
        Kinds all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    // The order ids of the rows of this kind, sorted.
    std::vector<std::string> OrderIdsOf(std::string_view kind) {
        std::vector<std::string> ids;
        // A row without an order id is kept as an empty string, so it shows up as a mismatch
        // instead of vanishing. Sorting is needed because the two fills arrive in either order.
        for (const auto& row : OfKind(kind)) ids.push_back(row.OrderId.value_or(""));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // What the strategy asked the account's platform to open: symbol, side and volume per order.
    std::vector<std::string> Submits(const Norv::Vorerev::Core::AccountId& account) {
        // One entry per request the platform recorded, such as "XAUUSD Buy 0.10". A submit the
        // broker refused is listed as well, since this reads requests and not orders.
        std::vector<std::string> submits;
        for (const auto& r : m_broker.Platform(account)->PlaceOrderRequests()) {
            EXPECT_EQ(r.Type, Abs::OrderType::Market);
            submits.push_back(r.Symbol.ToString() + " " + ToString(r.Side) + " " + r.Volume.ToString());
        }
        return submits;
    }
    // The tickets the account was asked to close, with "market" for an emergency close; whole positions only.
    std::vector<std::string> Closes(const Norv::Vorerev::Core::AccountId& account) {
        // Refused attempts stay in the list: a close that is refused three times and then accepted
        // gives the same ticket four times.
        std::vector<std::string> closes;
        for (const auto& r : m_broker.Platform(account)->CloseRequests()) {
            EXPECT_FALSE(r.Volume.has_value());
            closes.push_back(r.OrderId.ToString() + (r.Market ? " market" : ""));
        }
        return closes;
    }
    // Reads the broker's own orders instead of the requests, so a refused submit has no entry here
    // although Submits lists it.
    std::vector<SimulatedBroker::OrderState> BrokerStates(const Norv::Vorerev::Core::AccountId& account) {
        std::vector<SimulatedBroker::OrderState> states;
        for (const auto& order : m_broker.Orders(account)) states.push_back(order.State);
        return states;
    }
    void ExpectSubscriptionsReleased() {
        EXPECT_TRUE(m_broker.Platform(m_accountA)->ActiveQuoteSubscriptions().empty());
        EXPECT_TRUE(m_broker.Platform(m_accountB)->ActiveQuoteSubscriptions().empty());
    }
};

TEST_F(HostScenarioTests, TwoFullCyclesRunToFinishedAndTheStopAfterwardsReleasesTheInstance) {
    // The count of 2 matches the loop below and the two completed sets checked at the end; the
    // second close therefore has to finish the run instead of starting another cooldown.
    m_config.Execution = ExecutionConfig{ExecutionMode::FixedCount, 2, 60};
    RunBody([&] {
        const auto id = Start();
        EXPECT_EQ(id, "SI-260302-0001");
        std::vector<std::string> ticketsA;
        std::vector<std::string> ticketsB;
        Norv::Base::Instant secondCycle{};
        std::optional<Norv::Base::Instant> firstStart;
        for (int set = 1; set <= 2; ++set) {
            SCOPED_TRACE("set " + std::to_string(set));
            OpenOneSet(set);
            // Taken in the first cycle and compared with the final row, which shows that the
            // second cycle does not overwrite the start time.
            if (set == 1) firstStart = m_instances->GetById(id).value().StartedAt;
            // Tickets are collected while the set is open, because the runtime state holds no
            // active set once the cooldown begins. They are compared later with the tickets the
            // broker was asked to close.
            ticketsA.push_back(Ticket(OrderRole::A).ToString());
            ticketsB.push_back(Ticket(OrderRole::B).ToString());
            ProfitQuotes();
            if (set == 1) {
                // Only the first set leads into a cooldown. The test has to wait it out before it
                // can open set 2.
                Until([&] { return Status() == St::Cooldown; });
                EXPECT_FALSE(RuntimeState()->ActiveSet.has_value());
                Until([&] { return Status() == St::WaitingEntry; }, 300);
                secondCycle = m_clock->GetUtcNow();
            } else {
                Until([&] { return Status() == St::Finished; });
            }
            EXPECT_EQ(StoredSetStatus(set), "Closed");
            const auto a = m_orders->GetById(OrderOf(set, "A")).value();
            EXPECT_EQ(a.Status, "Closed");
            EXPECT_EQ(a.FilledPrice, D("2000.00"));
            EXPECT_EQ(a.ClosePrice, D("2001.00"));  // bought, sold back at the bid
            // Bought at 2000.00 and sold at 2001.00 is a move of 1.00; on 0.10 lots at 100 units
            // per lot that gives 1.00 x 0.10 x 100 = 10.
            EXPECT_EQ(a.Profit, D("10"));
            const auto b = m_orders->GetById(OrderOf(set, "B")).value();
            EXPECT_EQ(b.Status, "Closed");
            EXPECT_EQ(b.FilledPrice, D("2000.50"));
            EXPECT_EQ(b.ClosePrice, D("2000.50"));  // sold, bought back at the ask
            EXPECT_EQ(b.Profit, D("0"));
        }

        // The full published history, in order. The last Closing goes straight to Finished, with
        // no Cooldown between them.
        EXPECT_EQ(m_publisher->Statuses(),
                  (std::vector<St>{St::Ready, St::Initializing, St::WaitingEntry, St::Opening,
                                   St::Hedging, St::Closing, St::Cooldown, St::WaitingEntry,
                                   St::Opening, St::Hedging, St::Closing, St::Finished}));
        // After the cooldown the held quotes are too old to enter on, and so is the first fresh
        // quote of A while B's is still the old one: two skips for one reason, one row.
        EXPECT_EQ(Ledger().size(), 23u);
        // This list has 2 + 7 + 3 + 7 + 3 = 22 rows against 23 in the ledger; the one entry skip
        // row is the difference, as KindsFrom does not return it.
        EXPECT_EQ(KindsFrom(0), Join({{"config_validated", "strategy.started"},
                                      Opening(),
                                      {"execution_set.closing", "execution_set.closed", "cooldown.ended"},
                                      Opening(),
                                      {"execution_set.closing", "execution_set.closed", "strategy.finished"}}));
        for (int set = 1; set <= 2; ++set) {
            // The rows are held in a local so that begin, end and the found iterator all belong to
            // one container. The ASSERT_NE below has to stay ahead of the dereference.
            const auto rows = Ledger();
            const auto closing = std::find_if(rows.begin(), rows.end(), [&](const LedgerRow& r) {
                return r.Kind == "execution_set.closing" && r.ExecutionSetId == SetId(set);
            });
            ASSERT_NE(closing, rows.end());
            EXPECT_EQ(closing->Payload, R"({"setId":")" + SetId(set) + R"(","targetRoles":"A,B"})");
        }
        EXPECT_EQ(OrderIdsOf("order.filled"),
                  (std::vector<std::string>{OrderOf(1, "A"), OrderOf(1, "B"), OrderOf(2, "A"), OrderOf(2, "B")}));
        const auto finished = OfKind("strategy.finished");
        // An ASSERT and not an EXPECT, because the next line indexes the first element and must
        // not run on an empty list.
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].Payload, std::nullopt);
        EXPECT_EQ(RuntimeState()->CompletedExecutionSets, 2);

        // The broker saw two buys on A and two sells on B, each closed whole by the strategy.
        EXPECT_EQ(Submits(m_accountA), (std::vector<std::string>{"XAUUSD Buy 0.10", "XAUUSD Buy 0.10"}));
        EXPECT_EQ(Submits(m_accountB), (std::vector<std::string>{"XAUUSD.m Sell 0.10", "XAUUSD.m Sell 0.10"}));
        EXPECT_EQ(Closes(m_accountA), ticketsA);
        EXPECT_EQ(Closes(m_accountB), ticketsB);
        using S = SimulatedBroker::OrderState;
        EXPECT_EQ(BrokerStates(m_accountA), (std::vector<S>{S::Closed, S::Closed}));
        EXPECT_EQ(BrokerStates(m_accountB), (std::vector<S>{S::Closed, S::Closed}));

        // The ledger row ended with the run, on the host's clock; its start stays the first cycle's.
        const auto row = m_instances->GetById(id).value();
        EXPECT_EQ(row.Status, "Finished");
        EXPECT_EQ(row.EndReason, "Finished");
        // Exact equality works because the clock has not moved since the run finished; a clock
        // step added before this line would break it.
        EXPECT_EQ(row.EndedAt, m_clock->GetUtcNow());
        ASSERT_TRUE(firstStart.has_value());
        EXPECT_LT(*firstStart, secondCycle);
        EXPECT_EQ(row.StartedAt, firstStart);
        EXPECT_EQ(row.CreatedAt, T0());
        for (const auto& r : Ledger()) {
            EXPECT_EQ(r.Level, "Information") << r.Kind;
        }

        // Finished ends the loop; the instance stays the host's until it is stopped.
        EXPECT_TRUE(LoopEnded());
        // The host reports not running but still has a status: the ended loop and the release of
        // the instance are separate steps, and only Stop performs the second.
        EXPECT_FALSE(m_host->IsRunning());
        EXPECT_EQ(m_host->CurrentStatus(), St::Finished);
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started"}));
        m_host->Stop(StopReason::UserStop);
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started", "Stopped UserStop"}));
        EXPECT_EQ(m_publisher->Of<StrategyLifecycleEvent::Stopped>().back().At, m_clock->GetUtcNow());
        EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
        // Stopping after a natural finish announces the stop but leaves the stored result alone:
        // the status stays Finished and no strategy.stopped row is added to the 23.
        EXPECT_EQ(StoredInstanceStatus(), "Finished");
        EXPECT_EQ(Ledger().size(), 23u) << "the release writes nothing";
        ExpectSubscriptionsReleased();
    });
}

TEST_F(HostScenarioTests, APartialOpenIsCompensatedAndTheNextEntryOpensAFreshSet) {
    RunBody([&] {
        Start();
        // Armed before the entry quotes, because those quotes set off both submits and the refusal
        // must be waiting when B's arrives.
        m_broker.RejectNextSubmit(m_accountB, "no money");
        EntryQuotes();
        ASSERT_EQ(Status(), St::Opening);
        // Read before the fill, while the set is still held. After the compensation the set is let
        // go, and the later checks still need this ticket.
        const auto survivor = Ticket(OrderRole::A);
        m_broker.FillPending();
        // A failed open returns directly to WaitingEntry without a cooldown, so the next quotes
        // may open a set at once.
        Until([&] { return Status() == St::WaitingEntry; });

        // Each send's answer is stored as it comes, and the two sends answer in either order.
        auto kinds = KindsFrom(0);
        // Rows 0 to 3 are fixed, and rows 4 and 5 are the two submit answers. Swapping them when
        // the rejection came first leaves one expected list for both orders. The size check keeps
        // a short ledger from being indexed out of range, so it fails as a plain mismatch below.
        if (kinds.size() > 5 && kinds[4] == "order.submit.rejected") std::swap(kinds[4], kinds[5]);
        EXPECT_EQ(kinds, Join({{"config_validated", "strategy.started", "entry.open", "execution_set.created",
                               "order.submit.submitted", "order.submit.rejected", "order.filled",
                               "execution_set.partial_open_failed", "execution_set.cancelled",
                               "failure_protection.recorded"}}));
        EXPECT_EQ(OnlyPayload("order.submit.rejected"), R"({"role":"B","brokerOrderId":"","message":"no money"})");
        EXPECT_EQ(OnlyPayload("execution_set.partial_open_failed"),
                  R"({"setId":")" + SetId(1) + R"(","failedRole":"B","survivorRole":"A","survivorOrderId":")" +
                      survivor.ToString() +
                      R"(","survivorAccountId":"hedge_leg_a","survivorVolume":0.10,"survivorSide":"Buy","consecutive":1})");
        const auto cancelled = OfKind("execution_set.cancelled");
        ASSERT_EQ(cancelled.size(), 1u);
        // The cancelled set can be found through the payload only, as the row's own set id is
        // empty. A search by ExecutionSetId, like the one for the closing rows in the two-cycle
        // test, would miss it.
        EXPECT_EQ(cancelled[0].Payload, R"({"setId":")" + SetId(1) + R"("})");
        EXPECT_EQ(cancelled[0].ExecutionSetId, std::nullopt) << "the set was already let go";
        EXPECT_EQ(OnlyPayload("failure_protection.recorded"), R"({"source":"open_failure","count":1})");
        // The survivor was closed at once at market; the set is cancelled and counts for nothing.
        EXPECT_EQ(Closes(m_accountA), (std::vector<std::string>{survivor.ToString() + " market"}));
        EXPECT_TRUE(Closes(m_accountB).empty());
        EXPECT_EQ(m_broker.FindOrder(m_accountA, survivor)->State, SimulatedBroker::OrderState::Closed);
        EXPECT_EQ(StoredSetStatus(1), "Cancelled");
        EXPECT_EQ(StoredOrderStatus(1, "A"), "Closed");
        EXPECT_EQ(StoredOrderStatus(1, "B"), "OpenFailed");
        EXPECT_EQ(StoredInstanceStatus(), "WaitingEntry");
        EXPECT_FALSE(RuntimeState()->ActiveSet.has_value());
        EXPECT_EQ(RuntimeState()->CompletedExecutionSets, 0);
        EXPECT_EQ(RuntimeState()->ConsecutiveOpenFailures, 1);

        // Re-entry: the next entry quotes open set 2 on both accounts, and it hedges.
        const auto mark = Mark();
        // The cancelled set keeps its number: the fresh set is number 2 although no set has been
        // completed yet.
        OpenOneSet(2);
        EXPECT_EQ(KindsFrom(mark), Opening());
        EXPECT_EQ(StoredSetStatus(2), "Hedging");
        EXPECT_EQ(RuntimeState()->ConsecutiveOpenFailures, 0) << "a good open resets the count";
        // Closing the survivor shows as Closing, but neither Hedging nor Cooldown appears for the
        // failed set.
        EXPECT_EQ(m_publisher->Statuses(),
                  (std::vector<St>{St::Ready, St::Initializing, St::WaitingEntry, St::Opening,
                                   St::Closing, St::WaitingEntry, St::Opening, St::Hedging}));
        EXPECT_EQ(Submits(m_accountA), (std::vector<std::string>{"XAUUSD Buy 0.10", "XAUUSD Buy 0.10"}));
        EXPECT_EQ(Submits(m_accountB), (std::vector<std::string>{"XAUUSD.m Sell 0.10", "XAUUSD.m Sell 0.10"}));
        using S = SimulatedBroker::OrderState;
        // A has two orders, the compensated one and the new one, while B has just the new one,
        // although both accounts were sent two submits.
        EXPECT_EQ(BrokerStates(m_accountA), (std::vector<S>{S::Closed, S::Open}));
        EXPECT_EQ(BrokerStates(m_accountB), (std::vector<S>{S::Open}));  // the refused submit made no order
        EXPECT_TRUE(m_host->IsRunning());
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started"}));
    });
}

TEST_F(HostScenarioTests, AnAccountLostWhileHedgingParksAndItsReturnFindsTheTicketTheBrokerClosed) {
    RunBody([&] {
        Start();
        OpenOneSet(1);
        const auto ticketA = Ticket(OrderRole::A);
        const auto ticketB = Ticket(OrderRole::B);
        auto mark = Mark();

        Settle([&] { m_broker.DropConnection(m_accountA); });
        EXPECT_EQ(Status(), St::Paused);
        EXPECT_EQ(StoredInstanceStatus(), "Paused");
        EXPECT_EQ(OnlyPayload("account.disconnected"),
                  R"({"account":"hedge_leg_a","role":"A","reason":"Reconnecting","severity":"high","required":true,)"
                  R"("parked":true,"disconnected":1})");
        // The stop-loss hits while the account is away: its event never arrives, and the loop stays parked.
        m_broker.CloseByBroker(m_accountA, ticketA, Abs::OrderCloseReason::StopLoss);
        // Moves time on to give the loop a chance to act. The stored order staying Opened and the
        // query count staying 0 show that a parked instance does not reconcile before the account
        // is back.
        Settle([&] { m_clock->Advance(TimeSpan::FromSeconds(1)); });
        EXPECT_EQ(Status(), St::Paused);
        EXPECT_EQ(StoredOrderStatus(1, "A"), "Opened");
        EXPECT_EQ(m_broker.Platform(m_accountA)->CallCount(FakePlatformOperation::QueryOpenOrders), 0u);

        Settle([&] { m_broker.RegainConnection(m_accountA); });
        EXPECT_EQ(Status(), St::Hedging);
        EXPECT_EQ(StoredInstanceStatus(), "Hedging");
        // The order matters: the missing ticket is booked and the survivor gets its protection
        // before account.reconnected is written and hedging goes on.
        EXPECT_EQ(KindsFrom(mark), (Kinds{"account.disconnected", "reconnect.reconcile.broker_closed_detected",
                                          "survivor.modify_tpsl", "account.reconnected"}));
        const auto detected = OfKind("reconnect.reconcile.broker_closed_detected");
        ASSERT_EQ(detected.size(), 1u);
        EXPECT_EQ(detected[0].Level, "Warning");
        EXPECT_EQ(detected[0].OrderId, OrderOf(1, "A"));
        // The close was found by the ticket's absence and not by a close event, so the row marks
        // both price and profit as unknown.
        EXPECT_EQ(detected[0].Payload, R"({"account":"hedge_leg_a","role":"A","ticket":")" + ticketA.ToString() +
                                           R"(","close_price_known":false,"profit_known":false})");
        EXPECT_EQ(OnlyPayload("account.reconnected"), R"({"account":"hedge_leg_a","role":"A","required":true})");
        // One open-order query per account of the set; the missing ticket is booked closed.
        EXPECT_EQ(m_broker.Platform(m_accountA)->CallCount(FakePlatformOperation::QueryOpenOrders), 1u);
        EXPECT_EQ(m_broker.Platform(m_accountB)->CallCount(FakePlatformOperation::QueryOpenOrders), 1u);
        EXPECT_EQ(StoredOrderStatus(1, "A"), "Closed");
        EXPECT_EQ(StoredOrderStatus(1, "B"), "Opened");
        EXPECT_EQ(StoredSetStatus(1), "Hedging");
        // The survivor got its take-profit and stop-loss from its fill at 2000.50; nothing was closed by the strategy.
        const auto modifies = m_broker.Platform(m_accountB)->ModifyRequests();
        ASSERT_EQ(modifies.size(), 1u);
        EXPECT_EQ(modifies[0].OrderId, ticketB);
        // B is a sell, so its profit lies below the fill and its loss above: 2000.50 - 1.50 =
        // 1999.00 and 2000.50 + 0.60 = 2001.10.
        EXPECT_EQ(modifies[0].TakeProfit, D("1999.00"));
        EXPECT_EQ(modifies[0].StopLoss, D("2001.10"));
        EXPECT_TRUE(Closes(m_accountA).empty());
        EXPECT_TRUE(Closes(m_accountB).empty());

        // The survivor's own close at the broker ends the set; the next cycle waits in cooldown.
        mark = Mark();
        // Unlike A's, this close happens while the account is connected, so its event arrives and
        // writes order.closed. With both legs closed the set ends without any close request from
        // the strategy.
        Settle([&] { m_broker.CloseByBroker(m_accountB, ticketB, Abs::OrderCloseReason::TakeProfit); });
        EXPECT_EQ(Status(), St::Cooldown);
        EXPECT_EQ(KindsFrom(mark), (Kinds{"order.closed", "execution_set.closed"}));
        EXPECT_EQ(StoredSetStatus(1), "Closed");
        EXPECT_EQ(m_publisher->Statuses(),
                  (std::vector<St>{St::Ready, St::Initializing, St::WaitingEntry, St::Opening,
                                   St::Hedging, St::Paused, St::Hedging, St::Closing,
                                   St::Cooldown}));

        // A stop without a set to unwind ends at once.
        mark = Mark();
        StopThroughHost(StopReason::UserStop);
        // With no open legs there is no strategy.winddown_started row, and the stop payload below
        // has no winddownSuccess field, in contrast to a stop while hedging.
        EXPECT_EQ(KindsFrom(mark), (Kinds{"strategy.stopped"}));
        EXPECT_EQ(OnlyPayload("strategy.stopped"), R"({"reason":"UserStop"})");
        EXPECT_EQ(StoredInstanceStatus(), "Finished");
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started", "Stopped UserStop"}));
        ExpectSubscriptionsReleased();
    });
}

TEST_F(HostScenarioTests, AUserStopWhileHedgingWindsTheSetDownAndEndsFinished) {
    RunBody([&] {
        Start();
        OpenOneSet(1);
        const auto ticketA = Ticket(OrderRole::A);
        const auto ticketB = Ticket(OrderRole::B);
        const auto mark = Mark();
        // Lower bound for the end time checked below; it has to be read before the stop, because
        // the stop itself moves the clock.
        const auto stopAsked = m_clock->GetUtcNow();

        EXPECT_EQ(StopThroughHost(StopReason::UserStop), StopOutcome::Ended);

        // In a wind-down the strategy.winddown_started row stands where a normal close writes
        // execution_set.closing, and the closed legs get no rows of their own.
        EXPECT_EQ(KindsFrom(mark), (Kinds{"strategy.winddown_started", "execution_set.closed", "strategy.stopped"}));
        EXPECT_EQ(OnlyPayload("strategy.winddown_started"), R"({"reason":"UserStop","openLegs":2})");
        EXPECT_EQ(OnlyPayload("strategy.stopped"), R"({"reason":"UserStop","winddownSuccess":true})");
        EXPECT_EQ(m_publisher->Statuses(),
                  (std::vector<St>{St::Ready, St::Initializing, St::WaitingEntry, St::Opening,
                                   St::Hedging, St::Stopping, St::Finished}));
        // Both legs were closed whole, not at market.
        EXPECT_EQ(Closes(m_accountA), (std::vector<std::string>{ticketA.ToString()}));
        EXPECT_EQ(Closes(m_accountB), (std::vector<std::string>{ticketB.ToString()}));
        EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Closed);
        EXPECT_EQ(m_broker.FindOrder(m_accountB, ticketB)->State, SimulatedBroker::OrderState::Closed);
        EXPECT_EQ(StoredSetStatus(1), "Closed");
        EXPECT_EQ(StoredOrderStatus(1, "A"), "Closed");
        EXPECT_EQ(StoredOrderStatus(1, "B"), "Closed");
        const auto row = m_instances->GetById(m_instanceId).value();
        EXPECT_EQ(row.Status, "Finished");
        // Stamped during the stop; the ticking that drives the stop may move the clock once more
        // while the loop ends.
        EXPECT_GE(row.EndedAt, stopAsked);
        EXPECT_LE(row.EndedAt, m_clock->GetUtcNow());

        // The host's stop returned once the loop had ended, and released the instance once.
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started", "Stopped UserStop"}));
        EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
        EXPECT_FALSE(m_host->IsRunning());
        ExpectSubscriptionsReleased();
        // Stopping twice must be harmless: the second call finds no instance and adds no
        // announcement.
        m_host->Stop(StopReason::UserStop);
        EXPECT_EQ(m_publisher->Announcements().size(), 2u) << "a second stop finds nothing to release";
    });
}

// A stays open at its broker after three refused closes: the close-failure stop cannot end the
// instance with a leg live, so it parks it until the user's force close gets A closed; only then
// does the kept stop end it.
TEST_F(HostScenarioTests, ACloseThatKeepsFailingHandsTheSetToTheUserAndTheCloseFailureStopParksTheInstance) {
    RunBody([&] {
        Start();
        OpenOneSet(1);
        const auto ticketA = Ticket(OrderRole::A);
        const auto ticketB = Ticket(OrderRole::B);
        auto mark = Mark();
        // Exactly three refusals are queued, one for each allowed attempt. The fourth close finds
        // none left, which is what lets the later force close succeed.
        for (int i = 0; i < 3; ++i) {
            m_broker.FailNextClose(m_accountA, Abs::CloseOrderStatus::Rejected, "off quotes");
        }

        ProfitQuotes();
        Until([&] { return Status() == St::Paused; });

        // B's successful close leaves no row here. The third refusal first hands the set to the
        // user, then sets off the failure stop, which is parked because a leg is still open.
        EXPECT_EQ(KindsFrom(mark), (Kinds{"execution_set.closing", "order.close_failed", "order.close_failed",
                                          "order.close_failed", "execution_set.manual_intervention",
                                          "failure_protection.stopping", "strategy.stop_parked"}));
        const auto failures = OfKind("order.close_failed");
        ASSERT_EQ(failures.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Attempts 1 and 2 are below the maximum of 3 and are warnings; attempt 3 reaches it,
            // so the last row is an error.
            EXPECT_EQ(failures[i].Level, i < 2 ? "Warning" : "Error");
            EXPECT_EQ(failures[i].OrderId, OrderOf(1, "A"));
            EXPECT_EQ(failures[i].Payload, R"({"role":"A","status":"Rejected","attempts":)" + std::to_string(i + 1) +
                                               R"(,"max":3,"message":"off quotes"})");
        }
        const auto manual = OfKind("execution_set.manual_intervention");
        ASSERT_EQ(manual.size(), 1u);
        EXPECT_EQ(manual[0].Level, "Error");
        EXPECT_EQ(manual[0].Payload, R"({"setId":")" + SetId(1) + R"(","failedRole":"A"})");
        EXPECT_EQ(OnlyPayload("failure_protection.stopping"),
                  R"({"source":"close_failure","count":3,"reason":"CloseFailureStop"})");
        // One open leg and not two, because B was closed while A was still being refused.
        EXPECT_EQ(OnlyPayload("strategy.stop_parked"), R"({"reason":"CloseFailureStop","openLegs":1})");
        EXPECT_TRUE(OfKind("strategy.stopped").empty());
        // Paused follows Stopping here. It stands for a stop that is waiting, not for a lost
        // account as in the disconnect scenario.
        EXPECT_EQ(m_publisher->Statuses(),
                  (std::vector<St>{St::Ready, St::Initializing, St::WaitingEntry, St::Opening,
                                   St::Hedging, St::Closing, St::Stopping, St::Paused}));

        // Three tries on A, spaced by the back-off; B's close still went out and went through. A stays
        // open at the broker, and the instance stays the host's, parked, not ended.
        const auto a = ticketA.ToString();
        EXPECT_EQ(Closes(m_accountA), (std::vector<std::string>{a, a, a}));
        EXPECT_EQ(Closes(m_accountB), (std::vector<std::string>{ticketB.ToString()}));
        EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Open);
        EXPECT_EQ(m_broker.FindOrder(m_accountB, ticketB)->State, SimulatedBroker::OrderState::Closed);
        EXPECT_EQ(StoredSetStatus(1), "ManualIntervention");
        EXPECT_EQ(StoredOrderStatus(1, "A"), "CloseFailed");
        EXPECT_EQ(StoredOrderStatus(1, "B"), "Closed");
        const auto parked = m_instances->GetById(m_instanceId).value();
        EXPECT_EQ(parked.Status, "Paused");
        EXPECT_FALSE(parked.EndedAt.has_value());
        EXPECT_TRUE(m_host->IsRunning());
        EXPECT_FALSE(LoopEnded());

        // The user's force close retries A, the broker takes it, and the kept stop ends the instance.
        mark = Mark();
        EXPECT_EQ(ForceCloseThroughHost(), ManualCloseResult::Ok());
        // The final row is written when the loop ends, so the checks wait for that and not just
        // for the Ok answer.
        Until([&] { return LoopEnded(); });
        EXPECT_EQ(Closes(m_accountA), (std::vector<std::string>{a, a, a, a}));
        EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Closed);
        EXPECT_EQ(StoredOrderStatus(1, "A"), "Closed");
        const auto row = m_instances->GetById(m_instanceId).value();
        // The instance ends as Failed although both legs are closed by now, because the stop that
        // was kept is the close-failure stop. CurrentStatus still has a value, since nobody has
        // called Stop.
        EXPECT_EQ(row.Status, "Failed");
        EXPECT_EQ(row.EndReason, "Failed");
        EXPECT_EQ(m_host->CurrentStatus(), St::Failed);
    });
}

// Same three refusals as in the scenario above, but with the Ignore action: the failures are
// counted, no stop is started and the status stays Closing instead of reaching Paused. The setting
// is changed before Start so that the instance runs with it.
TEST_F(HostScenarioTests, ASetLeftWithTheUserAfterFailedClosesIsResolvedByTheForceCloseThroughTheHost) {
    // Failed closes are only recorded, so the instance keeps running with the set handed to the user.
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{3, FailureAction::Ignore, std::nullopt};
    RunBody([&] {
        Start();
        OpenOneSet(1);
        const auto ticketA = Ticket(OrderRole::A);
        auto mark = Mark();
        for (int i = 0; i < 3; ++i) {
            m_broker.FailNextClose(m_accountA, Abs::CloseOrderStatus::Rejected, "off quotes");
        }
        ProfitQuotes();
        // Waits for the ledger row because the status gives no signal: it is Closing both before
        // and after the set is handed over.
        Until([&] { return OfKind("execution_set.manual_intervention").size() == 1u; });

        EXPECT_EQ(KindsFrom(mark), (Kinds{"execution_set.closing", "order.close_failed", "order.close_failed",
                                          "order.close_failed", "execution_set.manual_intervention",
                                          "failure_protection.recorded"}));
        EXPECT_EQ(OnlyPayload("failure_protection.recorded"), R"({"source":"close_failure","count":3})");
        EXPECT_EQ(Status(), St::Closing);
        EXPECT_TRUE(m_host->IsRunning());
        EXPECT_EQ(StoredSetStatus(1), "ManualIntervention");
        EXPECT_EQ(StoredOrderStatus(1, "A"), "CloseFailed");
        EXPECT_EQ(StoredOrderStatus(1, "B"), "Closed");
        EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Open);

        // The user's force close retries A, the broker takes it, and the set completes.
        mark = Mark();
        EXPECT_EQ(ForceCloseThroughHost(), ManualCloseResult::Ok());
        Until([&] { return Status() == St::Cooldown; });
        // The force close writes its request first and its submitted row last, after the set has
        // already closed, so the two rows enclose the whole retry.
        EXPECT_EQ(KindsFrom(mark), (Kinds{"manual_force_close.requested", "execution_set.closing",
                                          "execution_set.closed", "manual_force_close.submitted"}));
        EXPECT_EQ(OnlyPayload("manual_force_close.requested"), R"({"setId":")" + SetId(1) + R"(","openRoles":"A"})");
        const auto closing = OfKind("execution_set.closing");
        ASSERT_EQ(closing.size(), 2u);
        // Index 0 is the automatic close of both roles. This second row targets only A, the leg
        // still open, and has a trigger field that an automatic close does not write.
        EXPECT_EQ(closing[1].Payload,
                  R"({"setId":")" + SetId(1) + R"(","targetRoles":"A","trigger":"manual_force_close"})");
        const auto a = ticketA.ToString();
        EXPECT_EQ(Closes(m_accountA), (std::vector<std::string>{a, a, a, a}));
        EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Closed);
        EXPECT_EQ(StoredSetStatus(1), "Closed");
        EXPECT_EQ(StoredOrderStatus(1, "A"), "Closed");
        // A set that needed the user's help still counts as completed, whereas a cancelled one
        // does not.
        EXPECT_EQ(RuntimeState()->CompletedExecutionSets, 1);
        // Closing appears once: the retry starts from a status that is already Closing, so nothing
        // new is published until Cooldown.
        EXPECT_EQ(m_publisher->Statuses(),
                  (std::vector<St>{St::Ready, St::Initializing, St::WaitingEntry, St::Opening, St::Hedging,
                                   St::Closing, St::Cooldown}));
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started"}));
    });
}

} // namespace
