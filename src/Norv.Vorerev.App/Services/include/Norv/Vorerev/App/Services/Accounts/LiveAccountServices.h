#pragma once

#include "Norv/Base/ServiceCollection.h"

namespace Norv::Vorerev::App::Services {

// Registers, each a singleton:
// - AccountAggregateService, also as IAccountAggregateService (when not registered yet);
// - EquitySnapshotRecorder (when not registered yet);
// - VorerevApiBrokerDirectory as the only IBrokerDirectory: every other registration (the
//   MetaTrader 4 module's among them) is removed. Its requests are posted to the thread of the
//   live-session client, the UI thread: the container's IUiPost when there is one, else the
//   application's thread.
// They need GlobalSession, IEquityHistoryRepository, IDesktopWsClient and the clock; loggers
// come from ILoggerFactory when one is registered.
Norv::Base::ServiceCollection& AddLiveAccountServices(Norv::Base::ServiceCollection& services);

} // namespace Norv::Vorerev::App::Services
