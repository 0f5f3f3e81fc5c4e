/*
 * Checks the adapter's rules that need no server: record printing, endpoint parsing and ranking,
 * the static mapping and validation functions of Mt4ApiAdapter, and the quote fan-out. Most tests
 * walk a table of inputs and expected results, where the order of checks is pinned by rows that
 * break several rules at once. SymbolWith supplies the raw symbol record for both the mapping and
 * the preflight tests. Refusal texts are compared word for word, so rewording one in the adapter
 * means changing it here too.
 */
#include "AdapterFixture.h"

#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Endpoint.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4EndpointSelector.h"
#include "Norv/Vorerev/Platforms/Mt4/QuoteFanout.h"

#include "VorerevAPI/MT4Server/VUtf.h"

#include <limits>

#include <gtest/gtest.h>

namespace Norv::Mt4AdapterTesting {
namespace {

using namespace Vorerev::Platforms::Mt4;
using Vorerev::Platforms::Abstractions::OrderCloseReason;
using Vorerev::Platforms::Abstractions::OrderSide;
using Vorerev::Platforms::Abstractions::OrderType;
using Vorerev::Platforms::Abstractions::PlatformSymbolTradeMode;
namespace MT = VorerevAPI::MT4Server;

// A whole second, so the printed form ends in seven zero decimals; the expected strings below
// spell out this same instant.
const Base::Instant At = Base::Instant::FromUtc(2024, 1, 3, 10);

TEST(Mt4RecordsTest, PrintAndCompareByValue) {
    // Side and Type are left unset on purpose: the expected text shows that they default to Buy
    // and Market, and that an absent optional prints as nothing after its equals sign.
    Mt4OrderSubmitRequest request;
    request.Symbol = Vorerev::Core::Symbol("EURUSD");
    request.Volume = D("0.10");
    request.RequestedAt = At;
    EXPECT_EQ(request.ToString(),
              "Mt4OrderSubmitRequest { Symbol = EURUSD, Side = Buy, Volume = 0.10, Type = Market, Price = , "
              "StopLoss = , TakeProfit = , MaxSlippagePoints = , Comment = , ClientOrderId = , "
              "RequestedAt = 2024-01-03T10:00:00.0000000+00:00 }");

    const Mt4Notification a = Disconnected{At, "x"};
    const Mt4Notification b = Disconnected{At, "x"};
    // Carries the same time as a and b, so the inequality below comes from holding another
    // alternative of the variant, not from the timestamp.
    const Mt4Notification c = AccountUpdated{At, {}};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(OccurredAt(c), At);
    EXPECT_EQ(ToString(a), "Disconnected { OccurredAt = 2024-01-03T10:00:00.0000000+00:00, Reason = x }");

    EXPECT_EQ((Mt4OrderPreflightResult{true, std::nullopt, At, std::nullopt, D("5")}).ToString(),
              "Mt4OrderPreflightResult { IsAllowed = True, ErrorMessage = , "
              "OccurredAt = 2024-01-03T10:00:00.0000000+00:00, RequiredMargin = , FreeMargin = 5 }");
    EXPECT_EQ((Mt4ApiAdapter::CachedQuote{1.1, 1.1002, 7}).ToString(),
              "CachedQuote { Bid = 1.1, Ask = 1.1002, Timestamp = 7 }");
    // The printed record name is Mt4EndpointProbeResult, not the C++ type name ProbeResult, so
    // renaming the type must not change the text.
    EXPECT_EQ((Mt4EndpointSelector::ProbeResult{"h:1", std::nullopt}).ToString(),
              "Mt4EndpointProbeResult { Address = h:1, ElapsedMs = }");
}

TEST(Mt4EndpointTest, ParseAndNormaliseTable) {
    struct Case {
        const char* Text;
        const char* Host;
        bool HasPort;
        int Port;
        const char* Normalised;
    };
    // The text is split at its last colon, and only if digits alone follow and the number fits:
    // "a:b:25" gives host a:b and port 25, while 4294967296 is too large and stays part of the
    // host. Ports are not limited to 65535, so 0 and 99999 pass. With no port found, the whole
    // text is the host, and ":443" is appended if it looks like a network endpoint; hence ":443"
    // becomes ":443:443", and the plain name broker-live stays as it is.
    const Case cases[] = {
        {"broker-live", "broker-live", false, 0, "broker-live"},
        {"1.2.3.4", "1.2.3.4", false, 0, "1.2.3.4:443"},
        {"1.2.3.4:4430", "1.2.3.4", true, 4430, "1.2.3.4:4430"},
        {"host.example:0", "host.example", true, 0, "host.example:0"},
        {"host.example:99999", "host.example", true, 99999, "host.example:99999"},
        {"host.example:", "host.example:", false, 0, "host.example::443"},
        {":443", ":443", false, 0, ":443:443"},
        {"host:abc", "host:abc", false, 0, "host:abc:443"},
        {"host:+443", "host:+443", false, 0, "host:+443:443"},
        {"host: 443", "host: 443", false, 0, "host: 443:443"},
        {"host:4294967296", "host:4294967296", false, 0, "host:4294967296:443"},
        {"a:b:25", "a:b", true, 25, "a:b:25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto endpoint = Mt4Endpoint::Parse(c.Text);
        EXPECT_EQ(endpoint, (Mt4Endpoint{c.Host, c.HasPort, c.Port}));
        EXPECT_EQ(Mt4EndpointSelector::NormalizeNetworkEndpointForConnect(c.Text), c.Normalised);
    }
    EXPECT_FALSE(Mt4EndpointSelector::LooksLikeNetworkEndpoint("broker-live"));
    EXPECT_TRUE(Mt4EndpointSelector::LooksLikeNetworkEndpoint("a.b"));
}

TEST(Mt4EndpointTest, RandomPickNormalisesAndRefusesAnEmptyList) {
    // A list of one makes the random pick predictable, so the added default port can be checked.
    EXPECT_EQ(Mt4EndpointSelector::PickRandomAddressForConnect({"10.0.0.1"}), "10.0.0.1:443");
    try {
        Mt4EndpointSelector::PickRandomAddressForConnect({});
        // Reached only if nothing was thrown; without it a call that quietly returned would pass
        // the test.
        FAIL();
    } catch (const Base::ArgumentException& e) {
        EXPECT_EQ(e.Message(), "At least one MT4 address is required.");
        EXPECT_EQ(e.ParamName(), "addresses");
    }
}

TEST(Mt4EndpointTest, RankOrdersAnsweredByLatencyThenIndexThenSilentInListOrder) {
    // Each entry is list index, address and latency in milliseconds, where nullopt means no
    // answer. b:1 and d:1 tie at 10, so index 1 goes before index 3, then a:1 with 30; the silent
    // c:1 and e:1 come last, in list order.
    const auto ranked = Mt4EndpointSelector::Rank({{0, "a:1", 30}, {1, "b:1", 10}, {2, "c:1", std::nullopt},
                                                   {3, "d:1", 10}, {4, "e:1", std::nullopt}});
    const std::vector<Mt4EndpointSelector::ProbeResult> expected{
        {"b:1", 10}, {"d:1", 10}, {"a:1", 30}, {"c:1", std::nullopt}, {"e:1", std::nullopt}};
    EXPECT_EQ(ranked, expected);
}

TEST(Mt4AdapterRulesTest, TicketParsing) {
    struct Case {
        std::optional<std::string> Text;
        std::optional<int> Ticket;
    };
    // Blanks around the number and a sign are accepted, but the rest must be digits to the end, so
    // "12ab" and "1 2" give no ticket. Both ends of the 32-bit range parse; 2147483648 is one past
    // the top and yields nothing instead of wrapping round.
    const Case cases[] = {
        {"123", 123}, {"  123\t", 123}, {"-5", -5}, {"+7", 7}, {"2147483647", 2147483647},
        {"-2147483648", -2147483648}, {"2147483648", std::nullopt}, {"12ab", std::nullopt}, {"", std::nullopt},
        {"1 2", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.value_or("(none)"));
        EXPECT_EQ(Mt4ApiAdapter::TryParseTicket(c.Text), c.Ticket);
    }
}

TEST(Mt4AdapterRulesTest, CloseReasonFromCommentTags) {
    // Tags are found anywhere in the comment and in any letter case. When several are present [so]
    // beats [tp], so a stop-out is not reported as a take-profit. An absent, blank or untagged
    // comment counts as a close by the user.
    const std::pair<std::optional<std::string>, OrderCloseReason> cases[] = {
        {std::nullopt, OrderCloseReason::User},           {"", OrderCloseReason::User},
        {"   ", OrderCloseReason::User},                  {"closed [SL]", OrderCloseReason::StopLoss},
        {"[tp] and [so]", OrderCloseReason::Liquidation}, {"x[Tp]y", OrderCloseReason::TakeProfit},
        {"[expiration]", OrderCloseReason::Expired},      {"manual", OrderCloseReason::User},
    };
    for (const auto& [comment, reason] : cases) {
        SCOPED_TRACE(comment.value_or("(none)"));
        EXPECT_EQ(Mt4ApiAdapter::ParseCloseReason(comment), reason);
    }
}

TEST(Mt4AdapterRulesTest, OrderTypeTables) {
    // Codes pair up by type: 0 and 1 are market, 2 and 3 limit, 4 and 5 stop, with the even code
    // for buy and the odd one for sell.
    EXPECT_EQ(Mt4ApiAdapter::MapOrderType(OrderSide::Buy, OrderType::Market), 0);
    EXPECT_EQ(Mt4ApiAdapter::MapOrderType(OrderSide::Sell, OrderType::Market), 1);
    EXPECT_EQ(Mt4ApiAdapter::MapOrderType(OrderSide::Buy, OrderType::Limit), 2);
    EXPECT_EQ(Mt4ApiAdapter::MapOrderType(OrderSide::Sell, OrderType::Limit), 3);
    EXPECT_EQ(Mt4ApiAdapter::MapOrderType(OrderSide::Buy, OrderType::Stop), 4);
    EXPECT_EQ(Mt4ApiAdapter::MapOrderType(OrderSide::Sell, OrderType::Stop), 5);
    try {
        // StopLimit has no code of its own, so it must throw rather than fall back to a
        // neighbouring type.
        Mt4ApiAdapter::MapOrderType(OrderSide::Buy, OrderType::StopLimit);
        FAIL();
    } catch (const Vorerev::Core::PlatformException& e) {
        EXPECT_EQ(e.Message(), "Unsupported MT4 order type 'StopLimit'.");
    }
    const OrderSide sides[] = {OrderSide::Buy, OrderSide::Sell, OrderSide::Buy, OrderSide::Sell,
                               OrderSide::Buy, OrderSide::Sell, OrderSide::Buy};
    const OrderType types[] = {OrderType::Market, OrderType::Market, OrderType::Limit, OrderType::Limit,
                               OrderType::Stop,   OrderType::Stop,   OrderType::Limit};
    // Codes 0 to 5 reverse the table above. Code 6 is one that MapOrderType does not return for
    // the pairs above; reading it must not throw, and it comes back as Buy and Limit.
    for (int code = 0; code <= 6; ++code) {
        EXPECT_EQ(Mt4ApiAdapter::MapOrderSide(code), sides[code]) << code;
        EXPECT_EQ(Mt4ApiAdapter::MapSnapshotOrderType(code), types[code]) << code;
    }
}

TEST(Mt4AdapterRulesTest, StopsLevelTextsAndOrder) {
    struct Case {
        int Type;
        double Bid, Ask;
        int Level;
        double Point;
        std::optional<Decimal> Tp, Sl;
        std::optional<std::string> Violation;
    };
    // The required distance is level times point, here 10 * 0.0001 = 0.001. A buy (type 0) is
    // measured from the bid: TP 1.1005 is 0.0005 away and refused, 1.1020 is 0.002 away and
    // passes. A sell (type 1) is measured from the ask. With both levels too close, the TP is the
    // one reported. Pending type 2, a level of 0 and a point of 0 each skip the check.
    const Case cases[] = {
        {0, 1.1, 1.1002, 10, 0.0001, D("1.1005"), std::nullopt,
         "TP 1.1005 too close to bid 1.1 (stop level = 10 points)."},
        {0, 1.1, 1.1002, 10, 0.0001, D("1.1020"), std::nullopt, std::nullopt},
        {0, 1.1, 1.1002, 10, 0.0001, D("1.1005"), D("1.0999"), "TP 1.1005 too close to bid 1.1 (stop level = 10 points)."},
        {0, 1.1, 1.1002, 10, 0.0001, D("1.1020"), D("1.0999"), "SL 1.0999 too close to bid 1.1 (stop level = 10 points)."},
        {1, 1.1998, 1.2, 10, 0.0001, std::nullopt, D("1.2005"), "SL 1.2005 too close to ask 1.2 (stop level = 10 points)."},
        {1, 1.1998, 1.2, 10, 0.0001, D("1.1995"), std::nullopt, "TP 1.1995 too close to ask 1.2 (stop level = 10 points)."},
        {1, 1.1998, 1.2, 10, 0.0001, D("1.1900"), D("1.2100"), std::nullopt},
        {2, 1.1, 1.1002, 10, 0.0001, D("1.1001"), std::nullopt, std::nullopt},
        {0, 1.1, 1.1002, 0, 0.0001, D("1.1001"), std::nullopt, std::nullopt},
        {0, 1.1, 1.1002, 10, 0, D("1.1001"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Mt4ApiAdapter::ValidateStopsLevel(c.Type, c.Bid, c.Ask, c.Level, c.Point, c.Tp, c.Sl), c.Violation);
    }
}

// Builds a raw symbol with no contract size set. Digits and point go into both the plain record
// and its Ex part, while the trade mode exists only in Ex.
MT::SymbolInfo SymbolWith(int digits, double point, int tradeMode) {
    MT::SymbolInfo info;
    info.Name = "EURUSD";
    info.Digits = digits;
    info.Point = point;
    // The blanks are deliberate: the mapping test expects "EUR" and so proves the trimming.
    info.MarginCurrency = " EUR ";
    info.ProfitCurrency = "USD";
    MT::SymbolInfoEx ex;
    ex.Name = MT::VUtf::ToBytes("EURUSD");
    ex.Digits = digits;
    ex.Point = point;
    ex.TradeMode = tradeMode;
    info.Ex = ex;
    return info;
}

TEST(Mt4AdapterRulesTest, SymbolMappingFallbacks) {
    // Nothing usable is supplied here: digits and point are 0 and there is no group row. The
    // mapper then falls back to a point of 0.01, a contract size of 1, and volumes from 0.01 to
    // 100 in steps of 0.01.
    const auto defaults = Mt4ApiAdapter::MapSymbolInfo("EURUSD", SymbolWith(0, 0, 2), std::nullopt, true);
    EXPECT_EQ(defaults.Point.ToString(), "0.01");
    EXPECT_EQ(defaults.ContractSize, Decimal(1));
    EXPECT_EQ(defaults.VolumeMin.ToString(), "0.01");
    EXPECT_EQ(defaults.VolumeMax.ToString(), "100");
    EXPECT_EQ(defaults.VolumeStep.ToString(), "0.01");
    EXPECT_TRUE(defaults.IsTradeAllowed);
    EXPECT_EQ(defaults.TradeMode, PlatformSymbolTradeMode::FullAccess);
    EXPECT_EQ(defaults.MarginCurrency, "EUR");
    EXPECT_FALSE(defaults.MarginRequired.has_value());

    // With the point missing but 5 digits given, the point is derived from the digits: 10 to the
    // power of -5 is 0.00001.
    const auto fiveDigits = Mt4ApiAdapter::MapSymbolInfo("EURUSD", SymbolWith(5, 0, 2), std::nullopt, false);
    EXPECT_EQ(fiveDigits.Point.ToString(), "0.00001");
    EXPECT_EQ(fiveDigits.Digits, 5);
    EXPECT_FALSE(fiveDigits.IsInTradeSession);

    // Group volumes are hundredths of a lot, so 10, 500, 10 becomes 0.1, 5, 0.1 and replaces the
    // fallback volumes.
    const auto grouped =
        Mt4ApiAdapter::MapSymbolInfo("EURUSD", SymbolWith(5, 0.00001, 2), MT::ConGroupSec{1, 1, 10, 500, 10}, true);
    EXPECT_EQ(grouped.VolumeMin.ToString(), "0.1");
    EXPECT_EQ(grouped.VolumeMax.ToString(), "5");
    EXPECT_EQ(grouped.VolumeStep.ToString(), "0.1");
    // The second flag is 0, which forbids trading although the symbol's own mode 2 grants full
    // access: both must agree.
    const auto tradeFlagOff =
        Mt4ApiAdapter::MapSymbolInfo("EURUSD", SymbolWith(5, 0.00001, 2), MT::ConGroupSec{1, 0, 1, 100, 1}, true);
    EXPECT_FALSE(tradeFlagOff.IsTradeAllowed);

    const std::pair<int, PlatformSymbolTradeMode> modes[] = {
        {0, PlatformSymbolTradeMode::Disabled}, {1, PlatformSymbolTradeMode::CloseOnly},
        {3, PlatformSymbolTradeMode::LongOnly}, {4, PlatformSymbolTradeMode::ShortOnly},
        {9, PlatformSymbolTradeMode::Unknown}};
    for (const auto& [code, mode] : modes) {
        const auto mapped = Mt4ApiAdapter::MapSymbolInfo("EURUSD", SymbolWith(5, 0.00001, code), std::nullopt, true);
        EXPECT_EQ(mapped.TradeMode, mode) << code;
        // Of the modes in this table only long-only and short-only permit opening trades;
        // close-only and an unknown code such as 9 do not.
        EXPECT_EQ(mapped.IsTradeAllowed, code == 3 || code == 4) << code;
    }

    auto withoutRecord = SymbolWith(5, 0.00001, 2);
    // A missing Ex record is an error and not a case for defaults, since the trade mode could not
    // be known.
    withoutRecord.Ex.reset();
    EXPECT_THROW(Mt4ApiAdapter::MapSymbolInfo("EURUSD", withoutRecord, std::nullopt, true), Base::Exception);
}

TEST(Mt4AdapterRulesTest, PreflightChecksInOrder) {
    // A tradable symbol with volumes from 0.01 to 1 in steps of 0.01. Each copy below changes a
    // single field, so a refusal can be traced to that field.
    const auto base = Mt4ApiAdapter::MapSymbolInfo("EURUSD", SymbolWith(5, 0.00001, 2), MT::ConGroupSec{1, 1, 1, 100, 1}, true);
    auto closed = base;
    closed.IsInTradeSession = false;
    auto longOnly = base;
    longOnly.TradeMode = PlatformSymbolTradeMode::LongOnly;
    auto shortOnly = base;
    shortOnly.TradeMode = PlatformSymbolTradeMode::ShortOnly;
    auto disabled = base;
    disabled.TradeMode = PlatformSymbolTradeMode::Disabled;
    auto closeOnly = base;
    closeOnly.TradeMode = PlatformSymbolTradeMode::CloseOnly;
    const MT::ConGroupSec shown{1, 1, 1, 100, 1};
    struct Case {
        Vorerev::Platforms::Abstractions::PlatformSymbolInfo Info;
        std::optional<MT::ConGroupSec> Group;
        OrderSide Side;
        Decimal Volume;
        std::optional<std::string> Refusal;
    };
    // The first three rows share a closed market and lift one group flag at a time, which fixes
    // the order: hidden, then trading disabled, then market closed. Trade mode and side follow,
    // and volume is last. 0.001 is both too small and off the step, yet the minimum is reported;
    // 0.015 is within range but makes 1.5 steps. Without a group row the group checks are skipped.
    const Case cases[] = {
        {closed, MT::ConGroupSec{0, 0, 1, 100, 1}, OrderSide::Buy, D("0.01"), "Symbol is hidden for this account group."},
        {closed, MT::ConGroupSec{1, 0, 1, 100, 1}, OrderSide::Buy, D("0.01"), "Vorerev is disabled for this account group."},
        {closed, shown, OrderSide::Buy, D("0.01"), "Market is closed."},
        {disabled, shown, OrderSide::Buy, D("0.01"), "Symbol trading is disabled."},
        {closeOnly, shown, OrderSide::Buy, D("0.01"), "Symbol is close-only."},
        {longOnly, shown, OrderSide::Sell, D("0.01"), "Symbol only allows buy orders."},
        {longOnly, shown, OrderSide::Buy, D("0.01"), std::nullopt},
        {shortOnly, shown, OrderSide::Buy, D("0.01"), "Symbol only allows sell orders."},
        {base, shown, OrderSide::Buy, D("0.001"), "Volume is below broker minimum 0.01."},
        {base, shown, OrderSide::Buy, D("100.01"), "Volume is above broker maximum 1."},
        {base, shown, OrderSide::Buy, D("0.015"), "Volume must align to broker step 0.01."},
        {base, shown, OrderSide::Buy, D("0.02"), std::nullopt},
        {base, std::nullopt, OrderSide::Buy, D("0.02"), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(Mt4ApiAdapter::ValidateOrderPreflight(c.Info, c.Group, c.Side, c.Volume), c.Refusal) << i;
    }
    // A default Decimal() as step means no step rule, so it must not lead to a division by zero.
    EXPECT_TRUE(Mt4ApiAdapter::IsVolumeAlignedToStep(D("0.015"), Decimal()));
    // 0.30 is exactly three steps of 0.1 in decimal arithmetic; in doubles the quotient falls just
    // short of 3 and the volume would look misaligned.
    EXPECT_TRUE(Mt4ApiAdapter::IsVolumeAlignedToStep(D("0.30"), D("0.1")));
}

TEST(Mt4AdapterRulesTest, AccountCurrencyAndPrices) {
    // A blank currency falls back to USD, while a given one is only trimmed.
    EXPECT_EQ(Mt4ApiAdapter::ResolveCurrency("  "), "USD");
    EXPECT_EQ(Mt4ApiAdapter::ResolveCurrency(" EUR "), "EUR");
    // 0 stands for "no price set", and infinity cannot be held as a decimal; both become an empty
    // optional.
    EXPECT_FALSE(Mt4ApiAdapter::ConvertOptionalPrice(0).has_value());
    EXPECT_FALSE(Mt4ApiAdapter::ConvertOptionalPrice(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_EQ(Mt4ApiAdapter::ConvertOptionalPrice(1.2345), D("1.2345"));
}

TEST(QuoteFanoutTest, MatchesCaseSensitivelyAndDisposesOnce) {
    auto fanout = std::make_shared<QuoteFanout>();
    std::vector<std::string> seen;
    auto upper = fanout->Add("EURUSD", [&](const Mt4QuoteFrame& f) { seen.push_back("upper:" + f.Symbol); });
    auto lower = fanout->Add("eurusd", [&](const Mt4QuoteFrame& f) { seen.push_back("lower:" + f.Symbol); });
    auto empty = fanout->Add("", [&](const Mt4QuoteFrame&) { seen.push_back("empty"); });
    // The handlers must run inside Dispatch, since seen is read right after it without any
    // waiting. The empty symbol is an ordinary key and not a wildcard: its handler sees the frame
    // with an empty name but not the EURUSD one.
    fanout->Dispatch(Mt4QuoteFrame{"EURUSD", 1, 1, At});
    fanout->Dispatch(Mt4QuoteFrame{"", 1, 1, At});
    EXPECT_EQ(seen, (std::vector<std::string>{"upper:EURUSD", "empty"}));
    // Symbols are listed in the order they were added; a sorted list would put the empty one
    // first.
    EXPECT_EQ(fanout->SubscribedSymbols(), (std::vector<std::string>{"EURUSD", "eurusd", ""}));

    upper.Dispose();
    // The second call must do nothing: three registrations minus one leaves the count of 2 checked
    // below.
    upper.Dispose();
    EXPECT_FALSE(fanout->HasSubscribers("EURUSD"));
    EXPECT_TRUE(fanout->HasSubscribers("eurusd"));
    EXPECT_EQ(fanout->Count(), 2u);
}

TEST(QuoteFanoutTest, HandlerMayDisposeItsOwnRegistration) {
    auto fanout = std::make_shared<QuoteFanout>();
    int calls = 0;
    // Declared ahead of the Add call because the handler captures it by reference and disposes it
    // later, once the assignment has filled it.
    Base::Subscription self;
    self = fanout->Add("X", [&](const Mt4QuoteFrame&) {
        ++calls;
        self.Dispose();
    });
    // The handler removes itself while this dispatch is still running, so Dispatch must tolerate a
    // change to its registrations and must not hold a lock that Dispose also needs. The second
    // dispatch finds nobody, which leaves calls at 1.
    fanout->Dispatch(Mt4QuoteFrame{"X", 1, 1, At});
    fanout->Dispatch(Mt4QuoteFrame{"X", 1, 1, At});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fanout->Count(), 0u);
}

} // namespace
} // namespace Norv::Mt4AdapterTesting
