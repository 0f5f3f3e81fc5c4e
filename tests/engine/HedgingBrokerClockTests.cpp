#include "HedgingStrategyTestsFixture.h"

#include "Norv/Vorerev/Platforms/Abstractions/BrokerTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;
namespace Core = Norv::Vorerev::Core;

class HedgingBrokerClockTests : public HedgingStrategyFixture {
protected:
    // B's order as its broker lists it: stamped on the broker's clock, a second after the send,
    // with the offset the adapter measured on that account (none: not measured).
    Abs::PlatformOrderSnapshot OrderOfB(const std::string& ticket, TimeSpan brokerAhead,
                                        std::optional<TimeSpan> measured) const {
        Abs::PlatformOrderSnapshot order;
        order.OrderId = Core::OrderId(ticket);
        order.Symbol = Core::Symbol("XAUUSD.m");
        order.Side = Abs::OrderSide::Sell;
        order.Volume = D("0.10");
        order.OpenPrice = D("2000.40");
        order.OpenedAt = m_clock->GetUtcNow() + TimeSpan::FromSeconds(1) + brokerAhead;
        order.BrokerClockAhead = measured;
        return order;
    }
};

// B's reply is lost and B's broker lists the order it carried out, stamped on a clock 30 s behind
// or ahead of the program's: read on the program's clock through the measured offset, the order
// is B's and adopted, never called never opened. Unmeasured, a clock 30 s behind is more than the
// one allowance covers.
TEST_F(HedgingBrokerClockTests, ABrokerClockBehindOrAheadStillAdoptsTheOrder) {
    struct Case {
        const char* Name;
        TimeSpan BrokerAhead;
        std::optional<TimeSpan> Measured;
        const char* StoredB;
        const char* SettleRow;
    };
    const std::vector<Case> cases{
        {"ABrokerClockBehindStillAdoptsTheOrder", TimeSpan::FromSeconds(-30), TimeSpan::FromSeconds(-30), "Opened",
         "order.settle.adopted"},
        {"ABrokerClockAheadStillAdoptsTheOrder", TimeSpan::FromSeconds(30), TimeSpan::FromSeconds(30), "Opened",
         "order.settle.adopted"},
        // What the measurement misses (a reply's latency, whole seconds) is within the allowance.
        {"measured 3 s short of a clock behind", TimeSpan::FromSeconds(-30), TimeSpan::FromSeconds(-27), "Opened",
         "order.settle.adopted"},
        {"in step, unmeasured", TimeSpan(), std::nullopt, "Opened", "order.settle.adopted"},
        {"behind, unmeasured", TimeSpan::FromSeconds(-30), std::nullopt, "OpenFailed", "order.settle.never_opened"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-C" + std::to_string(++n);
        Started(id);
        m_b->EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult::Unknown("timed out", m_clock->GetUtcNow()));
        m_b->SetOpenOrders({OrderOfB("B-70" + std::to_string(n), c.BrokerAhead, c.Measured)});
        RunThroughWaits([&] { OpeningQuotes(); });
        const auto b = m_orders->GetById(id + "-set-1-B");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Status, c.StoredB);
        EXPECT_EQ(m_events->OfKind(c.SettleRow).size(), 1u);
        if (std::string(c.StoredB) == "Opened") {
            EXPECT_EQ(b->PlatformOrderId, std::optional<std::string>("B-70" + std::to_string(n)));
        }
        m_b->SetOpenOrders({});
        m_events->Clear();
    }
}

// The late-order watch reads the listed order's time the same way: a send called never opened
// whose order B's broker carries out later, stamped on a clock 30 s behind, is found and closed
// when B's orders are read again.
TEST_F(HedgingBrokerClockTests, ALateOrderStampedByABrokerClockBehindIsFound) {
    Started("SI-1");
    m_b->EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult::Unknown("timed out", m_clock->GetUtcNow()));
    m_b->SetOpenOrders({});
    RunThroughWaits([&] { OpeningQuotes(); });
    m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), Abs::OrderEventKind::Filled, D("2000.00")), {});
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "OpenFailed");
    m_clock->Advance(TimeSpan::FromSeconds(20));
    LoseLink(AccountB);
    // Carried out 20 s after the send, on a broker clock 30 s behind: stamped 10 s before the send.
    auto late = OrderOfB("B-800", TimeSpan::FromSeconds(-30), TimeSpan::FromSeconds(-30));
    m_b->SetOpenOrders({late});
    const auto closes = m_b->CloseRequests().size();
    RunThroughWaits([&] { RestoreLink(AccountB); });
    ASSERT_EQ(m_b->CloseRequests().size(), closes + 1);
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId("B-800"));
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->PlatformOrderId, std::optional<std::string>("B-800"));
}

} // namespace
