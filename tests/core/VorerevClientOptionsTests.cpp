/*
 * Checks the default client options, the parsing of absolute addresses that those options are made
 * of, and the value behaviour of MarketBootstrap. The defaults are compared as full texts, so
 * changing one in the options means changing it here. The parsing tests cover both forms: TryParse
 * reports a bad address as an empty result, while Parse throws.
 */
#include "Norv/Vorerev/Core/Configuration/VorerevClientOptions.h"
#include "Norv/Vorerev/Core/MarketData/MarketBootstrap.h"

#include <gtest/gtest.h>

namespace {

using Norv::Vorerev::Core::AbsoluteUri;
using Norv::Vorerev::Core::Configuration::VorerevClientOptions;
using Norv::Vorerev::Core::MarketData::MarketBootstrap;

TEST(VorerevClientOptionsTests, DefaultsPointAtTheLoopbackServicesAndTheProgramsScheme) {
    const VorerevClientOptions options;
    EXPECT_EQ(options.AuthBaseUri.ToString(), "http://127.0.0.1:8082/");
    EXPECT_EQ(options.WebSocketUri.ToString(), "ws://127.0.0.1:8082/ws/desktop");
    EXPECT_EQ(options.WebSocketUri.Scheme(), "ws");
    EXPECT_EQ(options.DeviceAuthUri.ToString(), "http://127.0.0.1:3000/device/auth");
    EXPECT_EQ(options.BrowserCallbackUri.Scheme(), "norv-trading");
    EXPECT_EQ(options.BrowserCallbackUri.ToString(), "norv-trading://auth-result");
    EXPECT_EQ(options.ClientName, "NORV Vorerev Desktop");
    EXPECT_EQ(options.CurrentVersion, "0.1.0");
    // Two separately built defaults must be equal, so the comparison goes by content and not by
    // identity.
    EXPECT_EQ(options, VorerevClientOptions());
}

TEST(VorerevClientOptionsTests, AbsoluteAddressesOnlyParse) {
    struct Case {
        const char* Text;
        bool Absolute;
    };
    const Case cases[] = {
        {"https://api.example.com/v1", true},
        {"  wss://h:3000/ws  ", true},
        {"norv-trading://auth-result", true},
        {"/relative/path", false},
        {"not an address", false},
        {"", false},
        {"http://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(AbsoluteUri::TryParse(c.Text).has_value(), c.Absolute);
    }
    EXPECT_EQ(AbsoluteUri::Parse("  wss://h:3000/ws ").ToString(), "wss://h:3000/ws");
    // The case of the scheme does not count in comparison, so "HTTP" and "http" name the same
    // address.
    EXPECT_EQ(AbsoluteUri::Parse("HTTP://x/"), AbsoluteUri::Parse("http://x/"));
    EXPECT_THROW(AbsoluteUri::Parse("nope"), Norv::Base::FormatException);
}

TEST(MarketBootstrapTests, ComparesByValueAndPrintsItsMembers) {
    // Designated initializers must follow the declaration order of the members, so reordering the
    // type's fields stops this from compiling.
    const MarketBootstrap a{.Type = "snapshot",
                            .ServerTime = Norv::Base::Instant::FromUtc(2024, 5, 6, 7, 8, 9),
                            .UserId = "user-1",
                            .WalletAddress = "0x1234567890abcdef",
                            .Balances = {},
                            .Markets = {},
                            .DisplayName = "0x1234...cdef",
                            .ConnectedAccountCount = 0,
                            .ActiveChainName = "NORV"};
    MarketBootstrap b = a;
    EXPECT_EQ(a, b);
    // One changed member is enough to make the copy unequal, and the change must not reach a.
    b.UserId = "user-2";
    EXPECT_NE(a, b);
    // Members print in declaration order, the time with seven fractional digits and an explicit
    // offset, and the empty lists as brackets.
    EXPECT_EQ(a.ToString(),
              "MarketBootstrap { Type = snapshot, ServerTime = 2024-05-06T07:08:09.0000000+00:00, UserId = user-1, "
              "WalletAddress = 0x1234567890abcdef, Balances = [], Markets = [], DisplayName = 0x1234...cdef, "
              "ConnectedAccountCount = 0, ActiveChainName = NORV }");
}

} // namespace
