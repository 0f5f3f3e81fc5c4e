#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"

namespace Norv::Vorerev::App::Services {

// Registers the session services, each a singleton and each only when not registered yet:
// - IPlatformAccountFactory: Mt4PlatformAccountFactory, asking the container for a new IMt4Api
//   on every call;
// - IAccountGuard: AccountGuard;
// - HedgingDefaultsProvider;
// - GlobalSession, also as IGlobalSession.
// - StrategyInstancesService, also as IStrategyInstancesService;
// - the live account services (AddLiveAccountServices): snapshots, equity recorder, broker directory;
// - IInstanceLegCloser: InstanceLegCloser;
// - IInstanceEndGuard: InstanceEndGuard;
// - IInstanceResumeCoordinator: InstanceResumeCoordinator;
// - SignOutCheck.
// They need the state, credentials, MetaTrader 4, engine and logging registrations, plus an
// IModalAlertService and the settings object (ITranslator, else AppSettingsViewModel) from the
// composition root. Loggers come from ILoggerFactory when one is registered.
Norv::Base::ServiceCollection& AddSessionServicesModule(Norv::Base::ServiceCollection& services,
                                                        const Norv::Base::Configuration& configuration);

} // namespace Norv::Vorerev::App::Services
