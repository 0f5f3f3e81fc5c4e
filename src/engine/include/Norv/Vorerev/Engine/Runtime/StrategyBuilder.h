#pragma once

#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/Runtime/StaticPlatformRegistry.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyHostServices.h"
#include "Norv/Vorerev/Engine/Runtime/WiredStrategy.h"

#include <string>

namespace Norv::Vorerev::Engine {

// Builds an instance's hedging strategy over its own accounts and wires it to them.
class StrategyBuilder {
public:
    StrategyBuilder() = delete;

    // A registry and a command executor over exactly these accounts, the strategy (default tick,
    // guard snapshots to the publisher), its tracker, then the wiring. When the wiring fails the
    // subscriptions made so far are released, the strategy and tracker disposed, and the failure
    // rethrown. Loggers: "CommandExecutor", "HedgingStrategy", "EnqueueTracker".
    static WiredStrategy BuildStrategyAndWire(const std::string& instanceId, const HedgingConfig& config,
                                              const StaticPlatformRegistry::AccountMap& accounts,
                                              const StrategyHostServices& services);
};

} // namespace Norv::Vorerev::Engine
