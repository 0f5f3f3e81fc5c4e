/*
 * Pins down the plain data types of the platform interface: the names and numbers of the
 * enumerations, how records compare and how they print. Enumerations go through one helper that
 * walks a name table beside an expected list. The record tests start from one value, copy or
 * rebuild it with a small change, and check whether equality notices. The expected strings are
 * exact, so a change to a field's order, name or number format shows up here.
 */
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderSubmitStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderCloseReason.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEventKind.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSubmitRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolTradeMode.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Platforms::Abstractions;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Core::Symbol;

// The stored and logged vocabulary: every member's name and number.
template<class E, std::size_t N>
void ExpectVocabulary(const Norv::Vorerev::Core::EnumNameTable<E, N>& table,
                      const std::vector<std::pair<int, std::string>>& expected) {
    // The sizes must match before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, so the caller still goes on to check the remaining tables.
    ASSERT_EQ(table.Entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& entry = table.Entries[i];
        // Entries are compared by position, so the order of the table matters as well as its
        // contents.
        EXPECT_EQ(static_cast<int>(entry.Value), expected[i].first);
        EXPECT_EQ(entry.Name, expected[i].second);
        // Parsing the name must lead back to the same value, which also catches two members
        // sharing one name.
        EXPECT_EQ(table.Parse(expected[i].second), entry.Value);
    }
}

// Renumbering or renaming a member fails here. Adding one fails too, through the size check, until
// the expected list is extended.
TEST(RecordTests, EnumerationsHaveTheirStoredNamesAndNumbers) {
    ExpectVocabulary(OrderSideNames, {{0, "Buy"}, {1, "Sell"}});
    ExpectVocabulary(OrderTypeNames, {{0, "Market"}, {1, "Limit"}, {2, "Stop"}, {3, "StopLimit"}});
    ExpectVocabulary(PlatformConnectionStateNames,
                     {{0, "Disconnected"}, {1, "Connecting"}, {2, "Connected"}, {3, "Reconnecting"}});
    ExpectVocabulary(BrokerOrderSubmitStatusNames, {{0, "Submitted"}, {1, "Rejected"}, {2, "Unknown"}});
    ExpectVocabulary(PlatformSymbolTradeModeNames, {{0, "Unknown"}, {1, "Disabled"}, {2, "CloseOnly"},
                                                    {3, "FullAccess"}, {4, "LongOnly"}, {5, "ShortOnly"}});
    ExpectVocabulary(OrderEventKindNames, {{0, "Submitted"}, {1, "Filled"}, {2, "PartialFill"}, {3, "Cancelled"},
                                           {4, "Closed"}, {5, "Rejected"}, {6, "Expired"}});
    ExpectVocabulary(OrderCloseReasonNames, {{0, "User"}, {1, "Strategy"}, {2, "StopLoss"}, {3, "TakeProfit"},
                                             {4, "Liquidation"}, {5, "Expired"}, {6, "Broker"}, {7, "Unknown"}});
    ExpectVocabulary(ModifyOrderTpSlStatusNames, {{0, "Applied"}, {1, "Rejected"}, {2, "Timeout"},
                                                  {3, "StopsLevelViolated"}, {4, "OrderNotFound"}, {5, "Disconnected"}});
    ExpectVocabulary(CloseOrderStatusNames, {{0, "Closed"}, {1, "PartiallyClosed"}, {2, "Rejected"}, {3, "Timeout"},
                                             {4, "OrderNotFound"}, {5, "Disconnected"}, {6, "Unknown"}});
    // A value outside the table prints as its number instead of throwing.
    EXPECT_EQ(ToString(static_cast<OrderSide>(5)), "5");
    // Names are matched with their exact case, so "buy" does not find "Buy".
    EXPECT_FALSE(OrderSideNames.TryParse("buy"));
}

TEST(RecordTests, QuoteTicksCompareByValueAcrossScalesAndOffsets) {
    const Instant utc = Instant::FromUtc(2024, 1, 1, 10);
    const QuoteTick tick{.Symbol = Symbol(std::string("XAUUSD")), .Bid = Decimal::Parse("1.10"),
                         .Ask = Decimal::Parse("1.12"), .Time = utc};
    struct Case {
        const char* Name;
        QuoteTick Other;
        bool Equal;
    };
    // The first row is equal although its parts are written differently: 10:00 UTC is 18:00 at
    // +08:00, and 1.100 is the same number as 1.10. The other rows change a single member each,
    // down to one tick of time.
    const Case cases[] = {
        {"same instant at +08:00, prices with another scale",
         {Symbol(std::string("XAUUSD")), Decimal::Parse("1.100"), Decimal::Parse("1.1200"),
          utc.ToOffset(TimeSpan::FromHours(8))},
         true},
        {"one tick later", {Symbol(std::string("XAUUSD")), Decimal::Parse("1.10"), Decimal::Parse("1.12"),
                            utc + TimeSpan::FromTicks(1)},
         false},
        {"other bid", {Symbol(std::string("XAUUSD")), Decimal::Parse("1.11"), Decimal::Parse("1.12"), utc}, false},
        {"symbol case", {Symbol(std::string("xauusd")), Decimal::Parse("1.10"), Decimal::Parse("1.12"), utc}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The operator's result is compared with the flag, so the rows that must differ are
        // checked as strictly as the one that must match.
        EXPECT_EQ(tick == c.Other, c.Equal);
    }
    // Equality ignores the scale of a price, but the text keeps it: 1.10 is not shortened to 1.1.
    EXPECT_EQ(tick.ToString(),
              "QuoteTick { Symbol = XAUUSD, Bid = 1.10, Ask = 1.12, Time = 2024-01-01T10:00:00.0000000+00:00 }");
}

// The address list is held through a shared pointer, and equality looks at the pointer, not at the
// strings behind it.
TEST(RecordTests, BrokerInfoComparesItsAddressListByIdentity) {
    const auto list = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a:443"});
    const BrokerInfo a{.Name = "B", .Server = "B-Live", .Platform = "mt4", .Address = "a:443", .Addresses = list};
    // Copying the record copies the pointer, so both records refer to one list and compare equal.
    BrokerInfo b = a;
    EXPECT_EQ(a, b);
    // The new list has the same contents but is another object, which is enough to make the
    // records differ.
    b.Addresses = std::make_shared<const std::vector<std::string>>(*list);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.ToString(), "BrokerInfo { Name = B, Server = B-Live, Platform = mt4, Address = a:443, Addresses = [a:443] }");
}

// Setting a volume must not switch the market flag, and the flag does not depend on a volume being
// present.
TEST(RecordTests, CloseRequestVolumeAndMarketFlagAreIndependent) {
    const CloseOrderRequest whole{.OrderId = Norv::Vorerev::Core::OrderId(std::string("42")), .Market = false};
    EXPECT_FALSE(whole.Volume);  // absent closes the whole order
    EXPECT_FALSE(whole.Market);
    CloseOrderRequest partial = whole;
    partial.Volume = Decimal::Parse("0.05");
    EXPECT_NE(whole, partial);
    EXPECT_FALSE(partial.Market);
    // Absent optional members print as nothing after the equals sign, and the flag prints as False
    // with a capital.
    EXPECT_EQ(partial.ToString(),
              "CloseOrderRequest { OrderId = 42, Volume = 0.05, MaxSlippagePoints = , RequestedAt = , Market = False }");
}

TEST(RecordTests, RequestsAndEventsCompareDecimalsNumerically) {
    const OrderSubmitRequest a{.Symbol = Symbol(std::string("EURUSD")), .Side = OrderSide::Sell,
                               .Volume = Decimal::Parse("0.10"), .Type = OrderType::Market};
    OrderSubmitRequest b = a;
    // 0.10 and 0.1 have different scales but the same numeric value, so the requests stay equal.
    b.Volume = Decimal::Parse("0.1");
    EXPECT_EQ(a, b);
    // The original leaves this optional member absent; a present value never equals an absent one.
    b.RequestedAt = Instant::FromUtc(2024, 1, 1);
    EXPECT_NE(a, b);

    const OrderEvent closed{.OrderId = Norv::Vorerev::Core::OrderId(std::string("7")), .Kind = OrderEventKind::Closed,
                            .OccurredAt = Instant::FromUtc(2024, 1, 1), .Profit = Decimal::Parse("-1.50"),
                            .Reason = OrderCloseReason::StopLoss};
    OrderEvent sameNumbers = closed;
    // The same rule holds inside an optional and for negative amounts: -1.50 equals -1.5.
    sameNumbers.Profit = Decimal::Parse("-1.5");
    EXPECT_EQ(closed, sameNumbers);
    // Dropping the reason alone breaks the equality, so a close with an unknown cause is not
    // mistaken for a stop-loss.
    sameNumbers.Reason = std::nullopt;
    EXPECT_NE(closed, sameNumbers);
}

// The id is changed and then put back. The first comparison shows that the id takes part in
// equality, the second that the copy kept the other members.
TEST(RecordTests, AccountInfoCopyWithAnotherIdKeepsTheRest) {
    const Norv::Vorerev::Core::Money usd(Decimal(1000), "USD");
    const BrokerAccountInfo info{.AccountId = Norv::Vorerev::Core::AccountId(std::string("A1")), .Balance = usd,
                                 .Equity = usd, .Margin = usd, .FreeMargin = usd, .MarginLevel = Decimal(150),
                                 .Leverage = 500, .Time = Instant::FromUtc(2024, 1, 1), .IsInvestor = true};
    BrokerAccountInfo copy = info;
    copy.AccountId = Norv::Vorerev::Core::AccountId(std::string("A2"));
    EXPECT_NE(copy, info);
    copy.AccountId = info.AccountId;
    EXPECT_EQ(copy, info);
    EXPECT_NE(info.ToString().find("Balance = Money { Amount = 1000, Ccy = USD }"), std::string::npos);
    // Optional members that were not set print empty, and the investor flag prints as True.
    // Searching for fragments leaves the rest of the text free to change.
    EXPECT_NE(info.ToString().find("Credit = , AccountName = , Profit = , IsInvestor = True"), std::string::npos);
}

} // namespace
