/*
 * Pins the wait before a reconnect attempt, first as a pure function of attempt, limits and a
 * random number, then through the client, which supplies the limits and the random number itself.
 * The wait doubles per attempt, is capped at the maximum, is scaled by the jitter and is finally
 * raised to the minimum, in that order.
 */
#include "DesktopWsFixture.h"

#include "Norv/Vorerev/Auth/Ws/ReconnectBackoff.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Ws::Testing {
namespace {

using Norv::Base::TimeSpan;

TimeSpan Ms(double ms) { return TimeSpan::FromMillisecondsDouble(ms); }

// The scale is 0.75 + u / 2, so u = 0.5 leaves the wait unchanged. Attempt 1 with u = 0.875 gives
// 2000 ms * 1.1875 = 2375 ms. A negative attempt counts as attempt 0.
TEST(ReconnectBackoffTest, DoublesFromTheMinimumCapsThenJittersByAQuarter) {
    const TimeSpan min = TimeSpan::FromSeconds(1);
    const TimeSpan max = TimeSpan::FromSeconds(30);
    struct Case {
        int Attempt;
        double Uniform;
        TimeSpan Expected;
    };
    const Case cases[] = {
        {0, 0.0, Ms(1000)},  // 0.75 s is raised to the minimum
        {0, 0.5, Ms(1000)},
        {0, 0.875, Ms(1187.5)},
        {1, 0.0, Ms(1500)},
        {1, 0.875, Ms(2375)},
        {2, 0.0, Ms(3000)},
        {3, 0.5, Ms(8000)},
        {4, 0.5, Ms(16000)},
        {5, 0.0, Ms(22500)},   // 32 s capped at 30 s before the jitter
        {5, 0.875, Ms(35625)}, // so the cap may be exceeded, by less than a quarter
        {10, 0.5, Ms(30000)},
        {20, 0.5, Ms(30000)},  // the exponent stops at 10: no overflow however long it goes
        {-3, 0.5, Ms(1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "attempt " << c.Attempt << " u " << c.Uniform);
        EXPECT_EQ(ReconnectBackoff::Compute(c.Attempt, min, max, c.Uniform), c.Expected);
    }
}

// The cap gives 2 s and the jitter at most 2.375 s here, so raising to the minimum last yields
// exactly 5 s each time.
TEST(ReconnectBackoffTest, AMinimumAboveTheMaximumWins) {
    for (const int attempt : {0, 1, 5, 20}) {
        for (const double u : {0.0, 0.5, 0.875}) {
            EXPECT_EQ(ReconnectBackoff::Compute(attempt, TimeSpan::FromSeconds(5), TimeSpan::FromSeconds(2), u),
                      TimeSpan::FromSeconds(5));
        }
    }
}

TEST(ReconnectBackoffTest, TheSharedGeneratorStaysInTheUnitInterval) {
    double low = 1.0;
    double high = 0.0;
    for (int i = 0; i < 2000; ++i) {
        const double u = ReconnectBackoff::SharedUniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        low = std::min(low, u);
        high = std::max(high, u);
    }
    // For an even spread, 2000 draws all missing the lowest tenth has a chance of 0.9 to the power
    // 2000, so this does not fail by luck.
    EXPECT_LT(low, 0.1);
    EXPECT_GT(high, 0.9);
}

class ClientBackoffTest : public DesktopWsFixture {};

TEST_F(ClientBackoffTest, TheClientsRangesFollowItsRuntimeDelaysAsReadNow) {
    struct Range {
        int Attempt;
        TimeSpan Low;
        TimeSpan High;  // exclusive
    };
    // Each range is the capped wait times 0.75 up to 1.25, with the low end raised to 1 s for
    // attempt 0.
    const Range defaults[] = {{0, Ms(1000), Ms(1250)},   {1, Ms(1500), Ms(2500)},   {2, Ms(3000), Ms(5000)},
                              {3, Ms(6000), Ms(10000)},  {4, Ms(12000), Ms(20000)}, {5, Ms(22500), Ms(37500)},
                              {20, Ms(22500), Ms(37500)}};
    for (const auto& range : defaults) {
        SCOPED_TRACE(range.Attempt);
        for (int i = 0; i < 200; ++i) {
            const TimeSpan delay = Client->ComputeBackoff(range.Attempt);
            ASSERT_GE(delay, range.Low);
            ASSERT_LT(delay, range.High);
        }
    }
    // The server's desktop settings may change the delays between two attempts.
    RuntimeConfig->Apply(std::nullopt, std::nullopt, std::nullopt, 5000, 2000);
    // The new minimum of 5 s lies above the new maximum of 2 s, so the jitter no longer shows and
    // equality can be tested.
    for (const int attempt : {0, 3, 20}) {
        EXPECT_EQ(Client->ComputeBackoff(attempt), TimeSpan::FromSeconds(5));
    }
}

TEST_F(ClientBackoffTest, AReplacedJitterSourceDecidesTheDelay) {
    Client->SetJitterSource([] { return 0.25; });
    EXPECT_EQ(Client->ComputeBackoff(0), Ms(1000));   // 0.875 s raised to the minimum
    // The scale is 0.75 + 0.125 = 0.875, so 8 s becomes 7 s, and below the capped 30 s becomes
    // 26.25 s.
    EXPECT_EQ(Client->ComputeBackoff(3), Ms(7000));
    EXPECT_EQ(Client->ComputeBackoff(9), Ms(26250));
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws::Testing
