/*
 * Screens a pair of quotes from accounts A and B before they are traded on. The checks run in a
 * fixed order of age, time difference, spread and basis jump, and the first to fail gives the one
 * reason reported. The basis check compares the current metric with the median of the recent
 * history, which is read here but not added to.
 */
#include "Norv/Vorerev/Engine/Deciders/MarketProtector.h"

#include "Deciders/DeciderSupport.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"
#include "Norv/Vorerev/Engine/Deciders/QuoteFreshness.h"

#include <cstdlib>

namespace Norv::Vorerev::Engine::Deciders {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Reason = MarketProtectionRejectReason;

namespace {

// Limits in whole milliseconds against differences in 100 ns ticks: exact, so 1000.0 ms
// passes a 1000 ms limit and 1000.1 ms does not.
constexpr std::int64_t LimitTicks(std::int32_t milliseconds) noexcept {
    // Widened before multiplying, since a limit above about 214,748 ms would overflow 32 bits once
    // turned into ticks.
    return static_cast<std::int64_t>(milliseconds) * TimeSpan::TicksPerMillisecond;
}

Decimal SpreadPoints(const Platforms::Abstractions::QuoteTick& quote, const Decimal& pointSize) {
    // For example, an ask of 1.10020 and a bid of 1.10005 with point size 0.00001 give 15 points.
    return (quote.Ask - quote.Bid) / pointSize;
}

} // namespace

MarketProtectionDecision MarketProtector::Evaluate(const MarketProtectionConfig& config, const QuoteSnapshot& quotes,
                                                   const Decimal& pointSize, const BasisHistory& history,
                                                   Instant now) {
    const auto& a = quotes.AccountA;
    const auto& b = quotes.AccountB;

    if (!QuoteFreshness::IsFresh(config, a.Time, now) || !QuoteFreshness::IsFresh(config, b.Time, now)) {
        return MarketProtectionDecision::Rejected{Reason::QuoteAgeExceeded};
    }

    // The absolute value makes the check symmetric, so it does not matter which account's quote is
    // older.
    if (std::llabs(a.Time.UtcTicks() - b.Time.UtcTicks()) > LimitTicks(config.MaxQuoteTimeDiffMs)) {
        return MarketProtectionDecision::Rejected{Reason::QuoteTimeDiffExceeded};
    }

    if (SpreadPoints(a, pointSize) > config.MaxSpreadPoints || SpreadPoints(b, pointSize) > config.MaxSpreadPoints) {
        return MarketProtectionDecision::Rejected{Reason::SpreadExceeded};
    }

    const auto& jump = Detail::Require(config.BasisJump, "MarketProtection.BasisJump");
    // With fewer than three samples in the window the jump check is passed over, so a short
    // history does not block trading.
    if (jump.Enabled && history.CountInWindow(now) >= 3) {
        if (const auto median = history.Median(now)) {
            const Decimal metric = BasisCalculator::JumpMetricPoints(a.Bid, a.Ask, b.Bid, b.Ask, pointSize);
            if (Decimal::Abs(metric - *median) > jump.MaxPoints) {
                return MarketProtectionDecision::Rejected{Reason::BasisJumpExceeded};
            }
        }
    }

    return MarketProtectionDecision::Accepted{};
}

} // namespace Norv::Vorerev::Engine::Deciders
