/*
 * Registers the state module in a service collection: options, clock, data scope, database and
 * repositories. The options are read at once, while the other services are described by factories
 * that fetch what they need from the provider they are given. The repositories are built on the
 * IStateDb from that provider, so their operations meet at the same database object.
 */
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/State/LedgerDamageSink.h"
#include "Norv/Vorerev/State/StateDataScope.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/EquityHistoryRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstanceAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"

namespace Norv::Vorerev::State {

using Norv::Base::ServiceProvider;

namespace {

// Each repository keeps the one IStateDb of the container.
template<class Interface, class Implementation>
void TryAddRepository(Norv::Base::ServiceCollection& services) {
    // The lambda captures nothing and asks the provider for the database when it runs, so the
    // order of registrations here does not matter to it.
    services.TryAddSingleton<Interface>([](ServiceProvider& provider) {
        return std::make_shared<Implementation>(provider.GetRequiredService<IStateDb>());
    });
}

} // namespace

// Binds the section during registration, so the options hold the values the configuration had at
// this call.
Norv::Base::ServiceCollection& AddStateModule(Norv::Base::ServiceCollection& services,
                                              const Norv::Base::Configuration& configuration) {
    const StateOptions options = StateOptions::Bind(configuration.GetSection(StateOptions::SectionName));
    services.AddSingletonInstance<const StateOptions>(std::make_shared<const StateOptions>(options));
    services.TryAddSingleton<Norv::Base::ITimeProvider>(
        [](ServiceProvider&) { return std::make_shared<Norv::Base::SystemTimeProvider>(); });
    services.TryAddSingleton<IStateDataScope>([](ServiceProvider&) { return std::make_shared<StateDataScope>(); });
    services.TryAddSingleton<IStateDb>([](ServiceProvider& provider) {
        auto stateOptions = provider.GetRequiredService<const StateOptions>();
        // Logging is optional: without a factory the database is given a null logger.
        auto factory = provider.GetService<Norv::Base::ILoggerFactory>();
        StateDbEnvironment environment;
        environment.Clock = provider.GetRequiredService<Norv::Base::ITimeProvider>();
        // The sink is optional too, and may be registered with an empty Tell; in both cases
        // DamageFoundInUse keeps its default. Otherwise the function is copied, so the database
        // does not depend on the sink object staying alive.
        if (auto sink = provider.GetService<LedgerDamageSink>(); sink && sink->Tell) {
            environment.DamageFoundInUse = sink->Tell;
        }
        return std::make_shared<StateDb>(*stateOptions, provider.GetRequiredService<IStateDataScope>(),
                                         factory ? factory->CreateLogger("Norv.Vorerev.State.StateDb") : nullptr,
                                         std::move(environment));
    });
    using namespace Repositories;
    TryAddRepository<IBrokerAccountsRepository, BrokerAccountsRepository>(services);
    TryAddRepository<IStrategyTemplatesRepository, StrategyTemplatesRepository>(services);
    TryAddRepository<IStrategyInstancesRepository, StrategyInstancesRepository>(services);
    TryAddRepository<IStrategyInstanceAccountsRepository, StrategyInstanceAccountsRepository>(services);
    TryAddRepository<IExecutionSetsRepository, ExecutionSetsRepository>(services);
    // Written out instead of using TryAddRepository because this repository also takes a logger,
    // null when there is no factory.
    services.TryAddSingleton<IOrdersRepository>([](ServiceProvider& provider) {
        auto factory = provider.GetService<Norv::Base::ILoggerFactory>();
        return std::make_shared<OrdersRepository>(
            provider.GetRequiredService<IStateDb>(),
            factory ? factory->CreateLogger("Norv.Vorerev.State.OrdersRepository") : nullptr);
    });
    TryAddRepository<IStrategyEventsRepository, StrategyEventsRepository>(services);
    TryAddRepository<IEquityHistoryRepository, EquityHistoryRepository>(services);
    // Hands back the collection it was given, so calls can be chained.
    return services;
}

} // namespace Norv::Vorerev::State
