#pragma once

#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"
#include "Norv/Vorerev/Engine/Runtime/EnqueueTracker.h"

#include <memory>
#include <vector>

namespace Norv::Vorerev::Engine {

// A built strategy with its tracker and its subscriptions, in the order they were made.
struct WiredStrategy {
    std::shared_ptr<Hedging::HedgingStrategy> Strategy;
    std::shared_ptr<EnqueueTracker> Tracker;
    std::vector<Norv::Base::Subscription> Subscriptions;
};

} // namespace Norv::Vorerev::Engine
