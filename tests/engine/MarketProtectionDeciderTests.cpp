/*
 * Exercises MarketProtector::Evaluate with fixed quotes and a fixed clock, so every age, skew and
 * spread is exact. Small helpers build quotes and basis histories relative to that clock, and a
 * table pairs each input with the decision it must give. The cases pin the order of the checks
 * (age, then skew, then spread) and show that a value equal to its limit still passes. A separate
 * test covers a configuration with no jump settings, which must throw instead of returning a
 * decision.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/MarketProtector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Platforms::Abstractions::QuoteTick;
using Testing::D;
using Reason = MarketProtectionRejectReason;

const Instant Now = Instant::FromUtc(2024, 1, 1, 10, 0, 0);
const TimeSpan Window = TimeSpan::FromMilliseconds(500);

// Takes ticks, not milliseconds, so a case can step just past a limit by less than one
// millisecond.
Instant Before(std::int64_t ticks) { return Now - TimeSpan::FromTicks(ticks); }
constexpr std::int64_t Ms = TimeSpan::TicksPerMillisecond;

QuoteTick Quote(std::string_view bid, std::string_view ask, Instant time = Now) {
    return QuoteTick{Core::Symbol{"EURUSD"}, D(bid), D(ask), time};
}

// Values go in oldest first, 100 ms apart. With the default start, three values get ages 200, 100
// and 0 ms, all inside the 500 ms window.
BasisHistory HistoryOf(std::vector<int> values, std::int64_t firstAgeMs = 200) {
    BasisHistory history = BasisHistory::Empty(Window);
    std::int64_t age = firstAgeMs;
    for (int v : values) {
        history = history.With({v, Before(age * Ms)}, Now);
        // Stops at zero so that no sample is stamped after Now; any further values share the age
        // 0.
        age = age > 100 ? age - 100 : 0;
    }
    return history;
}

TEST(MarketProtectionDeciderTest, ChecksInOrderAndTheFirstFailureDecides) {
    struct Case {
        std::string Name;
        MarketProtectionConfig Config;
        QuoteSnapshot Quotes;
        BasisHistory History;
        MarketProtectionDecision Expected;
    };
    // Age 1000 ms, skew 250 ms, spread 3 points, jump guard on with 10 points.
    const MarketProtectionConfig config{250, 1000, 3, BasisJumpGuardConfig{true, 10}};
    const MarketProtectionConfig noJump{250, 1000, 3, BasisJumpGuardConfig{false, 10}};
    const MarketProtectionConfig wideSkew{500, 1000, 3, BasisJumpGuardConfig{false, 10}};
    // Leaves the jump guard without samples, so these cases turn on age, skew and spread alone.
    const auto empty = BasisHistory::Empty(Window);
    const QuoteTick a = Quote("1.2000", "1.2002");
    const QuoteTick b = Quote("1.2010", "1.2012");  // jump metric 10 against a
    const MarketProtectionDecision accepted = MarketProtectionDecision::Accepted{};
    const auto rejected = [](Reason r) { return MarketProtectionDecision(MarketProtectionDecision::Rejected{r}); };

    // Where a case breaks several limits, the expected reason shows which check runs first: a
    // quote 2000 ms old with a 100 point spread reports age. In the jump cases the quotes lie 25
    // points apart; against the earlier 10s that deviates by 15, over the limit of 10, while 20
    // deviates by exactly 10 and passes. The last case uses the same 25 point quotes, but the
    // samples aged 600 and 550 ms fall outside the window, leaving two, too few for a jump check.
    const std::vector<Case> cases = {
        {"fresh, aligned, narrow", config, {a, b}, empty, accepted},
        {"B exactly 1000.0 ms old passes", wideSkew, {Quote("1.2000", "1.2002", Before(800 * Ms)), Quote("1.2010", "1.2012", Before(1000 * Ms))}, empty, accepted},
        {"B 1000.1 ms old is stale", wideSkew, {Quote("1.2000", "1.2002", Before(800 * Ms)), Quote("1.2010", "1.2012", Before(1000 * Ms + 1000))}, empty, rejected(Reason::QuoteAgeExceeded)},
        {"A stale", config, {Quote("1.2000", "1.2002", Before(1001 * Ms)), b}, empty, rejected(Reason::QuoteAgeExceeded)},
        {"age wins over a wide spread", config, {Quote("1.2000", "1.2100", Before(2000 * Ms)), b}, empty, rejected(Reason::QuoteAgeExceeded)},
        {"a quote stamped after now passes", config, {Quote("1.2000", "1.2002", Now + TimeSpan::FromMilliseconds(100)), Quote("1.2010", "1.2012", Now + TimeSpan::FromMilliseconds(50))}, empty, accepted},
        {"300 ms skew, A older", config, {Quote("1.2000", "1.2002", Before(400 * Ms)), Quote("1.2010", "1.2012", Before(100 * Ms))}, empty, rejected(Reason::QuoteTimeDiffExceeded)},
        {"300 ms skew, B older", config, {Quote("1.2000", "1.2002", Before(100 * Ms)), Quote("1.2010", "1.2012", Before(400 * Ms))}, empty, rejected(Reason::QuoteTimeDiffExceeded)},
        {"skew exactly at the limit passes", config, {Quote("1.2000", "1.2002", Before(350 * Ms)), Quote("1.2010", "1.2012", Before(100 * Ms))}, empty, accepted},
        {"spread exactly at the limit passes", config, {Quote("1.2000", "1.2003"), Quote("1.2010", "1.2013")}, empty, accepted},
        {"A spread too wide", config, {Quote("1.2000", "1.20031"), b}, empty, rejected(Reason::SpreadExceeded)},
        {"B spread too wide", config, {a, Quote("1.2010", "1.2014")}, empty, rejected(Reason::SpreadExceeded)},
        {"skew is checked before spread", config, {Quote("1.2000", "1.2100", Before(300 * Ms)), b}, empty, rejected(Reason::QuoteTimeDiffExceeded)},
        {"two samples in the window: no jump check", config, {a, Quote("1.2100", "1.2102")}, HistoryOf({10, 10}), accepted},
        {"10, 10, 25 is a jump", config, {Quote("1.1999", "1.2001"), Quote("1.2024", "1.2026")}, HistoryOf({10, 10, 25}), rejected(Reason::BasisJumpExceeded)},
        {"deviation equal to the limit passes", config, {Quote("1.1999", "1.2001"), Quote("1.2019", "1.2021")}, HistoryOf({10, 10, 20}), accepted},
        {"jump guard off", noJump, {Quote("1.1999", "1.2001"), Quote("1.2024", "1.2026")}, HistoryOf({10, 10, 25}), accepted},
        {"samples outside the window do not count",
         config, {Quote("1.1999", "1.2001"), Quote("1.2024", "1.2026")},
         BasisHistory::Of({{10, Before(600 * Ms)}, {10, Before(550 * Ms)}, {10, Before(100 * Ms)}, {25, Now}}, Window),
         accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The 0.0001 argument is the size of one point: 1.2000 to 1.20031 is 3.1 points and fails
        // a limit of 3.
        EXPECT_EQ(MarketProtector::Evaluate(c.Config, c.Quotes, D("0.0001"), c.History, Now), c.Expected);
    }
}

TEST(MarketProtectionDeciderTest, AbsentJumpSettingsAreAProgrammingError) {
    const MarketProtectionConfig config{250, 1000, 3, std::nullopt};
    // These quotes pass age, skew and spread, so no earlier rejection can hide the absent jump
    // settings. The history is empty too, so the exception must not depend on having enough
    // samples.
    const QuoteSnapshot quotes{Quote("1.2000", "1.2002"), Quote("1.2010", "1.2012")};
    try {
        MarketProtector::Evaluate(config, quotes, D("0.0001"), BasisHistory::Empty(Window), Now);
        // Reached only if Evaluate returns normally; without it the test would pass silently when
        // nothing is thrown.
        ADD_FAILURE() << "no exception";
    } catch (const Norv::Base::InvalidOperationException& e) {
        // Only the end of the message is compared, so its beginning can change without breaking
        // the test.
        EXPECT_TRUE(e.Message().ends_with("ConfigValidator should have rejected this.")) << e.Message();
    }
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
