#pragma once

#include "Norv/Base/ServiceCollection.h"

namespace Norv::Vorerev::App::Services {

// Registers StrategyInstancesService as a singleton, also as IStrategyInstancesService (each
// only when not registered yet). It needs GlobalSession, the instance, execution-set and order
// repositories, the clock, an IModalAlertService and the settings object (ITranslator, else
// AppSettingsViewModel); it uses the container's IUiPost when there is one (else the
// application's thread) and IAccountAggregateService when registered. Its logger comes from
// ILoggerFactory when one is registered.
Norv::Base::ServiceCollection& AddStrategyInstancesService(Norv::Base::ServiceCollection& services);

} // namespace Norv::Vorerev::App::Services
