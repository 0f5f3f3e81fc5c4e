#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"

namespace Norv::Vorerev::State {

// Registers the state module: StateOptions from the "State" section, then, each only when the
// service has no registration yet, the system clock as ITimeProvider, IStateDataScope, IStateDb
// and the eight repositories over that IStateDb. Returns the same collection.
Norv::Base::ServiceCollection& AddStateModule(Norv::Base::ServiceCollection& services,
                                              const Norv::Base::Configuration& configuration);

} // namespace Norv::Vorerev::State
