#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/Symbol.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEventPublisher.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/Runtime/EnqueueTracker.h"
#include "Norv/Vorerev/Engine/Runtime/StaticPlatformRegistry.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBase.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norv::Vorerev::Engine {

// Connects a built strategy to its accounts: status changes become lifecycle events; connection
// changes across the Connected boundary, order events and quotes (stamped with the local clock)
// become writes into the strategy's queues, tracked so no callback ever waits.
// Host log events: 3 HostStatusStreamFailed, 4 HostConnectionStreamFailed, 5 HostOrderStreamFailed.
class StrategyWiring {
public:
    using SymbolsByAccount = std::unordered_map<Core::AccountId, std::vector<Core::Symbol>>;

    // Legs A, B and (when enabled and complete) C, each symbol once per account; accounts
    // missing from the map get no entry.
    static SymbolsByAccount ResolveSymbolsByAccount(const HedgingConfig& config,
                                                    const StaticPlatformRegistry::AccountMap& accounts);

    // The subscriptions in the order they were made. When one fails, those already made are
    // released and the failure is rethrown.
    static std::vector<Norv::Base::Subscription> Wire(const std::shared_ptr<StrategyBase>& strategy,
                                                      const std::string& instanceId,
                                                      const StaticPlatformRegistry::AccountMap& accounts,
                                                      const SymbolsByAccount& symbols,
                                                      const std::shared_ptr<EnqueueTracker>& tracker,
                                                      const std::shared_ptr<IStrategyEventPublisher>& publisher,
                                                      const std::shared_ptr<Norv::Base::ITimeProvider>& clock,
                                                      const std::shared_ptr<Norv::Base::ILogger>& hostLogger);
};

} // namespace Norv::Vorerev::Engine
