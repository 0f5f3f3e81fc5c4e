#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/BasisHistory.h"
#include "Norv/Vorerev/Engine/Deciders/EntryDecision.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/EntryRuntimeContext.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Deciders/QuoteSnapshot.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

#include <optional>
#include <string_view>
#include <utility>

namespace Norv::Vorerev::Engine::Deciders {

// Decides on every evaluation of the entry rules whether to open an execution set now and in
// which direction. Six guards run in a fixed order and all are reported; the first that fails
// gives the skip reason: active-set, cooldown, allowed-hours, direction, basis-range,
// market-protection.
class EntryDecider {
public:
    EntryDecider() = delete;

    // quoteTime: the time of the tick being handled; it feeds the market protection.
    // evaluationTime: the current time; it feeds the cooldown, the allowed hours and the
    // snapshot's At, and a quote older than the stale age at it skips with QuoteAgeExceeded.
    // Without it the quote time stands in.
    // InvalidOperationException for a nested record a configuration validation rejects when absent.
    static std::pair<EntryDecision, EntryGuardSnapshot> EvaluateWithSnapshot(
        const HedgingConfig& config, const QuoteSnapshot& quotes, const BasisHistory& history,
        const EntryRuntimeContext& context, Norv::Base::Instant quoteTime, std::string_view instanceId,
        std::optional<Norv::Base::Instant> evaluationTime = std::nullopt);

    // A fixed direction is taken whatever the basis. Otherwise the direction whose candidate lies
    // in the band (both ends included); both inside: the larger, a tie going to ALongBShort.
    static std::optional<HedgingDirection> ResolveDirection(EntryDirection configured, const QuoteSnapshot& quotes,
                                                            const Norv::Base::Decimal& pointSize,
                                                            const BasisRangeConfig& range);

    // The larger of the two candidates, ALongBShort's when equal.
    static Norv::Base::Decimal BestCandidateBasisPoints(const QuoteSnapshot& quotes,
                                                        const Norv::Base::Decimal& pointSize);

    // Equal hours allow every hour; otherwise StartHour <= h < EndHour in UTC, wrapping past
    // midnight when the start is the later hour.
    static bool IsHourAllowed(Norv::Base::Instant instant, const AllowedHoursConfig& hours) noexcept;
};

} // namespace Norv::Vorerev::Engine::Deciders
