/*
 * Checks what the platform does with orders, account queries, symbols and quotes, both without a
 * link and with one. Requests go from the platform to a fake adapter that records them and answers
 * through replaceable hooks; the platform fills in missing times, applies the order timeout and
 * turns the adapter's answers into its own result types. Symbols are held as a map that is
 * replaced on refresh, and quotes are stamped with the platform's clock before they are passed on.
 * The clock is a fake one that the tests advance, which makes expected times exact.
 */
#include "Mt4PlatformFixture.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <future>

namespace {

using namespace Norv::Mt4PlatformTesting;
using Norv::Testing::RunWithDeadline;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::PlatformException;
using Norv::Vorerev::Core::Symbol;

// Leaves the request time, take-profit, comment, slippage and client order id unset, because the
// translation test relies on these gaps to see what the platform fills in and what it passes on as
// absent.
Abs::OrderSubmitRequest MarketBuy() {
    Abs::OrderSubmitRequest request;
    request.Symbol = Symbol("EURUSD");
    request.Side = Abs::OrderSide::Buy;
    request.Volume = Decimal::Parse("0.10");
    request.StopLoss = Decimal::Parse("1.09000");
    return request;
}

// Calls every operation that needs a connection and expects none to reach the adapter: the
// queries refuse with an error, the trading calls answer with their not-connected outcome so the
// caller's retry and escalation rules apply to them.
void ExpectEveryOperationRefused(FakeRig& rig) {
    // These operations have no result value that could say "not connected", so an exception is
    // their only way to refuse. The name beside each call serves as trace text, since all of them
    // must give the same message.
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"PreflightOrder", [&] { rig.Platform->PreflightOrder(MarketBuy(), {}); }},
        {"QueryAccount", [&] { rig.Platform->QueryAccount({}); }},
        {"QueryOpenOrders", [&] { rig.Platform->QueryOpenOrders({}); }},
        {"RefreshSymbols", [&] { rig.Platform->RefreshSymbols({}); }},
        {"SubscribeQuotes", [&] { rig.Platform->SubscribeQuotes(Symbol("EURUSD"), [](const Abs::QuoteTick&) {}); }},
    };
    // Taken as a baseline instead of expecting zero: a rig that was connected before it began
    // reconnecting has already loaded its symbols once.
    const auto loadsBefore = rig.Adapter->SymbolLoads();
    for (const auto& [name, call] : refused) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "not refused";
        } catch (const PlatformException& error) {
            EXPECT_STREQ(error.what(), "MT4 account 'a1' is not connected.");
        }
    }
    {
        SCOPED_TRACE("PlaceOrder");
        Abs::BrokerOrderSubmitResult sent;
        // The result is declared outside the macro so that it can still be examined after the
        // no-throw check.
        EXPECT_NO_THROW(sent = rig.Platform->PlaceOrder(MarketBuy(), {}));
        EXPECT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Rejected) << sent;
        EXPECT_EQ(sent.Message, "MT4 account 'a1' is not connected.");
        // No order id may be present, or a caller could take the refusal for an order that exists
        // at the broker.
        EXPECT_FALSE(sent.OrderId.has_value());
    }
    {
        SCOPED_TRACE("ModifyOrderTpSl");
        Abs::ModifyOrderTpSlResult modified;
        // An entirely empty request is enough, as the missing link is reported ahead of anything
        // the request contains.
        EXPECT_NO_THROW(modified = rig.Platform->ModifyOrderTpSl(Abs::ModifyOrderTpSlRequest{}, {}));
        EXPECT_EQ(modified.Status, Abs::ModifyOrderTpSlStatus::Disconnected) << modified;
    }
    {
        SCOPED_TRACE("CloseOrder");
        Abs::CloseOrderResult closed;
        EXPECT_NO_THROW(closed = rig.Platform->CloseOrder(Abs::CloseOrderRequest{}, {}));
        EXPECT_EQ(closed.Status, Abs::CloseOrderStatus::Disconnected) << closed;
    }
    EXPECT_TRUE(rig.Adapter->Requests().empty());
    EXPECT_TRUE(rig.Adapter->Closes().empty());
    // Sends, closes and modifies each record the timeout they were given, so an empty list also
    // covers the modify call, which has no request list checked here.
    EXPECT_TRUE(rig.Adapter->Timeouts().empty());
    EXPECT_TRUE(rig.Adapter->AccountQueries().empty());
    EXPECT_EQ(rig.Adapter->QuoteHandlers(), 0u);
    EXPECT_EQ(rig.Adapter->SymbolLoads(), loadsBefore);
    // The profit calculation neither throws nor returns a status; without a link it simply has no
    // figure to give.
    EXPECT_EQ(rig.Platform->CalculateOrderProfit(Symbol("EURUSD"), Abs::OrderSide::Buy, Decimal(1), Decimal(1),
                                                 Decimal(2)),
              std::nullopt);
}

// Runs the same refusals in the three states other than Connected. Connecting and Reconnecting
// matter most, because an adapter is already at work there and a careless call could slip through
// to it.
TEST(Mt4PlatformOperationsTest, EveryOperationIsRefusedUnlessConnected) {
    RunWithDeadline([] {
        {
            SCOPED_TRACE("Disconnected");
            FakeRig rig;
            ExpectEveryOperationRefused(rig);
        }
        {
            SCOPED_TRACE("Connecting");
            FakeRig rig;
            std::promise<void> entered, release;
            // A shared future can be copied, which keeps the lambda that captures it copyable; a
            // plain future could only be moved.
            auto released = release.get_future().share();
            // Signals that the connect has reached the adapter and then holds it there. A promise
            // can be set only once, so this hook relies on being called for a single candidate.
            rig.Adapter->OnConnect = [&entered, released](const ConnectCall&, std::stop_token) {
                entered.set_value();
                released.wait();
            };
            // Connect blocks inside the hook, so it needs its own thread. Until the join below,
            // use only checks that do not return early: destroying a std::thread that is still
            // joinable terminates the program.
            std::thread connecting([&] { rig.Platform->Connect({}); });
            entered.get_future().wait();
            EXPECT_EQ(rig.Platform->State(), State::Connecting);
            ExpectEveryOperationRefused(rig);
            // The release has to come before the join, or this thread would wait for a connect
            // that is itself waiting for the release.
            release.set_value();
            connecting.join();
        }
        {
            SCOPED_TRACE("Reconnecting");
            FakeRig rig;
            rig.Platform->Connect({});
            rig.Adapter->OnConnect = [](const ConnectCall&, std::stop_token) { throw std::runtime_error("down"); };
            rig.Adapter->Publish(Mt4::Disconnected{Start, "link lost"});
            // Once the second call is seen, the loop has made its immediate attempt. The clock is
            // not advanced after that, so no further attempt can change the state while the
            // refusals are checked.
            ASSERT_TRUE(rig.Adapter->WaitConnects(2));
            EXPECT_EQ(rig.Platform->State(), State::Reconnecting);
            ExpectEveryOperationRefused(rig);
        }
    });
}

// One order and one close carry their own request time and one of each does not. The given times
// must survive, while the missing ones become the platform clock's present time.
TEST(Mt4PlatformOperationsTest, TranslatesOrderRequestsAndStampsMissingRequestTimes) {
    RunWithDeadline([] {
        Mt4::Mt4PlatformOptions options;
        options.OrderTimeoutMs = 8000;
        FakeRig rig(FakeRig::DefaultAccount(), {}, options);
        rig.Platform->Connect({});
        // Moves the clock away from Start, so that a stamp taken now differs from one taken when
        // the rig was built.
        rig.Clock->Advance(TimeSpan::FromSeconds(2));

        auto stamped = MarketBuy();
        auto dated = MarketBuy();
        // A time before Start cannot have come from the clock, which shows that the caller's value
        // was kept.
        dated.RequestedAt = Start - TimeSpan::FromMinutes(1);
        rig.Platform->PreflightOrder(stamped, {});
        rig.Platform->PlaceOrder(dated, {});
        const auto requests = rig.Adapter->Requests();
        // Preflight and send are recorded in the same list, in call order: index 0 is the
        // preflight without a time, index 1 the dated send.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].RequestedAt, Start + TimeSpan::FromSeconds(2));
        EXPECT_EQ(requests[1].RequestedAt, Start - TimeSpan::FromMinutes(1));
        EXPECT_EQ(requests[0].Symbol, Symbol("EURUSD"));
        EXPECT_EQ(requests[0].Volume, Decimal::Parse("0.10"));
        EXPECT_EQ(requests[0].StopLoss, Decimal::Parse("1.09000"));
        // Absent values stay absent, but a comment that was not set arrives as an empty text.
        EXPECT_EQ(requests[0].TakeProfit, std::nullopt);
        EXPECT_EQ(requests[0].Comment, std::string());
        EXPECT_EQ(requests[0].MaxSlippagePoints, std::nullopt);
        EXPECT_EQ(requests[0].ClientOrderId, std::nullopt);

        Abs::CloseOrderRequest close;
        close.OrderId = OrderId("4711");
        rig.Platform->CloseOrder(close, {});
        // The same request object goes out again with an explicit time, so the two closes differ
        // in nothing but their request time.
        close.RequestedAt = Start + TimeSpan::FromHours(1);
        rig.Platform->CloseOrder(close, {});
        rig.Platform->ModifyOrderTpSl(Abs::ModifyOrderTpSlRequest{}, {});
        const auto closes = rig.Adapter->Closes();
        ASSERT_EQ(closes.size(), 2u);
        EXPECT_EQ(closes[0].RequestedAt, Start + TimeSpan::FromSeconds(2));
        EXPECT_EQ(closes[1].RequestedAt, Start + TimeSpan::FromHours(1));
        EXPECT_EQ(closes[0].OrderId, OrderId("4711"));
        // The configured 8000 ms arrives as 8 seconds. There are four entries because the earlier
        // preflight takes no timeout.
        EXPECT_EQ(rig.Adapter->Timeouts(), std::vector<TimeSpan>(4, TimeSpan::FromSeconds(8)))
            << "send, two closes and the modify use OrderTimeoutMs";

        rig.Platform->QueryAccount({});
        // The caller passes no account id; the platform supplies its own.
        EXPECT_EQ(rig.Adapter->AccountQueries(), std::vector<Norv::Vorerev::Core::AccountId>{
                                                     Norv::Vorerev::Core::AccountId("a1")});
        EXPECT_EQ(rig.Platform->CalculateOrderProfit(Symbol("EURUSD"), Abs::OrderSide::Buy, Decimal::Parse("0.10"),
                                                     Decimal::Parse("1.10000"), Decimal::Parse("1.10100")),
                  Decimal::Parse("10")) << "the adapter's figure while connected";
    });
}

// Fixes the rules that turn adapter answers into platform results. A submission counts only with a
// ticket, a timeout leaves the order's state unknown rather than rejected, and a blank or missing
// text is replaced by a standard one, except on success, where no text is expected.
TEST(Mt4PlatformOperationsTest, MapsTheAdaptersAnswers) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        // Seven seconds ahead of the clock, which is not advanced here, so a result with this time
        // must have taken it from the adapter's answer.
        const Instant at = Start + TimeSpan::FromSeconds(7);
        // One adapter answer with the status and text it must be turned into.
        struct SendCase {
            const char* Name;
            Mt4::Mt4OrderSubmitResult Answer;
            Abs::BrokerOrderSubmitStatus Status;
            std::optional<std::string> Message;
        };
        auto answer = [at](bool submitted, std::optional<std::string> id, bool timeout, std::optional<std::string> msg) {
            Mt4::Mt4OrderSubmitResult result;
            result.Submitted = submitted;
            result.BrokerOrderId = std::move(id);
            result.IsTimeout = timeout;
            result.ErrorMessage = std::move(msg);
            result.OccurredAt = at;
            return result;
        };
        const std::vector<SendCase> cases = {
            {"submitted with a ticket", answer(true, "4711", false, std::nullopt), Abs::BrokerOrderSubmitStatus::Submitted,
             std::nullopt},
            {"submitted without a ticket", answer(true, std::nullopt, false, std::nullopt),
             Abs::BrokerOrderSubmitStatus::Rejected, "MT4 order rejected."},
            {"time-out without a text", answer(false, std::nullopt, true, std::nullopt),
             Abs::BrokerOrderSubmitStatus::Unknown, "MT4 order state is unknown."},
            {"time-out with a text", answer(false, std::nullopt, true, "no answer in 5000 ms"),
             Abs::BrokerOrderSubmitStatus::Unknown, "no answer in 5000 ms"},
            {"refusal with a text", answer(false, std::nullopt, false, "Off quotes"),
             Abs::BrokerOrderSubmitStatus::Rejected, "Off quotes"},
            {"refusal with a blank text", answer(false, std::nullopt, false, " "),
             Abs::BrokerOrderSubmitStatus::Rejected, "MT4 order rejected."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            // The hook refers to the row instead of copying it, so the table must outlive the last
            // order placed through this rig.
            rig.Adapter->OnSend = [&c](const Mt4::Mt4OrderSubmitRequest&, TimeSpan) { return c.Answer; };
            const auto result = rig.Platform->PlaceOrder(MarketBuy(), {});
            EXPECT_EQ(result.Status, c.Status);
            EXPECT_EQ(result.Message, c.Message);
            EXPECT_EQ(result.OccurredAt, at);
            // Only the first row ends as Submitted, so its ticket can be written out here instead
            // of becoming a column of the table.
            if (c.Status == Abs::BrokerOrderSubmitStatus::Submitted) {
                EXPECT_EQ(result.OrderId, OrderId("4711"));
            }
        }

        // Refuses without giving a reason but with margin figures, to show that the platform adds
        // a standard text and still hands on both amounts.
        rig.Adapter->OnPreflight = [](const Mt4::Mt4OrderSubmitRequest& request) {
            return Mt4::Mt4OrderPreflightResult{false, std::nullopt, request.RequestedAt, Decimal(50), Decimal(20)};
        };
        auto refused = rig.Platform->PreflightOrder(MarketBuy(), {});
        EXPECT_FALSE(refused.IsAllowed);
        EXPECT_EQ(refused.Message, "MT4 order preflight rejected.");
        EXPECT_EQ(refused.RequiredMargin, Decimal(50));
        EXPECT_EQ(refused.FreeMargin, Decimal(20));
        // Clearing the hook brings back the fake's own answer, an approval with margins 10 and
        // 990.
        rig.Adapter->OnPreflight = nullptr;
        const auto allowed = rig.Platform->PreflightOrder(MarketBuy(), {});
        EXPECT_EQ(allowed, (Abs::BrokerOrderPreflightResult{true, std::nullopt, Decimal(10), Decimal(990)}));
    });
}

// Symbol names are compared without regard to case. The first spelling wins, blank names are
// dropped, and each refresh puts a new map in place of the old one.
TEST(Mt4PlatformSymbolsTest, KeepsTheFirstSpellingAndLogsASortedSampleOfTwelve) {
    RunWithDeadline([] {
        FakeRig rig;
        // Four entries give a count of 2: "eurusd" repeats the first name in another case, and the
        // blank one is skipped.
        rig.Adapter->OnGetSymbols = [](std::stop_token) {
            return std::vector<Abs::PlatformSymbolInfo>{FakeMt4Api::Symbol("EURUSD"), FakeMt4Api::Symbol("eurusd"),
                                                        FakeMt4Api::Symbol(" "), FakeMt4Api::Symbol("GBPUSD")};
        };
        rig.Platform->Connect({});
        auto symbols = rig.Platform->Symbols();
        ASSERT_EQ(symbols->size(), 2u);
        EXPECT_EQ(symbols->at("eurusd").Symbol, Symbol("EURUSD"));
        EXPECT_TRUE(rig.Logger->HasEvent(2002, "MT4 symbols refreshed for account a1 on Broker-Live/1001 via connect; "
                                               "count=2; sample=EURUSD, GBPUSD."));

        rig.Adapter->OnGetSymbols = [](std::stop_token) {
            std::vector<Abs::PlatformSymbolInfo> list;
            // Thirteen names, one more than the sample holds, in mixed case and out of order.
            // Sorted ignoring case, ZAR comes last and is cut, while count still says 13. A
            // case-sensitive sort would have put ZAR ahead of "bbb" and kept it.
            for (const char* name : {"ZAR", "mmm", "AAA", "bbb", "CCC", "ddd", "EEE", "fff", "GGG", "hhh", "III",
                                     "jjj", "KKK"}) {
                list.push_back(FakeMt4Api::Symbol(name));
            }
            return list;
        };
        int refreshed = 0;
        // Subscribed after the connect, so the count starts with the manual refreshes.
        auto subscription = rig.Platform->SymbolsRefreshed().Subscribe([&](const Abs::Unit&) { ++refreshed; });
        rig.Platform->RefreshSymbols({});
        EXPECT_EQ(refreshed, 1);
        EXPECT_EQ(rig.Platform->Symbols()->size(), 13u);
        EXPECT_TRUE(rig.Logger->HasEvent(2002, "MT4 symbols refreshed for account a1 on Broker-Live/1001 via manual; "
                                               "count=13; sample=AAA, bbb, CCC, ddd, EEE, fff, GGG, hhh, III, jjj, "
                                               "KKK, mmm."));

        // An empty answer is not an error: it empties the published map, still notifies
        // subscribers and is logged as 2003 instead of 2002.
        rig.Adapter->OnGetSymbols = [](std::stop_token) { return std::vector<Abs::PlatformSymbolInfo>{}; };
        rig.Platform->RefreshSymbols({});
        EXPECT_EQ(refreshed, 2);
        ASSERT_NE(rig.Platform->Symbols(), nullptr);
        EXPECT_TRUE(rig.Platform->Symbols()->empty());
        EXPECT_TRUE(rig.Logger->HasEvent(
            2003, "MT4 symbol refresh returned no symbols for account a1 on Broker-Live/1001 via manual."));
        // This map was taken before both refreshes. Its unchanged size shows that a refresh
        // publishes another map and leaves alone the one that readers hold.
        EXPECT_EQ(symbols->size(), 2u) << "a reader keeps the map it took";
    });
}

// A tick carries the time at which the platform received it, not the time in the adapter's frame,
// and the event stream has it before the subscriber's own callback runs.
TEST(Mt4PlatformQuotesTest, StampsTicksOnReceiptAndPublishesBeforeTheCallback) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        rig.Clock->Advance(TimeSpan::FromSeconds(30));
        std::vector<Abs::QuoteTick> ticks;
        bool publishedFirst = false;
        auto subscription = rig.Platform->SubscribeQuotes(Symbol("EURUSD"), [&](const Abs::QuoteTick& tick) {
            ticks.push_back(tick);
            const auto events = rig.Events.Items();
            // Evaluated inside the callback, because only there can the order be seen; once the
            // call has returned, both deliveries are done.
            publishedFirst = !events.empty() && events.back().Is<Abs::PlatformEvent::Quote>();
        });
        // The frame's own date is far from the fake clock, so using it by mistake would fail the
        // comparison below. Nothing waits after this call: the test counts on delivery before
        // EmitQuote returns.
        rig.Adapter->EmitQuote(Mt4::Mt4QuoteFrame{"EURUSD", Decimal::Parse("1.10010"), Decimal::Parse("1.10030"),
                                                  Instant::FromUtc(2020, 1, 1)});
        ASSERT_EQ(ticks.size(), 1u);
        EXPECT_EQ(ticks[0], (Abs::QuoteTick{Symbol("EURUSD"), Decimal::Parse("1.10010"), Decimal::Parse("1.10030"),
                                            Start + TimeSpan::FromSeconds(30)}));
        EXPECT_TRUE(publishedFirst);
        const auto events = rig.Events.Items();
        const auto* quote = events.back().As<Abs::PlatformEvent::Quote>();
        ASSERT_NE(quote, nullptr);
        EXPECT_EQ(quote->OccurredAt, Start + TimeSpan::FromSeconds(30));
        EXPECT_EQ(quote->AccountId, Norv::Vorerev::Core::AccountId("a1"));

        subscription.Dispose();
        // Disposing the subscription must also take the handler off the adapter, or ticks would go
        // on arriving for a subscriber that has left.
        EXPECT_EQ(rig.Adapter->QuoteHandlers(), 0u);
    });
}

} // namespace
