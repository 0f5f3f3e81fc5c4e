#pragma once

#include "Norv/Base/ServiceCollection.h"

namespace Norv::Vorerev::App::Services {

// Registers IExecutionLogReader, unless one is registered already, as a singleton over the
// state module's repositories and the container's logger factory (when there is one). The
// session services' module calls it.
Norv::Base::ServiceCollection& AddExecutionHistoryServices(Norv::Base::ServiceCollection& services);

} // namespace Norv::Vorerev::App::Services
