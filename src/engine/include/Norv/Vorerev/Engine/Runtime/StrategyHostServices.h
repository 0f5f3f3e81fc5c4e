#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEventPublisher.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <memory>

namespace Norv::Vorerev::Engine {

class LedgerWriteKeeper;

// What the host lends every strategy it builds: the ledger's repositories, its publisher, its
// clocks and its loggers.
struct StrategyHostServices {
    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> Instances;
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> Events;
    std::shared_ptr<State::Repositories::IExecutionSetsRepository> ExecutionSets;
    std::shared_ptr<State::Repositories::IOrdersRepository> Orders;
    std::shared_ptr<IStrategyEventPublisher> Publisher;
    std::shared_ptr<Norv::Base::ITimeProvider> Clock;
    std::shared_ptr<Norv::Base::ITimeProvider> WallClock;  // none: the system clock
    std::shared_ptr<Norv::Base::ILoggerFactory> Loggers;
    std::shared_ptr<Norv::Base::ILogger> HostLogger;
    std::shared_ptr<LedgerWriteKeeper> KeptWrites{};  // none: the strategy keeps its own
};

} // namespace Norv::Vorerev::Engine
