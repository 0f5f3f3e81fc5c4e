#pragma once

#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardSnapshot.h"

namespace Norv::Vorerev::Engine {

// How the host and the hedging strategy announce what their instance does. Publishing never
// fails because of an observer.
class IStrategyEventPublisher {
public:
    virtual ~IStrategyEventPublisher() = default;
    virtual void Publish(const StrategyLifecycleEvent& evt) = 0;
    virtual void Publish(const Deciders::EntryGuardSnapshot& snapshot) = 0;
};

} // namespace Norv::Vorerev::Engine
