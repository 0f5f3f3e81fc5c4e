/*
 * Drives the trading client against a live simulated server: sends, closes, modifications, pending
 * orders, time-outs, restarts and scripted faults. A test first builds a Sim, then a Trader that
 * connects, records events and sends orders; it then changes quotes, clocks or faults on the
 * server and checks the results. Replies come back from the call itself, whereas events arrive on
 * another thread and have to be waited for before they are read. Sim is declared before Trader so
 * that the client is destroyed while its server still exists.
 */
#include "SimFixture.h"

#include "VorerevAPI/MT4Server/Protocol.h"
#include "VorerevAPI/MT4Server/ServerException.h"
#include "VorerevAPI/MT4Server/ServerTimeoutException.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/TempDir.h"

#include <filesystem>
#include <future>

namespace {

using namespace Norv::Mt4Testing;
using namespace VorerevAPI::MT4Server;
using Norv::Base::TimeSpan;
using Norv::Testing::RunWithDeadline;

// One logged-in client with its order interface and a record of the events it received. Its
// handlers capture this, so a Trader has to stay at the address where it was built.
struct Trader {
    explicit Trader(Sim& sim, int login = MainLogin, const std::string& password = MainPassword)
        : Client(sim.Connected(login, password)), Orders(*Client) {
        // The handlers are added after the login has finished, so the recorders hold what happens
        // from here on.
        Client->OnOrderUpdate.Add([this](QuoteClient&, const OrderUpdateEventArgs& args) { Updates.Add(args); });
        Orders.OnOrderProgress.Add([this](OrderClient&, const OrderProgressEventArgs& args) { Progress.Add(args); });
    }
    // Waits until an update with this action and ticket is among the recorded ones. The check
    // covers the whole list, so an update that arrived before the call counts too. Updates without
    // an order are passed over.
    bool WaitUpdate(UpdateAction action, int ticket) {
        return Updates.WaitFor([&](const std::vector<OrderUpdateEventArgs>& items) {
            return std::any_of(items.begin(), items.end(), [&](const OrderUpdateEventArgs& u) {
                return u.Action == action && u.Order && u.Order->Ticket == ticket;
            });
        });
    }
    // Searches from the newest update backwards. If none fits, it records a failure and returns an
    // empty value whose Order is not set, so callers that dereference Order first wait for the
    // update with WaitUpdate.
    OrderUpdateEventArgs Last(UpdateAction action) {
        const auto items = Updates.Items();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (it->Action == action) return *it;
        }
        ADD_FAILURE() << "no update " << ToString(action);
        return {};
    }
    // Asks for the initial ask of 1.1002 with 5 points of slippage, which fits as long as the
    // EURUSD quote has not been moved. Zero for sl or tp leaves that stop unset.
    Order Buy(double lots, double sl = 0, double tp = 0, int flags = 0) {
        return Orders.OrderSend("EURUSD", Op::Buy, lots, 1.1002, 5, sl, tp, "", 0, {}, flags);
    }
    // The recorders outlive the client, whose event thread writes to them.
    Recorder<OrderUpdateEventArgs> Updates;
    Recorder<OrderProgressEventArgs> Progress;
    std::unique_ptr<QuoteClient> Client;
    // Bound to *Client, so it is declared after it: it is built later and destroyed earlier than
    // the client it uses.
    OrderClient Orders;
};

// Follows one buy of 0.1 lots through reply, account figures, events and order list. Every amount
// comes from the bid of 1.10000, the ask of 1.10020 and 100000 units per lot.
TEST(Mt4TradingTest, MarketSendFillsAtTheAskAndUpdatesAccountAndEvents) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        const Order order = trader.Buy(0.1, 0, 0, Protocol::SendFlagReportProgress);
        // A fresh server numbers its tickets from 100000.
        EXPECT_EQ(order.Ticket, 100000);
        EXPECT_EQ(order.Type, Op::Buy);
        EXPECT_EQ(order.Symbol, "EURUSD");
        EXPECT_DOUBLE_EQ(order.Lots, 0.1);
        EXPECT_DOUBLE_EQ(order.OpenPrice, 1.1002);
        EXPECT_EQ(order.OpenTime, sim.Clock->GetUtcNow());
        EXPECT_DOUBLE_EQ(order.Commission, -0.7);
        // Bought at 1.1002 and valued at 1.1000: -0.0002 * 0.1 * 100000 = -2.0. The commission is
        // kept in its own field and is not part of this figure.
        EXPECT_DOUBLE_EQ(order.Profit, -2.0);  // marked at the bid, 20 points below
        // The account push precedes the reply, so the mirror is current on return.
        EXPECT_DOUBLE_EQ(trader.Client->AccountMargin(), 110.0);
        // The account figure does include commission: -2.0 - 0.7 = -2.7. Equity is then 10000
        // balance + 50 credit - 2.7 = 10047.3.
        EXPECT_DOUBLE_EQ(trader.Client->AccountProfit(), -2.7);
        EXPECT_DOUBLE_EQ(trader.Client->AccountEquity(), 10047.3);
        // Equity 10047.3 less the margin of 110, which is 0.1 * 100000 * 1.1 / 100 with the
        // leverage of 100.
        EXPECT_DOUBLE_EQ(trader.Client->AccountFreeMargin(), 9937.3);
        // The reply may be back before the event thread has delivered the update, hence the wait.
        // The same holds for the progress event below, whose item 0 must exist before it is read.
        ASSERT_TRUE(trader.WaitUpdate(UpdateAction::PositionOpen, order.Ticket));
        ASSERT_TRUE(trader.Progress.WaitCount(1));
        const auto progress = trader.Progress.Items().at(0);
        EXPECT_EQ(progress.Type, ProgressType::Opened);
        ASSERT_TRUE(progress.Order.has_value());
        EXPECT_EQ(progress.Order->Ticket, order.Ticket);
        EXPECT_FALSE(progress.Exception);

        const auto open = trader.Client->GetOpenedOrders();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0], order);

        // Without the progress flag no progress event follows a send.
        const Order second = trader.Buy(0.2);
        ASSERT_TRUE(trader.WaitUpdate(UpdateAction::PositionOpen, second.Ticket));
        // Still the one event from the first send. The update for the second order is awaited
        // first, so that the send has run its course by the time of the count.
        EXPECT_EQ(trader.Progress.Items().size(), 1u);
    });
}

// Runs a list of sends that must all be refused, and compares both the error code and the exact
// text. The cases share one server and run in order, so what one case arranges stays in force for
// those after it.
TEST(Mt4TradingTest, RefusalsCarryTheirCodeAndText) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        Trader disabled(sim, 1002, "pw-1002");
        struct Case {
            const char* Name;
            std::function<void()> Arrange;
            std::function<void()> Send;
            ServerErrorCode Code;
            std::string Text;
        };
        // Returns a send to be run later. The arguments are captured by value because they are
        // gone by the time the loop calls it; only the trader is held by reference. Despite its
        // name it sends whichever op it is given.
        auto buy = [&](const char* symbol, Op op, double lots, double price, int slippage, double sl = 0, double tp = 0) {
            return [&trader, symbol, op, lots, price, slippage, sl, tp] {
                trader.Orders.OrderSend(symbol, op, lots, price, slippage, sl, tp, "", 0, {}, 0);
            };
        };
        // The numbers sit close to their limits: 0.015 is no multiple of 0.01 lots, 1.1000 is 20
        // points off the ask with 5 allowed, and a stop at 1.09995 is 5 points from the bid where
        // 10 are needed. 100 lots need a margin of 110000 against 10050 of funds. "Session over"
        // first reopens EURUSD, closed by the case before it, then moves the server clock to
        // 18:00. A scripted text of "Market is closed" maps to MarketClosed, and "Trade context
        // busy" to Common.
        const Case cases[] = {
            {"volume off the step", [] {}, buy("EURUSD", Op::Buy, 0.015, 1.1002, 5), ServerErrorCode::InvalidVolume, "Invalid volume."},
            {"volume below group minimum", [] {}, buy("XAUUSD", Op::Buy, 0.05, 2300.30, 5), ServerErrorCode::InvalidVolume, "Invalid volume."},
            {"unknown symbol", [] {}, buy("NOPE", Op::Buy, 0.1, 1, 5), ServerErrorCode::UnknownSymbol, "Unknown symbol."},
            {"hidden in the group", [] {}, buy("HIDDEN", Op::Buy, 0.1, 1, 5), ServerErrorCode::TradeDisabled, "Trade is disabled for this symbol."},
            {"long only", [] {}, buy("XAUUSD", Op::Sell, 0.1, 2300.00, 5), ServerErrorCode::TradeDisabled, "Long only."},
            {"price moved beyond slippage", [] {}, buy("EURUSD", Op::Buy, 0.1, 1.1000, 5), ServerErrorCode::Requote, "Requote"},
            {"stop loss inside the stops level", [] {}, buy("EURUSD", Op::Buy, 0.1, 1.1002, 5, 1.09995), ServerErrorCode::InvalidStops, "Invalid stops."},
            {"not enough money", [] {}, buy("EURUSD", Op::Buy, 100, 1.1002, 5), ServerErrorCode::NotEnoughMoney, "Not enough money."},
            {"market closed", [&] { sim.Server->SetMarketClosed("EURUSD", true); }, buy("EURUSD", Op::Buy, 0.1, 1.1002, 5),
             ServerErrorCode::MarketClosed, "Market is closed"},
            {"session over", [&] { sim.Server->SetMarketClosed("EURUSD", false); sim.Clock->Advance(TimeSpan::FromHours(8)); },
             buy("XAUUSD", Op::Buy, 0.1, 2300.30, 5), ServerErrorCode::MarketClosed, "Market is closed"},
            {"scripted rejection", [&] { sim.Server->RejectNext("send", "Trade context busy"); }, buy("EURUSD", Op::Buy, 0.1, 1.1002, 5),
             ServerErrorCode::Common, "Trade context busy"},
            {"scripted market closed", [&] { sim.Server->RejectNext("send", "Market is closed"); }, buy("EURUSD", Op::Buy, 0.1, 1.1002, 5),
             ServerErrorCode::MarketClosed, "Market is closed"},
            {"account trading disabled", [] {},
             [&] { disabled.Orders.OrderSend("EURUSD", Op::Buy, 0.1, 1.1002, 5, 0, 0, "", 0, {}, 0); },
             ServerErrorCode::TradeDisabled, "Trade is disabled."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            // Runs directly before its own send, because a scripted rejection is used up by the
            // next one.
            c.Arrange();
            try {
                c.Send();
                ADD_FAILURE() << "accepted";
            } catch (const ServerException& ex) {
                EXPECT_EQ(ex.Code(), c.Code) << ex.what();
                EXPECT_EQ(ex.Message(), c.Text);
            }
        }
        // A refusal must leave nothing behind: after all the cases the account has no open order.
        EXPECT_TRUE(trader.Client->GetOpenedOrders().empty());
        EXPECT_FALSE(disabled.Client->IsTradeAllowed());
    });
}

// A refused send is reported twice when the progress flag is set: as an exception to the caller
// and as a progress event for listeners. Both have to carry the server's reason.
TEST(Mt4TradingTest, RejectedSendWithProgressFlagReportsRejectedWithoutOrder) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        sim.Server->RejectNext("send", "Off quotes");
        EXPECT_THROW(trader.Buy(0.1, 0, 0, Protocol::SendFlagReportProgress), ServerException);
        ASSERT_TRUE(trader.Progress.WaitCount(1));
        const auto progress = trader.Progress.Items().at(0);
        EXPECT_EQ(progress.Type, ProgressType::Rejected);
        // No ticket was ever given, so the event has no order. Listeners must test for one before
        // reading it.
        EXPECT_FALSE(progress.Order.has_value());
        ASSERT_TRUE(progress.Exception);
        try {
            // The event holds a std::exception_ptr, which can only be inspected by throwing it
            // again and catching the type.
            std::rethrow_exception(progress.Exception);
        } catch (const ServerException& ex) {
            EXPECT_EQ(ex.Message(), "Off quotes");
        }
    });
}

// Closes 0.3 lots in two steps and follows the balance. Profit and commission are realised in
// proportion to the volume closed, and the ticket stays the same until nothing is left.
TEST(Mt4TradingTest, PartialCloseKeepsTheTicketAndFullCloseRealisesProfit) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        const Order order = trader.Buy(0.3);
        sim.Server->SetQuote("EURUSD", D("1.10120"), D("1.10140"));  // +100 points for the position

        const Order part = trader.Orders.OrderClose("EURUSD", order.Ticket, 0.1, 1.1012, 5);
        EXPECT_EQ(part.Ticket, order.Ticket);
        EXPECT_DOUBLE_EQ(part.Lots, 0.1);
        EXPECT_DOUBLE_EQ(part.ClosePrice, 1.1012);
        // From the opening ask of 1.10020 to the new bid of 1.10120 is 0.001, and 0.001 * 0.1 *
        // 100000 = 10. The commission is the share of these 0.1 lots, not that of all 0.3.
        EXPECT_DOUBLE_EQ(part.Profit, 10.0);
        EXPECT_DOUBLE_EQ(part.Commission, -0.7);
        auto open = trader.Client->GetOpenedOrders();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].Ticket, order.Ticket);
        EXPECT_DOUBLE_EQ(open[0].Lots, 0.2);
        // 10000 + 10.0 - 0.7 = 10009.3. The second close adds 20.0 - 1.4 and brings it to 10027.9.
        EXPECT_DOUBLE_EQ(trader.Client->AccountBalance(), 10009.3);
        // A partial close is announced as a modification, since the position lives on.
        // PositionClose comes only with the last part.
        ASSERT_TRUE(trader.WaitUpdate(UpdateAction::PositionModify, order.Ticket));

        const Order rest = trader.Orders.OrderClose("EURUSD", order.Ticket, 0.2, 1.1012, 5);
        EXPECT_DOUBLE_EQ(rest.Profit, 20.0);
        EXPECT_DOUBLE_EQ(rest.Commission, -1.4);
        EXPECT_TRUE(trader.Client->GetOpenedOrders().empty());
        EXPECT_DOUBLE_EQ(trader.Client->AccountBalance(), 10027.9);
        EXPECT_DOUBLE_EQ(trader.Client->AccountMargin(), 0.0);
        ASSERT_TRUE(trader.WaitUpdate(UpdateAction::PositionClose, order.Ticket));
        const auto closed = trader.Last(UpdateAction::PositionClose);
        EXPECT_DOUBLE_EQ(closed.Order->ClosePrice, 1.1012);
        EXPECT_EQ(closed.Order->CloseTime, sim.Clock->GetUtcNow());
        // The two events come from the two closes: closing reports progress without being asked,
        // while the buy above was sent without the flag and added none.
        ASSERT_TRUE(trader.Progress.WaitCount(2));
        EXPECT_EQ(trader.Progress.Items().at(1).Type, ProgressType::Closed);

        struct Case {
            const char* Name;
            int Ticket;
            double Lots;
            ServerErrorCode Code;
        };
        // Sent directly and not through Buy, because the quote has moved: the ask is now 1.10140,
        // and the helper's fixed 1.1002 would be outside the slippage.
        const Order other = trader.Orders.OrderSend("EURUSD", Op::Buy, 0.1, 1.1014, 5, 0, 0, "", 0, {}, 0);
        // A ticket that was closed is treated like one that never existed. For the open one, more
        // than its 0.1 lots and a volume of zero are both refused, so a close can neither reverse
        // a position nor do nothing.
        const Case bad[] = {{"closed ticket", order.Ticket, 0.1, ServerErrorCode::OrderNotFound},
                            {"unknown ticket", 4242, 0.1, ServerErrorCode::OrderNotFound},
                            {"more than open", other.Ticket, 0.2, ServerErrorCode::InvalidVolume},
                            {"zero lots", other.Ticket, 0, ServerErrorCode::InvalidVolume}};
        for (const auto& c : bad) {
            SCOPED_TRACE(c.Name);
            try {
                trader.Orders.OrderClose("EURUSD", c.Ticket, c.Lots, 1.1012, 5);
                ADD_FAILURE() << "closed";
            } catch (const ServerException& ex) {
                EXPECT_EQ(ex.Code(), c.Code) << ex.what();
            }
        }
    });
}

// Sets both stops on an open position, then tries one that is too close. The new values must
// appear in the reply, in the order list and as an update event.
TEST(Mt4TradingTest, ModifySetsStopsAndRefusesStopsInsideTheLevel) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        const Order order = trader.Buy(0.1);
        const Order changed = trader.Orders.OrderModify(order.Ticket, "EURUSD", Op::Buy, order.OpenPrice, 1.0950, 1.1100);
        EXPECT_DOUBLE_EQ(changed.StopLoss, 1.095);
        EXPECT_DOUBLE_EQ(changed.TakeProfit, 1.11);
        EXPECT_DOUBLE_EQ(trader.Client->GetOpenedOrders().at(0).TakeProfit, 1.11);
        ASSERT_TRUE(trader.WaitUpdate(UpdateAction::PositionModify, order.Ticket));
        try {
            // 1.10005 is 5 points above the bid of 1.10000, and the symbol asks for at least 10.
            // The earlier 1.1100 was 1000 points away.
            trader.Orders.OrderModify(order.Ticket, "EURUSD", Op::Buy, order.OpenPrice, 0, 1.10005);
            FAIL() << "take profit 5 points from the bid accepted";
        } catch (const ServerException& ex) {
            EXPECT_EQ(ex.Code(), ServerErrorCode::InvalidStops);
        }
        // No order has ticket 99, as numbering starts at 100000.
        EXPECT_THROW(trader.Orders.OrderModify(99, "EURUSD", Op::Buy, 1.1, 0, 0), ServerException);
    });
}

// Takes a buy limit from placing to filling. The ticket does not change on the way, but the type
// turns from BuyLimit into Buy, so code that keys on the ticket must expect the type to change.
TEST(Mt4TradingTest, PendingOrderIsListedThenFillsWhenPriceCrosses) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        // The limit of 1.0950 lies below the ask of 1.1002, so it waits. The 7 is the magic
        // number, checked again after the fill.
        const Order pending = trader.Orders.OrderSend("EURUSD", Op::BuyLimit, 0.1, 1.0950, 0, 0, 0, "", 7, {}, 0);
        EXPECT_EQ(pending.Type, Op::BuyLimit);
        ASSERT_TRUE(trader.WaitUpdate(UpdateAction::PendingOpen, pending.Ticket));
        EXPECT_EQ(trader.Client->GetOpenedOrders().at(0).Type, Op::BuyLimit);
        // A waiting order ties up no margin.
        EXPECT_DOUBLE_EQ(trader.Client->AccountMargin(), 0.0);
        // OrderClose is for positions and refuses a pending ticket. The next line is refused for
        // another reason: a buy limit at 1.1010 is above the current ask.
        EXPECT_THROW(trader.Orders.OrderClose("EURUSD", pending.Ticket, 0.1, 1.1, 5), ServerException);
        EXPECT_THROW(trader.Orders.OrderSend("EURUSD", Op::BuyLimit, 0.1, 1.1010, 0, 0, 0, "", 0, {}, 0), ServerException);

        // A buy fills at the ask, so it is the ask of 1.09500 that reaches the limit. The bid of
        // 1.09480 is already lower.
        sim.Server->SetQuote("EURUSD", D("1.09480"), D("1.09500"));
        ASSERT_TRUE(trader.WaitUpdate(UpdateAction::PendingFill, pending.Ticket));
        const auto filled = trader.Last(UpdateAction::PendingFill).Order;
        EXPECT_EQ(filled->Type, Op::Buy);
        EXPECT_DOUBLE_EQ(filled->OpenPrice, 1.095);
        EXPECT_EQ(filled->MagicNumber, 7);
        EXPECT_EQ(trader.Client->GetOpenedOrders().at(0).Type, Op::Buy);
    });
}

// Lets the server close a position by itself in three ways and looks for the matching tag in the
// order's comment, which is how a client can tell the reasons apart.
TEST(Mt4TradingTest, ServerSideClosesCarryTheirCommentTags) {
    RunWithDeadline([] {
        struct Case {
            const char* Name;
            int Login;
            const char* Password;
            double Lots, Sl, Tp;
            const char* Bid;
            const char* Tag;
        };
        const Case cases[] = {{"stop loss", MainLogin, MainPassword, 0.1, 1.0990, 0, "1.09890", "[sl]"},
                              {"take profit", MainLogin, MainPassword, 0.1, 0, 1.1020, "1.10200", "[tp]"},
                              // 200 USD, 1 lot: margin 1100; a 100-point drop leaves equity 93 (8.5 %).
                              {"stop out", 1003, "pw-1003", 1, 0, 0, "1.09900", "[so]"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            // A new server for each case, so the moved quote and changed balances do not reach the
            // next one.
            Sim sim;
            // One lot needs a margin of 1100, which account 1003 cannot cover with 200. It gets
            // 1200 for the moment of opening and is put back to 200 once the position exists. The
            // other two cases trade on the main account and are not affected.
            sim.Server->SetBalance(1003, D("1200.00"));
            Trader trader(sim, c.Login, c.Password);
            const Order order = trader.Buy(c.Lots, c.Sl, c.Tp);
            sim.Server->SetBalance(1003, D("200.00"));
            // A long position is closed at the bid, so the bid is what triggers: 1.09890 is below
            // the stop of 1.0990, and 1.10200 just meets the take profit. The ask follows 20
            // points higher.
            sim.Server->SetQuote("EURUSD", D(c.Bid), D(c.Bid) + D("0.0002"));
            ASSERT_TRUE(trader.WaitUpdate(UpdateAction::PositionClose, order.Ticket));
            const auto closed = trader.Last(UpdateAction::PositionClose).Order;
            EXPECT_NE(closed->Comment.find(c.Tag), std::string::npos) << closed->Comment;
            // The close is made at the bid that triggered it, not at the stop level: for the stop
            // loss that is 1.0989 and not 1.0990.
            EXPECT_DOUBLE_EQ(closed->ClosePrice, D(c.Bid).ToDouble());
            EXPECT_TRUE(trader.Client->GetOpenedOrders().empty());
        }
    });
}

// A time-out does not mean the order failed. Here the server carries out the send at once but
// holds back its reply, so the caller gets an exception although the position is open.
TEST(Mt4TradingTest, SendReplyLateStillExecutesBeforeTheTimeOut) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        trader.Client->SetTimeout(1000);
        // The first delay comes before the order is carried out, the second before the reply.
        // Nothing moves the server's clock in this test, so the reply stays held.
        sim.Server->DelaySends(TimeSpan::Zero(), TimeSpan::FromSeconds(10));
        // Buy blocks until its time-out, and that needs this thread to move the clock, so the send
        // runs on a thread of its own.
        auto sending = std::async(std::launch::async, [&] { return trader.Buy(0.1, 0, 0, Protocol::SendFlagReportProgress); });
        // Advancing before the send has begun to wait would let the time-out start from the later
        // time, and the request would then hang. This line makes sure the waiter is there first.
        sim.ClientClock->WaitForWaiters(1);
        // One millisecond past the limit of 1000 set above. Only the clients' clock moves.
        sim.ClientClock->Advance(TimeSpan::FromMilliseconds(1001));
        // get() throws again on this thread what Buy threw on the other.
        EXPECT_THROW(sending.get(), ServerTimeoutException);
        // Carried out before the reply: already listed.
        const auto open = trader.Client->GetOpenedOrders();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].Symbol, "EURUSD");
        // The progress event has its own type for this outcome, so listeners can tell "unknown"
        // from "rejected". It is awaited because it may come after the exception.
        ASSERT_TRUE(trader.Progress.WaitFor([](const std::vector<OrderProgressEventArgs>& items) {
            return std::any_of(items.begin(), items.end(),
                               [](const auto& p) { return p.Type == ProgressType::Timeout && p.Exception; });
        }));
    });
}

// The opposite case: at the time-out the order has not been carried out yet, and it opens later
// without the caller being involved. Sending again after such a time-out could therefore open two
// positions.
TEST(Mt4TradingTest, TimedOutSendIsExecutedLaterAndThenListed) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        trader.Client->SetTimeout(1000);
        // Three seconds before the order is carried out, none before the reply. They are counted
        // on the server's clock, so the client's time-out below does not use them up.
        sim.Server->DelaySends(TimeSpan::FromSeconds(3), TimeSpan::Zero());
        auto sending = std::async(std::launch::async, [&] { return trader.Buy(0.1); });
        sim.ClientClock->WaitForWaiters(1);
        sim.ClientClock->Advance(TimeSpan::FromMilliseconds(1001));
        EXPECT_THROW(sending.get(), ServerTimeoutException);
        // The list is correct at this moment and yet not final, since the send is still waiting at
        // the server.
        EXPECT_TRUE(trader.Client->GetOpenedOrders().empty());
        // A delay put back to zero leaves the send taken in under it held until its own time.
        sim.Server->DelaySends(TimeSpan::Zero(), TimeSpan::Zero());
        EXPECT_EQ(sim.Server->PendingSends(), 1u);
        // Exactly the three seconds of the delay, which is enough to release the send.
        sim.Clock->Advance(TimeSpan::FromSeconds(3));
        // The first update is the only sign the client gets, as the call that sent the order has
        // long ended. The wait also ensures that item 0 exists.
        ASSERT_TRUE(trader.Updates.WaitCount(1));
        EXPECT_EQ(trader.Updates.Items().at(0).Action, UpdateAction::PositionOpen);
        EXPECT_EQ(trader.Client->GetOpenedOrders().size(), 1u);
        EXPECT_EQ(sim.Server->PendingSends(), 0u);
        EXPECT_TRUE(trader.Client->Connected());  // the late reply is ignored
    });
}

// A scripted failure is tied to one kind of request by its name and applies once. Each call is
// made twice: the first must throw, the second must work on the same connection.
TEST(Mt4TradingTest, ScriptedFailuresOfReadsAndMargin) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        // The text is the request name given to RejectNext, and the function is the client call
        // that sends such a request. A pair that did not match would make the first call succeed.
        const std::vector<std::pair<std::string, std::function<void()>>> calls{
            {"orders", [&] { trader.Client->GetOpenedOrders(); }},
            {"session", [&] { trader.Client->IsTradeSession("EURUSD"); }},
            {"margin", [&] { trader.Client->RequiredMargin("EURUSD", 1, Op::Buy, 1.1); }},
            {"quote", [&] { trader.Client->GetQuote("EURUSD", 500, 0); }},
        };
        for (const auto& [op, call] : calls) {
            SCOPED_TRACE(op);
            sim.Server->RejectNext(op, "Common error");
            EXPECT_THROW(call(), ServerException);
            EXPECT_NO_THROW(call());  // only the next one
        }
    });
}

// Two servers with the same seed must take the same random steps, so that the difference between
// their prices is the configured offset alone.
TEST(Mt4TradingTest, TwoServersShowABasisAndSameSeedSameWalk) {
    RunWithDeadline([] {
        auto configA = TestConfig();
        configA.Quotes.Seed = 7;
        // Copied after the seed is set, so both have 7. The offset is then added to the second one
        // only.
        auto configB = configA;
        configB.Quotes.PriceOffsetPoints = 50;
        Sim a(configA);
        Sim b(configB);
        auto clientA = a.Connected();
        auto clientB = b.Connected();
        for (int step = 0; step < 5; ++step) {
            // The quote interval is zero in this configuration, so prices move only through these
            // calls. Both servers step before either is read, which keeps them at the same point
            // of the walk.
            a.Server->StepQuotes();
            b.Server->StepQuotes();
            const auto qa = clientA->GetQuote("EURUSD", 500, 0);
            const auto qb = clientB->GetQuote("EURUSD", 500, 0);
            // Both results are optional and are dereferenced below, so the test must stop here if
            // one is empty.
            ASSERT_TRUE(qa && qb);
            // 50 points of 0.00001 are 0.0005. The doubles are turned into decimals before the
            // subtraction, as a difference of doubles would rarely equal that value exactly.
            EXPECT_EQ(Decimal::FromDouble(qb->Bid) - Decimal::FromDouble(qa->Bid), D("0.0005"));
            EXPECT_EQ(Decimal::FromDouble(qa->Ask) - Decimal::FromDouble(qa->Bid), D("0.0002"));
        }
    });
}

// A server restarted on its state file has the book it had: balances, open orders with their figures,
// the account's history of closes (as a real server keeps it), and tickets that go on from where
// they were.
TEST(Mt4TradingTest, ARestartOnItsStateFileKeepsTheBookAndTheNextTicket) {
    RunWithDeadline([] {
        Norv::Testing::TempDir folder("norv-trade-book");
        // Kept in its own variable because each restart builds a server from it again, with the
        // same state file.
        auto config = TestConfig();
        config.StateFile = (folder / "book.json").string();
        Sim sim(config);
        std::vector<Order> before;
        std::vector<Order> history;
        double balance = 0;
        int last = 0;
        int partly = 0;
        {
            // Lives in an inner block so that this client is gone before its server is taken down.
            Trader trader(sim);
            // Stops on both sides and a partial close give the book something to lose: after
            // closing 0.1 of the 0.3 lots, 0.2 remain open and one part is in the history.
            const Order first = trader.Buy(0.3, 1.09, 1.12);
            partly = first.Ticket;
            trader.Orders.OrderClose("EURUSD", first.Ticket, 0.1, 1.1000, 5);
            last = trader.Buy(0.1).Ticket;
            before = trader.Client->GetOpenedOrders();
            balance = trader.Client->AccountBalance();
            history = trader.Client->GetClosedOrder(partly);
        }
        ASSERT_EQ(history.size(), 1u);
        ASSERT_EQ(before.size(), 2u);
        EXPECT_TRUE(std::filesystem::exists(config.StateFile));
        // No temporary file may remain beside the book once it has been written.
        EXPECT_FALSE(std::filesystem::exists(config.StateFile + ".tmp")) << "the temporary file replaced the book";

        // The old server has to go before the new one is made. A plain assignment would build the
        // new server first, and both would be using the state file at once.
        sim.Server.reset();  // the process ends
        // Runs on the same clock, so market time goes on from where it was.
        sim.Server = std::make_unique<Norv::TradeServerSim::TradeServer>(config, sim.Clock);
        sim.Server->Start();
        // A new client is needed, since the port belongs to the new server.
        Trader trader(sim);
        const auto after = trader.Client->GetOpenedOrders();
        ASSERT_EQ(after.size(), before.size());
        // Compared by position, so the orders must also come back in the same sequence.
        for (std::size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(after[i].Ticket);
            EXPECT_EQ(after[i].Ticket, before[i].Ticket);
            EXPECT_EQ(after[i].Type, before[i].Type);
            EXPECT_DOUBLE_EQ(after[i].Lots, before[i].Lots);
            EXPECT_DOUBLE_EQ(after[i].OpenPrice, before[i].OpenPrice);
            EXPECT_DOUBLE_EQ(after[i].StopLoss, before[i].StopLoss);
            EXPECT_DOUBLE_EQ(after[i].TakeProfit, before[i].TakeProfit);
            EXPECT_DOUBLE_EQ(after[i].Commission, before[i].Commission);
            EXPECT_EQ(after[i].OpenTime, before[i].OpenTime);
        }
        EXPECT_DOUBLE_EQ(trader.Client->AccountBalance(), balance);
        const auto kept = trader.Client->GetClosedOrder(partly);
        ASSERT_EQ(kept.size(), history.size()) << "the part closed before the restart is still in the history";
        EXPECT_DOUBLE_EQ(kept[0].Lots, history[0].Lots);
        EXPECT_DOUBLE_EQ(kept[0].ClosePrice, history[0].ClosePrice);
        EXPECT_DOUBLE_EQ(kept[0].Profit, history[0].Profit);
        EXPECT_DOUBLE_EQ(kept[0].Commission, history[0].Commission);
        EXPECT_EQ(kept[0].CloseTime, history[0].CloseTime);
        // The counter is part of the saved state. If it started afresh, a new order could get the
        // ticket of one already in the book or the history.
        EXPECT_EQ(trader.Buy(0.1).Ticket, last + 1) << "a ticket is never handed out twice";
        // Closed orders leave the book on disk as well.
        for (const auto& order : trader.Client->GetOpenedOrders()) {
            trader.Orders.OrderClose("EURUSD", order.Ticket, order.Lots, 1.1000, 5);
        }
        sim.Server.reset();
        sim.Server = std::make_unique<Norv::TradeServerSim::TradeServer>(config, sim.Clock);
        sim.Server->Start();
        // Asks the server directly, because the trader above was connected to the one just
        // destroyed.
        EXPECT_TRUE(sim.Server->OpenOrdersSnapshot(MainLogin).empty());
    });
}

// A state file with faults must stop the server with a FormatException. Starting with an empty or
// partial book instead would lose orders without notice.
TEST(Mt4TradingTest, AStateFileThatCannotBeReadStopsTheServerFromStarting) {
    struct Case {
        const char* Name;
        const char* Text;
    };
    // From broken syntax to content that does not fit: the last two are complete JSON with a next
    // ticket, but one order names a symbol and the other a login that TestConfig does not have.
    const Case cases[] = {
        {"not JSON", "{ not json"},
        {"no next ticket", R"({"accounts":[],"orders":[]})"},
        {"an order of an unknown symbol",
         R"({"nextTicket":100001,"accounts":[],"orders":[{"ticket":100000,"login":1001,"type":0,"symbol":"NOPE",)"
         R"("lots":"0.1","openPrice":"1.1","openTime":0,"sl":"0","tp":"0","swap":"0","commission":"0","comment":"",)"
         R"("magic":0,"expiration":0}]})"},
        {"an order of an unknown login",
         R"({"nextTicket":100001,"accounts":[],"orders":[{"ticket":100000,"login":4242,"type":0,"symbol":"EURUSD",)"
         R"("lots":"0.1","openPrice":"1.1","openTime":0,"sl":"0","tp":"0","swap":"0","commission":"0","comment":"",)"
         R"("magic":0,"expiration":0}]})"},
    };
    Norv::Testing::TempDir folder("norv-trade-book");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto config = TestConfig();
        config.StateFile = folder.WriteFile("book.json", c.Text).string();
        // The file is read in the constructor, so the error comes before Start could be called and
        // no half-loaded server is left.
        EXPECT_THROW(Norv::TradeServerSim::TradeServer server(config), Norv::Base::FormatException);
    }
}

// partialClose: the next closes fill only part of what was asked; the reply says what was closed.
TEST(Mt4TradingTest, ScriptedPartialClosesFillTheirFractionAndTheTicketKeepsTheRest) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        struct Case {
            const char* Name;
            double Lots;
            const char* Fraction;
            double Closed;
        };
        // The result is rounded down to steps of 0.01 lots: 0.3 * 0.25 = 0.075 becomes 0.07. For
        // 0.05 * 0.1 = 0.005 that would be nothing, so one step of 0.01 is closed instead.
        const Case cases[] = {
            {"half", 0.3, "0.5", 0.15},
            {"rounded down to a lot step", 0.3, "0.25", 0.07},
            {"at least one step", 0.05, "0.1", 0.01},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            const Order order = trader.Buy(c.Lots);
            // Set for one close only, so the full close further down is not cut as well.
            sim.Server->Control(Protocol::Json{{"op", "partialClose"}, {"fraction", c.Fraction}, {"count", 1}});
            // Asks for the whole position. The caller learns from the Lots of the reply, and not
            // from what it asked for, how much was really closed.
            const Order part = trader.Orders.OrderClose("EURUSD", order.Ticket, c.Lots, 1.1000, 5);
            EXPECT_EQ(part.Ticket, order.Ticket);
            EXPECT_DOUBLE_EQ(part.Lots, c.Closed);
            const auto open = trader.Client->GetOpenedOrders();
            ASSERT_EQ(open.size(), 1u);
            // A tolerance is used because differences such as 0.3 - 0.07 are not exact in doubles.
            EXPECT_NEAR(open[0].Lots, c.Lots - c.Closed, 1e-9);
            // The count is used up: the rest closes in full.
            const Order rest = trader.Orders.OrderClose("EURUSD", order.Ticket, open[0].Lots, 1.1000, 5);
            EXPECT_NEAR(rest.Lots, c.Lots - c.Closed, 1e-9);
            EXPECT_TRUE(trader.Client->GetOpenedOrders().empty());
        }
        // The fraction must lie strictly between 0 and 1: zero would close nothing, and 1 or more
        // would not be partial.
        for (const char* fraction : {"0", "1", "1.5"}) {
            SCOPED_TRACE(fraction);
            EXPECT_ANY_THROW(sim.Server->Control(Protocol::Json{{"op", "partialClose"}, {"fraction", fraction}}));
        }
    });
}

// What waits at the server for the next requests is forgotten at once: the next close is neither
// refused, held, cut short nor left unanswered, and a second clear finds nothing.
TEST(Mt4TradingTest, ClearingForgetsEveryQueuedRequestFault) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        const Order order = trader.Buy(0.2);
        // Four different faults are queued for the same request, so that one forgotten by the
        // clearing would spoil the close below: it would throw, get no answer in time or close
        // less than 0.2 lots.
        sim.Server->RejectNext("close", "Trade context busy", 2);
        sim.Server->LoseReplies("close", 1);
        sim.Server->HoldCloses(TimeSpan::FromSeconds(60));
        sim.Server->PartialCloses(D("0.5"), 1, 3);
        // The return value tells how much was dropped. The second call at the end returns 0, which
        // shows that nothing stayed behind and that the close itself queued nothing.
        EXPECT_EQ(sim.Server->ClearRejects(), 5u);
        const Order closed = trader.Orders.OrderClose("EURUSD", order.Ticket, 0.2, 1.1000, 5);
        EXPECT_DOUBLE_EQ(closed.Lots, 0.2);
        EXPECT_TRUE(trader.Client->GetOpenedOrders().empty());
        EXPECT_EQ(sim.Server->ClearRejects(), 0u);
    });
}

// duplicateEvents: every order notification arrives twice while it is on, once after.
TEST(Mt4TradingTest, DuplicateEventsPushEveryOrderNotificationTwice) {
    RunWithDeadline([] {
        Sim sim;
        Trader trader(sim);
        // Counts the updates for one action and one ticket. Because of the ticket, the doubled
        // events of the first order do not enter the counts for the second.
        const auto count = [&](UpdateAction action, int ticket) {
            const auto items = trader.Updates.Items();
            return std::count_if(items.begin(), items.end(), [&](const OrderUpdateEventArgs& u) {
                return u.Action == action && u.Order && u.Order->Ticket == ticket;
            });
        };
        sim.Server->Control(Protocol::Json{{"op", "duplicateEvents"}, {"on", true}});
        const Order twice = trader.Buy(0.1);
        trader.Orders.OrderClose("EURUSD", twice.Ticket, 0.1, 1.1000, 5);
        // One opening and one close, each sent twice, make four. Counting before all have arrived
        // could find a pair incomplete.
        ASSERT_TRUE(trader.Updates.WaitCount(4));
        EXPECT_EQ(count(UpdateAction::PositionOpen, twice.Ticket), 2);
        EXPECT_EQ(count(UpdateAction::PositionClose, twice.Ticket), 2);

        sim.Server->Control(Protocol::Json{{"op", "duplicateEvents"}, {"on", false}});
        const Order once = trader.Buy(0.1);
        trader.Orders.OrderClose("EURUSD", once.Ticket, 0.1, 1.1000, 5);
        // The close comes after the opening, so once it has been recorded the opening can be
        // counted too.
        ASSERT_TRUE(trader.WaitUpdate(UpdateAction::PositionClose, once.Ticket));
        EXPECT_EQ(count(UpdateAction::PositionOpen, once.Ticket), 1);
        EXPECT_EQ(count(UpdateAction::PositionClose, once.Ticket), 1);
    });
}

} // namespace
