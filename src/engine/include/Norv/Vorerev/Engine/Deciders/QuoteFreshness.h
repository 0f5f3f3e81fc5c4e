#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Hedging/MarketProtectionConfig.h"

#include <cstdint>
#include <optional>

namespace Norv::Vorerev::Engine::Deciders {

// Whether a quote, and every figure worked out at its price, still says what the market is: only
// while it is no older than the configuration's quote age limit. Entry, close and every other
// decision on prices ask here, so a frozen feed decides nothing long before the link's watchdog
// gives it up. Exact in 100 ns ticks against whole milliseconds: an age equal to the limit is
// fresh, 0.1 ms more is not; a quote stamped after now has a negative age and is fresh.
class QuoteFreshness {
public:
    QuoteFreshness() = delete;

    static bool IsFresh(const MarketProtectionConfig& config, const Norv::Base::Instant& quoteTime,
                        const Norv::Base::Instant& now) noexcept {
        const std::int64_t limit = static_cast<std::int64_t>(config.MaxQuoteAgeMs) * Norv::Base::TimeSpan::TicksPerMillisecond;
        return now.UtcTicks() - quoteTime.UtcTicks() <= limit;
    }

    // A configuration without market protection has no limit of its own: nothing is judged stale.
    static bool IsFresh(const std::optional<MarketProtectionConfig>& config, const Norv::Base::Instant& quoteTime,
                        const Norv::Base::Instant& now) noexcept {
        return !config || IsFresh(*config, quoteTime, now);
    }
};

} // namespace Norv::Vorerev::Engine::Deciders
