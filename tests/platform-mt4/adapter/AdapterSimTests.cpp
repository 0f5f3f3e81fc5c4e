#include "AdapterFixture.h"

#include "Norv/Vorerev/Core/PlatformException.h"

#include "VorerevAPI/MT4Server/ServerException.h"
#include "VorerevAPI/MT4Server/ServerTimeoutException.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>


#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

namespace Norv::Mt4AdapterTesting {
namespace {

using namespace Vorerev::Platforms::Mt4;
using Vorerev::Platforms::Abstractions::CloseOrderRequest;
using Vorerev::Platforms::Abstractions::CloseOrderStatus;
using Vorerev::Platforms::Abstractions::ModifyOrderTpSlRequest;
using Vorerev::Platforms::Abstractions::ModifyOrderTpSlStatus;
using Vorerev::Platforms::Abstractions::OrderEventKind;
using Vorerev::Platforms::Abstractions::OrderSide;
using Vorerev::Platforms::Abstractions::OrderType;

Mt4OrderSubmitRequest Market(const char* symbol, OrderSide side, const char* volume) {
    Mt4OrderSubmitRequest request;
    request.Symbol = Vorerev::Core::Symbol(symbol);
    request.Side = side;
    request.Volume = D(volume);
    request.RequestedAt = Base::Instant::FromUtc(2024, 1, 3, 10);
    return request;
}

std::vector<OrderUpdated> OrderEvents(const std::vector<Mt4Notification>& items) {
    std::vector<OrderUpdated> events;
    for (const auto& item : items) {
        if (const auto* order = std::get_if<OrderUpdated>(&item)) events.push_back(*order);
    }
    return events;
}

std::size_t CountAccountUpdates(const std::vector<Mt4Notification>& items) {
    return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](const Mt4Notification& n) {
        return std::holds_alternative<AccountUpdated>(n);
    }));
}

TEST(Mt4AdapterConnectTest, RefusesBadArgumentsBeforeAnyNetworkWork) {
    AdapterSim sim;
    const auto accepted = sim.Server->AcceptedCount();
    struct Case {
        std::string Server, Login;
        std::optional<std::string> Password;
        const char* Param;
    };
    const Case cases[] = {{" ", "1001", "pw", "server"}, {sim.Address(), "", "pw", "login"},
                          {sim.Address(), "1001", std::nullopt, "plaintextPassword"},
                          {sim.Address(), "1001", "", "plaintextPassword"}};
    for (const auto& c : cases) {
        try {
            sim.Adapter->Connect(c.Server, c.Login, c.Password, TimeSpan::FromSeconds(5), {});
            ADD_FAILURE() << c.Param;
        } catch (const Base::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), c.Param);
        }
    }
    EXPECT_THROW(sim.Adapter->Connect(sim.Address(), "4294967296", "pw", TimeSpan::FromSeconds(5), {}),
                 Base::OverflowException);
    EXPECT_THROW(sim.Adapter->Connect(sim.Address(), "10x1", "pw", TimeSpan::FromSeconds(5), {}), Base::FormatException);
    EXPECT_EQ(sim.Server->AcceptedCount(), accepted);
}

TEST(Mt4AdapterConnectTest, ConnectsWithBlanksAroundLoginAndReportsAliveness) {
    AdapterSim sim;
    EXPECT_FALSE(sim.Adapter->IsConnectionAlive(TimeSpan::FromSeconds(45)));
    sim.Adapter->Connect(sim.Address(), "  1001 ", std::string(Password), TimeSpan::FromSeconds(5), {});
    EXPECT_TRUE(sim.Adapter->IsConnectionAlive(TimeSpan::FromSeconds(45)));  // no quote yet

    Recorder<Mt4QuoteFrame> frames;
    auto subscription = sim.Adapter->SubscribeQuotes("EURUSD", [&](const Mt4QuoteFrame& f) { frames.Add(f); });
    sim.Server->SetQuote("EURUSD", D("1.1"), D("1.1002"));
    ASSERT_TRUE(frames.WaitCount(1));
    sim.Clock->Advance(TimeSpan::FromSeconds(44));
    EXPECT_TRUE(sim.Adapter->IsConnectionAlive(TimeSpan::FromSeconds(45)));
    sim.Clock->Advance(TimeSpan::FromSeconds(1));
    EXPECT_FALSE(sim.Adapter->IsConnectionAlive(TimeSpan::FromSeconds(45)));  // strictly less than the silence

    sim.Adapter->Disconnect({});
    sim.Adapter->Disconnect({});  // finds nothing, only clears the cache
    EXPECT_FALSE(sim.Adapter->IsConnectionAlive(TimeSpan::FromSeconds(45)));
    EXPECT_FALSE(sim.Adapter->TryReadCachedQuote("EURUSD", false).has_value());
    try {
        sim.Adapter->QueryOpenOrders({});
        FAIL();
    } catch (const Vorerev::Core::PlatformException& e) {
        EXPECT_EQ(e.Message(), "MT4 quote client is not connected.");
    }
}

TEST(Mt4AdapterConnectTest, FailedConnectKeepsPublishedClientsAndDisconnectsTheNewOne) {
    AdapterSim sim;
    sim.Connect();
    EXPECT_THROW(sim.Adapter->Connect(sim.Address(), "1001", std::string("wrong"), TimeSpan::FromSeconds(5), {}),
                 VorerevAPI::MT4Server::ServerException);
    EXPECT_EQ(sim.Adapter->QueryOpenOrders({}).size(), 0u);  // the first connection still serves
    EXPECT_TRUE(sim.Server->WaitForConnectionCount(1, std::chrono::seconds(30))) << sim.Server->ConnectionCount();
}

TEST(Mt4AdapterConnectTest, DisconnectEventAndSyntheticDisconnectArePublished) {
    AdapterSim sim;
    Recorder<Mt4Notification> notes;
    auto subscription = sim.Adapter->Notifications().Subscribe([&](const Mt4Notification& n) { notes.Add(n); });
    sim.Connect();
    sim.Adapter->PublishSyntheticDisconnect("no quotes for 45s");
    sim.Server->DropConnections();
    ASSERT_TRUE(notes.WaitCount(2));
    const auto items = notes.Items();
    EXPECT_EQ(items[0], Mt4Notification(Disconnected{sim.Clock->GetUtcNow(), "synthetic:no quotes for 45s"}));
    EXPECT_EQ(std::get<Disconnected>(items[1]).Reason, "VorerevAPI::MT4Server::DisconnectEventArgs");
}

TEST(Mt4AdapterConnectTest, ConnectingAgainDetachesTheOldConnectionSoEventsComeOnce) {
    AdapterSim sim;
    Recorder<Mt4Notification> notes;
    auto subscription = sim.Adapter->Notifications().Subscribe([&](const Mt4Notification& n) { notes.Add(n); });
    sim.Connect();
    sim.Connect();  // no disconnect first: the first clients are detached and disconnected
    const auto sent = sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.10"), TimeSpan::FromSeconds(5), {});
    ASSERT_TRUE(sent.Submitted) << sent;
    // The order update and the send's progress report one fill, published once; a still attached
    // first connection would add a second order update and with it a second account update.
    const auto fills = [](const std::vector<Mt4Notification>& items, const std::string& ticket) {
        const auto events = OrderEvents(items);
        return std::count_if(events.begin(), events.end(), [&](const auto& e) {
            return e.Event.Kind == OrderEventKind::Filled && e.Event.OrderId.ToString() == ticket;
        });
    };
    // A second order as a marker: what the first one caused has been handled before its fill.
    const auto marker = sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.01"), TimeSpan::FromSeconds(5), {});
    ASSERT_TRUE(marker.Submitted) << marker;
    ASSERT_TRUE(notes.WaitFor([&](const auto& items) { return fills(items, *marker.BrokerOrderId) >= 1; }));
    ASSERT_TRUE(notes.WaitFor([](const auto& items) { return CountAccountUpdates(items) >= 2; }));
    EXPECT_EQ(fills(notes.Items(), *sent.BrokerOrderId), 1);
    EXPECT_EQ(CountAccountUpdates(notes.Items()), 2u) << "one per order update";
    EXPECT_EQ(sim.Adapter->QueryOpenOrders({}).size(), 2u);
}

TEST(Mt4AdapterQuotesTest, FanOutCacheAndSubscriptionsSurviveAReconnect) {
    AdapterSim sim;
    sim.Connect();
    Recorder<Mt4QuoteFrame> frames;
    auto subscription = sim.Adapter->SubscribeQuotes("EURUSD", [&](const Mt4QuoteFrame& f) { frames.Add(f); });
    sim.Server->SetQuote("EURUSD", D("1.10010"), D("1.10030"));
    ASSERT_TRUE(frames.WaitCount(1));
    const auto first = frames.Items().front();
    EXPECT_EQ(first.Symbol, "EURUSD");
    EXPECT_EQ(first.Bid, D("1.1001"));
    EXPECT_EQ(first.Ask, D("1.1003"));
    EXPECT_EQ(first.Time, sim.Clock->GetUtcNow());
    // The cache is written after the fan-out; a later quote on the same event thread proves it done.
    Recorder<Mt4QuoteFrame> flush;
    auto gold = sim.Adapter->SubscribeQuotes("XAUUSD", [&](const Mt4QuoteFrame& f) { flush.Add(f); });
    sim.Server->SetQuote("XAUUSD", D("2300.10"), D("2300.40"));
    ASSERT_TRUE(flush.WaitCount(1));
    // The cache answers in any letter case.
    ASSERT_TRUE(sim.Adapter->TryReadCachedQuote("eurusd", true).has_value());
    EXPECT_EQ(sim.Adapter->TryReadCachedQuote("eurusd", true)->Bid, 1.1001);
    sim.Clock->Advance(TimeSpan::FromSeconds(5));
    EXPECT_TRUE(sim.Adapter->TryReadCachedQuote("EURUSD", true).has_value());  // 5 s is still fresh
    sim.Clock->Advance(TimeSpan::FromTicks(1));
    EXPECT_FALSE(sim.Adapter->TryReadCachedQuote("EURUSD", true).has_value());
    EXPECT_TRUE(sim.Adapter->TryReadCachedQuote("EURUSD", false).has_value());

    // The server drops us; the adapter is reconnected as the platform would.
    Recorder<Mt4Notification> notes;
    auto watch = sim.Adapter->Notifications().Subscribe([&](const Mt4Notification& n) {
        if (std::holds_alternative<Disconnected>(n)) notes.Add(n);
    });
    sim.Server->DropConnections();
    ASSERT_TRUE(notes.WaitCount(1));
    EXPECT_FALSE(sim.Adapter->IsConnectionAlive(TimeSpan::FromSeconds(45)));
    sim.Adapter->Disconnect({});
    sim.Connect();
    sim.Server->SetQuote("EURUSD", D("1.10050"), D("1.10070"));
    ASSERT_TRUE(frames.WaitCount(2));
    EXPECT_EQ(frames.Items().back().Bid, D("1.1005"));
}

TEST(Mt4AdapterQuotesTest, AccountUpdatesRideQuotesAtMostEvery200Ms) {
    AdapterSim sim;
    sim.Connect();
    Recorder<Mt4Notification> notes;
    auto subscription = sim.Adapter->Notifications().Subscribe([&](const Mt4Notification& n) { notes.Add(n); });
    Recorder<Mt4QuoteFrame> frames;
    // The subscriber moves the clock before the adapter decides on the account update of that quote.
    auto quotes = sim.Adapter->SubscribeQuotes("EURUSD", [&](const Mt4QuoteFrame& f) {
        sim.Clock->Advance(TimeSpan::FromMilliseconds(50));
        frames.Add(f);
    });
    const auto start = sim.Clock->GetUtcNow();
    for (int i = 1; i <= 9; ++i) {
        sim.Server->SetQuote("EURUSD", D("1.1") + Decimal(i) * D("0.00001"), D("1.1003"));
        ASSERT_TRUE(frames.WaitCount(static_cast<std::size_t>(i)));
    }
    ASSERT_TRUE(notes.WaitFor([](const auto& items) { return CountAccountUpdates(items) >= 3; }));
    // One more quote handled on the same event thread proves the ninth is done.
    Recorder<Mt4QuoteFrame> flush;
    auto gold = sim.Adapter->SubscribeQuotes("XAUUSD", [&](const Mt4QuoteFrame& f) { flush.Add(f); });
    sim.Server->SetQuote("XAUUSD", D("2300.10"), D("2300.40"));
    ASSERT_TRUE(flush.WaitCount(1));
    std::vector<Base::Instant> times;
    for (const auto& n : notes.Items()) {
        if (const auto* update = std::get_if<AccountUpdated>(&n)) times.push_back(update->OccurredAt);
    }
    const std::vector<Base::Instant> expected{start + TimeSpan::FromMilliseconds(50),
                                              start + TimeSpan::FromMilliseconds(250),
                                              start + TimeSpan::FromMilliseconds(450)};
    EXPECT_EQ(times, expected);
    const auto info = std::get<AccountUpdated>(notes.Items().front()).Info;
    EXPECT_EQ(info.Balance, Vorerev::Core::Money(D("10000"), "USD"));
    EXPECT_EQ(info.Leverage, 100);
    EXPECT_TRUE(info.BaseCurrencyKnown);
    EXPECT_EQ(info.MarginLevel, Decimal());  // no margin used
    EXPECT_FALSE(info.AccountId.Value.has_value());
    ASSERT_FALSE(sim.Logger->ByEventId(2105).empty());
    EXPECT_EQ(sim.Logger->ByEventId(2105).front().Message,
              "MT4 AccountUpdate emitted for login 1001: balance=10000.00 equity=10050.00 margin=0.00 forced=False.");
}

// A link that has carried no quote since the connect is alive for the window, then only while
// it answers a ping: a quiet market passes, a login that hears nothing does not.
TEST(Mt4AdapterConnectTest, ALinkWithoutQuotesIsAskedForAnAnswerOnceTheWindowHasPassed) {
    AdapterSim sim;
    sim.Connect();
    const auto window = TimeSpan::FromSeconds(45);
    const auto answered = [&] { return sim.Logger->Containing("but answers a ping").size(); };
    const auto unanswered = [&] { return sim.Logger->Containing("left a ping unanswered").size(); };
    sim.Clock->Advance(TimeSpan::FromSeconds(44));
    EXPECT_TRUE(sim.Adapter->IsConnectionAlive(window));
    EXPECT_EQ(answered(), 0u) << "not asked within the window";
    sim.Clock->Advance(TimeSpan::FromSeconds(1));
    EXPECT_TRUE(sim.Adapter->IsConnectionAlive(window));
    EXPECT_EQ(answered(), 1u);
    sim.Server->SetZombie(true);  // the feed stops, requests are still answered
    EXPECT_TRUE(sim.Adapter->IsConnectionAlive(window));
    EXPECT_EQ(answered(), 2u);

    sim.Server->SetBlackHole(Login, true);
    auto probing = std::async(std::launch::async, [&] { return sim.Adapter->IsConnectionAlive(window); });
    ASSERT_TRUE(WaitForWaiters(*sim.Clock, 1));  // the wait for the answer, on the adapter's clock
    sim.Clock->Advance(TimeSpan::FromSeconds(5));
    EXPECT_FALSE(probing.get());
    EXPECT_EQ(unanswered(), 1u);

    std::stop_source stop;
    auto cancelled = std::async(std::launch::async,
                                [&] { return sim.Adapter->IsConnectionAlive(window, stop.get_token()); });
    ASSERT_TRUE(WaitForWaiters(*sim.Clock, 1));
    stop.request_stop();
    EXPECT_THROW(cancelled.get(), Base::OperationCanceledException) << "the watchdog's stop ends the wait";

    sim.Server->SetBlackHole(Login, false);
    EXPECT_TRUE(sim.Adapter->IsConnectionAlive(window)) << "answered again";
    sim.Adapter->Disconnect({});
}

// A connect counts only once the link has answered a request of its own (the subscriptions it
// renews, or a ping): a login that is answered and then hears nothing fails, and nothing is
// published. A server that answers a subscription with a refusal is up all the same.
TEST(Mt4AdapterConnectTest, AConnectIsMadeOnlyOverALinkThatAnswers) {
    struct Case {
        const char* Name;
        bool Subscribed;
        bool BlackHoled;
        bool RefuseSubscription;
        bool Connects;
    };
    const std::vector<Case> cases{
        {"answers, nothing to renew", false, false, false, true},
        {"answers, subscription renewed", true, false, false, true},
        {"subscription refused", true, false, true, true},
        {"black-holed, nothing to renew", false, true, false, false},
        {"black-holed, subscription to renew", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        AdapterSim sim;
        Recorder<Mt4QuoteFrame> frames;
        Base::Subscription subscription;
        if (c.Subscribed) {
            sim.Connect();
            subscription = sim.Adapter->SubscribeQuotes("EURUSD", [&](const Mt4QuoteFrame& f) { frames.Add(f); });
            sim.Adapter->Disconnect({});
        }
        if (c.BlackHoled) {
            sim.Server->SetBlackHole(Login, true);
        }
        if (c.RefuseSubscription) {
            sim.Server->RejectNext("subscribe", "Unknown symbol");
        }
        // The library's own time-out is the connect time-out, on real time: short here.
        const auto connect = [&] {
            sim.Adapter->Connect(sim.Address(), std::to_string(Login), std::string(Password),
                                 TimeSpan::FromMilliseconds(500), {});
        };
        if (!c.Connects) {
            EXPECT_THROW(connect(), VorerevAPI::MT4Server::ServerTimeoutException);
            EXPECT_FALSE(sim.Adapter->IsConnectionAlive(TimeSpan::FromSeconds(45)));
            EXPECT_THROW(sim.Adapter->QueryOpenOrders({}), Vorerev::Core::PlatformException) << "nothing published";
            continue;
        }
        ASSERT_NO_THROW(connect());
        EXPECT_TRUE(sim.Adapter->IsConnectionAlive(TimeSpan::FromSeconds(45)));
        EXPECT_EQ(sim.Logger->Containing("could not be renewed after connect").size(), c.RefuseSubscription ? 1u : 0u);
        if (c.Subscribed && !c.RefuseSubscription) {
            sim.Server->SetQuote("EURUSD", D("1.10100"), D("1.10120"));
            ASSERT_TRUE(frames.WaitCount(1)) << "the renewed subscription carries quotes";
        }
        sim.Adapter->Disconnect({});
    }
}

// A connected adapter whose notifications are recorded, and a buy of 0.20 EURUSD sent on it.
struct AdapterWithPosition : AdapterSim {
    AdapterWithPosition() {
        Connect();
        Subscription = Adapter->Notifications().Subscribe([this](const Mt4Notification& n) { Notes.Add(n); });
        Sent = Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.20"), TimeSpan::FromSeconds(5), {});
    }
    Recorder<Mt4Notification> Notes;
    Base::Subscription Subscription;
    Mt4OrderSubmitResult Sent;
};

TEST(Mt4AdapterOrdersTest, SendFillCloseAndEvents) {
    AdapterWithPosition sim;
    auto& notes = sim.Notes;
    const auto& sent = sim.Sent;
    ASSERT_TRUE(sent.Submitted) << sent;
    EXPECT_FALSE(sent.IsTimeout);
    EXPECT_EQ(sent.FilledVolume, D("0.2"));
    EXPECT_EQ(sent.FilledAt, sim.Clock->GetUtcNow());
    ASSERT_TRUE(notes.WaitFor([](const auto& items) { return CountAccountUpdates(items) >= 1; }));
    const auto fill = OrderEvents(notes.Items());
    ASSERT_FALSE(fill.empty());
    EXPECT_EQ(fill.front().Event.OrderId.ToString(), *sent.BrokerOrderId);
    EXPECT_EQ(fill.front().Event.FilledVolume, fill.front().Event.Volume);

    const auto open = sim.Adapter->QueryOpenOrders({});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].Type, OrderType::Market);
    EXPECT_FALSE(open[0].ClosePrice.has_value());

    // Partial close keeps the ticket, a full close removes it.
    CloseOrderRequest partial;
    partial.OrderId = Vorerev::Core::OrderId(*sent.BrokerOrderId);
    partial.Volume = D("0.05");
    const auto part = sim.Adapter->CloseOrder(partial, TimeSpan::FromSeconds(5), {});
    EXPECT_EQ(part.Status, CloseOrderStatus::PartiallyClosed) << part;
    EXPECT_EQ(part.ClosedVolume, D("0.05"));
    EXPECT_TRUE(part.Profit.has_value()) << "the part's realised profit, from the close reply";

    CloseOrderRequest full;
    full.OrderId = Vorerev::Core::OrderId(*sent.BrokerOrderId);
    const auto done = sim.Adapter->CloseOrder(full, TimeSpan::FromSeconds(5), {});
    EXPECT_EQ(done.Status, CloseOrderStatus::Closed) << done;
    EXPECT_EQ(done.ClosedVolume, D("0.15"));
    EXPECT_TRUE(done.Profit.has_value());
    EXPECT_TRUE(done.Commission.has_value());
    EXPECT_TRUE(sim.Adapter->QueryOpenOrders({}).empty());

    CloseOrderRequest bad;
    bad.OrderId = Vorerev::Core::OrderId("abc");
    EXPECT_EQ(sim.Adapter->CloseOrder(bad, TimeSpan::FromSeconds(5), {}).Status, CloseOrderStatus::OrderNotFound);
    ModifyOrderTpSlRequest gone;
    gone.OrderId = Vorerev::Core::OrderId(*sent.BrokerOrderId);
    EXPECT_EQ(sim.Adapter->ModifyOrderTpSl(gone, TimeSpan::FromSeconds(5), {}).Status, ModifyOrderTpSlStatus::OrderNotFound);
}

// A close's progress frame comes on the event thread, its reply straight to the caller: on a busy
// machine the next close of the same ticket can begin before the last one's progress is seen.
// Each part must still be told from the whole: one Closed event, for the last close only.
TEST(Mt4AdapterOrdersTest, PartsWhoseProgressComesLateSendNoClosedEvent) {
    AdapterWithPosition sim;
    auto& notes = sim.Notes;
    const auto& sent = sim.Sent;
    ASSERT_TRUE(sent.Submitted) << sent;
    ASSERT_TRUE(notes.WaitFor([](const auto& items) { return CountAccountUpdates(items) >= 1; }));

    // A quote handler holds the event thread, so the closes' progress frames queue behind it.
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> hold{true};
    Recorder<Mt4QuoteFrame> frames;
    auto quotes = sim.Adapter->SubscribeQuotes("EURUSD", [&](const Mt4QuoteFrame& f) {
        if (hold.exchange(false)) {
            held.set_value();
            released.wait();
        }
        frames.Add(f);
    });
    sim.Server->SetQuote("EURUSD", D("1.10010"), D("1.10030"));
    held.get_future().wait();

    const auto ticket = *sent.BrokerOrderId;
    for (int i = 0; i < 2; ++i) {
        CloseOrderRequest part;
        part.OrderId = Vorerev::Core::OrderId(ticket);
        part.Volume = D("0.05");
        const auto closed = sim.Adapter->CloseOrder(part, TimeSpan::FromSeconds(5), {});
        EXPECT_EQ(closed.Status, CloseOrderStatus::PartiallyClosed) << closed;
    }
    release.set_value();
    CloseOrderRequest rest;
    rest.OrderId = Vorerev::Core::OrderId(ticket);
    const auto done = sim.Adapter->CloseOrder(rest, TimeSpan::FromSeconds(5), {});
    EXPECT_EQ(done.Status, CloseOrderStatus::Closed) << done;
    EXPECT_EQ(done.ClosedVolume, D("0.1"));

    // A later quote handled on the same thread: every frame before it has been seen.
    sim.Server->SetQuote("EURUSD", D("1.10020"), D("1.10040"));
    ASSERT_TRUE(frames.WaitCount(2));
    std::vector<Vorerev::Platforms::Abstractions::OrderEvent> closes;
    for (const auto& e : OrderEvents(notes.Items())) {
        if (e.Event.OrderId.ToString() == ticket && e.Event.Kind == OrderEventKind::Closed) closes.push_back(e.Event);
    }
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].Volume, D("0.1"));
}

// The server's record of a closed order, asked for by ticket: its parts together, as the close's
// own answers gave them one by one; none for an order still open, unknown, or not this server's.
TEST(Mt4AdapterOrdersTest, AClosedOrderIsReadBackWithItsPartsSummed) {
    AdapterWithPosition sim;
    const auto ticket = *sim.Sent.BrokerOrderId;
    const Vorerev::Core::OrderId order(ticket);
    EXPECT_FALSE(sim.Adapter->QueryClosedOrder(order, {})) << "still open, nothing closed";
    std::vector<Vorerev::Platforms::Abstractions::CloseOrderResult> answers;
    CloseOrderRequest part;
    part.OrderId = order;
    part.Volume = D("0.04");
    answers.push_back(sim.Adapter->CloseOrder(part, TimeSpan::FromSeconds(5), {}));
    ASSERT_EQ(answers.back().Status, CloseOrderStatus::PartiallyClosed) << answers.back();
    sim.Server->SetQuote("EURUSD", D("1.10050"), D("1.10070"));
    CloseOrderRequest rest;
    rest.OrderId = order;
    answers.push_back(sim.Adapter->CloseOrder(rest, TimeSpan::FromSeconds(5), {}));
    ASSERT_EQ(answers.back().Status, CloseOrderStatus::Closed) << answers.back();

    const auto record = sim.Adapter->QueryClosedOrder(order, {});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Status, CloseOrderStatus::Closed);
    EXPECT_EQ(record->ClosedVolume, *answers[0].ClosedVolume + *answers[1].ClosedVolume);
    EXPECT_EQ(record->ClosePrice, answers[1].ClosePrice);
    EXPECT_EQ(record->Profit, *answers[0].Profit + *answers[1].Profit);
    EXPECT_EQ(record->Commission, *answers[0].Commission + *answers[1].Commission);
    EXPECT_EQ(record->Swap, *answers[0].Swap + *answers[1].Swap);
    EXPECT_NE(answers[0].Profit, answers[1].Profit) << "the parts closed at different prices";
    EXPECT_FALSE(sim.Adapter->QueryClosedOrder(Vorerev::Core::OrderId("999999"), {}));
    EXPECT_FALSE(sim.Adapter->QueryClosedOrder(Vorerev::Core::OrderId("not-a-ticket"), {}));
}

// A send carried out at once whose reply comes only after its time-out (2 s), so what the
// time-out's search finds is its answer; the server answers late from then on.
struct LateAnsweredSend {
    Mt4OrderSubmitResult Result;
    std::vector<OrderUpdated> Events;  // the adapter's order notices while it was out
    bool Filled = false;               // its own fill's notice came
    bool Waited = false;               // the send waited on the program's clock
};

LateAnsweredSend SendAnsweredLate(Mt4ApiAdapter& adapter, TradeServerSim::TradeServer& server,
                                  Base::ManualTimeProvider& clock, OrderSide side, const char* lots) {
    Recorder<Mt4Notification> notes;
    auto subscription = adapter.Notifications().Subscribe([&](const Mt4Notification& n) { notes.Add(n); });
    server.DelaySends(TimeSpan::Zero(), TimeSpan::FromMinutes(10));
    LateAnsweredSend sent;
    std::jthread sender([&] {
        try {
            sent.Result = adapter.OrderSend(Market("EURUSD", side, lots), TimeSpan::FromSeconds(2), {});
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    });
    // Its own fill: an earlier order's notice may come in only now.
    sent.Filled = notes.WaitFor([side](const auto& items) {
        return std::ranges::any_of(OrderEvents(items), [side](const OrderUpdated& e) { return e.Event.Side == side; });
    });
    sent.Waited = WaitForWaiters(clock, 1);
    clock.Advance(TimeSpan::FromSeconds(2));
    sender.join();
    sent.Events = OrderEvents(notes.Items());
    subscription.Dispose();
    return sent;
}

TEST(Mt4AdapterOrdersTest, TimedOutSendAdoptsTheOrderFoundAfterwards) {
    AdapterSim sim;
    sim.Connect();
    const auto sent = SendAnsweredLate(*sim.Adapter, *sim.Server, *sim.Clock, OrderSide::Sell, "0.30");
    const auto& result = sent.Result;
    ASSERT_TRUE(sent.Filled);
    ASSERT_TRUE(sent.Waited);
    EXPECT_TRUE(result.Submitted) << result;
    EXPECT_FALSE(result.IsTimeout);
    EXPECT_EQ(result.BrokerOrderId, sent.Events.front().Event.OrderId.Value);
    EXPECT_EQ(result.FilledVolume, D("0.3"));
    const auto adopted = sim.Logger->Single(2106);
    ASSERT_TRUE(adopted.has_value());
    EXPECT_EQ(adopted->Message, "MT4 OrderSend timed out but a matching open order was discovered post-hoc \u2014 adopting "
                                "ticket " + result.BrokerOrderId.value_or("?") + " for EURUSD Sell.");
}

// A broker whose clock is off the program's: the server stamps its quotes and orders on its own
// clock, the offset given, while its timers run on the shared manual clock.
class OffsetClock final : public Base::ITimeProvider {
public:
    OffsetClock(std::shared_ptr<Base::ManualTimeProvider> clock, TimeSpan offset)
        : m_clock(std::move(clock)), m_offset(offset) {}
    Base::Instant GetUtcNow() const override { return m_clock->GetUtcNow() + m_offset; }
    std::int64_t GetTimestamp() const override { return m_clock->GetTimestamp(); }
    std::int64_t TimestampFrequency() const override { return m_clock->TimestampFrequency(); }
    std::unique_ptr<Base::ITimer> CreateTimer(std::function<void()> callback, TimeSpan dueTime,
                                              TimeSpan period) override {
        return m_clock->CreateTimer(std::move(callback), dueTime, period);
    }

private:
    std::shared_ptr<Base::ManualTimeProvider> m_clock;
    TimeSpan m_offset;
};

// A send carried out with its reply lost, at a broker whose clock runs 30 s behind or ahead: the
// time-out's search reads the order's open time through the offset measured from the broker's
// stamps, so the order is found and adopted, and the listed orders carry the measured offset.
TEST(Mt4AdapterOrdersTest, ATimedOutSendIsFoundAtABrokerClockBehindOrAhead) {
    for (const auto offset : {TimeSpan::FromSeconds(-30), TimeSpan::FromSeconds(30)}) {
        SCOPED_TRACE(offset.ToString());
        auto clock = std::make_shared<Base::ManualTimeProvider>(Base::Instant::FromUtc(2024, 1, 3, 10));
        auto logger = std::make_shared<Testing::CapturingLogger>("Mt4ApiAdapter");
        TradeServerSim::TradeServer server(AdapterConfig(), std::make_shared<OffsetClock>(clock, offset));
        server.Start();
        Mt4ApiAdapter adapter(clock, logger);
        adapter.Connect("127.0.0.1:" + std::to_string(server.Port()), std::to_string(Login), Password,
                        TimeSpan::FromSeconds(5), {});
        ASSERT_TRUE(adapter.OrderSend(Market("EURUSD", OrderSide::Buy, "0.10"), TimeSpan::FromSeconds(5), {}).Submitted);
        clock->Advance(TimeSpan::FromMinutes(1));

        const auto sent = SendAnsweredLate(adapter, server, *clock, OrderSide::Sell, "0.30");
        ASSERT_TRUE(sent.Filled);
        ASSERT_TRUE(sent.Waited);
        EXPECT_TRUE(sent.Result.Submitted) << sent.Result;
        EXPECT_FALSE(sent.Result.IsTimeout);
        ASSERT_TRUE(logger->Single(2106).has_value());

        const auto listed = adapter.QueryOpenOrders({});
        ASSERT_FALSE(listed.empty());
        ASSERT_TRUE(listed.front().BrokerClockAhead.has_value());
        EXPECT_LE(*listed.front().BrokerClockAhead, offset);
        EXPECT_GE(*listed.front().BrokerClockAhead, offset - Vorerev::Platforms::Abstractions::BrokerClockAllowance);
        adapter.Dispose();
    }
}

// The program measures the broker's clock in step (an order of its own, a quote), then the clock is
// set `offset` off and two quotes say so (three frames in all, for the caller to wait for).
Base::Subscription MeasuredInStepThenSetBack(AdapterSim& sim, Recorder<Mt4QuoteFrame>& frames, TimeSpan offset) {
    EXPECT_TRUE(sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.10"), TimeSpan::FromSeconds(5), {}).Submitted);
    auto quotes = sim.Adapter->SubscribeQuotes("EURUSD", [&frames](const Mt4QuoteFrame& f) { frames.Add(f); });
    sim.Server->SetQuote("EURUSD", D("1.10010"), D("1.10030"));
    EXPECT_TRUE(frames.WaitCount(1));
    sim.Server->SetClockOffset(offset);
    sim.Clock->Advance(TimeSpan::FromSeconds(1));
    sim.Server->SetQuote("EURUSD", D("1.10020"), D("1.10040"));
    sim.Server->SetQuote("EURUSD", D("1.10030"), D("1.10050"));
    return quotes;
}

// The broker's clock is set back 44 s after the program measured it in step: its quotes since say
// so, and a send carried out with its reply lost is still found and adopted. With the old readings
// kept, the order looked opened 44 s before the send and was left at the broker, known to nobody.
TEST(Mt4AdapterOrdersTest, ATimedOutSendIsFoundAfterTheBrokersClockWasSetBack) {
    AdapterSim sim;
    sim.Connect();
    Recorder<Mt4QuoteFrame> frames;
    auto quotes = MeasuredInStepThenSetBack(sim, frames, TimeSpan::FromSeconds(-44));
    ASSERT_TRUE(frames.WaitCount(3));

    const auto sent = SendAnsweredLate(*sim.Adapter, *sim.Server, *sim.Clock, OrderSide::Sell, "0.30");
    ASSERT_TRUE(sent.Filled);
    ASSERT_TRUE(sent.Waited);
    EXPECT_TRUE(sent.Result.Submitted) << sent.Result;
    EXPECT_FALSE(sent.Result.IsTimeout);
    EXPECT_TRUE(sim.Logger->Single(2106).has_value());
    const auto listed = sim.Adapter->QueryOpenOrders({});
    ASSERT_FALSE(listed.empty());
    ASSERT_TRUE(listed.front().BrokerClockAhead.has_value());
    EXPECT_LE(*listed.front().BrokerClockAhead, TimeSpan::FromSeconds(-44) + Vorerev::Platforms::Abstractions::BrokerClockAllowance);
    quotes.Dispose();
}

// An order carried out while the broker's clock ran 45 s behind keeps that stamp once the clock is
// back in step: read then, it still fits the send it came from, as it did while the clock was off.
// Read by today's offset alone, it looked opened 45 s before its send, and no watch took it.
TEST(Mt4AdapterOrdersTest, AnOrderStampedWhileTheBrokersClockRanBehindStillFitsItsSendOnceTheClockIsBack) {
    namespace Abs = Vorerev::Platforms::Abstractions;
    AdapterSim sim;
    sim.Connect();
    Recorder<Mt4QuoteFrame> frames;
    auto quotes = MeasuredInStepThenSetBack(sim, frames, TimeSpan::FromSeconds(-45));
    ASSERT_TRUE(frames.WaitCount(3));
    const auto sentAt = sim.Clock->GetUtcNow();
    ASSERT_TRUE(sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Sell, "0.30"), TimeSpan::FromSeconds(5), {}).Submitted);

    sim.Server->SetClockOffset(TimeSpan::Zero());
    sim.Clock->Advance(TimeSpan::FromSeconds(20));
    sim.Server->SetQuote("EURUSD", D("1.10040"), D("1.10060"));
    sim.Server->SetQuote("EURUSD", D("1.10050"), D("1.10070"));
    ASSERT_TRUE(frames.WaitCount(5));
    // An order of now says the clock is back in step.
    ASSERT_TRUE(sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.20"), TimeSpan::FromSeconds(5), {}).Submitted);
    const auto listed = sim.Adapter->QueryOpenOrders({});
    const auto sell = std::ranges::find_if(listed, [](const auto& o) { return o.Side == OrderSide::Sell; });
    ASSERT_NE(sell, listed.end());
    const auto& order = *sell;
    ASSERT_TRUE(order.BrokerClockAhead && order.BrokerClockLeastAhead);
    EXPECT_GE(*order.BrokerClockAhead, -Abs::BrokerClockAllowance) << "in step again";
    EXPECT_FALSE(Abs::MayFollowSend(order.OpenedAt, order.BrokerClockAhead, sentAt)) << "the stamp is of the old clock";
    EXPECT_TRUE(Abs::MayFollowSend(order.OpenedAt, order.BrokerClockAhead, sentAt, order.BrokerClockLeastAhead));
    // Past the memory, an order of then is read on today's clock.
    sim.Clock->Advance(Abs::BrokerClockMemory + TimeSpan::FromSeconds(20));
    sim.Server->SetQuote("EURUSD", D("1.10060"), D("1.10080"));
    ASSERT_TRUE(frames.WaitCount(6));
    EXPECT_GE(*sim.Adapter->QueryOpenOrders({}).front().BrokerClockLeastAhead, -Abs::BrokerClockAllowance);
    quotes.Dispose();
}

TEST(Mt4AdapterOrdersTest, TimedOutSendIgnoresAnOrderOpenedTooEarly) {
    AdapterSim sim;
    sim.Connect();
    ASSERT_TRUE(sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.10"), TimeSpan::FromSeconds(5), {}).Submitted);
    sim.Clock->Advance(TimeSpan::FromSeconds(6));
    sim.Server->DelaySends(TimeSpan::FromMinutes(10), TimeSpan::Zero());  // not carried out in time
    Mt4OrderSubmitResult result;
    std::jthread sender([&] {
        try {
            result = sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.10"), TimeSpan::FromSeconds(2), {});
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    });
    const bool waiting = WaitForWaiters(*sim.Clock, 1);
    sim.Clock->Advance(TimeSpan::FromSeconds(2));
    sender.join();
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(result.Submitted);
    EXPECT_TRUE(result.IsTimeout);
    EXPECT_EQ(result.ErrorMessage, "The operation has timed out.");
    EXPECT_FALSE(result.BrokerOrderId.has_value());
}

TEST(Mt4AdapterOrdersTest, CancelledCloseAfterExecutionStillReportsClosed) {
    AdapterSim sim;
    sim.Connect();
    const auto sent = sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.10"), TimeSpan::FromSeconds(5), {});
    ASSERT_TRUE(sent.Submitted);
    std::stop_source cancel;
    std::promise<void> cancelled;
    std::atomic<bool> once{false};
    // The caller gives up as soon as the broker reports the close, before the reply is read.
    auto subscription = sim.Adapter->Notifications().Subscribe([&](const Mt4Notification& n) {
        if (const auto* order = std::get_if<OrderUpdated>(&n); order && order->Event.Kind == OrderEventKind::Closed) {
            cancel.request_stop();
            if (!once.exchange(true)) cancelled.set_value();
        }
    });
    CloseOrderRequest request;
    request.OrderId = Vorerev::Core::OrderId(*sent.BrokerOrderId);
    const auto result = sim.Adapter->CloseOrder(request, TimeSpan::FromSeconds(5), cancel.get_token());
    EXPECT_EQ(result.Status, CloseOrderStatus::Closed) << result;
    // The notice runs on its own thread and can come after the reply.
    ASSERT_EQ(cancelled.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Cancelled before the call starts: nothing is sent.
    EXPECT_THROW(sim.Adapter->CloseOrder(request, TimeSpan::FromSeconds(5), cancel.get_token()),
                 Base::OperationCanceledException);
}

TEST(Mt4AdapterOrdersTest, ModifyChecksTheStopsLevelAndKeepsTheOtherLevel) {
    AdapterSim sim;
    sim.Connect();
    sim.Server->SetQuote("EURUSD", D("1.10000"), D("1.10020"));
    const auto sent = sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.10"), TimeSpan::FromSeconds(5), {});
    ASSERT_TRUE(sent.Submitted) << sent;
    ModifyOrderTpSlRequest tooClose;
    tooClose.OrderId = Vorerev::Core::OrderId(*sent.BrokerOrderId);
    tooClose.TakeProfit = D("1.10005");
    const auto refused = sim.Adapter->ModifyOrderTpSl(tooClose, TimeSpan::FromSeconds(5), {});
    EXPECT_EQ(refused.Status, ModifyOrderTpSlStatus::StopsLevelViolated);
    EXPECT_EQ(refused.Message, "TP 1.10005 too close to bid 1.1 (stop level = 10 points).");

    ModifyOrderTpSlRequest stopOnly;
    stopOnly.OrderId = tooClose.OrderId;
    stopOnly.StopLoss = D("1.09000");
    const auto applied = sim.Adapter->ModifyOrderTpSl(stopOnly, TimeSpan::FromSeconds(5), {});
    EXPECT_EQ(applied.Status, ModifyOrderTpSlStatus::Applied) << applied;
    EXPECT_EQ(applied.AppliedStopLoss, D("1.09000"));
    EXPECT_FALSE(applied.AppliedTakeProfit.has_value());
}

TEST(Mt4AdapterOrdersTest, OperationsWhileDisconnected) {
    AdapterSim sim;
    ModifyOrderTpSlRequest modify;
    modify.OrderId = Vorerev::Core::OrderId("1");
    EXPECT_EQ(sim.Adapter->ModifyOrderTpSl(modify, TimeSpan::FromSeconds(1), {}).Status, ModifyOrderTpSlStatus::Disconnected);
    CloseOrderRequest close;
    close.OrderId = Vorerev::Core::OrderId("1");
    EXPECT_EQ(sim.Adapter->CloseOrder(close, TimeSpan::FromSeconds(1), {}).Status, CloseOrderStatus::Disconnected);
    const auto sent = sim.Adapter->OrderSend(Market("EURUSD", OrderSide::Buy, "0.1"), TimeSpan::FromSeconds(1), {});
    EXPECT_FALSE(sent.Submitted) << sent;
    EXPECT_FALSE(sent.IsTimeout) << "certainly not sent, so not an unknown outcome";
    EXPECT_EQ(sent.ErrorMessage, "MT4 order client is not connected.");
    EXPECT_THROW(sim.Adapter->SubscribeQuotes("EURUSD", [](const Mt4QuoteFrame&) {}), Vorerev::Core::PlatformException);
    EXPECT_THROW(sim.Adapter->QueryClosedOrder(Vorerev::Core::OrderId("1"), {}), Vorerev::Core::PlatformException);
    EXPECT_FALSE(sim.Adapter->CalculateOrderProfit("EURUSD", D("1.1"), D("1.2"), D("1"), OrderSide::Buy).has_value());
}

TEST(Mt4AdapterPreflightTest, RejectionTextsFromTheServer) {
    AdapterSim sim;
    sim.Connect();
    struct Case {
        Mt4OrderSubmitRequest Request;
        std::optional<std::string> Refusal;
    };
    auto limitWithoutPrice = Market("EURUSD", OrderSide::Buy, "0.10");
    limitWithoutPrice.Type = OrderType::Limit;
    auto stopLimit = Market("EURUSD", OrderSide::Buy, "0.10");
    stopLimit.Type = OrderType::StopLimit;
    stopLimit.Price = D("1.2");
    const Case cases[] = {
        {Market("EURUSD", OrderSide::Buy, "0.10"), std::nullopt},
        {Market("EURUSD", OrderSide::Buy, "0.015"), "Volume must align to broker step 0.01."},
        {Market("XAUUSD", OrderSide::Sell, "0.10"), "Symbol only allows buy orders."},
        {Market("XAUUSD", OrderSide::Buy, "0.05"), "Volume is below broker minimum 0.1."},
        {Market("HIDDEN", OrderSide::Buy, "0.10"), "Symbol is hidden for this account group."},
        {Market("NOTRADE", OrderSide::Buy, "0.10"), "Vorerev is disabled for this account group."},
        {limitWithoutPrice, "MT4 non-market orders require an entry price."},
        {stopLimit, "Margin preflight is unavailable: Unsupported MT4 order type 'StopLimit'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Request.ToString());
        const auto result = sim.Adapter->PreflightOrder(c.Request, {});
        EXPECT_EQ(result.IsAllowed, !c.Refusal.has_value()) << result;
        EXPECT_EQ(result.ErrorMessage, c.Refusal);
        EXPECT_EQ(result.OccurredAt, c.Request.RequestedAt);
    }
    EXPECT_EQ(sim.Logger->ByEventId(2103).size(), 1u);

    sim.Server->RejectNext("margin", "market is CLOSED now");
    const auto closed = sim.Adapter->PreflightOrder(Market("EURUSD", OrderSide::Buy, "0.10"), {});
    EXPECT_EQ(closed.ErrorMessage, "Market is closed.");
    EXPECT_TRUE(closed.FreeMargin.has_value());
    EXPECT_FALSE(closed.RequiredMargin.has_value());

    // The session and the margin go out together; a session probe that fails counts as open and
    // the margin's own answer still decides.
    sim.Server->RejectNext("session", "no session table");
    const auto sessionUnknown = sim.Adapter->PreflightOrder(Market("EURUSD", OrderSide::Buy, "0.10"), {});
    EXPECT_TRUE(sessionUnknown.IsAllowed) << sessionUnknown;
    EXPECT_TRUE(sessionUnknown.RequiredMargin.has_value());
    sim.Server->SetMarketClosed("EURUSD", true);
    const auto outOfSession = sim.Adapter->PreflightOrder(Market("EURUSD", OrderSide::Buy, "0.10"), {});
    EXPECT_FALSE(outOfSession.IsAllowed) << outOfSession;
    sim.Server->SetMarketClosed("EURUSD", false);
    EXPECT_TRUE(sim.Adapter->PreflightOrder(Market("EURUSD", OrderSide::Buy, "0.10"), {}).IsAllowed);
}

TEST(Mt4AdapterPreflightTest, AccountLevelRefusals) {
    {
        AdapterSim sim;
        sim.Connect(Login, InvestorPw);
        const auto result = sim.Adapter->PreflightOrder(Market("EURUSD", OrderSide::Buy, "0.10"), {});
        EXPECT_EQ(result.ErrorMessage, "Account is a read-only (investor) login; it cannot place orders.");
        EXPECT_TRUE(sim.Adapter->QueryAccount(Vorerev::Core::AccountId("acc"), {}).IsInvestor);
    }
    {
        AdapterSim sim;
        sim.Connect(1002, "pw-1002");
        const auto result = sim.Adapter->PreflightOrder(Market("EURUSD", OrderSide::Buy, "0.10"), {});
        EXPECT_EQ(result.ErrorMessage, "Account is disabled for trading at the broker.");
        EXPECT_FALSE(sim.Adapter->QueryAccount(Vorerev::Core::AccountId("acc"), {}).Tradeable);
    }
    {
        AdapterSim sim;
        sim.Connect(1003, "pw-1003");
        const auto result = sim.Adapter->PreflightOrder(Market("EURUSD", OrderSide::Buy, "1.00"), {});
        ASSERT_TRUE(result.ErrorMessage.has_value());
        EXPECT_TRUE(result.ErrorMessage->starts_with("Free margin is insufficient: required=")) << *result.ErrorMessage;
        EXPECT_TRUE(result.RequiredMargin.has_value());
        EXPECT_EQ(result.FreeMargin, D("20"));
    }
}

// A link that answers nothing holds a send's check of the session and the margin for the read's
// time-out on the program's clock, as every other read, and the check then refuses the send; on
// the library's own real-time wait it held the sender while the program's clock ran on.
TEST(Mt4AdapterPreflightTest, ACheckIntoASilentLinkIsGivenUpOnTheProgramsClock) {
    AdapterSim sim;
    sim.Connect();
    ASSERT_TRUE(sim.Adapter->PreflightOrder(Market("EURUSD", OrderSide::Buy, "0.10"), {}).IsAllowed);
    sim.Server->SetSilent(true);
    std::optional<Mt4OrderPreflightResult> result;
    std::jthread checker([&] { result = sim.Adapter->PreflightOrder(Market("EURUSD", OrderSide::Buy, "0.10"), {}); });
    const bool waiting = WaitForWaiters(*sim.Clock, 1, std::chrono::seconds(10));
    sim.Clock->Advance(TimeSpan::FromMinutes(1));
    checker.join();
    sim.Server->SetSilent(false);
    ASSERT_TRUE(waiting) << "the check does not wait on the program's clock";
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsAllowed) << *result;
    ASSERT_TRUE(result->ErrorMessage.has_value());
    EXPECT_TRUE(result->ErrorMessage->starts_with("Margin preflight is unavailable")) << *result->ErrorMessage;
}

TEST(Mt4AdapterSymbolsTest, ListsSymbolsSortedWithGroupSettings) {
    AdapterSim sim;
    sim.Connect();
    const auto symbols = sim.Adapter->GetSymbols({});
    std::vector<std::string> names;
    for (const auto& s : symbols) names.push_back(s.Symbol.ToString());
    EXPECT_EQ(names, (std::vector<std::string>{"EURUSD", "HIDDEN", "NOTRADE", "XAUUSD"}));
    const auto& gold = symbols[3];
    EXPECT_EQ(gold.VolumeMin.ToString(), "0.1");
    EXPECT_EQ(gold.VolumeStep.ToString(), "0.1");
    EXPECT_EQ(gold.Point.ToString(), "0.01");
    EXPECT_FALSE(symbols[1].IsTradeAllowed);
    EXPECT_EQ(symbols[0].StopLevelPoints, 10);
    EXPECT_TRUE(sim.Adapter->CalculateOrderProfit("EURUSD", D("1.1"), D("1.1010"), D("1"), OrderSide::Buy).has_value());
}

} // namespace
} // namespace Norv::Mt4AdapterTesting
