/*
 * Decides whether an event should open leg C, when, and on which side. The checks run from
 * cheapest to most specific: the enabled flag, the trigger list, then the side, which is either
 * fixed or copied from whichever of legs A and B ranks higher or lower by profit. Nothing is
 * opened here; the result carries the due time and side for the caller to act on.
 */
#include "Norv/Vorerev/Engine/Deciders/EventLegCDecider.h"

#include "Deciders/DeciderSupport.h"
#include "Norv/Base/TimeSpan.h"

#include <algorithm>

namespace Norv::Vorerev::Engine::Deciders {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Platforms::Abstractions::OrderSide;

EventLegCDecision EventLegCDecider::Evaluate(const EventLegCConfig& config, EventLegCTriggerEvent triggerEvent,
                                             const ExecutionSetSnapshot& set, const Decimal& pointSize, Instant now) {
    if (!config.Enabled) return EventLegCDecision::Skip{EventLegCSkipReason::Disabled};

    const auto& trigger = Detail::Require(config.Trigger, "EventLegC.Trigger");
    if (!trigger.Events) {
        throw Norv::Base::InvalidOperationException("EventLegC.Trigger.Events is absent. " +
                                                    std::string(Detail::ValidatorShouldHaveRejected));
    }
    // An empty list matches no event and ends as a skip, whereas an absent list has already thrown
    // above.
    if (std::find(trigger.Events->begin(), trigger.Events->end(), triggerEvent) == trigger.Events->end()) {
        return EventLegCDecision::Skip{EventLegCSkipReason::EventNotInTriggerList};
    }

    const auto& direction = Detail::Require(config.Direction, "EventLegC.Direction");
    const auto resolved = ResolveSide(direction, set, pointSize);
    if (!resolved) return EventLegCDecision::Skip{EventLegCSkipReason::NoFollowableLeg};

    return EventLegCDecision::OpenAt{now + Norv::Base::TimeSpan::FromSeconds(trigger.DelaySeconds), resolved->Side,
                                     direction.Mode, resolved->FollowedRole};
}

std::optional<EventLegCDecider::ResolvedSide> EventLegCDecider::ResolveSide(const EventLegCDirectionConfig& direction,
                                                                            const ExecutionSetSnapshot& set,
                                                                            const Decimal& pointSize) {
    if (direction.Mode == EventLegCDirectionMode::Fixed) {
        // Fixed mode without a side reaches the caller as NoFollowableLeg, the same skip as a set
        // with neither leg.
        if (!direction.FixedDirection) return std::nullopt;
        return ResolvedSide{*direction.FixedDirection, std::nullopt};
    }

    struct Candidate {
        const OrderFillSnapshot* Leg;
        OrderRole Role;
        Decimal Points;
    };
    Candidate candidates[2];
    std::size_t count = 0;
    // Present legs are packed from index 0, so a set holding just B still has its candidate at
    // candidates[0].
    if (set.A) candidates[count++] = {&*set.A, OrderRole::A, LegProfitPoints(*set.A, pointSize)};
    if (set.B) candidates[count++] = {&*set.B, OrderRole::B, LegProfitPoints(*set.B, pointSize)};
    if (count == 0) return std::nullopt;

    // Highest points first; on equal points A stays ahead of B.
    if (count == 2 && candidates[1].Points > candidates[0].Points) std::swap(candidates[0], candidates[1]);
    // With one leg, count - 1 is 0 and both follow modes choose it. On a tie the profitable mode
    // takes A and the other takes B.
    const Candidate& chosen =
        direction.Mode == EventLegCDirectionMode::FollowProfitableOrder ? candidates[0] : candidates[count - 1];
    return ResolvedSide{chosen.Leg->Side, chosen.Role};
}

Decimal EventLegCDecider::LegProfitPoints(const OrderFillSnapshot& leg, const Decimal& pointSize) {
    // Positive means profit on either side. A buy opened at 100.00 and now at 100.50, with point
    // size 0.01 and 2 lots, scores 0.50 / 0.01 * 2 = 100.
    const Decimal move = leg.Side == OrderSide::Buy ? leg.CurrentPrice - leg.OpenPrice : leg.OpenPrice - leg.CurrentPrice;
    return move / pointSize * leg.VolumeLots;
}

} // namespace Norv::Vorerev::Engine::Deciders
