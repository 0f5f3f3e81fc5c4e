/*
 * Exercises the fake platform that other tests use in place of a broker connection. Each test
 * builds its own instance, feeds it quotes, order events, states or scripted answers, and compares
 * what observers and callers got back. Results are read straight after the publishing call, so the
 * stream tests depend on observers being called before that call returns. The last test is the
 * exception: it holds calls on other threads and controls their order through a door object.
 */
#include "Norv/Testing/FakePlatform.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Norv::Vorerev::Platforms::Abstractions;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Testing::FakePlatform;
using Norv::Testing::FakePlatformOperation;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::PlatformException;
using Norv::Vorerev::Core::Symbol;

const AccountId A1(std::string("A1"));
const Symbol Gold(std::string("XAUUSD"));

// Everything observed, in arrival order, as text.
struct Journal {
    std::mutex Mutex;
    std::vector<std::string> Lines;
    void Add(std::string line) {
        std::lock_guard lock(Mutex);
        Lines.push_back(std::move(line));
    }
    // Empties the list while reading it, under the same lock as Add, so each check sees only the
    // lines that arrived since the previous one.
    std::vector<std::string> Take() {
        std::lock_guard lock(Mutex);
        return std::exchange(Lines, {});
    }
};

// Liquidation is the fallback, not a tested case: a newly added event case would also be reported
// under that name until it gets its own branch.
std::string CaseName(const PlatformEvent& event) {
    if (event.Is<PlatformEvent::AccountUpdate>()) return "AccountUpdate";
    if (event.Is<PlatformEvent::Order>()) return "Order";
    if (event.Is<PlatformEvent::Quote>()) return "Quote";
    return "Liquidation";
}

// The ask is derived as the bid plus 1, so a bid of 2000.5 gives an ask of 2001.5.
QuoteTick Tick(const char* bid, Instant at) {
    return QuoteTick{.Symbol = Gold, .Bid = Decimal::Parse(bid), .Ask = Decimal::Parse(bid) + Decimal(1), .Time = at};
}

// Both observers write to one journal, so the order of its lines shows which of them was called
// first for the same quote.
TEST(PlatformStreamTests, QuoteReachesEventsBeforeTheQuoteObserver) {
    FakePlatform platform(A1, PlatformConnectionState::Connected);
    Journal journal;
    auto events = platform.Events().Subscribe([&](const PlatformEvent& e) {
        journal.Add("event " + CaseName(e) + " " + e.OccurredAt().ToRoundTrip());
    });
    auto quotes = platform.SubscribeQuotes(Gold, [&](const QuoteTick& t) { journal.Add("quote " + t.Bid.ToString()); });
    const Instant at = Instant::FromUtc(2024, 1, 1, 9, 30);
    platform.PublishQuote(Tick("2000.5", at));
    // This quote is for a symbol nobody subscribed to. It still reaches the event stream but adds
    // no "quote" line, which is why the expected list has two events and one quote.
    platform.PublishQuote(QuoteTick{.Symbol = Symbol(std::string("EURUSD")), .Time = at});
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"event Quote 2024-01-01T09:30:00.0000000+00:00", "quote 2000.5",
                                                        "event Quote 2024-01-01T09:30:00.0000000+00:00"}));
    // After the handle is disposed the observer hears nothing, while Events still carries quotes.
    quotes.Dispose();
    platform.PublishQuote(Tick("2001", at));
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"event Quote 2024-01-01T09:30:00.0000000+00:00"}));
    EXPECT_TRUE(platform.ActiveQuoteSubscriptions().empty());
}

// A single published order event can produce two stream events, the order first and the
// liquidation after it. Other closes and fills produce the order alone.
TEST(PlatformStreamTests, LiquidationCloseIsFollowedByALiquidationCase) {
    FakePlatform platform(A1, PlatformConnectionState::Connected);
    Journal journal;
    auto events = platform.Events().Subscribe([&](const PlatformEvent& e) { journal.Add(CaseName(e)); });
    struct Case {
        const char* Name;
        OrderEventKind Kind;
        std::optional<OrderCloseReason> Reason;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"liquidation close", OrderEventKind::Closed, OrderCloseReason::Liquidation, {"Order", "Liquidation"}},
        {"stop-loss close", OrderEventKind::Closed, OrderCloseReason::StopLoss, {"Order"}},
        {"fill", OrderEventKind::Filled, std::nullopt, {"Order"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        platform.PublishOrderEvent(OrderEvent{.OrderId = OrderId(std::string("1")), .Kind = c.Kind, .Reason = c.Reason});
        // Take also clears the journal, so the lines of one case do not leak into the next.
        EXPECT_EQ(journal.Take(), c.Expected);
    }
}

TEST(PlatformStreamTests, ConnectionStatesDoNotReplayTheCurrentState) {
    FakePlatform platform(A1, PlatformConnectionState::Disconnected);
    std::vector<PlatformConnectionState> seen;
    // The state changes before anyone subscribes, so a stream that replayed its latest value would
    // put Connected into the list at once.
    platform.SetState(PlatformConnectionState::Connected);
    auto subscription = platform.ConnectionStates().Subscribe([&](PlatformConnectionState s) { seen.push_back(s); });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(platform.State(), PlatformConnectionState::Connected);  // read it, it is not replayed
    platform.SetState(PlatformConnectionState::Connected);            // no change, nothing published
    platform.SetState(PlatformConnectionState::Reconnecting);
    platform.PublishState(PlatformConnectionState::Reconnecting);     // a repeated report, on demand
    // Disconnecting publishes one state, while connecting publishes two, Connecting and then
    // Connected. With the two Reconnecting reports above that makes the five entries expected
    // below.
    platform.Disconnect({});
    platform.Connect({});
    EXPECT_EQ(seen, (std::vector<PlatformConnectionState>{
                        PlatformConnectionState::Reconnecting, PlatformConnectionState::Reconnecting,
                        PlatformConnectionState::Disconnected, PlatformConnectionState::Connecting,
                        PlatformConnectionState::Connected}));
}

TEST(PlatformStreamTests, RoundTripAndAddressShowOnlyWhileConnected) {
    FakePlatform platform(A1, PlatformConnectionState::Connected);
    platform.SetNetworkRtt(TimeSpan::FromMilliseconds(42));
    platform.SetConnectedAddress("10.0.0.1:443");
    struct Case {
        PlatformConnectionState State;
        bool Shown;
    };
    // The round trip and the address are set once, before the loop. Returning to Connected in the
    // last row shows that the other states hide the values and do not erase them.
    const Case cases[] = {{PlatformConnectionState::Connected, true},
                          {PlatformConnectionState::Reconnecting, false},
                          {PlatformConnectionState::Connecting, false},
                          {PlatformConnectionState::Disconnected, false},
                          {PlatformConnectionState::Connected, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ToString(c.State));
        platform.SetState(c.State);
        EXPECT_EQ(platform.LastNetworkRtt().has_value(), c.Shown);
        EXPECT_EQ(platform.ConnectedAddress().has_value(), c.Shown);
    }
    EXPECT_EQ(platform.LastNetworkRtt(), TimeSpan::FromMilliseconds(42));
}

// Without a connection the calls fail in different ways, and callers must handle each: subscribing
// and querying throw, order calls return a status, and the profit calculation returns no value.
TEST(PlatformStreamTests, QuoteSubscriptionAndOrderCallsNeedAConnection) {
    FakePlatform platform(A1, PlatformConnectionState::Reconnecting);
    EXPECT_THROW(platform.SubscribeQuotes(Gold, [](const QuoteTick&) {}), PlatformException);
    // The order operations answer as not connected; only the queries throw.
    const auto sent = platform.PlaceOrder(OrderSubmitRequest{.Symbol = Gold}, {});
    EXPECT_EQ(sent.Status, BrokerOrderSubmitStatus::Rejected);
    EXPECT_FALSE(sent.OrderId.has_value());
    // Closing and modifying have their own Disconnected status, whereas placing an order reports a
    // plain Rejected without an order id.
    EXPECT_EQ(platform.CloseOrder(CloseOrderRequest{}, {}).Status, CloseOrderStatus::Disconnected);
    EXPECT_EQ(platform.ModifyOrderTpSl(ModifyOrderTpSlRequest{}, {}).Status, ModifyOrderTpSlStatus::Disconnected);
    EXPECT_THROW(platform.QueryOpenOrders({}), PlatformException);
    EXPECT_EQ(platform.CalculateOrderProfit(Gold, OrderSide::Buy, Decimal(1), Decimal(1), Decimal(2)), std::nullopt);
    // The refused calls are still recorded.
    EXPECT_EQ(platform.PlaceOrderRequests().size(), 1u);
    // The request list records the attempt although the subscription threw; the active list below
    // stays empty because nothing was set up.
    EXPECT_EQ(platform.QuoteSubscriptionRequests(), std::vector<Symbol>{Gold});
    EXPECT_TRUE(platform.ActiveQuoteSubscriptions().empty());
}

// Disposal may be repeated: the second call is counted, but it does not complete the streams
// again, so the total is 3 and not 6.
TEST(PlatformStreamTests, DisposeCompletesAllThreeStreams) {
    FakePlatform platform(A1, PlatformConnectionState::Connected);
    int completed = 0;
    auto states = platform.ConnectionStates().Subscribe([](PlatformConnectionState) {}, {}, [&] { ++completed; });
    auto events = platform.Events().Subscribe([](const PlatformEvent&) {}, {}, [&] { ++completed; });
    auto refreshed = platform.SymbolsRefreshed().Subscribe([](const Unit&) {}, {}, [&] { ++completed; });
    platform.Dispose();
    platform.Dispose();
    // One completion comes from each of the three subscriptions above, which all share this
    // counter.
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(platform.EventObserverCount(), 0u);
    EXPECT_EQ(platform.DisposeCount(), 2u);
}

TEST(PlatformStreamTests, RefreshLoadsSymbolsIgnoringCaseAndSignalsOnce) {
    FakePlatform platform(A1, PlatformConnectionState::Connected);
    platform.SetBrokerSymbols({PlatformSymbolInfo{.Symbol = Gold, .Digits = 2}});
    int signals = 0;
    auto refreshed = platform.SymbolsRefreshed().Subscribe([&](const Unit&) { ++signals; });
    // Setting the broker's symbols only prepares what a refresh will load; until then the
    // platform's own table stays empty.
    EXPECT_TRUE(platform.Symbols()->empty());
    platform.RefreshSymbols({});
    EXPECT_EQ(signals, 1);
    const auto symbols = platform.Symbols();
    // The symbol was given in upper case and is found here in lower case and below in mixed case.
    // The count is asserted first because the lookup with at would throw on a missing key.
    ASSERT_EQ(symbols->count("xauusd"), 1u);
    EXPECT_EQ(symbols->at("XauUsd").Digits, 2);
}

// Results and failures for one operation share a single queue, so a thrown failure can be scripted
// between two answers. Once the queue is used up, calls get the computed answer.
TEST(FakePlatformTests, ScriptedAnswersComeFirstInFirstOutThenTheHandler) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2024, 6, 1, 12));
    FakePlatform platform(A1, PlatformConnectionState::Connected, clock);
    const Instant at = clock->GetUtcNow();
    platform.EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Rejected("No money", at));
    platform.EnqueueFailure(FakePlatformOperation::PlaceOrder, PlatformException("Order client is not connected."));
    platform.EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Unknown("Timed out", at));
    const OrderSubmitRequest request{.Symbol = Gold, .Side = OrderSide::Sell, .Volume = Decimal::Parse("0.10"),
                                     .Price = Decimal(2000)};

    EXPECT_EQ(platform.PlaceOrder(request, {}).Status, BrokerOrderSubmitStatus::Rejected);
    EXPECT_THROW(platform.PlaceOrder(request, {}), PlatformException);
    EXPECT_EQ(platform.PlaceOrder(request, {}).Status, BrokerOrderSubmitStatus::Unknown);
    // The three scripted entries are gone by now, so this is the default answer: accepted, filled
    // at the requested price of 2000 and stamped with the manual clock's time.
    const auto filled = platform.PlaceOrder(request, {});
    EXPECT_EQ(filled.Status, BrokerOrderSubmitStatus::Submitted);
    EXPECT_TRUE(filled.OrderId.has_value());
    EXPECT_EQ(filled.FilledPrice, Decimal(2000));
    EXPECT_EQ(filled.OccurredAt, at);
    // Default answers give a different order id per call, even for an identical request.
    EXPECT_NE(platform.PlaceOrder(request, {}).OrderId, filled.OrderId);

    // Three scripted calls and two default ones make five; the call that threw is counted and
    // recorded too.
    EXPECT_EQ(platform.CallCount(FakePlatformOperation::PlaceOrder), 5u);
    EXPECT_EQ(platform.PlaceOrderRequests(), std::vector<OrderSubmitRequest>(5, request));

    // A handler builds its answer from the request, here by putting the order id into the message.
    platform.SetCloseHandler([](const CloseOrderRequest& close) {
        return CloseOrderResult::Rejected("Ticket " + close.OrderId.ToString() + " locked", Instant::UnixEpoch());
    });
    EXPECT_EQ(platform.CloseOrder(CloseOrderRequest{.OrderId = OrderId(std::string("77"))}, {}).Message, "Ticket 77 locked");
}

TEST(FakePlatformTests, ABlockedCallWaitsForReleaseOrItsToken) {
    // The body waits on a door and on other threads, so it runs under the deadline helper.
    Norv::Testing::RunWithDeadline([] {
        FakePlatform platform(A1, PlatformConnectionState::Connected);
        auto door = platform.Block(FakePlatformOperation::CloseOrder);
        std::optional<CloseOrderResult> result;
        // This call gets an empty token, so no stop request can end it and only opening the door
        // lets it through. Its volume of 1 comes back later as the closed volume.
        std::jthread released([&] { result = platform.CloseOrder(CloseOrderRequest{.Volume = Decimal(1)}, {}); });
        bool cancelled = false;
        // A jthread passes its own stop token to a callable that accepts one, so request_stop on
        // this thread reaches the blocked call.
        std::jthread abandoned([&](std::stop_token token) {
            try {
                platform.CloseOrder(CloseOrderRequest{}, token);
            } catch (const Norv::Base::OperationCanceledException&) {
                cancelled = true;
            }
        });
        // Both calls must be held before the test goes on. Otherwise the stop request could come
        // before the second call has entered, and the held count below would depend on thread
        // timing.
        door->WaitUntilEntered(2);
        EXPECT_EQ(door->HeldCount(), 2u);
        abandoned.request_stop();
        // Joining first makes it legal to read the plain bool that the other thread writes.
        abandoned.join();
        EXPECT_TRUE(cancelled);
        // Cancelling one held call must leave the other one waiting at the door.
        EXPECT_FALSE(result.has_value());
        door->Release();
        // The result is written by the other thread without a lock, so it may be read only after
        // this join.
        released.join();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->Status, CloseOrderStatus::Closed);
        EXPECT_EQ(result->ClosedVolume, Decimal(1));
        // Later calls pass straight through the open door.
        EXPECT_EQ(platform.CloseOrder(CloseOrderRequest{}, {}).Status, CloseOrderStatus::Closed);
        // The cancelled call counts as well: one released, one cancelled and one made after the
        // door was open.
        EXPECT_EQ(platform.CloseRequests().size(), 3u);
    });
}

} // namespace
