#pragma once

#include "Norv/Base/Subscription.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"
#include "Norv/Vorerev/Engine/Runtime/EnqueueTracker.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBase.h"

#include <memory>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine {

// The running instance as the host holds it: the strategy and everything wired around it.
struct ActiveInstance {
    static constexpr Norv::Base::TimeSpan DrainTimeout = Norv::Base::TimeSpan::FromSeconds(5);

    std::string InstanceId;
    HedgingConfig Config;
    std::shared_ptr<StrategyBase> Strategy;
    std::shared_ptr<EnqueueTracker> Tracker;
    std::vector<Norv::Base::Subscription> Subscriptions;

    // The strategy as the hedging strategy it is, for the host's manual operations and queries;
    // null when the instance holds another kind.
    std::shared_ptr<Hedging::HedgingStrategy> Hedging() const {
        return std::dynamic_pointer_cast<Hedging::HedgingStrategy>(Strategy);
    }

    // Cuts the inflow first (every subscription, in order), then cancels and drains the pending
    // queue writes for at most 5 s, then shuts the strategy's loop down, and last disposes the
    // tracker. A loop failure reported by the strategy propagates; the tracker then stays undisposed.
    void Dispose();
};

} // namespace Norv::Vorerev::Engine
