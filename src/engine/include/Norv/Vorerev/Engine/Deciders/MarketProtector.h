#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/BasisHistory.h"
#include "Norv/Vorerev/Engine/Deciders/MarketProtectionDecision.h"
#include "Norv/Vorerev/Engine/Deciders/QuoteSnapshot.h"
#include "Norv/Vorerev/Engine/Hedging/MarketProtectionConfig.h"

namespace Norv::Vorerev::Engine::Deciders {

// Refuses to trade on doubtful prices. Checks, the first failure deciding: quote age against
// now, time skew between the two quotes, each spread, and (when enabled, with at least three
// samples in the window) the jump metric's distance from the history's median. Limits pass
// when equal.
class MarketProtector {
public:
    MarketProtector() = delete;

    // now is the quote time of the tick being handled, not the wall clock.
    // InvalidOperationException when BasisJump is absent (a configuration validation rejects).
    static MarketProtectionDecision Evaluate(const MarketProtectionConfig& config, const QuoteSnapshot& quotes,
                                             const Norv::Base::Decimal& pointSize, const BasisHistory& history,
                                             Norv::Base::Instant now);
};

} // namespace Norv::Vorerev::Engine::Deciders
