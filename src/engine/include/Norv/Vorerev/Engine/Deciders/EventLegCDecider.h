#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/EventLegCDecision.h"
#include "Norv/Vorerev/Engine/Deciders/ExecutionSetSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/OrderFillSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Hedging/EventLegCConfig.h"

#include <optional>

namespace Norv::Vorerev::Engine::Deciders {

// Whether, when and on which side the optional leg C opens after a trigger event.
class EventLegCDecider {
public:
    EventLegCDecider() = delete;

    // The side leg C takes and the leg it follows (absent under the fixed mode).
    struct ResolvedSide {
        Platforms::Abstractions::OrderSide Side{};
        std::optional<OrderRole> FollowedRole;

        bool operator==(const ResolvedSide&) const = default;
    };

    // now is the time of the event; the opening is due DelaySeconds after it.
    // InvalidOperationException for an enabled leg C without its trigger or direction settings.
    static EventLegCDecision Evaluate(const EventLegCConfig& config, EventLegCTriggerEvent triggerEvent,
                                      const ExecutionSetSnapshot& set, const Norv::Base::Decimal& pointSize,
                                      Norv::Base::Instant now);

    // Fixed: the configured side. Otherwise the present legs A, B ordered by profit points,
    // highest first (A before B when equal): the profitable mode follows the first, the losing
    // mode the last. The sign of the profit is not looked at.
    static std::optional<ResolvedSide> ResolveSide(const EventLegCDirectionConfig& direction,
                                                   const ExecutionSetSnapshot& set,
                                                   const Norv::Base::Decimal& pointSize);

    // The leg's price move in its favour, in points, times its volume.
    static Norv::Base::Decimal LegProfitPoints(const OrderFillSnapshot& leg, const Norv::Base::Decimal& pointSize);
};

} // namespace Norv::Vorerev::Engine::Deciders
