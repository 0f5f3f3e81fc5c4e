#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/CloseDecision.h"
#include "Norv/Vorerev/Engine/Deciders/ExecutionSetSnapshot.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

namespace Norv::Vorerev::Engine::Deciders {

// Whether the automatic close rule closes the active execution set now, and which legs.
// Only legs A and B take part; leg C is never looked at.
class CloseDecider {
public:
    CloseDecider() = delete;

    // Manual mode skips. Then, in order: minimum holding (equal passes), profit data when a
    // condition needs it (a profit read longer than the stale age before now counts as
    // missing), minimum profit (equal passes), and the legs by CloseOrders.
    // InvalidOperationException for an automatic mode without its settings;
    // ArgumentOutOfRangeException for an undeclared CloseOrders.
    static CloseDecision Evaluate(const HedgingConfig& config, const ExecutionSetSnapshot& set,
                                  Norv::Base::Instant now);

    // False when leg A or B is present without a known profit.
    static bool AllInPlayLegsHaveProfit(const ExecutionSetSnapshot& set) noexcept;

    // Sum of the known profits of legs A and B.
    static Norv::Base::Decimal OverallProfitAmount(const ExecutionSetSnapshot& set);

    // The legs whose known profit is above 0 (profitable) or below 0 (losing), A first.
    // A profit of exactly 0 is neither. None: Skip(NoEligibleLegs).
    static CloseDecision SelectByProfitSign(const ExecutionSetSnapshot& set, bool profitable);
};

} // namespace Norv::Vorerev::Engine::Deciders
