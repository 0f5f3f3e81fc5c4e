/*
 * Decides whether a new hedged set may be opened and in which direction, and reports how each
 * guard stood. EvaluateWithSnapshot runs all the guards even after one has failed, so the report
 * is complete, while the first failure alone gives the skip reason. Their order is therefore part
 * of the result. Two candidate values in points, one for each direction, feed both the choice of
 * direction and the basis check. Automatic entry is tested last, so ManualEntryOnly means that
 * every guard passed.
 */
#include "Norv/Vorerev/Engine/Deciders/EntryDecider.h"

#include "Deciders/DeciderSupport.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"
#include "Norv/Vorerev/Engine/Deciders/MarketProtector.h"
#include "Norv/Vorerev/Engine/Deciders/QuoteFreshness.h"

#include <memory>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {

using Norv::Base::Decimal;
using Norv::Base::Instant;

namespace {

// The six guards plus the one the strategy may append after them.
constexpr std::size_t GuardRowCapacity = 7;

struct Candidates {
    Decimal Long;   // ALongBShort
    Decimal Short;  // AShortBLong

    // Any direction other than ALongBShort reads the Short value.
    const Decimal& Of(HedgingDirection direction) const noexcept {
        return direction == HedgingDirection::ALongBShort ? Long : Short;
    }
    const Decimal& Best() const noexcept { return Short > Long ? Short : Long; }
};

Candidates ComputeCandidates(const QuoteSnapshot& quotes, const Decimal& pointSize) {
    const auto& a = quotes.AccountA;
    const auto& b = quotes.AccountB;
    return {BasisCalculator::CandidateBasisPoints(HedgingDirection::ALongBShort, a.Bid, a.Ask, b.Bid, b.Ask, pointSize),
            BasisCalculator::CandidateBasisPoints(HedgingDirection::AShortBLong, a.Bid, a.Ask, b.Bid, b.Ask, pointSize)};
}

// Both ends count as inside.
bool InBand(const Decimal& candidate, const BasisRangeConfig& range) noexcept {
    return range.MinPoints <= candidate && candidate <= range.MaxPoints;
}

// Only candidates inside the band compete. With a band of 10 to 30, 12 long and 25 short choose
// AShortBLong; 40 long and 15 short do so too, because 40 is outside. Equal candidates go to
// ALongBShort.
std::optional<HedgingDirection> ResolveAuto(const Candidates& candidates, const BasisRangeConfig& range) {
    const bool longQualifies = InBand(candidates.Long, range);
    const bool shortQualifies = InBand(candidates.Short, range);
    if (longQualifies && shortQualifies) {
        return candidates.Short > candidates.Long ? HedgingDirection::AShortBLong : HedgingDirection::ALongBShort;
    }
    if (longQualifies) return HedgingDirection::ALongBShort;
    if (shortQualifies) return HedgingDirection::AShortBLong;
    return std::nullopt;
}

std::optional<HedgingDirection> FixedDirection(EntryDirection configured) noexcept {
    switch (configured) {
    case EntryDirection::ALongBShort: return HedgingDirection::ALongBShort;
    case EntryDirection::AShortBLong: return HedgingDirection::AShortBLong;
    default: return std::nullopt;  // Auto, and any undeclared value, choose by the band
    }
}

std::string TwoDigits(std::int32_t value) { return Norv::Base::FormatNumber(value, "00"); }

// Shown without decimals, while the guards compare the exact value, so a failing row can look as
// if it were on the limit.
std::string PointsText(const Decimal& points) { return Norv::Base::FormatNumber(points, "F0") + "p"; }

std::string HoursRangeText(const AllowedHoursConfig& hours) {
    // Equal hours mean the whole day, as in IsHourAllowed; hours 22 and 6 print as "[22-06]".
    if (hours.StartHour == hours.EndHour) return "[00-24]";
    return "[" + TwoDigits(hours.StartHour) + "-" + TwoDigits(hours.EndHour) + "]";
}

std::string MarketProtectionText(const MarketProtectionDecision& decision) {
    const auto* rejected = decision.TryGet<MarketProtectionDecision::Rejected>();
    if (rejected == nullptr) return "ok";
    switch (rejected->Reason) {
    case MarketProtectionRejectReason::QuoteAgeExceeded: return "quote stale";
    case MarketProtectionRejectReason::QuoteTimeDiffExceeded: return "leg time skew";
    case MarketProtectionRejectReason::SpreadExceeded: return "spread too wide";
    case MarketProtectionRejectReason::BasisJumpExceeded: return "basis jumped";
    }
    // Reached only by a reason that the switch does not list.
    return "rejected";
}

EntryGuardState PassOrFail(bool fails) noexcept { return fails ? EntryGuardState::Fail : EntryGuardState::Pass; }

} // namespace

std::pair<EntryDecision, EntryGuardSnapshot> EntryDecider::EvaluateWithSnapshot(
    const HedgingConfig& config, const QuoteSnapshot& quotes, const BasisHistory& history,
    const EntryRuntimeContext& context, Instant quoteTime, std::string_view instanceId,
    std::optional<Instant> evaluationTime) {
    const auto& entry = Detail::Require(config.EntryRule, "EntryRule");
    const auto& range = Detail::Require(entry.BasisRange, "EntryRule.BasisRange");
    const auto& hours = Detail::Require(entry.AllowedHours, "EntryRule.AllowedHours");
    const auto& protection = Detail::Require(config.MarketProtection, "MarketProtection");
    const Decimal& pointSize = Detail::Require(config.Instrument, "Instrument").PointSize;

    // The current time drives the cooldown, the hours and the report; the quotes are judged
    // against their own tick's time.
    const Instant now = evaluationTime.value_or(quoteTime);

    // Shared and still writable, so that a row can be appended after the guards have run.
    auto rows = std::make_shared<std::vector<EntryGuardEvaluation>>();
    rows->reserve(GuardRowCapacity);
    std::optional<EntrySkipReason> reason;
    auto record = [&reason](EntrySkipReason failed) {
        if (!reason) reason = failed;  // the first failing guard decides
    };

    // 1. active-set
    const bool active = context.HasActiveExecutionSet;
    if (active) record(EntrySkipReason::AlreadyHasActiveSet);
    rows->push_back({"active-set", PassOrFail(active), active ? "active" : "none", "must be none"});

    // 2. cooldown
    const bool cooling = context.CooldownUntil && now < *context.CooldownUntil;
    if (cooling) record(EntrySkipReason::InCooldown);
    rows->push_back({"cooldown", PassOrFail(cooling),
                     cooling ? "until " + context.CooldownUntil->ToUniversal().ToString("HH:mm:ss") + "Z" : "ready",
                     "ready"});

    // 3. allowed-hours
    const bool outsideHours = !IsHourAllowed(now, hours);
    if (outsideHours) record(EntrySkipReason::OutsideAllowedHours);
    rows->push_back({"allowed-hours", PassOrFail(outsideHours), TwoDigits(now.ToUniversal().Hour()) + "h UTC",
                     HoursRangeText(hours)});

    // A quote past the age limit, measured at the current time (a frozen feed's last quote can be
    // young next to the tick that triggered this), is no quote at all: nothing that depends on
    // the quotes may decide, so this comes before the direction and the basis.
    const bool stale = !QuoteFreshness::IsFresh(protection, quotes.AccountA.Time, now) ||
                       !QuoteFreshness::IsFresh(protection, quotes.AccountB.Time, now);
    // Has no row of its own and shows up in the market-protection row. The candidates are still
    // computed from the stale quotes, but only for the report, as a reason is now set.
    if (stale) record(EntrySkipReason::QuoteAgeExceeded);

    // 4. direction
    const Candidates candidates = ComputeCandidates(quotes, pointSize);
    std::optional<HedgingDirection> direction = FixedDirection(entry.Direction);
    // A fixed direction is not tested against the band here; the next guard does that. With a band
    // of 10 to 30 and candidates of 8 and 5, a fixed direction ends in BelowMinBasis, Auto in
    // NoOpportunity. A direction chosen by Auto is inside the band already, so it passes the next
    // guard.
    if (!direction) direction = ResolveAuto(candidates, range);
    if (!direction) record(EntrySkipReason::NoOpportunity);
    rows->push_back({"direction", direction ? EntryGuardState::Pass : EntryGuardState::Skipped,
                     direction ? ToString(*direction) : "none qualifies", Core::EnumToString(entry.Direction)});

    // 5. basis-range
    std::string rangeText = "[" + range.MinPoints.ToString() + ", " + range.MaxPoints.ToString() + "]";
    if (direction) {
        const Decimal& candidate = candidates.Of(*direction);
        const bool below = candidate < range.MinPoints;
        const bool above = candidate > range.MaxPoints;
        if (below) record(EntrySkipReason::BelowMinBasis);
        if (above) record(EntrySkipReason::AboveMaxBasis);
        rows->push_back({"basis-range", PassOrFail(below || above), PointsText(candidate), std::move(rangeText)});
    } else {
        // No direction was chosen, so the larger candidate is shown to tell how far the market is
        // from the band.
        rows->push_back({"basis-range", EntryGuardState::Skipped, PointsText(candidates.Best()), std::move(rangeText)});
    }

    // 6. market-protection, on the quote time
    const MarketProtectionDecision market = MarketProtector::Evaluate(protection, quotes, pointSize, history, quoteTime);
    if (const auto* rejected = market.TryGet<MarketProtectionDecision::Rejected>()) {
        // The cast relies on both enumerations using the same numbers; a reason added or moved in
        // one of them must be matched in the other, or a wrong skip reason is reported.
        record(static_cast<EntrySkipReason>(rejected->Reason));  // same names, same values
    }
    // Fails on stale quotes even if the protector accepted them, since it judged them at the quote
    // time and not at the current time.
    rows->push_back({"market-protection", PassOrFail(stale || !market.Is<MarketProtectionDecision::Accepted>()),
                     stale ? "quote stale" : MarketProtectionText(market), "all checks pass"});

    EntryGuardSnapshot snapshot{std::string(instanceId), now, std::move(rows)};
    if (reason) return {EntryDecision::Skip{*reason}, std::move(snapshot)};
    if (!entry.AutoEntry) return {EntryDecision::Skip{EntrySkipReason::ManualEntryOnly}, std::move(snapshot)};
    // The direction is set here: without one, NoOpportunity or an earlier reason has already led
    // to a Skip.
    return {EntryDecision::Open{*direction, candidates.Of(*direction)}, std::move(snapshot)};
}

// Gives the direction alone, with no guard applied. A fixed one is returned even if its candidate
// is outside the band.
std::optional<HedgingDirection> EntryDecider::ResolveDirection(EntryDirection configured, const QuoteSnapshot& quotes,
                                                               const Decimal& pointSize,
                                                               const BasisRangeConfig& range) {
    if (const auto fixed = FixedDirection(configured)) return fixed;
    return ResolveAuto(ComputeCandidates(quotes, pointSize), range);
}

// The larger candidate, whether or not it lies in the band.
Decimal EntryDecider::BestCandidateBasisPoints(const QuoteSnapshot& quotes, const Decimal& pointSize) {
    return ComputeCandidates(quotes, pointSize).Best();
}

// Hours are in UTC, with the start included and the end excluded: 8 to 17 allows 8 through 16. The
// window 22 to 6 allows 23 and 5 but not 6, and 18 to 0 runs until midnight.
bool EntryDecider::IsHourAllowed(Instant instant, const AllowedHoursConfig& hours) noexcept {
    if (hours.StartHour == hours.EndHour) return true;
    const int hour = instant.ToUniversal().Hour();
    if (hours.StartHour < hours.EndHour) return hours.StartHour <= hour && hour < hours.EndHour;
    return hour >= hours.StartHour || hour < hours.EndHour;  // wraps past midnight
}

} // namespace Norv::Vorerev::Engine::Deciders
