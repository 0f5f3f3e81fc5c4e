/*
 * Runs the client against a simulated server, covering login, account and symbol data, quotes,
 * margin and profit figures, and calls made while disconnected. Two clocks drive the tests: one on
 * the server side sets quote times and trading sessions, while the client's own clock decides
 * timeouts and the age of mirrored quotes. Both move when a test advances them, so a blocking call
 * that should time out runs on a second thread while the test moves the clock. Quote handlers run
 * on a library thread and report back through recorders, which are declared before the simulator
 * and so outlive it.
 */
#include "SimFixture.h"

#include "VorerevAPI/MT4Server/FrameSocket.h"
#include "VorerevAPI/MT4Server/ServerException.h"
#include "VorerevAPI/MT4Server/ServerTimeoutException.h"
#include "VorerevAPI/MT4Server/VUtf.h"

#include "Norv/Testing/Deadline.h"

#include <cmath>
#include <future>

namespace {

using namespace Norv::Mt4Testing;
using namespace VorerevAPI::MT4Server;
using Norv::Base::TimeSpan;
using Norv::Testing::RunWithDeadline;

// Compares the state the client holds straight after login with the simulator's test account. The
// balance is 10000 and the credit 50, so equity is 10050; with no margin in use, the free margin
// is the same 10050.
TEST(Mt4ClientConnectTest, LogsInAndMirrorsAccountSymbolsAndGroup) {
    RunWithDeadline([] {
        Sim sim;
        auto client = sim.Connected();
        EXPECT_TRUE(client->Connected());
        EXPECT_EQ(client->User(), MainLogin);
        EXPECT_EQ(client->AccountMode(), 0);
        EXPECT_EQ(client->AccountName(), "Main Account");
        EXPECT_EQ(client->AccountCurrency(), "USD");
        EXPECT_EQ(client->AccountLeverage(), 100);
        EXPECT_TRUE(client->IsTradeAllowed());
        EXPECT_DOUBLE_EQ(client->AccountBalance(), 10000.0);
        EXPECT_DOUBLE_EQ(client->AccountCredit(), 50.0);
        EXPECT_DOUBLE_EQ(client->AccountEquity(), 10050.0);
        EXPECT_DOUBLE_EQ(client->AccountMargin(), 0.0);
        EXPECT_DOUBLE_EQ(client->AccountFreeMargin(), 10050.0);
        EXPECT_DOUBLE_EQ(client->AccountProfit(), 0.0);

        // The whole vector is compared, so the order counts as well as the names.
        EXPECT_EQ(client->Symbols(), (std::vector<std::string>{"EURUSD", "HIDDEN", "USDJPY", "XAUUSD"}));
        const SymbolInfo eurusd = client->GetSymbolInfo("EURUSD");
        EXPECT_EQ(eurusd.MarginCurrency, "EUR");
        EXPECT_EQ(eurusd.ProfitCurrency, "USD");
        EXPECT_EQ(eurusd.Digits, 5);
        // Goes with the digits above: five decimals make the smallest step 0.00001.
        EXPECT_DOUBLE_EQ(eurusd.Point, 0.00001);
        EXPECT_DOUBLE_EQ(eurusd.ContractSize, 100000);
        EXPECT_EQ(eurusd.StopsLevel, 10);
        // ASSERT and not EXPECT, because the lines below dereference Ex and must not run when it
        // is empty.
        ASSERT_TRUE(eurusd.Ex.has_value());
        EXPECT_EQ(VUtf::ToString(eurusd.Ex->Name, 0), "EURUSD");
        EXPECT_EQ(eurusd.Ex->TradeMode, 2);
        EXPECT_EQ(eurusd.Ex->SecurityIndex, 0);
        EXPECT_EQ(client->GetSymbolInfo("XAUUSD").Ex->TradeMode, 3);
        // A symbol can be listed and looked up and still have no Ex, so callers have to test for
        // it before use.
        EXPECT_FALSE(client->GetSymbolInfo("HIDDEN").Ex.has_value());
        EXPECT_EQ(client->SymbolsInfo().size(), 4u);
        // Symbol names are case-sensitive, and an unknown name throws instead of giving an empty
        // SymbolInfo.
        EXPECT_THROW(client->GetSymbolInfo("eurusd"), ServerException);

        EXPECT_EQ(client->GroupSecurities().size(), 3u);
        EXPECT_EQ(client->GetGroupSecurity(1), (ConGroupSec{1, 1, 10, 500, 10}));
        EXPECT_EQ(client->GetGroupSecurity(2).Show, 0);
        // Three securities give the indices 0 to 2. One step beyond either end, 3 and -1, must
        // throw.
        EXPECT_THROW(client->GetGroupSecurity(3), ServerException);
        EXPECT_THROW(client->GetGroupSecurity(-1), ServerException);

        client->Disconnect();
        EXPECT_FALSE(client->Connected());
        client->Disconnect();  // a second disconnect is harmless
    });
}

// Logging in with the investor password succeeds, and the account mode becomes 1 instead of 0. The
// limit shows when an order is sent: it must fail with TradeDisabled, which callers can tell apart
// from a bad login or a lost link.
TEST(Mt4ClientConnectTest, InvestorPasswordGivesReadOnlyMode) {
    RunWithDeadline([] {
        Sim sim;
        auto client = sim.Connected(MainLogin, InvestorPassword);
        EXPECT_EQ(client->AccountMode(), 1);
        OrderClient orders(*client);
        try {
            orders.OrderSend("EURUSD", Op::Buy, 0.1, 1.1002, 10, 0, 0, "", 0, {}, 0);
            // FAIL returns from the enclosing function, here the lambda, which has to return void
            // for that reason.
            FAIL() << "an investor login traded";
        } catch (const ServerException& ex) {
            EXPECT_EQ(ex.Code(), ServerErrorCode::TradeDisabled) << ex.what();
        }
    });
}

TEST(Mt4ClientConnectTest, FailedConnectsThrowWithoutThePassword) {
    RunWithDeadline([] {
        Sim sim;
        // A port that was just free: nothing listens there.
        int closedPort = 0;
        {
            // The second simulator exists just to be given a port. It is destroyed at the end of
            // this block, which frees the port, and since the first one is still running the two
            // numbers differ.
            Sim other;
            closedPort = other.Server->Port();
        }
        struct Case {
            const char* Name;
            int Login;
            std::string Password;
            int Port;
            ServerErrorCode Code;
        };
        const Case cases[] = {
            {"wrong password", MainLogin, "not-the-password", sim.Server->Port(), ServerErrorCode::InvalidAccount},
            {"unknown login", 4242, MainPassword, sim.Server->Port(), ServerErrorCode::InvalidAccount},
            {"nothing listening", MainLogin, MainPassword, closedPort, ServerErrorCode::NotConnected},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            // Built by hand, not through the simulator's helper, because login, password and port
            // vary by case. It shares the simulator's logger, so what it logs can be searched
            // after the loop.
            QuoteClient client(c.Login, c.Password, "127.0.0.1", c.Port, sim.ClientClock, sim.Logger);
            try {
                client.Connect();
                FAIL() << "connected";
            } catch (const ServerException& ex) {
                EXPECT_EQ(ex.Code(), c.Code) << ex.what();
                // The exception text may end up in a log or on a screen, so the password that was
                // tried must not be in it.
                EXPECT_EQ(std::string(ex.what()).find(c.Password), std::string::npos);
            }
            EXPECT_FALSE(client.Connected());
        }
        // Searched after the three attempts, so the log is checked for the correct password as
        // well as the wrong one.
        for (const auto& message : sim.Logger->Messages()) {
            EXPECT_EQ(message.find(MainPassword), std::string::npos) << message;
            EXPECT_EQ(message.find("not-the-password"), std::string::npos) << message;
        }
        // The server still serves a good login afterwards.
        EXPECT_TRUE(sim.Connected()->Connected());
    });
}

TEST(Mt4ClientConnectTest, ConnectTimesOutWhenTheServerNeverGreets) {
    RunWithDeadline([] {
        Sim sim;
        sim.Server->SetSilent(true);
        auto client = sim.NewClient();
        client->SetConnectTimeout(2000);
        // Connect blocks until the client's clock passes the timeout, and that clock stands still
        // unless this test moves it, so the call needs a thread of its own.
        auto connecting = std::async(std::launch::async, [&] { client->Connect(); });
        // Waits until Connect is really waiting on the clock. Advancing earlier could move the
        // time before the timeout is set, and Connect would then wait for a moment that never
        // comes.
        sim.ClientClock->WaitForWaiters(1);
        // One millisecond past the limit of 2000 set above.
        sim.ClientClock->Advance(TimeSpan::FromMilliseconds(2001));
        EXPECT_THROW(connecting.get(), ServerTimeoutException);
        EXPECT_FALSE(client->Connected());
    });
}

TEST(Mt4ClientConnectTest, BareProbeIsAcceptedAndServerKeepsServing) {
    RunWithDeadline([] {
        Sim sim;
        for (int i = 0; i < 3; ++i) {
            // The socket goes away at the end of each pass without having sent a byte.
            auto probe = FrameSocket::Connect("127.0.0.1", sim.Server->Port(), std::chrono::seconds(2));
        }
        auto client = sim.Connected();
        EXPECT_TRUE(client->Connected());
        // Three probes and one real client make four connections.
        EXPECT_GE(sim.Server->AcceptedCount(), 4u);
    });
}

// Shows that a quote reaches the handler for a subscribed symbol, on a thread other than the
// test's. Each round quotes the unwanted symbol first, so a leaked quote would arrive ahead of the
// expected one and be seen.
TEST(Mt4ClientQuoteTest, QuotesArriveOnTheLibraryThreadForSubscribedSymbolsOnly) {
    RunWithDeadline([] {
        struct Seen {
            QuoteEventArgs Args;
            std::thread::id Thread;
            // Equity and connection state are read inside the handler and stored, since reading
            // them later from the test thread would not show that such reads work there.
            double Equity;
            bool Connected;
        };
        Recorder<Seen> quotes;
        Sim sim;
        auto client = sim.Connected();
        client->OnQuote.Add([&](QuoteClient& sender, const QuoteEventArgs& args) {
            // Reads from inside the handler must not block on the library's own locks.
            quotes.Add(Seen{args, std::this_thread::get_id(), sender.AccountEquity(), sender.Connected()});
        });
        client->Subscribe({"EURUSD"});
        sim.Server->SetQuote("USDJPY", D("151.000"), D("151.020"));
        sim.Server->SetQuote("EURUSD", D("1.10100"), D("1.10120"));
        ASSERT_TRUE(quotes.WaitCount(1));
        const Seen first = quotes.Items().at(0);
        EXPECT_EQ(first.Args.Symbol, "EURUSD");
        EXPECT_DOUBLE_EQ(first.Args.Bid, 1.101);
        EXPECT_DOUBLE_EQ(first.Args.Ask, 1.1012);
        // The time of a quote comes from the server's clock, not from the client's.
        EXPECT_EQ(first.Args.Time, sim.Clock->GetUtcNow());
        EXPECT_NE(first.Thread, std::this_thread::get_id());
        EXPECT_DOUBLE_EQ(first.Equity, 10050.0);
        EXPECT_TRUE(first.Connected);

        // Swaps the two symbols: EURUSD, which was delivered before, must now be silent. The exact
        // count of 2 below would show it if it were not.
        client->Unsubscribe({"EURUSD"});
        client->Subscribe({"USDJPY"});
        sim.Server->SetQuote("EURUSD", D("1.10200"), D("1.10220"));
        sim.Server->SetQuote("USDJPY", D("152.000"), D("152.020"));
        ASSERT_TRUE(quotes.WaitCount(2));
        const auto items = quotes.Items();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[1].Args.Symbol, "USDJPY");
        EXPECT_THROW(client->Subscribe({"NOPE"}), ServerException);
    });
}

TEST(Mt4ClientQuoteTest, HandlersMayCallTheNetworkAndAThrowingHandlerHarmsNoOne) {
    RunWithDeadline([] {
        Recorder<std::size_t> seen;
        Sim sim;
        auto client = sim.Connected();
        // Added ahead of the recording handler, to show that its exception neither keeps the next
        // handler from running nor ends the link.
        client->OnQuote.Add([](QuoteClient&, const QuoteEventArgs&) { throw std::runtime_error("handler fault"); });
        client->OnQuote.Add([&](QuoteClient& sender, const QuoteEventArgs&) {
            // If the thread that runs handlers also had to read the replies, this request would
            // wait for itself and the test would run into its deadline.
            seen.Add(sender.GetOpenedOrders().size());  // a blocking request from the event thread
        });
        client->Subscribe({"EURUSD"});
        sim.Server->SetQuote("EURUSD", D("1.10100"), D("1.10120"));
        sim.Server->SetQuote("EURUSD", D("1.10110"), D("1.10130"));
        ASSERT_TRUE(seen.WaitCount(2));
        // Two quotes give two entries, both 0 because no order is open.
        EXPECT_EQ(seen.Items(), (std::vector<std::size_t>{0, 0}));
        EXPECT_TRUE(client->Connected());
    });
}

TEST(Mt4ClientQuoteTest, GetQuoteUsesTheMirrorTheServerOrNothing) {
    RunWithDeadline([] {
        Recorder<int> pushed;
        Sim sim;
        auto client = sim.Connected();
        // Nothing is subscribed yet, so the client has no USDJPY quote of its own and has to ask
        // the server.
        const auto fromServer = client->GetQuote("USDJPY", 500, 500);
        ASSERT_TRUE(fromServer.has_value());
        EXPECT_DOUBLE_EQ(fromServer->Bid, 150.0);
        EXPECT_DOUBLE_EQ(fromServer->Ask, 150.02);
        // An unknown symbol gives an empty result here, whereas Subscribe throws for one.
        EXPECT_FALSE(client->GetQuote("NOPE", 500, 500).has_value());

        // A fresh mirrored quote answers even while the server is silent; an old one does not.
        client->OnQuote.Add([&](QuoteClient&, const QuoteEventArgs&) { pushed.Add(1); });
        client->Subscribe({"EURUSD"});
        sim.Server->SetQuote("EURUSD", D("1.10300"), D("1.10320"));
        // The quote has to be in the client before the server goes silent, or the next call would
        // have nothing to answer from.
        ASSERT_TRUE(pushed.WaitCount(1));
        sim.Server->SetSilent(true);
        EXPECT_DOUBLE_EQ(client->GetQuote("EURUSD", 500, 500)->Bid, 1.103);
        // With 500 given for both numbers, 501 ms make the mirrored quote too old, so the next
        // call must ask the silent server. The second advance of 501 ms then ends that request.
        sim.ClientClock->Advance(TimeSpan::FromMilliseconds(501));
        auto asking = std::async(std::launch::async, [&] { return client->GetQuote("EURUSD", 500, 500); });
        sim.ClientClock->WaitForWaiters(1);
        sim.ClientClock->Advance(TimeSpan::FromMilliseconds(501));
        EXPECT_THROW(asking.get(), ServerTimeoutException);
    });
}

TEST(Mt4ClientQuoteTest, SessionsMarginAndLocalProfit) {
    RunWithDeadline([] {
        Sim sim;
        auto client = sim.Connected();
        EXPECT_TRUE(client->IsTradeSession("EURUSD"));
        EXPECT_TRUE(client->IsTradeSession("XAUUSD"));  // Wednesday 10:00 lies in 09:00-17:00
        // Moves the server from 10:00 to 18:00, past the end of the gold session at 17:00.
        sim.Clock->Advance(TimeSpan::FromHours(8));
        EXPECT_FALSE(client->IsTradeSession("XAUUSD"));
        sim.Server->SetMarketClosed("EURUSD", true);
        EXPECT_FALSE(client->IsTradeSession("EURUSD"));
        EXPECT_THROW(client->IsTradeSession("NOPE"), ServerException);
        try {
            client->RequiredMargin("EURUSD", 1, Op::Buy, 1.1002);
            FAIL() << "margin on a closed market";
        } catch (const ServerException& ex) {
            EXPECT_NE(std::string(ex.what()).find("Market is closed"), std::string::npos);
            EXPECT_EQ(ex.Code(), ServerErrorCode::MarketClosed);
        }
        // Has to be undone before the margin checks below, since the same request has just thrown
        // on the closed market.
        sim.Server->SetMarketClosed("EURUSD", false);
        // 1 lot of 100000 EUR at leverage 100 is 1000 EUR, at EURUSD 1.1 bid that is 1100 USD.
        EXPECT_DOUBLE_EQ(client->RequiredMargin("EURUSD", 1, Op::Buy, 1.1002), 1100.0);
        // USDJPY: margin currency is the account's: 0.5 * 100000 / 100.
        EXPECT_DOUBLE_EQ(client->RequiredMargin("USDJPY", 0.5, Op::Sell, 150.0), 500.0);

        // A move of 0.001 on 1 lot of 100000 is 100 USD. The last argument gives the direction:
        // with false, the same move is a loss of 100.
        EXPECT_DOUBLE_EQ(client->CalculateOrderProfit("EURUSD", 1.1, 1.101, 1, true), 100.0);
        EXPECT_DOUBLE_EQ(client->CalculateOrderProfit("EURUSD", 1.1, 1.101, 1, false), -100.0);
        // JPY profit needs a USDJPY price the client has not seen yet.
        EXPECT_TRUE(std::isnan(client->CalculateOrderProfit("USDJPY", 150.0, 151.5, 1, true)));
        // This call is made for its side effect: it leaves the client with a USDJPY price, which
        // the next line needs. Before it, the profit was NaN and not an error, so callers have to
        // test for that.
        ASSERT_TRUE(client->GetQuote("USDJPY", 500, 0).has_value());
        // 1.5 * 100000 is 150000 JPY, and divided by the bid of 150 that is 1000 USD. At the ask
        // of 150.02 it would be about 999.87.
        EXPECT_DOUBLE_EQ(client->CalculateOrderProfit("USDJPY", 150.0, 151.5, 1, true), 1000.0);
        EXPECT_THROW(client->CalculateOrderProfit("NOPE", 1, 2, 1, true), ServerException);
    });
}

TEST(Mt4ClientQuoteTest, RequestsAfterDisconnectFailAsNotConnected) {
    RunWithDeadline([] {
        Sim sim;
        auto client = sim.Connected();
        client->Disconnect();
        OrderClient orders(*client);
        // Covers calls of both the quote client and the order client. They must fail at once:
        // nothing advances the client's clock here, so a call that waited for a timeout instead
        // would hang until the deadline.
        const std::vector<std::pair<const char*, std::function<void()>>> calls{
            {"Subscribe", [&] { client->Subscribe({"EURUSD"}); }},
            {"GetQuote", [&] { client->GetQuote("EURUSD", 500, 500); }},
            {"GetOpenedOrders", [&] { client->GetOpenedOrders(); }},
            {"IsTradeSession", [&] { client->IsTradeSession("EURUSD"); }},
            {"RequiredMargin", [&] { client->RequiredMargin("EURUSD", 1, Op::Buy, 1.1); }},
            {"OrderSend", [&] { orders.OrderSend("EURUSD", Op::Buy, 0.1, 1.1, 10, 0, 0, "", 0, {}, 0); }},
            {"OrderModify", [&] { orders.OrderModify(1, "EURUSD", Op::Buy, 1.1, 0, 0); }},
            {"OrderClose", [&] { orders.OrderClose("EURUSD", 1, 0.1, 1.1, 10); }},
        };
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            try {
                call();
                FAIL() << "succeeded while disconnected";
            } catch (const ServerException& ex) {
                // NotConnected and not a timeout, so a caller can tell that it must connect again
                // before it retries.
                EXPECT_EQ(ex.Code(), ServerErrorCode::NotConnected);
            }
        }
        client->Connect();  // the same client connects again
        EXPECT_TRUE(client->Connected());
    });
}

} // namespace
