/*
 * Builds one hedging strategy from the host's services and wires it to its accounts. The account
 * map becomes a registry, the registry goes into the command executor, and the executor goes into
 * the strategy. The strategy and its tracker are then passed to the wiring step, whose
 * subscriptions complete the returned WiredStrategy. If wiring throws, the strategy and the
 * tracker are disposed and the error goes on to the caller.
 */
#include "Norv/Vorerev/Engine/Runtime/StrategyBuilder.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Commands/CommandExecutor.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyWiring.h"

#include <utility>

namespace Norv::Vorerev::Engine {

WiredStrategy StrategyBuilder::BuildStrategyAndWire(const std::string& instanceId, const HedgingConfig& config,
                                                    const StaticPlatformRegistry::AccountMap& accounts,
                                                    const StrategyHostServices& services) {
    // Loggers is dereferenced a few lines down, so a null is turned into a named argument error
    // first.
    if (!services.Loggers) {
        throw Norv::Base::ArgumentNullException("loggers");
    }
    auto registry = std::make_shared<StaticPlatformRegistry>(accounts);
    auto executor =
        std::make_shared<CommandExecutor>(registry, services.Clock, services.Loggers->CreateLogger("CommandExecutor"));
    auto strategyConfig = std::make_shared<HedgingStrategyConfig>();
    strategyConfig->InstanceId = instanceId;
    strategyConfig->Hedging = config;
    const auto publisher = services.Publisher;
    Hedging::HedgingStrategy::GuardPublisher onGuards;
    if (publisher) {
        // The callback keeps its own copy of publisher, since the services reference may be gone
        // when the strategy calls it. Without a publisher onGuards stays empty.
        onGuards = [publisher](const Deciders::EntryGuardSnapshot& snapshot) { publisher->Publish(snapshot); };
    }
    WiredStrategy wired;
    auto strategy = std::make_shared<Hedging::HedgingStrategy>(
        strategyConfig, executor, services.Instances, services.Events, services.ExecutionSets, services.Orders,
        services.Clock, services.Loggers->CreateLogger("HedgingStrategy"), std::nullopt, std::move(onGuards),
        services.WallClock, services.KeptWrites);
    if (publisher) {
        const auto clock = services.Clock;
        strategy->SetLegNotice([publisher, clock, instanceId](const std::string& setId) {
            publisher->Publish(
                StrategyLifecycleEvent(StrategyLifecycleEvent::LegStored{instanceId, clock->GetUtcNow(), setId}));
        });
    }
    wired.Strategy = std::move(strategy);
    wired.Tracker =
        std::make_shared<EnqueueTracker>(services.Loggers->CreateLogger("EnqueueTracker"), instanceId, services.Clock);
    try {
        wired.Subscriptions = StrategyWiring::Wire(wired.Strategy, instanceId, accounts,
                                                   StrategyWiring::ResolveSymbolsByAccount(config, accounts),
                                                   wired.Tracker, publisher, services.Clock, services.HostLogger);
    } catch (...) {
        // Wire already released its own subscriptions; nothing was started.
        try {
            // A throw from Dispose is swallowed so that the tracker is still disposed and the
            // rethrow below carries the wiring error.
            wired.Strategy->Dispose();
        } catch (...) {
        }
        wired.Tracker->Dispose();
        throw;
    }
    return wired;
}

} // namespace Norv::Vorerev::Engine
