#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/OrderSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/SurvivorDecision.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

namespace Norv::Vorerev::Engine::Deciders {

// What to do with the leg left open when its partner leg closed.
class SurvivorDecider {
public:
    SurvivorDecider() = delete;

    // By SurvivorRule.Mode: Manual, CloseImmediate, or the levels of ResolveModify.
    // ArgumentOutOfRangeException for an undeclared mode.
    static SurvivorDecision Evaluate(const HedgingConfig& config, const OrderSnapshot& survivor,
                                     const Norv::Base::Decimal& pointSize);

    // Each enabled level at Points x point size from the open price, on the side that makes it
    // a take-profit or a stop-loss; Manual when neither is enabled. Exact, not rounded to digits.
    static SurvivorDecision ResolveModify(const SurvivorRuleConfig& rule, const OrderSnapshot& survivor,
                                          const Norv::Base::Decimal& pointSize);
};

} // namespace Norv::Vorerev::Engine::Deciders
