/*
 * Registers the engine's services as singletons in a service collection and returns that
 * collection, so calls can be chained. The factories run with a provider and pull their
 * dependencies from it, which is why the order of the registrations here does not follow the order
 * of use. The event object, the ledger write keeper and the clock are shared this way between the
 * host and the services around it. The repositories and the platform registry are asked for but
 * not registered here, so the program has to add them itself.
 */
#include "Norv/Vorerev/Engine/Host/EngineModule.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/Engine/Commands/CommandExecutor.h"
#include "Norv/Vorerev/Engine/Commands/StrategyEvents.h"
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"
#include "Norv/Vorerev/Engine/Resume/StartupInstanceReconciler.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/State/LedgerDamageSink.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformRegistry.h"

#include <memory>
#include <string_view>

namespace Norv::Vorerev::Engine {

using Norv::Base::ServiceProvider;
using namespace State::Repositories;

namespace {

// Logging is optional: without a registered factory the null one stands in, so the callers below
// can use the result without a check.
std::shared_ptr<Norv::Base::ILoggerFactory> LoggerFactoryOf(ServiceProvider& provider) {
    auto factory = provider.GetService<Norv::Base::ILoggerFactory>();
    return factory ? factory : Norv::Base::NullLoggerFactory();
}

// Falls back twice, once in LoggerFactoryOf for a missing factory and once here for a factory that
// gives no logger for the category, so the constructors below get a logger in both cases.
std::shared_ptr<Norv::Base::ILogger> LoggerOf(ServiceProvider& provider, std::string_view category) {
    auto logger = LoggerFactoryOf(provider)->CreateLogger(category);
    return logger ? logger : Norv::Base::NullLogger();
}

} // namespace

Norv::Base::ServiceCollection& AddEngineModule(Norv::Base::ServiceCollection& services) {
    services.TryAddSingleton<Norv::Base::ITimeProvider>(
        [](ServiceProvider&) { return std::make_shared<Norv::Base::SystemTimeProvider>(); });
    // Damage the store finds while the program runs holds every instance's new sets at once.
    // It is the ledger's: the keeper of that ledger's writes holds it.
    services.TryAddSingleton<State::LedgerDamageSink>([](ServiceProvider& provider) {
        // The sink holds a shared pointer to the keeper, so a report can still be delivered for as
        // long as the sink itself lives.
        return std::make_shared<State::LedgerDamageSink>(State::LedgerDamageSink{
            [kept = provider.GetRequiredService<LedgerWriteKeeper>()](const State::LedgerRefusal& damage) {
                kept->ReportDamage(damage);
            }});
    });
    services.TryAddSingleton<ICommandExecutor>([](ServiceProvider& provider) {
        return std::make_shared<CommandExecutor>(provider.GetRequiredService<Platforms::Abstractions::IPlatformRegistry>(),
                                                 provider.GetRequiredService<Norv::Base::ITimeProvider>(),
                                                 LoggerOf(provider, "Norv.Vorerev.Engine.CommandExecutor"));
    });
    services.TryAddSingleton<StrategyEvents>([](ServiceProvider& provider) {
        return std::make_shared<StrategyEvents>(LoggerOf(provider, "Norv.Vorerev.Engine.StrategyEvents"));
    });
    // The stream side and the publishing side are the one StrategyEvents object.
    services.TryAddAlias<IStrategyEvents, StrategyEvents>();
    services.TryAddAlias<IStrategyEventPublisher, StrategyEvents>();
    // One for the program: what an instance's writer kept outlives the instance, and the window reads it.
    services.TryAddSingleton<LedgerWriteKeeper>([](ServiceProvider&) { return std::make_shared<LedgerWriteKeeper>(); });
    // The host gets the logger factory itself rather than one logger, because it passes the
    // factory on to the strategies it builds besides making its own logger from it.
    services.TryAddSingleton<IStrategyHost>([](ServiceProvider& provider) {
        return std::make_shared<StrategyHost>(provider.GetRequiredService<IStrategyInstancesRepository>(),
                                              provider.GetRequiredService<IStrategyEventsRepository>(),
                                              provider.GetRequiredService<IExecutionSetsRepository>(),
                                              provider.GetRequiredService<IOrdersRepository>(),
                                              provider.GetRequiredService<IStrategyEventPublisher>(),
                                              provider.GetRequiredService<Norv::Base::ITimeProvider>(),
                                              LoggerFactoryOf(provider), DefaultStrategyFactory(),
                                              provider.GetRequiredService<LedgerWriteKeeper>());
    });
    services.TryAddSingleton<IStartupInstanceReconciler>([](ServiceProvider& provider) {
        return std::make_shared<StartupInstanceReconciler>(
            provider.GetRequiredService<IStrategyInstancesRepository>(),
            provider.GetRequiredService<IStrategyEventsRepository>(), provider.GetRequiredService<IOrdersRepository>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, "Norv.Vorerev.Engine.StartupInstanceReconciler"));
    });
    return services;
}

} // namespace Norv::Vorerev::Engine
