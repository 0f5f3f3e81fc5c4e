/*
 * Decides whether an open hedged set should be closed and, if so, which of its legs. Evaluate
 * copies the snapshot without outdated profits, then runs the holding, profit-data and
 * minimum-profit conditions in that order; the first that fails ends in a Skip with its reason. A
 * set that passes them is closed whole or by the sign of each leg's profit. The profit figures of
 * A and B are judged, that of C is not. Nothing is kept between calls.
 */
#include "Norv/Vorerev/Engine/Deciders/CloseDecider.h"

#include "Deciders/DeciderSupport.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Deciders/QuoteFreshness.h"

#include <vector>

namespace Norv::Vorerev::Engine::Deciders {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;

namespace {

bool HasSign(const std::optional<OrderFillSnapshot>& leg, bool profitable) noexcept {
    if (!leg || !leg->CurrentProfit) return false;
    const int sign = leg->CurrentProfit->Sign();  // exactly 0 is neither profitable nor losing
    return profitable ? sign > 0 : sign < 0;
}

// A profit worked out at a quote older than the quote age limit says nothing about the market
// now: the money conditions treat it as missing rather than close on a frozen figure.
ExecutionSetSnapshot WithoutStaleProfits(const HedgingConfig& config, const ExecutionSetSnapshot& set,
                                         const Instant& now) {
    // Works on a copy, so the caller's snapshot keeps its figures. A leg without ProfitReadAt has
    // no age to judge and keeps its profit.
    ExecutionSetSnapshot judged = set;
    for (auto* leg : {&judged.A, &judged.B}) {
        if (*leg && (*leg)->ProfitReadAt && !QuoteFreshness::IsFresh(config.MarketProtection, *(*leg)->ProfitReadAt, now)) {
            (*leg)->CurrentProfit.reset();
        }
    }
    return judged;
}

} // namespace

CloseDecision CloseDecider::Evaluate(const HedgingConfig& config, const ExecutionSetSnapshot& snapshot, Instant now) {
    const auto& rule = Detail::Require(config.CloseRule, "CloseRule");
    // Comes before the Automatic check, so a manual rule may leave Automatic absent.
    if (rule.Mode == CloseMode::Manual) return CloseDecision::Skip{CloseSkipReason::Manual};
    if (!rule.Automatic) {
        throw Norv::Base::InvalidOperationException(
            "CloseRule.Mode == Automatic but Automatic config is null. ConfigValidator should have rejected this.");
    }
    const auto& automatic = *rule.Automatic;
    const auto& conditions = Detail::Require(automatic.Conditions, "CloseRule.Automatic.Conditions");
    const ExecutionSetSnapshot set = WithoutStaleProfits(config, snapshot, now);

    if (conditions.MinHoldingEnabled) {
        // Compared in ticks: fractions of a second count, and equal passes.
        const std::int64_t heldTicks = now.UtcTicks() - set.OpenedAt.UtcTicks();
        // Widened to 64 bits before the multiplication, so a long minimum cannot overflow 32 bits.
        // With a minimum of 30 seconds, 29.9 held is skipped and 30.0 goes on.
        const std::int64_t minimumTicks = static_cast<std::int64_t>(conditions.MinHoldingSeconds) * TimeSpan::TicksPerSecond;
        if (minimumTicks > heldTicks) return CloseDecision::Skip{CloseSkipReason::HoldingTooShort};
    }

    // Closing all orders with no minimum profit needs no figures, so missing or stale ones do not
    // hold it back.
    const bool needsProfit = conditions.MinProfitEnabled || automatic.CloseOrders == CloseOrders::ProfitableOrders ||
                             automatic.CloseOrders == CloseOrders::LosingOrders;
    if (needsProfit && !AllInPlayLegsHaveProfit(set)) return CloseDecision::Skip{CloseSkipReason::ProfitDataUnavailable};

    // A at +12 and B at -5 give 7: a minimum of 7 passes, a minimum of 8 is skipped.
    if (conditions.MinProfitEnabled && OverallProfitAmount(set) < conditions.MinProfitAmount) {
        return CloseDecision::Skip{CloseSkipReason::ProfitInsufficient};
    }

    switch (automatic.CloseOrders) {
    case CloseOrders::All: return CloseDecision::CloseAll{};
    case CloseOrders::ProfitableOrders: return SelectByProfitSign(set, true);
    case CloseOrders::LosingOrders: return SelectByProfitSign(set, false);
    }
    throw Norv::Base::ArgumentOutOfRangeException("CloseOrders", "Unknown CloseOrders value.");
}

// An absent leg does not block. A present leg without a profit does, because OverallProfitAmount
// would leave it out and give only a partial sum.
bool CloseDecider::AllInPlayLegsHaveProfit(const ExecutionSetSnapshot& set) noexcept {
    if (set.A && !set.A->CurrentProfit) return false;
    if (set.B && !set.B->CurrentProfit) return false;
    return true;
}

Decimal CloseDecider::OverallProfitAmount(const ExecutionSetSnapshot& set) {
    Decimal total;
    if (set.A && set.A->CurrentProfit) total += *set.A->CurrentProfit;
    if (set.B && set.B->CurrentProfit) total += *set.B->CurrentProfit;
    return total;
}

// With A at +12 and B at -5, true selects A and false selects B. Two legs at exactly 0 give
// NoEligibleLegs either way.
CloseDecision CloseDecider::SelectByProfitSign(const ExecutionSetSnapshot& set, bool profitable) {
    std::vector<OrderRole> roles;
    if (HasSign(set.A, profitable)) roles.push_back(OrderRole::A);
    if (HasSign(set.B, profitable)) roles.push_back(OrderRole::B);
    if (roles.empty()) return CloseDecision::Skip{CloseSkipReason::NoEligibleLegs};
    return CloseDecision::CloseSelected{std::make_shared<const std::vector<OrderRole>>(std::move(roles))};
}

} // namespace Norv::Vorerev::Engine::Deciders
