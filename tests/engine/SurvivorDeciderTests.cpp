/*
 * Checks how a survivor rule, the order still open and a point size become one decision: manual,
 * immediate close, or new take-profit and stop-loss levels. The table puts each case's rule into a
 * fresh sample config and compares the whole decision, role included. The error test goes through
 * Evaluate for an unknown mode, but hands a rule straight to ResolveModify for a missing stop-loss
 * section.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/SurvivorDecider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Platforms::Abstractions::OrderSide;
using Testing::D;

OrderSnapshot Survivor(OrderRole role, OrderSide side, std::string_view openPrice) {
    // The current price sits well away from the open price: levels must not follow it.
    return {role, side, D("0.10"), D(openPrice), D("1.3000"), OrderStatus::Opened, Instant::FromUtc(2024, 1, 1)};
}

// The points are passed even when a level is switched off, so a case such as "only stop-loss
// enabled" shows that the flag, and not an absent number, drops the level.
SurvivorRuleConfig Rule(SurvivorMode mode, bool takeProfit, int tpPoints, bool stopLoss, int slPoints) {
    return {mode, FixedTakeProfitConfig{takeProfit, tpPoints}, FixedStopLossConfig{stopLoss, slPoints}};
}

TEST(SurvivorDeciderTest, EvaluateTable) {
    struct Case {
        std::string Name;
        SurvivorRuleConfig Rule;
        OrderSnapshot Survivor;
        SurvivorDecision Expected;
        // Must stay the last field: cases leave it out to get 0.0001, and only the rounding case
        // supplies its own.
        Decimal Point = D("0.0001");
    };
    const auto modify = SurvivorMode::ModifyOrderTpSl;
    // Levels are the open price plus or minus points times Point. For the sell at 1.2500, 100
    // points are 0.0100, so take-profit lies below at 1.2400, and 50 points put stop-loss above at
    // 1.2550; a buy mirrors this. Measured from the current 1.3000, the sell's take-profit would
    // be 1.2900.
    const std::vector<Case> cases = {
        {"manual", Rule(SurvivorMode::Manual, true, 100, true, 50), Survivor(OrderRole::A, OrderSide::Buy, "1.2500"),
         SurvivorDecision::Manual{}},
        {"immediate close names the survivor", Rule(SurvivorMode::ImmediateClose, true, 100, true, 50),
         Survivor(OrderRole::B, OrderSide::Sell, "1.2500"), SurvivorDecision::CloseImmediate{OrderRole::B}},
        {"sell at 1.2500, TP 100 and SL 50", Rule(modify, true, 100, true, 50), Survivor(OrderRole::B, OrderSide::Sell, "1.2500"),
         SurvivorDecision::ModifyTpSl{OrderRole::B, D("1.2400"), D("1.2550")}},
        {"buy at 1.2500, TP 100 and SL 50", Rule(modify, true, 100, true, 50), Survivor(OrderRole::A, OrderSide::Buy, "1.2500"),
         SurvivorDecision::ModifyTpSl{OrderRole::A, D("1.2600"), D("1.2450")}},
        {"only stop-loss enabled", Rule(modify, false, 100, true, 50), Survivor(OrderRole::B, OrderSide::Sell, "1.2500"),
         SurvivorDecision::ModifyTpSl{OrderRole::B, std::nullopt, D("1.2550")}},
        {"only take-profit enabled", Rule(modify, true, 100, false, 50), Survivor(OrderRole::A, OrderSide::Buy, "1.2500"),
         SurvivorDecision::ModifyTpSl{OrderRole::A, D("1.2600"), std::nullopt}},
        {"both levels disabled", Rule(modify, false, 100, false, 50), Survivor(OrderRole::A, OrderSide::Buy, "1.2500"),
         SurvivorDecision::Manual{}},
        {"levels are exact, not rounded to digits", Rule(modify, true, 3, true, 7), Survivor(OrderRole::A, OrderSide::Buy, "1.23456"),
         SurvivorDecision::ModifyTpSl{OrderRole::A, D("1.23459"), D("1.23449")}, D("0.00001")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        HedgingConfig config = Testing::SampleConfig();
        config.SurvivorRule = c.Rule;
        const SurvivorDecision decision = SurvivorDecider::Evaluate(config, c.Survivor, c.Point);
        EXPECT_EQ(decision, c.Expected) << decision;
    }
}

TEST(SurvivorDeciderTest, ProgrammingErrors) {
    HedgingConfig unknownMode = Testing::SampleConfig();
    unknownMode.SurvivorRule->Mode = static_cast<SurvivorMode>(0);
    EXPECT_THROW(SurvivorDecider::Evaluate(unknownMode, Survivor(OrderRole::A, OrderSide::Buy, "1.25"), D("0.0001")),
                 Norv::Base::ArgumentOutOfRangeException);

    SurvivorRuleConfig noStopLoss = Rule(SurvivorMode::ModifyOrderTpSl, true, 100, true, 50);
    // Removing the section differs from disabling it: a disabled stop-loss yields an empty level,
    // a missing one must throw.
    noStopLoss.FixedStopLoss.reset();
    try {
        SurvivorDecider::ResolveModify(noStopLoss, Survivor(OrderRole::A, OrderSide::Buy, "1.25"), D("0.0001"));
        // Without this, a call that returns normally would let the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const Norv::Base::InvalidOperationException& e) {
        EXPECT_TRUE(e.Message().ends_with("ConfigValidator should have rejected this.")) << e.Message();
    }
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
