#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

namespace {

using Norv::Base::Decimal;
using namespace Norv::Vorerev::Engine;
namespace Abs = Norv::Vorerev::Platforms::Abstractions;

Decimal Money(const char* text) { return Decimal::Parse(text); }

// Every status once: whether it is open, whether a leg in it without a ticket is unconfirmed,
// and what it is worth (its live mark while open, its realised profit once closed).
TEST(OpenLegRuleTests, EveryStatusSaysWhetherItIsOpenAndWhatItIsWorth) {
    enum class Worth { Live, Realised, Nothing };
    struct Case {
        OrderStatus Status;
        bool Open;
        bool UnconfirmedWithoutTicket;
        bool UnconfirmedWithTicket;
        Worth Value;
    };
    const Case cases[] = {
        {OrderStatus::Pending, true, true, true, Worth::Live},
        {OrderStatus::Submitted, true, true, false, Worth::Live},
        {OrderStatus::Opened, true, false, false, Worth::Live},
        {OrderStatus::PartiallyFilled, true, false, false, Worth::Live},
        {OrderStatus::Closing, true, false, false, Worth::Live},
        {OrderStatus::Closed, false, false, false, Worth::Realised},
        {OrderStatus::ModifyTpSlPending, true, false, false, Worth::Live},
        {OrderStatus::ModifyTpSlFailed, true, false, false, Worth::Live},
        {OrderStatus::OpenFailed, false, false, false, Worth::Nothing},
        // A close given up and an outcome never learnt may have left the position open.
        {OrderStatus::CloseFailed, true, false, false, Worth::Live},
        {OrderStatus::Unknown, true, true, true, Worth::Live},
    };
    std::set<OrderStatus> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(ToString(c.Status));
        seen.insert(c.Status);
        HedgingLeg leg;
        leg.Status = c.Status;
        leg.LiveProfit = Money("12.5");
        leg.Profit = Money("-3.25");
        EXPECT_EQ(IsOpenOrderStatus(c.Status), c.Open);
        EXPECT_EQ(IsOpenOrderStatus(ToString(c.Status)), c.Open);
        EXPECT_EQ(OpenLegRule::IsOpen(leg), c.Open);
        Norv::Vorerev::State::Repositories::OrderRecord row;
        row.Status = ToString(c.Status);
        EXPECT_EQ(OpenLegRule::IsOpen(row), c.Open);
        EXPECT_EQ(OpenLegRule::IsUnconfirmed(leg), c.UnconfirmedWithoutTicket);
        EXPECT_FALSE(OpenLegRule::IsClosable(leg));  // no ticket, nothing to close by
        const auto worth = OpenLegRule::Profit(leg);
        switch (c.Value) {
        case Worth::Live: EXPECT_EQ(worth, Money("12.5")); break;
        case Worth::Realised: EXPECT_EQ(worth, Money("-3.25")); break;
        case Worth::Nothing: EXPECT_EQ(worth, Money("0")); break;
        }
        leg.PlatformOrderId = Norv::Vorerev::Core::OrderId("7001");
        EXPECT_EQ(OpenLegRule::IsUnconfirmed(leg), c.UnconfirmedWithTicket);
        EXPECT_EQ(OpenLegRule::IsClosable(leg), c.Open);
        EXPECT_EQ(std::find(OpenOrderStatuses.begin(), OpenOrderStatuses.end(), c.Status) != OpenOrderStatuses.end(),
                  c.Open);
    }
    EXPECT_EQ(seen.size(), OrderStatusNames.Entries.size());  // the table above names every status

    // A closed leg whose broker's figure has not arrived is worth nothing known, never a mark.
    HedgingLeg closed;
    closed.Status = OrderStatus::Closed;
    closed.LiveProfit = Money("40");
    EXPECT_EQ(OpenLegRule::Profit(closed), std::nullopt);
    // A stored text that names no status says nothing about the leg being flat.
    EXPECT_TRUE(IsOpenOrderStatus("opened"));
    EXPECT_TRUE(IsOpenOrderStatus(""));
}

// The close rule is given a closed leg at what its close realised, never at the latest quote.
TEST(OpenLegRuleTests, AClosedLegIsGivenToTheCloseRuleAtItsRealisedFigures) {
    HedgingLeg leg;
    leg.Role = OrderRole::A;
    leg.Side = Abs::OrderSide::Buy;
    leg.FilledVolume = Money("0.10");
    leg.FilledPrice = Money("2000.00");
    leg.Status = OrderStatus::Closed;
    leg.ClosePrice = Money("1999.00");
    leg.Profit = Money("-10");
    leg.LiveProfit = Money("55");  // the mark it had while open
    const Abs::QuoteTick quote{Norv::Vorerev::Core::Symbol("XAUUSD"), Money("2005.50"), Money("2005.80"),
                               Norv::Base::Instant::FromUtc(2026, 1, 5, 10)};
    const auto snapshot = Hedging::HedgingStrategy::BuildLegSnapshot(leg, quote);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->CurrentProfit, Money("-10"));
    EXPECT_EQ(snapshot->CurrentPrice, Money("1999.00"));
    EXPECT_FALSE(snapshot->ProfitReadAt);  // a realised figure does not age

    leg.Profit.reset();  // the close's figures have not come yet
    EXPECT_FALSE(Hedging::HedgingStrategy::BuildLegSnapshot(leg, quote)->CurrentProfit);

    leg.Status = OrderStatus::Opened;
    leg.LiveProfit = Money("55");
    const auto open = Hedging::HedgingStrategy::BuildLegSnapshot(leg, quote);
    EXPECT_EQ(open->CurrentProfit, Money("55"));
    EXPECT_EQ(open->CurrentPrice, Money("2005.50"));  // a buyer sells at the bid
    EXPECT_EQ(open->ProfitReadAt, quote.Time);
}

} // namespace
