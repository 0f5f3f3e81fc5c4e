/*
 * Checks how the WebSocket settings start from the options and how Apply replaces them with values
 * sent by the server. Apply takes an address, a heartbeat in seconds, a number of missed pongs and
 * two reconnect delays in milliseconds; each is judged separately, and one that is absent or
 * unusable leaves the current value in place. Numbers are pulled into fixed ranges, while an
 * address is either taken whole or refused.
 */
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsRuntimeConfig.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Ws {
namespace {

using Norv::Base::TimeSpan;

// The API and the WebSocket address use different hosts on purpose, so the address test can show
// that either one is accepted.
AuthOptions BackendOptions() {
    AuthOptions options;
    options.PublicApiBaseUri = Core::AbsoluteUri::Parse("https://api.vorerev.example/");
    options.WsBaseUri = Core::AbsoluteUri::Parse("wss://live.vorerev.example/ws/desktop");
    return options;
}

TEST(DesktopWsRuntimeConfigTest, StartsFromTheOptionsWithAtLeastOneMissedPong) {
    AuthOptions options = BackendOptions();
    // Zero is raised to 1, so a heartbeat check can't be set up to give up before a single pong is
    // missed.
    options.MissedPongCloseAfter = 0;
    const DesktopWsRuntimeConfig config(options);
    EXPECT_EQ(config.WsBaseUri().ToString(), "wss://live.vorerev.example/ws/desktop");
    EXPECT_EQ(config.HeartbeatInterval(), TimeSpan::FromSeconds(15));
    EXPECT_EQ(config.MissedPongCloseAfter(), 1);
    EXPECT_EQ(config.ReconnectMinDelay(), TimeSpan::FromSeconds(1));
    EXPECT_EQ(config.ReconnectMaxDelay(), TimeSpan::FromSeconds(30));
}

TEST(DesktopWsRuntimeConfigTest, OnlyPositiveNumbersOverride) {
    DesktopWsRuntimeConfig config(BackendOptions());
    // Zero and negative numbers count as not given, so they are not clamped: a heartbeat of 0
    // stays at 15 s and doesn't become the lower bound of 5 s.
    config.Apply(std::nullopt, 0, -1, 0, -5);
    EXPECT_EQ(config.HeartbeatInterval(), TimeSpan::FromSeconds(15));
    EXPECT_EQ(config.MissedPongCloseAfter(), 2);
    EXPECT_EQ(config.ReconnectMinDelay(), TimeSpan::FromSeconds(1));
    EXPECT_EQ(config.ReconnectMaxDelay(), TimeSpan::FromSeconds(30));
    // A minimum above the maximum stands.
    config.Apply(std::nullopt, 20, 3, 5000, 2000);
    EXPECT_EQ(config.HeartbeatInterval(), TimeSpan::FromSeconds(20));
    EXPECT_EQ(config.MissedPongCloseAfter(), 3);
    // The two delays are not compared with each other, so code that uses them has to cope with
    // 5000 ms as the minimum and 2000 ms as the maximum.
    EXPECT_EQ(config.ReconnectMinDelay(), TimeSpan::FromMilliseconds(5000));
    EXPECT_EQ(config.ReconnectMaxDelay(), TimeSpan::FromMilliseconds(2000));
}

// Positive values outside a range move to its nearest end: a heartbeat of 1 becomes 5 s, and the
// largest 32-bit number becomes 300 s. The delays have the same lower bound of 500 ms but
// different upper ones, 60 s and 10 minutes.
TEST(DesktopWsRuntimeConfigTest, TheServersTimingsAreHeldToSaneRanges) {
    struct Case {
        const char* Name;
        std::int32_t Heartbeat, Missed, MinMs, MaxMs;
        TimeSpan ExpectedHeartbeat;
        std::int32_t ExpectedMissed;
        TimeSpan ExpectedMin, ExpectedMax;
    };
    const Case cases[] = {
        {"too small", 1, 1, 1, 1, TimeSpan::FromSeconds(5), 1, TimeSpan::FromMilliseconds(500),
         TimeSpan::FromMilliseconds(500)},
        {"too large", 2147483647, 2147483647, 2147483647, 2147483647, TimeSpan::FromSeconds(300), 10,
         TimeSpan::FromSeconds(60), TimeSpan::FromMinutes(10)},
        {"at the bounds", 5, 10, 500, 600000, TimeSpan::FromSeconds(5), 10, TimeSpan::FromMilliseconds(500),
         TimeSpan::FromMinutes(10)},
        {"ordinary", 15, 2, 1000, 30000, TimeSpan::FromSeconds(15), 2, TimeSpan::FromSeconds(1),
         TimeSpan::FromSeconds(30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new object for each case, since Apply changes the settings in place and earlier values
        // would carry over.
        DesktopWsRuntimeConfig config(BackendOptions());
        config.Apply(std::nullopt, c.Heartbeat, c.Missed, c.MinMs, c.MaxMs);
        EXPECT_EQ(config.HeartbeatInterval(), c.ExpectedHeartbeat);
        EXPECT_EQ(config.MissedPongCloseAfter(), c.ExpectedMissed);
        EXPECT_EQ(config.ReconnectMinDelay(), c.ExpectedMin);
        EXPECT_EQ(config.ReconnectMaxDelay(), c.ExpectedMax);
    }
}

// The host decides, together with TLS: it must be one of the two configured, in any letter case,
// while port and path are free to differ.
TEST(DesktopWsRuntimeConfigTest, AServerAddressIsTakenOnlyOverTlsOnTheConfiguredHost) {
    struct Case {
        const char* Address;
        bool Taken;
    };
    const Case cases[] = {
        {"", false},
        {"   ", false},
        {"/ws/desktop", false},
        {"not a uri", false},
        {"wss://api.vorerev.example/ws/v2", true},
        {"wss://LIVE.vorerev.example:8443/ws/desktop", true},
        {"ws://api.vorerev.example/ws/desktop", false},     // no TLS to a remote host
        {"wss://elsewhere.example/ws/desktop", false},      // another host would get the bearer token
        {"https://api.vorerev.example/ws/desktop", false},  // not a WebSocket address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
        DesktopWsRuntimeConfig config(BackendOptions(), logger);
        config.Apply(std::string(c.Address), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // The expected address goes through the same parser, so the case with LIVE in capitals
        // compares the parsed form and not the raw text.
        const std::string expected = c.Taken ? Core::AbsoluteUri::Parse(c.Address).ToString()
                                             : std::string("wss://live.vorerev.example/ws/desktop");
        EXPECT_EQ(config.WsBaseUri().ToString(), expected);
        // Text that is no absolute address is passed over silently; a complete address that is
        // refused leaves exactly one warning.
        const bool absolute = Core::AbsoluteUri::TryParse(c.Address).has_value();
        EXPECT_EQ(logger->ByLevel(Norv::Base::LogLevel::Warning).size(), (!c.Taken && absolute) ? 1U : 0U);
    }
}

// The TLS rule has an exception for a backend on the local machine. The port may differ here too:
// 9000 is taken although the API is on 8082.
TEST(DesktopWsRuntimeConfigTest, PlainWebSocketIsTakenForTheLoopbackBackend) {
    AuthOptions options;
    options.PublicApiBaseUri = Core::AbsoluteUri::Parse("http://127.0.0.1:8082/");
    DesktopWsRuntimeConfig config(options);
    config.Apply(std::string("ws://127.0.0.1:9000/ws/desktop"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(config.WsBaseUri().ToString(), "ws://127.0.0.1:9000/ws/desktop");
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws
