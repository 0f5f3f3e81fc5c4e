#pragma once

#include "Norv/Base/IObservable.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardSnapshot.h"

namespace Norv::Vorerev::Engine {

// The engine's two outgoing streams. Observers are called synchronously on the publishing
// thread; a subscriber that needs the UI thread moves there itself.
class IStrategyEvents {
public:
    virtual ~IStrategyEvents() = default;
    virtual Norv::Base::IObservable<StrategyLifecycleEvent>& LifecycleEvents() = 0;
    virtual Norv::Base::IObservable<Deciders::EntryGuardSnapshot>& EntryGuardSnapshots() = 0;
};

} // namespace Norv::Vorerev::Engine
