#pragma once

#include "Norv/Base/ServiceCollection.h"

namespace Norv::Vorerev::Engine {

// Registers the engine, each service only when it has no registration yet: the system clock as
// ITimeProvider, ICommandExecutor over the application's IPlatformRegistry, one StrategyEvents
// that is also IStrategyEvents and IStrategyEventPublisher, IStrategyHost and
// IStartupInstanceReconciler. Returns the same collection.
Norv::Base::ServiceCollection& AddEngineModule(Norv::Base::ServiceCollection& services);

} // namespace Norv::Vorerev::Engine
