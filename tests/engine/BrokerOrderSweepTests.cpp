#include "HedgingStrategyTestsFixture.h"

#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"
#include "Norv/Vorerev/Engine/Runtime/HeldEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;
using Abs::BrokerOrderSubmitResult;
namespace Core = Norv::Vorerev::Core;

class BrokerOrderSweepTests : public HedgingStrategyFixture {
protected:
    BrokerOrderSweepTests() { UnrecordedBrokerOrders::Forget(); }
    ~BrokerOrderSweepTests() override { UnrecordedBrokerOrders::Forget(); }

    Abs::PlatformOrderSnapshot Open(const std::string& ticket, const char* symbol, Abs::OrderSide side,
                                    const char* lots) {
        Abs::PlatformOrderSnapshot order;
        order.OrderId = Core::OrderId(ticket);
        order.Symbol = Core::Symbol(symbol);
        order.Side = side;
        order.Volume = D(lots);
        order.OpenPrice = D("2000.10");
        order.OpenedAt = m_clock->GetUtcNow();
        return order;
    }
    // The leg's own order as its broker lists it.
    Abs::PlatformOrderSnapshot LegOrder(OrderRole role) {
        const std::string ticket = TicketOf(role);
        const HedgingLeg leg = role == OrderRole::A ? *Set().A : *Set().B;
        auto order = Open(ticket, leg.Symbol.c_str(), leg.Side, "0");
        order.Volume = leg.RequestedVolume;
        return order;
    }
    std::vector<std::string> Listed(const char* account) {
        std::vector<std::string> tickets;
        for (const auto& order : UnrecordedBrokerOrders::Of(Core::AccountId(account))) tickets.push_back(order.Ticket.ToString());
        return tickets;
    }
    void Tick() { m_strategy->OnTimerTick(m_clock->GetUtcNow(), {}); }
};

// An order placed by hand at B's broker, which no ledger row holds: the sweep after a restart
// lists it (ticket, symbol, side, lots, account) and leaves it open; the legs' own orders are not
// listed. The next sweep drops it once the user has closed it.
TEST_F(BrokerOrderSweepTests, ASweepShowsAnOrderNotInTheLedger) {
    Started("SI-1");
    OpenAndFill();
    ASSERT_EQ(m_strategy->Status(), StrategyInstanceStatus::Hedging);
    const auto hand = Open("880001", "XAUUSD.m", Abs::OrderSide::Buy, "0.30");
    const auto legB = LegOrder(OrderRole::B);
    m_a->SetOpenOrders({LegOrder(OrderRole::A)});
    m_b->SetOpenOrders({legB, hand});

    // The program restarts: the host sweeps each bound account over the same ledger.
    Build("SI-1");
    m_strategy->OnInit({});
    for (const char* account : {AccountA, AccountB}) {
        SweepBrokerAccount(*m_executor, *m_orders, Core::AccountId(account), m_clock->GetUtcNow());
    }
    Tick();
    EXPECT_TRUE(Listed(AccountA).empty());
    ASSERT_EQ(Listed(AccountB), std::vector<std::string>{"880001"});
    const auto shown = UnrecordedBrokerOrders::Of(Core::AccountId(AccountB)).front();
    EXPECT_EQ(shown.Account, Core::AccountId(AccountB));
    EXPECT_EQ(shown.Symbol, Core::Symbol("XAUUSD.m"));
    EXPECT_EQ(shown.Side, Abs::OrderSide::Buy);
    EXPECT_EQ(shown.Lots, D("0.30"));
    for (const auto& close : m_b->CloseRequests()) EXPECT_NE(close.OrderId, Core::OrderId("880001"));

    // The next sweep (after a reconnect) finds it gone once the user closed it.
    m_b->SetOpenOrders({legB});
    SweepBrokerAccount(*m_executor, *m_orders, Core::AccountId(AccountB), m_clock->GetUtcNow());
    EXPECT_TRUE(Listed(AccountB).empty());
    for (const auto& close : m_b->CloseRequests()) EXPECT_NE(close.OrderId, Core::OrderId("880001"));
}

// When a send's late window ends, its account is read once more. An order its broker opened only
// after the window is listed as not recorded, not booked on the send, and never closed. One opened
// within the window but not read until after it (its account unreadable meanwhile, its notice
// lost) is still the send's: booked on its row and closed, and the read that finds it ends the
// watch.
TEST_F(BrokerOrderSweepTests, AnOrderFoundAfterASendsLateWindowIsTheSendsOnlyIfItOpenedWithinIt) {
    struct Case {
        const char* Name;
        TimeSpan OpenedAfterSend;
        bool UnreadUntilTheWindowEnds;
        bool Taken;
    };
    const Case cases[] = {
        {"opened after the window", TimeSpan::FromMinutes(5) + TimeSpan::FromSeconds(30), false, false},
        {"opened within it, read only after it", TimeSpan::FromSeconds(50), true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-" + std::to_string(++n);
        const std::string ticket = "88000" + std::to_string(n + 1);
        if (m_strategy) m_clock->Advance(TimeSpan::FromMinutes(6));  // the last case's watch is over
        UnrecordedBrokerOrders::Forget();
        Started(id);
        Tick();  // the start's sweep, with nothing open yet
        m_b->SetOpenOrders({});
        m_b->EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Unknown("timed out", m_clock->GetUtcNow()));
        const auto sentAt = m_clock->GetUtcNow();
        RunThroughWaits([&] { OpeningQuotes(); });
        m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), Abs::OrderEventKind::Filled, D("2000.00")), {});
        const auto b = m_orders->GetById(id + "-set-1-B");
        ASSERT_EQ(b->Status, "OpenFailed");
        auto late = Open(ticket, b->Symbol.ToString().c_str(), b->Side == "Buy" ? Abs::OrderSide::Buy : Abs::OrderSide::Sell, "0");
        late.Volume = b->RequestedVolume;
        late.OpenedAt = sentAt + c.OpenedAfterSend;
        const auto closes = m_b->CloseRequests().size();

        // B's link looks up to the strategy but answers no read (a black hole).
        if (c.UnreadUntilTheWindowEnds) m_b->SetState(Abs::PlatformConnectionState::Reconnecting);
        if (c.UnreadUntilTheWindowEnds) m_b->SetOpenOrders({late});
        m_clock->Advance(TimeSpan::FromMinutes(4));
        Tick();
        EXPECT_TRUE(Listed(AccountB).empty());
        if (!c.UnreadUntilTheWindowEnds) m_b->SetOpenOrders({late});
        m_clock->Advance(TimeSpan::FromMinutes(2));
        Tick();
        if (c.UnreadUntilTheWindowEnds) {
            EXPECT_TRUE(Listed(AccountB).empty());
            m_b->SetState(Abs::PlatformConnectionState::Connected);
            m_clock->Advance(TimeSpan::FromSeconds(20));
            RunThroughWaits([&] { Tick(); });
        }
        const auto row = m_orders->GetById(id + "-set-1-B");
        if (c.Taken) {
            EXPECT_TRUE(Listed(AccountB).empty());
            ASSERT_EQ(m_b->CloseRequests().size(), closes + 1);
            EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(ticket));
            EXPECT_EQ(row->Status, "Closed");
            EXPECT_EQ(row->PlatformOrderId, ticket);
        } else {
            EXPECT_EQ(Listed(AccountB), std::vector<std::string>{ticket});
            EXPECT_EQ(m_b->CloseRequests().size(), closes);
            EXPECT_EQ(row->Status, "OpenFailed");
        }
        m_b->SetOpenOrders({});
        m_strategy.reset();
    }
}

// The sweep over orders already read: an order that fits a send the ledger holds without a ticket
// (still in flight, or called never opened within its late window) is that send's and is not
// listed; one that fits a send whose window is over, or fits none, or differs in lots, is listed.
TEST_F(BrokerOrderSweepTests, AnOrderFittingASendWithoutItsTicketIsThatSendsNotListed) {
    Started("SI-1");
    OpenAndFill();
    const auto leg = *m_orders->GetById("SI-1-set-1-B");
    const auto side = leg.Side == "Buy" ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    const auto now = m_clock->GetUtcNow();
    struct Send {
        const char* Id;
        const char* Status;
        const char* Lots;
        TimeSpan Age;
    };
    const Send sends[] = {
        {"SI-1-set-1-B-inflight", "Submitted", "0.21", TimeSpan::FromSeconds(5)},
        {"SI-1-set-1-B-late", "OpenFailed", "0.22", TimeSpan::FromMinutes(3)},
        {"SI-1-set-1-B-over", "OpenFailed", "0.23", TimeSpan::FromMinutes(6)},
    };
    for (const Send& send : sends) {
        auto row = leg;
        row.Id = send.Id;
        row.PlatformOrderId.reset();
        row.ClientOrderId = std::string(send.Id);
        row.Status = send.Status;
        row.RequestedVolume = D(send.Lots);
        row.FilledVolume.reset();
        row.CreatedAt = now - send.Age;
        row.UpdatedAt = row.CreatedAt;
        m_orders->Upsert(row);
    }
    std::vector<Abs::PlatformOrderSnapshot> open{LegOrder(OrderRole::B)};
    for (const auto& [ticket, lots] : std::vector<std::pair<const char*, const char*>>{
             {"880021", "0.21"}, {"880022", "0.22"}, {"880023", "0.23"}, {"880024", "0.24"}}) {
        open.push_back(Open(ticket, leg.Symbol.ToString().c_str(), side, lots));
    }

    const auto found = SweepBrokerAccount(open, *m_orders, Core::AccountId(AccountB), now);
    std::vector<std::string> tickets;
    for (const auto& order : found) tickets.push_back(order.Ticket.ToString());
    EXPECT_EQ(tickets, (std::vector<std::string>{"880023", "880024"}));
    EXPECT_EQ(Listed(AccountB), tickets);
}

// Which order the sweep leaves unlisted as a send's is the send's own test: a market order of its
// symbol, side and lots, opened after it on the program's clock (the broker's clock offset taken
// off, within the one allowance). A pending order, or one opened before the send left, is not the
// send's and is listed, for a send still in flight and for one called never opened alike.
TEST_F(BrokerOrderSweepTests, AnOrderIsLeftToASendOnlyWhereThatSendCouldHaveOpenedIt) {
    Started("SI-1");
    OpenAndFill();
    const auto leg = *m_orders->GetById("SI-1-set-1-B");
    const auto side = leg.Side == "Buy" ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    const auto now = m_clock->GetUtcNow();
    const auto sentAt = now - TimeSpan::FromMinutes(1);
    struct Case {
        const char* Scene;
        Abs::OrderType Type;
        TimeSpan StampedAfterSend;  // on the broker's clock
        std::optional<TimeSpan> BrokerAhead;
        bool Listed;
    };
    const Case cases[] = {
        {"a market order opened after the send", Abs::OrderType::Market, TimeSpan::FromSeconds(2), std::nullopt, false},
        {"a limit order of the same lots", Abs::OrderType::Limit, TimeSpan::FromSeconds(2), std::nullopt, true},
        {"a stop order of the same lots", Abs::OrderType::Stop, TimeSpan::FromSeconds(2), std::nullopt, true},
        {"opened a minute before the send", Abs::OrderType::Market, -TimeSpan::FromMinutes(1), std::nullopt, true},
        {"stamped within the allowance before it", Abs::OrderType::Market, -TimeSpan::FromSeconds(3), std::nullopt,
         false},
        {"a broker 30 s behind, stamped before the send on its clock", Abs::OrderType::Market,
         -TimeSpan::FromSeconds(20), -TimeSpan::FromSeconds(30), false},
        {"a broker 30 s ahead, stamped after the send on its clock", Abs::OrderType::Market,
         TimeSpan::FromSeconds(20), TimeSpan::FromSeconds(30), true},
    };
    const char* statuses[] = {"Submitted", "OpenFailed"};
    int n = 0;
    for (const char* status : statuses) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(status) + ": " + c.Scene);
            UnrecordedBrokerOrders::Forget();
            const std::string id = "SI-1-set-1-B-send" + std::to_string(++n);
            auto send = leg;
            send.Id = id;
            send.PlatformOrderId.reset();
            send.ClientOrderId = id;
            send.Status = status;
            send.RequestedVolume = D("0.4" + std::to_string(n));
            send.FilledVolume.reset();
            send.CreatedAt = sentAt;
            send.UpdatedAt = sentAt;
            m_orders->Upsert(send);
            auto order = Open("88100" + std::to_string(n), leg.Symbol.ToString().c_str(), side, "0");
            order.Volume = send.RequestedVolume;
            order.Type = c.Type;
            order.OpenedAt = sentAt + c.StampedAfterSend;
            order.BrokerClockAhead = c.BrokerAhead;

            const auto found = SweepBrokerAccount({LegOrder(OrderRole::B), order}, *m_orders,
                                                  Core::AccountId(AccountB), now);
            std::vector<std::string> tickets;
            for (const auto& each : found) tickets.push_back(each.Ticket.ToString());
            EXPECT_EQ(tickets, c.Listed ? std::vector<std::string>{order.OrderId.ToString()} : std::vector<std::string>{});
            // Never booked on the send by this sweep, listed or not: no instance was said to be stopped.
            EXPECT_FALSE(m_orders->GetById(id)->PlatformOrderId);
            auto done = send;
            done.Status = "Closed";
            m_orders->Upsert(done);
        }
    }
}

// A send whose instance stopped before its outcome was known (its row in flight without a ticket)
// is watched by no loop: the sweep books an order that fits it (opened after it) on its row,
// opened, so the stopped instance shows the leg with its Close; it closes nothing. While its
// instance runs, the send is that instance's to settle; an order opened before a send is not its.
TEST_F(BrokerOrderSweepTests, AnOrderOfAStoppedInstancesUnsettledSendIsBookedOnItsRow) {
    Started("SI-1");
    OpenAndFill();
    const auto leg = *m_orders->GetById("SI-1-set-1-B");
    const auto side = leg.Side == "Buy" ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    const auto now = m_clock->GetUtcNow();
    struct Send {
        const char* Id;
        const char* Status;
        const char* Lots;
        int AgeSeconds = 40;
    };
    const Send sends[] = {
        {"SI-1-set-1-B-unknown", "Unknown", "0.31"},
        {"SI-1-set-1-B-acked", "Submitted", "0.32"},
        {"SI-1-set-1-B-older", "Unknown", "0.34"},
        // Sent long before its order opened: that may be the owner's own, so it is only listed.
        {"SI-1-set-1-B-stale", "Unknown", "0.35", 3600},
    };
    for (const Send& send : sends) {
        auto row = leg;
        row.Id = send.Id;
        row.PlatformOrderId.reset();
        row.ClientOrderId = std::string(send.Id);
        row.Status = send.Status;
        row.RequestedVolume = D(send.Lots);
        row.FilledVolume.reset();
        row.FilledPrice.reset();
        row.OpenedAt.reset();
        row.CreatedAt = now - TimeSpan::FromSeconds(send.AgeSeconds);
        row.UpdatedAt = row.CreatedAt;
        m_orders->Upsert(row);
    }
    std::vector<Abs::PlatformOrderSnapshot> open{LegOrder(OrderRole::B)};
    for (const auto& [ticket, lots] : std::vector<std::pair<const char*, const char*>>{
             {"880031", "0.31"}, {"880032", "0.32"}, {"880034", "0.34"}, {"880035", "0.35"}}) {
        open.push_back(Open(ticket, leg.Symbol.ToString().c_str(), side, lots));
    }
    open[3].OpenedAt = now - TimeSpan::FromMinutes(10);  // before its send left
    const auto closes = m_b->CloseRequests().size();
    const auto sweep = [&](bool running) {
        const auto runs = [running](const std::string& instance) { return running && instance == "SI-1"; };
        std::vector<std::string> tickets;
        for (const auto& order : SweepBrokerAccount(open, *m_orders, Core::AccountId(AccountB), now, {}, runs)) {
            tickets.push_back(order.Ticket.ToString());
        }
        return tickets;
    };

    // The order opened before every send is none's, whoever settles them.
    EXPECT_EQ(sweep(true), (std::vector<std::string>{"880034"}));
    for (const Send& send : sends) EXPECT_FALSE(m_orders->GetById(send.Id)->PlatformOrderId) << send.Id;

    EXPECT_EQ(sweep(false), (std::vector<std::string>{"880034", "880035"}));
    for (const auto& [id, ticket] : std::vector<std::pair<const char*, const char*>>{{"SI-1-set-1-B-unknown", "880031"},
                                                                                   {"SI-1-set-1-B-acked", "880032"}}) {
        SCOPED_TRACE(id);
        const auto row = m_orders->GetById(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Status, "Opened");
        EXPECT_EQ(row->PlatformOrderId, ticket);
        EXPECT_TRUE(row->FilledVolume && *row->FilledVolume == row->RequestedVolume);
        EXPECT_EQ(row->FilledPrice, D("2000.10"));
    }
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B-older")->Status, "Unknown");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B-stale")->Status, "Unknown");
    EXPECT_FALSE(m_orders->GetById("SI-1-set-1-B-older")->PlatformOrderId);
    EXPECT_EQ(m_b->CloseRequests().size(), closes);
}

// An ended instance whose send's order the sweep books open is never left ended with it: it waits
// with its end held, and has its end back once that order is closed.
TEST_F(BrokerOrderSweepTests, AnEndedInstanceASendsOrderIsBookedOnWaitsUntilThatOrderIsClosed) {
    Started("SI-1");
    OpenAndFill();
    const auto leg = *m_orders->GetById("SI-1-set-1-B");
    const auto side = leg.Side == "Buy" ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    const auto now = m_clock->GetUtcNow();
    auto send = leg;
    send.Id = "SI-1-set-1-B-unknown";
    send.PlatformOrderId.reset();
    send.ClientOrderId = send.Id;
    send.Status = "Unknown";
    send.RequestedVolume = D("0.31");
    send.FilledVolume.reset();
    send.FilledPrice.reset();
    send.OpenedAt.reset();
    send.CreatedAt = now - TimeSpan::FromSeconds(40);
    send.UpdatedAt = send.CreatedAt;
    m_orders->Upsert(send);
    m_instances->UpdateLayeredState("SI-1", "Finished", now, std::nullopt, now, std::string("Finished"));
    const auto ended = *m_instances->GetById("SI-1");
    ASSERT_EQ(ended.Lifecycle, "Ended");

    const std::vector<Abs::PlatformOrderSnapshot> open{LegOrder(OrderRole::B),
                                                       Open("880031", leg.Symbol.ToString().c_str(), side, "0.31")};
    const auto runs = [](const std::string&) { return false; };
    EXPECT_TRUE(SweepBrokerAccount(open, *m_orders, Core::AccountId(AccountB), now, {}, runs, m_instances.get()).empty());
    ASSERT_EQ(m_orders->GetById(send.Id)->PlatformOrderId, "880031");
    const auto held = *m_instances->GetById("SI-1");
    EXPECT_NE(held.Lifecycle, "Ended") << held.Status;
    EXPECT_EQ(held.Status, "Paused");

    // Both of the instance's open rows closed: its own end comes back.
    for (const char* id : {"SI-1-set-1-A", "SI-1-set-1-B", "SI-1-set-1-B-unknown"}) {
        auto row = *m_orders->GetById(id);
        row.Status = "Closed";
        row.ClosedAt = now;
        m_orders->Upsert(row);
    }
    EXPECT_TRUE(HeldEnd::GiveBackIfFlat(*m_instances, *m_orders, "SI-1", now, {}));
    const auto after = *m_instances->GetById("SI-1");
    EXPECT_EQ(after.Lifecycle, "Ended");
    EXPECT_EQ(after.Status, "Finished");
    EXPECT_EQ(after.EndedAt, ended.EndedAt);
    EXPECT_EQ(after.EndReason, ended.EndReason);
}

} // namespace
