/*
 * Drives a SimulatedBroker through the FakePlatform it hands out for each of two accounts, and
 * checks both the answers a client gets and what the broker itself holds. An order goes from
 * PlaceOrder to a pending ticket, then to a fill or a rejection, and then to a close by the client
 * or by the broker; prices come from the quote in force at each step. Recorder collects what a
 * platform publishes, so tests can compare events with call results. Scripted outcomes are queued
 * before the call they apply to, and time moves when a test advances the manual clock.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace Norv::Vorerev::Platforms::Abstractions;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::FakePlatform;
using Norv::Testing::SimulatedBroker;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::PlatformException;
using Norv::Vorerev::Core::Symbol;

// Amounts are parsed from text rather than written as doubles, so prices and profits can be
// compared with EXPECT_EQ without binary rounding.
Decimal D(const char* text) { return Decimal::Parse(text); }

// Everything one platform publishes, in order.
class Recorder {
public:
    // Both callbacks capture this, so a Recorder has to stay where it was built; the mutex member
    // already rules out copying and moving. It sees what is published after this point, so tests
    // create it before the calls whose events they count.
    explicit Recorder(FakePlatform& platform)
        : m_events(platform.Events().Subscribe([this](const PlatformEvent& e) {
              // Orders may be placed and filled from several threads, as in the fill delay test,
              // so callbacks and readers share this mutex.
              std::lock_guard lock(m_mutex);
              m_seen.push_back(e);
          })),
          m_states(platform.ConnectionStates().Subscribe([this](const PlatformConnectionState& s) {
              std::lock_guard lock(m_mutex);
              m_stateChanges.push_back(s);
          })) {}

    // Keeps the order events and drops other kinds, such as quotes, so that indexes like events[2]
    // count fills, rejections and closes alone. The result is a copy made under the lock and does
    // not change when more events arrive.
    std::vector<OrderEvent> OrderEvents() const {
        std::lock_guard lock(m_mutex);
        std::vector<OrderEvent> events;
        for (const auto& e : m_seen) {
            if (const auto* order = e.As<PlatformEvent::Order>()) events.push_back(order->Event);
        }
        return events;
    }
    std::vector<PlatformEvent> All() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    std::vector<PlatformConnectionState> States() const {
        std::lock_guard lock(m_mutex);
        return m_stateChanges;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<PlatformEvent> m_seen;
    std::vector<PlatformConnectionState> m_stateChanges;
    // The subscriptions are declared last on purpose. Members are built in order and destroyed in
    // reverse, so the mutex and both lists exist before a callback can run and are still there
    // while the subscriptions are being destroyed.
    Norv::Base::Subscription m_events;
    Norv::Base::Subscription m_states;
};

// Two accounts at one broker, sharing a symbol and a clock but each with its own quote. Member
// order matters here: the broker is built from the clock, and the platforms come from calling
// AddAccount on the broker, so the clock must come first and the platforms last.
class SimulatedBrokerTests : public ::testing::Test {
protected:
    const AccountId m_a{"acc-a"};
    const AccountId m_b{"acc-b"};
    const Symbol m_eurusd{"EURUSD"};
    std::shared_ptr<ManualTimeProvider> m_clock =
        std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 3, 2, 9, 30));
    SimulatedBroker m_broker{m_clock};
    std::shared_ptr<FakePlatform> m_platformA = m_broker.AddAccount(m_a);
    std::shared_ptr<FakePlatform> m_platformB = m_broker.AddAccount(m_b);

    void SetUp() override {
        for (const auto& platform : {m_platformA, m_platformB}) {
            // The contract size sets the scale of the profits below: a move of 0.00010 on 0.10
            // lots is 0.00010 x 0.10 x 100000 = 1.
            platform->SetSymbols({PlatformSymbolInfo{.Symbol = m_eurusd,
                                                     .IsTradeAllowed = true,
                                                     .Digits = 5,
                                                     .Point = D("0.00001"),
                                                     .ContractSize = D("100000")}});
        }
        // The two accounts get different prices and different spreads, 0.00020 and 0.00030, so a
        // fill that took the other account's quote or the wrong side of its own would show in the
        // price.
        m_broker.SetQuote(m_a, m_eurusd, D("1.10000"), D("1.10020"));
        m_broker.SetQuote(m_b, m_eurusd, D("1.10100"), D("1.10130"));
    }

    OrderSubmitRequest Market(OrderSide side, const char* volume = "0.10") const {
        return OrderSubmitRequest{.Symbol = m_eurusd, .Side = side, .Volume = D(volume)};
    }

    // Places a market order on the account and fills it at the current price.
    OrderId Open(const AccountId& account, OrderSide side, const char* volume = "0.10") {
        const auto result = m_broker.Platform(account)->PlaceOrder(Market(side, volume), {});
        EXPECT_EQ(result.Status, BrokerOrderSubmitStatus::Submitted);
        // Fills this ticket alone. FillPending would also fill any other order a test has left
        // waiting.
        m_broker.Fill(account, *result.OrderId);
        return *result.OrderId;
    }

    // Volume is left unset, which asks for whatever is still open on the ticket, not for the
    // volume first ordered.
    static CloseOrderRequest CloseAll(const OrderId& ticket) { return CloseOrderRequest{.OrderId = ticket}; }
};

TEST_F(SimulatedBrokerTests, SubmitAnswersATicketAndTheFillComesLaterAtAskForBuyAndBidForSell) {
    Recorder a(*m_platformA), b(*m_platformB);

    const auto buy = m_platformA->PlaceOrder(Market(OrderSide::Buy), {});
    const auto sell = m_platformB->PlaceOrder(Market(OrderSide::Sell), {});
    ASSERT_EQ(buy.Status, BrokerOrderSubmitStatus::Submitted);
    ASSERT_EQ(sell.Status, BrokerOrderSubmitStatus::Submitted);
    // Both tickets are dereferenced from here on, so this has to be an ASSERT that ends the test.
    ASSERT_TRUE(buy.OrderId && sell.OrderId);
    // Tickets differ across accounts too, so one cannot be mistaken for an order on the other
    // account.
    EXPECT_NE(*buy.OrderId, *sell.OrderId);
    EXPECT_FALSE(buy.FilledPrice);
    EXPECT_EQ(buy.OccurredAt, m_clock->GetUtcNow());
    EXPECT_TRUE(a.OrderEvents().empty());
    EXPECT_TRUE(m_platformA->QueryOpenOrders({}).empty());  // nothing open before the fill
    EXPECT_EQ(m_broker.PendingTickets(m_a), std::vector<OrderId>{*buy.OrderId});

    // The fill takes the price of its own moment, not of the submit.
    m_clock->Advance(TimeSpan::FromMilliseconds(150));
    m_broker.SetQuote(m_a, m_eurusd, D("1.10005"), D("1.10025"));
    // One call covers the pending orders of both accounts, hence 2. The second call returns 0
    // because a filled order is no longer pending.
    EXPECT_EQ(m_broker.FillPending(), 2U);
    EXPECT_EQ(m_broker.FillPending(), 0U);

    ASSERT_EQ(a.OrderEvents().size(), 1U);
    const OrderEvent filledA = a.OrderEvents()[0];
    EXPECT_EQ(filledA.OrderId, *buy.OrderId);
    EXPECT_EQ(filledA.Kind, OrderEventKind::Filled);
    // The buy was sent when the ask was 1.10020 and filled after it moved to 1.10025, so this
    // value tells the two moments apart.
    EXPECT_EQ(filledA.Price, D("1.10025"));
    EXPECT_EQ(filledA.FilledVolume, D("0.10"));
    EXPECT_EQ(filledA.Volume, D("0.10"));
    EXPECT_EQ(filledA.Side, OrderSide::Buy);
    EXPECT_EQ(filledA.Symbol, m_eurusd);
    EXPECT_EQ(filledA.OccurredAt, m_clock->GetUtcNow());
    ASSERT_EQ(b.OrderEvents().size(), 1U);
    // The sell on the other account fills at that account's bid, which the new quote above did not
    // touch.
    EXPECT_EQ(b.OrderEvents()[0].Price, D("1.10100"));

    const auto open = m_platformA->QueryOpenOrders({});
    ASSERT_EQ(open.size(), 1U);
    EXPECT_EQ(open[0].OrderId, *buy.OrderId);
    EXPECT_EQ(open[0].OpenPrice, D("1.10025"));
    EXPECT_EQ(open[0].Volume, D("0.10"));
    EXPECT_EQ(open[0].Profit, D("-2"));  // (bid 1.10005 - 1.10025) x 0.10 x 100000
    EXPECT_EQ(m_broker.FindOrder(m_a, *buy.OrderId)->State, SimulatedBroker::OrderState::Open);
}

TEST_F(SimulatedBrokerTests, CloseTakesTheOppositePriceAndComputesTheProfit) {
    // Each row closes 0.10 lots, where a price difference of 0.00100 is worth 10. A buy opens at
    // the ask 1.10020 and closes at the bid: 1.09970 - 1.10020 = -0.00050, so -5. A sell opens at
    // the bid 1.10000 and closes at the ask: 1.10000 - 1.10060 = -0.00060, so -6.
    struct Case {
        OrderSide Side;
        const char* Bid;
        const char* Ask;
        const char* ClosePrice;
        const char* Profit;
    };
    // Opened on A at bid 1.10000 / ask 1.10020.
    for (const auto& c : std::vector<Case>{{OrderSide::Buy, "1.10120", "1.10140", "1.10120", "10"},
                                           {OrderSide::Buy, "1.09970", "1.09990", "1.09970", "-5"},
                                           {OrderSide::Sell, "1.09880", "1.09900", "1.09900", "10"},
                                           {OrderSide::Sell, "1.10040", "1.10060", "1.10060", "-6"}}) {
        SCOPED_TRACE(ToString(c.Side) + " closed at " + c.ClosePrice);
        // The previous round left the quote at its closing price, so the opening quote has to be
        // set again before the next order is filled.
        m_broker.SetQuote(m_a, m_eurusd, D("1.10000"), D("1.10020"));
        const OrderId ticket = Open(m_a, c.Side);
        m_broker.SetQuote(m_a, m_eurusd, D(c.Bid), D(c.Ask));

        // The platform's own profit figure agrees with the broker's.
        const auto order = m_broker.FindOrder(m_a, ticket);
        EXPECT_EQ(m_platformA->CalculateOrderProfit(m_eurusd, c.Side, order->Volume, *order->OpenPrice,
                                                    c.Side == OrderSide::Buy ? D(c.Bid) : D(c.Ask)),
                  D(c.Profit));

        const auto result = m_platformA->CloseOrder(CloseAll(ticket), {});
        EXPECT_EQ(result.Status, CloseOrderStatus::Closed);
        EXPECT_EQ(result.ClosedVolume, D("0.10"));
        EXPECT_EQ(result.ClosePrice, D(c.ClosePrice));
        EXPECT_EQ(result.Profit, D(c.Profit));
        // The broker keeps a closed order on record with its reason and profit, although the
        // platform's open orders no longer list it.
        const auto closed = m_broker.FindOrder(m_a, ticket);
        EXPECT_EQ(closed->State, SimulatedBroker::OrderState::Closed);
        EXPECT_EQ(closed->CloseReason, OrderCloseReason::User);
        EXPECT_EQ(closed->RealisedProfit, D(c.Profit));
        EXPECT_TRUE(m_platformA->QueryOpenOrders({}).empty());
        // Gone at the broker: a second close finds nothing.
        EXPECT_EQ(m_platformA->CloseOrder(CloseAll(ticket), {}).Status, CloseOrderStatus::OrderNotFound);
    }
}

TEST_F(SimulatedBrokerTests, ClientClosesRaiseNoEventUnlessAsked) {
    Recorder a(*m_platformA);
    m_platformA->CloseOrder(CloseAll(Open(m_a, OrderSide::Buy)), {});
    EXPECT_EQ(a.OrderEvents().size(), 1U);  // the fill only

    // The setting affects closes made after it. The first close above stays without an event.
    m_broker.SetRaiseEventsForClientCloses(true);
    const OrderId ticket = Open(m_a, OrderSide::Sell);
    m_platformA->CloseOrder(CloseAll(ticket), {});
    const auto events = a.OrderEvents();
    // The fill of the first order, the fill of the second, and the second one's close. The close
    // price checked below is the ask, because the order is a sell.
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[2].OrderId, ticket);
    EXPECT_EQ(events[2].Kind, OrderEventKind::Closed);
    EXPECT_EQ(events[2].Reason, OrderCloseReason::User);
    EXPECT_EQ(events[2].Price, D("1.10020"));
}

TEST_F(SimulatedBrokerTests, ScriptedSubmitOutcomes) {
    // A preflight script is used up by one call and belongs to one account: the next preflight on
    // the same account passes, and so does one on the other account.
    m_broker.RejectNextPreflight(m_a, "Not enough money");
    const auto refused = m_platformA->PreflightOrder(Market(OrderSide::Buy), {});
    EXPECT_FALSE(refused.IsAllowed);
    EXPECT_EQ(refused.Message, "Not enough money");
    EXPECT_TRUE(m_platformA->PreflightOrder(Market(OrderSide::Buy), {}).IsAllowed);
    EXPECT_TRUE(m_platformB->PreflightOrder(Market(OrderSide::Buy), {}).IsAllowed);

    // Submit scripts queue up and are taken in the order they were given, one for each PlaceOrder.
    // The three calls below therefore get the rejection, the lost order and the order placed
    // without an answer, in that order.
    m_broker.RejectNextSubmit(m_a, "Market closed");
    m_broker.TimeOutNextSubmit(m_a);
    m_broker.TimeOutNextSubmit(m_a, /*placedAnyway*/ true);

    const auto rejected = m_platformA->PlaceOrder(Market(OrderSide::Buy), {});
    EXPECT_EQ(rejected.Status, BrokerOrderSubmitStatus::Rejected);
    EXPECT_EQ(rejected.Message, "Market closed");
    EXPECT_FALSE(rejected.OrderId);

    const auto lost = m_platformA->PlaceOrder(Market(OrderSide::Buy), {});
    EXPECT_EQ(lost.Status, BrokerOrderSubmitStatus::Unknown);
    EXPECT_FALSE(lost.OrderId);
    // Neither the rejected nor the lost submit left an order at the broker. The client sees the
    // same Unknown status for a lost order and for a placed one, so the difference shows up here
    // and not in the answer.
    EXPECT_TRUE(m_broker.Orders(m_a).empty());

    // Timed out on the way back: the client has no ticket, but the broker has the order.
    const auto placed = m_platformA->PlaceOrder(Market(OrderSide::Sell), {});
    EXPECT_EQ(placed.Status, BrokerOrderSubmitStatus::Unknown);
    EXPECT_FALSE(placed.OrderId);
    ASSERT_EQ(m_broker.PendingTickets(m_a).size(), 1U);
    EXPECT_EQ(m_broker.FillPending(), 1U);
    EXPECT_EQ(m_platformA->QueryOpenOrders({}).size(), 1U);

    // Scripts are used up; the next submit is ordinary.
    EXPECT_EQ(m_platformA->PlaceOrder(Market(OrderSide::Buy), {}).Status, BrokerOrderSubmitStatus::Submitted);

    // A symbol without a price cannot be traded.
    const auto noPrice = m_platformA->PlaceOrder(
        OrderSubmitRequest{.Symbol = Symbol("GBPUSD"), .Side = OrderSide::Buy, .Volume = D("0.10")}, {});
    EXPECT_EQ(noPrice.Status, BrokerOrderSubmitStatus::Rejected);
    // A blank reason is refused when the script is queued, not when a later submit would use it.
    EXPECT_THROW(m_broker.RejectNextSubmit(m_a, " "), Norv::Base::ArgumentException);
}

// Here the submit itself succeeds and hands out a ticket, and the refusal comes afterwards as an
// event. A scripted submit rejection, by contrast, is answered at once without a ticket.
TEST_F(SimulatedBrokerTests, RejectedAfterSubmitRaisesARejectedEventAndNeverOpens) {
    Recorder a(*m_platformA);
    const OrderId ticket = *m_platformA->PlaceOrder(Market(OrderSide::Buy), {}).OrderId;
    m_broker.RejectOrder(m_a, ticket, "No money");

    const auto events = a.OrderEvents();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].OrderId, ticket);
    EXPECT_EQ(events[0].Kind, OrderEventKind::Rejected);
    EXPECT_EQ(events[0].Message, "No money");
    // The rejected ticket has left the pending orders, so the bulk fill passes over it, while
    // filling it by name is an error and throws.
    EXPECT_EQ(m_broker.FillPending(), 0U);
    EXPECT_EQ(m_platformA->CloseOrder(CloseAll(ticket), {}).Status, CloseOrderStatus::OrderNotFound);
    EXPECT_THROW(m_broker.Fill(m_a, ticket), Norv::Base::InvalidOperationException);
}

TEST_F(SimulatedBrokerTests, PartialCloseLeavesTheRestOpenUnderTheSameTicket) {
    const OrderId ticket = Open(m_a, OrderSide::Buy, "0.10");  // at 1.10020
    m_broker.SetQuote(m_a, m_eurusd, D("1.10120"), D("1.10140"));
    // The request below asks for the full volume, and this script cuts it to 0.04. It applies to
    // one close, so the later closes go by their own requests.
    m_broker.PartiallyCloseNext(m_a, D("0.04"));

    const auto part = m_platformA->CloseOrder(CloseAll(ticket), {});
    EXPECT_EQ(part.Status, CloseOrderStatus::PartiallyClosed);
    EXPECT_EQ(part.ClosedVolume, D("0.04"));
    EXPECT_EQ(part.ClosePrice, D("1.10120"));
    // Profit is counted on the part closed: (1.10120 - 1.10020) x 0.04 x 100000 = 4.
    EXPECT_EQ(part.Profit, D("4"));
    auto open = m_platformA->QueryOpenOrders({});
    ASSERT_EQ(open.size(), 1U);
    EXPECT_EQ(open[0].OrderId, ticket);
    EXPECT_EQ(open[0].Volume, D("0.06"));

    // A request for a volume closes that much; the last close takes the remainder.
    const auto second = m_platformA->CloseOrder(CloseOrderRequest{.OrderId = ticket, .Volume = D("0.01")}, {});
    EXPECT_EQ(second.Status, CloseOrderStatus::PartiallyClosed);
    EXPECT_EQ(second.ClosedVolume, D("0.01"));
    const auto rest = m_platformA->CloseOrder(CloseAll(ticket), {});
    EXPECT_EQ(rest.Status, CloseOrderStatus::Closed);
    // What is left after two partial closes: 0.10 - 0.04 - 0.01 = 0.05.
    EXPECT_EQ(rest.ClosedVolume, D("0.05"));
    EXPECT_EQ(rest.Profit, D("5"));
    const auto order = m_broker.FindOrder(m_a, ticket);
    EXPECT_EQ(order->ClosedVolume, D("0.10"));
    // The order adds up the profit of its parts, 4 + 1 + 5 = 10, the same as one close of 0.10 at
    // this price. RequestedVolume keeps the original size.
    EXPECT_EQ(order->RealisedProfit, D("10"));
    EXPECT_EQ(order->RequestedVolume, D("0.10"));
    EXPECT_TRUE(m_platformA->QueryOpenOrders({}).empty());
}

TEST_F(SimulatedBrokerTests, FailedClosesLeaveThePositionOpen) {
    const OrderId ticket = Open(m_a, OrderSide::Sell);
    struct Case {
        CloseOrderStatus Status;
        std::optional<std::string> Message;
    };
    const std::vector<Case> cases{{CloseOrderStatus::Rejected, "Trade context busy"},
                                  {CloseOrderStatus::Rejected, std::nullopt},
                                  {CloseOrderStatus::Timeout, std::nullopt},
                                  {CloseOrderStatus::Disconnected, std::nullopt},
                                  {CloseOrderStatus::OrderNotFound, std::nullopt}};
    // All five failures are queued first and then met in the same order, so the second loop can
    // compare each answer with its own case.
    for (const auto& c : cases) m_broker.FailNextClose(m_a, c.Status, c.Message);
    for (const auto& c : cases) {
        SCOPED_TRACE(ToString(c.Status));
        const auto result = m_platformA->CloseOrder(CloseAll(ticket), {});
        EXPECT_EQ(result.Status, c.Status);
        if (c.Status == CloseOrderStatus::Rejected) {
            // A rejection scripted without a message gets this default text. For the other
            // statuses the message is not checked.
            EXPECT_EQ(result.Message, c.Message.value_or("Close rejected."));
        }
        EXPECT_FALSE(result.ClosedVolume);
        // The position stays open after each failure, even when the answer was OrderNotFound: the
        // script changes the answer and not the broker's books.
        EXPECT_EQ(m_platformA->QueryOpenOrders({}).size(), 1U);
    }
    EXPECT_EQ(m_platformA->CloseOrder(CloseAll(ticket), {}).Status, CloseOrderStatus::Closed);
    // Closed is a success, so it cannot be scripted as a failure.
    EXPECT_THROW(m_broker.FailNextClose(m_a, CloseOrderStatus::Closed), Norv::Base::ArgumentException);
}

TEST_F(SimulatedBrokerTests, BrokerClosesRaiseClosedEventsWithTheirReason) {
    Recorder a(*m_platformA);
    const OrderId stopped = Open(m_a, OrderSide::Buy);      // at ask 1.10020
    const OrderId liquidated = Open(m_a, OrderSide::Sell);  // at bid 1.10000
    m_clock->Advance(TimeSpan::FromSeconds(5));
    // The buy will close at this bid: (1.09900 - 1.10020) x 0.10 x 100000 = -12. The sell is
    // closed after the next quote, at its ask: (1.10000 - 1.11020) x 0.10 x 100000 = -102.
    m_broker.SetQuote(m_a, m_eurusd, D("1.09900"), D("1.09920"));

    m_broker.CloseByBroker(m_a, stopped, OrderCloseReason::StopLoss);
    m_broker.SetQuote(m_a, m_eurusd, D("1.11000"), D("1.11020"));
    m_broker.CloseByBroker(m_a, liquidated, OrderCloseReason::Liquidation);

    // This copy must outlive the pointers taken into it below and must not be changed while they
    // are in use.
    const auto events = a.All();
    // Two fills, the stop-loss close, then the liquidation as an order event and a liquidation event.
    std::vector<const PlatformEvent*> orderSide;
    for (const auto& e : events) {
        // Setting a quote may publish events of its own; they are filtered out so that the
        // positions checked below depend on order activity alone.
        if (!e.Is<PlatformEvent::Quote>()) orderSide.push_back(&e);
    }
    ASSERT_EQ(orderSide.size(), 5U);
    const OrderEvent& sl = orderSide[2]->As<PlatformEvent::Order>()->Event;
    EXPECT_EQ(sl.OrderId, stopped);
    EXPECT_EQ(sl.Kind, OrderEventKind::Closed);
    EXPECT_EQ(sl.Reason, OrderCloseReason::StopLoss);
    EXPECT_EQ(sl.Price, D("1.09900"));
    EXPECT_EQ(sl.Profit, D("-12"));
    EXPECT_EQ(sl.Volume, D("0.10"));
    EXPECT_EQ(sl.OccurredAt, m_clock->GetUtcNow());
    const OrderEvent& so = orderSide[3]->As<PlatformEvent::Order>()->Event;
    EXPECT_EQ(so.OrderId, liquidated);
    EXPECT_EQ(so.Reason, OrderCloseReason::Liquidation);
    EXPECT_EQ(so.Price, D("1.11020"));
    EXPECT_EQ(so.Profit, D("-102"));
    const auto* liquidation = orderSide[4]->As<PlatformEvent::Liquidation>();
    ASSERT_NE(liquidation, nullptr);
    // A liquidation is published twice, and both forms must carry the same order event, so a
    // listener to either one learns the same price and profit.
    EXPECT_EQ(liquidation->Event(), so);
    EXPECT_EQ(liquidation->AccountId(), m_a);

    EXPECT_TRUE(m_platformA->QueryOpenOrders({}).empty());
    EXPECT_EQ(m_broker.FindOrder(m_a, stopped)->CloseReason, OrderCloseReason::StopLoss);
    EXPECT_EQ(m_platformA->CloseOrder(CloseAll(stopped), {}).Status, CloseOrderStatus::OrderNotFound);
    EXPECT_THROW(m_broker.CloseByBroker(m_a, stopped, OrderCloseReason::Broker), Norv::Base::InvalidOperationException);
}

TEST_F(SimulatedBrokerTests, WhileTheConnectionIsDownEventsAreLostAndTheQueryShowsTheBrokersStateAfterwards) {
    Recorder a(*m_platformA);
    const OrderId closedAway = Open(m_a, OrderSide::Buy);
    const OrderId kept = Open(m_a, OrderSide::Sell);
    // Left unfilled on purpose, so that its fill can happen while the client is cut off.
    const OrderId pending = *m_platformA->PlaceOrder(Market(OrderSide::Buy, "0.20"), {}).OrderId;
    const std::size_t eventsBefore = a.All().size();

    m_broker.DropConnection(m_a);
    EXPECT_EQ(m_platformA->State(), PlatformConnectionState::Reconnecting);
    // A lost connection shows differently in each call: a submit is answered as Rejected, a close
    // as Disconnected, and a query throws because an empty list would read as no open orders.
    EXPECT_EQ(m_platformA->PlaceOrder(Market(OrderSide::Buy), {}).Status, BrokerOrderSubmitStatus::Rejected);
    EXPECT_EQ(m_platformA->CloseOrder(CloseAll(kept), {}).Status, CloseOrderStatus::Disconnected);
    EXPECT_THROW(m_platformA->QueryOpenOrders({}), PlatformException);

    // The broker goes on working while the client is away: one position is closed, the pending
    // order is filled, and the quote moves.
    m_broker.CloseByBroker(m_a, closedAway, OrderCloseReason::StopLoss);
    m_broker.FillPending();
    m_broker.SetQuote(m_a, m_eurusd, D("1.10010"), D("1.10030"));
    EXPECT_EQ(a.All().size(), eventsBefore);  // nothing reached the client
    EXPECT_EQ(m_platformB->QueryOpenOrders({}).size(), 0U);  // the other account is untouched

    m_broker.RegainConnection(m_a);
    // The drop and the return are each published once, in that order.
    EXPECT_EQ(a.States(),
              (std::vector{PlatformConnectionState::Reconnecting, PlatformConnectionState::Connected}));
    std::vector<OrderId> listed;
    for (const auto& order : m_platformA->QueryOpenOrders({})) listed.push_back(order.OrderId);
    EXPECT_EQ(listed, (std::vector{kept, pending}));  // the stop-loss close is found missing; the fill is found
    // The fill took the ask in force while the connection was down, 1.10020. The quote moved to
    // 1.10030 after that fill, so a price taken on reconnecting would differ.
    EXPECT_EQ(m_broker.FindOrder(m_a, pending)->OpenPrice, D("1.10020"));

    // A query failure scripted on the platform still comes first.
    m_platformA->EnqueueFailure(Norv::Testing::FakePlatformOperation::QueryOpenOrders,
                                PlatformException("query failed"));
    EXPECT_THROW(m_platformA->QueryOpenOrders({}), PlatformException);
    // The scripted failure is used up by one query, and the next one shows the two open orders
    // again.
    EXPECT_EQ(m_platformA->QueryOpenOrders({}).size(), 2U);
}

TEST_F(SimulatedBrokerTests, WithAFillDelayTheClockFillsSubmitsMadeOnOtherThreads) {
    Norv::Testing::RunWithDeadline([&] {
        Recorder a(*m_platformA), b(*m_platformB);
        // Set before the submits, so that both orders get a due time 200 ms after they were sent
        // and no Fill call is needed.
        m_broker.SetFillDelay(TimeSpan::FromMilliseconds(200));
        // Both legs sent at once, as the strategy does.
        std::jthread legA([&] { m_platformA->PlaceOrder(Market(OrderSide::Buy), {}); });
        std::jthread legB([&] { m_platformB->PlaceOrder(Market(OrderSide::Sell), {}); });
        // The clock must not move until the broker has both submits: an order arriving after the
        // advance would count its 200 ms from a later time. The joins below then make sure that
        // both calls have returned.
        m_broker.WaitForSubmits(m_a, 1);
        m_broker.WaitForSubmits(m_b, 1);
        legA.join();
        legB.join();

        // One millisecond short of the delay, so nothing may be filled yet. The quote then changes
        // before the last millisecond, which shows that the price is taken when the fill is due:
        // 1.10021, not 1.10020.
        m_clock->Advance(TimeSpan::FromMilliseconds(199));
        EXPECT_TRUE(a.OrderEvents().empty());
        m_broker.SetQuote(m_a, m_eurusd, D("1.10001"), D("1.10021"));
        m_clock->Advance(TimeSpan::FromMilliseconds(1));
        // Read straight after Advance with no waiting, so the fill and its event must have
        // happened inside that call.
        const auto events = a.OrderEvents();
        ASSERT_EQ(events.size(), 1U);
        EXPECT_EQ(events[0].Kind, OrderEventKind::Filled);
        EXPECT_EQ(events[0].Price, D("1.10021"));
        EXPECT_EQ(events[0].OccurredAt, m_clock->GetUtcNow());
        ASSERT_EQ(b.OrderEvents().size(), 1U);
        EXPECT_EQ(b.OrderEvents()[0].Price, D("1.10100"));

        // An order filled by hand before its time is not filled again.
        const OrderId early = *m_platformA->PlaceOrder(Market(OrderSide::Sell), {}).OrderId;
        m_broker.Fill(m_a, early);
        m_clock->Advance(TimeSpan::FromSeconds(1));
        // The timed fill and the fill by hand. The extra second goes well past the 200 ms at which
        // the second order would have been due.
        EXPECT_EQ(a.OrderEvents().size(), 2U);

        std::jthread closer([&] { m_platformA->CloseOrder(CloseAll(early), {}); });
        // Returns once the broker has counted one close on this account. The join then makes sure
        // the call has finished before the state is read.
        m_broker.WaitForCloses(m_a, 1);
        closer.join();
        EXPECT_EQ(m_broker.FindOrder(m_a, early)->State, SimulatedBroker::OrderState::Closed);
    });
}

TEST_F(SimulatedBrokerTests, ModifyStoresStopsOfOpenOrdersOnly) {
    const OrderId ticket = Open(m_a, OrderSide::Buy);
    const auto applied = m_platformA->ModifyOrderTpSl(
        ModifyOrderTpSlRequest{.OrderId = ticket, .TakeProfit = std::nullopt, .StopLoss = D("1.09500")}, {});
    EXPECT_EQ(applied.Status, ModifyOrderTpSlStatus::Applied);
    EXPECT_EQ(applied.AppliedStopLoss, D("1.09500"));
    // A side left without a value comes back without a value; the stop loss is applied on its own.
    EXPECT_FALSE(applied.AppliedTakeProfit);
    EXPECT_EQ(m_broker.FindOrder(m_a, ticket)->StopLoss, D("1.09500"));
    // No order with this ticket was opened here, so the answer is a status and not an exception.
    EXPECT_EQ(m_platformA->ModifyOrderTpSl(ModifyOrderTpSlRequest{.OrderId = OrderId("42")}, {}).Status,
              ModifyOrderTpSlStatus::OrderNotFound);
}

} // namespace
