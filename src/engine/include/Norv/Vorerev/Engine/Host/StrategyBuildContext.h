#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEventPublisher.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/Runtime/StaticPlatformRegistry.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <memory>
#include <string>

namespace Norv::Vorerev::Engine {

class LedgerWriteKeeper;

// Everything the building and wiring of one instance is given by the host.
struct StrategyBuildContext {
    std::string InstanceId;
    HedgingConfig Config;
    StaticPlatformRegistry::AccountMap Accounts;  // the instance's own accounts, one object per id
    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> Instances;
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> Events;
    std::shared_ptr<State::Repositories::IExecutionSetsRepository> ExecutionSets;
    std::shared_ptr<State::Repositories::IOrdersRepository> Orders;
    std::shared_ptr<IStrategyEventPublisher> Publisher;
    std::shared_ptr<Norv::Base::ITimeProvider> Time;
    std::shared_ptr<Norv::Base::ILoggerFactory> LoggerFactory;
    std::shared_ptr<Norv::Base::ILogger> HostLogger;  // writes the stream-failure messages of the wiring
    std::shared_ptr<LedgerWriteKeeper> KeptWrites{};  // the host's: outlives every instance it builds
};

} // namespace Norv::Vorerev::Engine
