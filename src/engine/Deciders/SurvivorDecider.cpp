/*
 * Chooses what happens to the order left over in a hedge: leave it to the user, close it at once,
 * or give it new take-profit and stop-loss levels. The configured mode selects the branch, and the
 * levels are worked out from the order's own open price and side.
 */
#include "Norv/Vorerev/Engine/Deciders/SurvivorDecider.h"

#include "Deciders/DeciderSupport.h"
#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Engine::Deciders {

using Norv::Base::Decimal;
using Platforms::Abstractions::OrderSide;

SurvivorDecision SurvivorDecider::Evaluate(const HedgingConfig& config, const OrderSnapshot& survivor,
                                           const Decimal& pointSize) {
    const auto& rule = Detail::Require(config.SurvivorRule, "SurvivorRule");
    switch (rule.Mode) {
    case SurvivorMode::Manual: return SurvivorDecision::Manual{};
    case SurvivorMode::ImmediateClose: return SurvivorDecision::CloseImmediate{survivor.Role};
    case SurvivorMode::ModifyOrderTpSl: return ResolveModify(rule, survivor, pointSize);
    }
    // The JSON reader accepts undeclared mode numbers, so such a value ends here with an exception
    // instead of a silent default.
    throw Norv::Base::ArgumentOutOfRangeException("SurvivorRule.Mode", "Unknown SurvivorMode value.");
}

SurvivorDecision SurvivorDecider::ResolveModify(const SurvivorRuleConfig& rule, const OrderSnapshot& survivor,
                                                const Decimal& pointSize) {
    // Both sub-records are required before their flags are read, so a disabled one must still be
    // present.
    const auto& takeProfit = Detail::Require(rule.FixedTakeProfit, "SurvivorRule.FixedTakeProfit");
    const auto& stopLoss = Detail::Require(rule.FixedStopLoss, "SurvivorRule.FixedStopLoss");
    if (!takeProfit.Enabled && !stopLoss.Enabled) return SurvivorDecision::Manual{};

    // Levels count from the open price, so they do not drift with the market.
    const bool buy = survivor.Side == OrderSide::Buy;
    // Both levels start absent, and a disabled one stays so in the decision.
    SurvivorDecision::ModifyTpSl decision{survivor.Role, std::nullopt, std::nullopt};
    if (takeProfit.Enabled) {
        const Decimal distance = takeProfit.Points * pointSize;
        // A buy opened at 2000 with 50 points of 0.1 gets 2005, a sell 1995; the stop loss below
        // mirrors this.
        decision.TakeProfit = buy ? survivor.OpenPrice + distance : survivor.OpenPrice - distance;
    }
    if (stopLoss.Enabled) {
        const Decimal distance = stopLoss.Points * pointSize;
        decision.StopLoss = buy ? survivor.OpenPrice - distance : survivor.OpenPrice + distance;
    }
    return decision;
}

} // namespace Norv::Vorerev::Engine::Deciders
