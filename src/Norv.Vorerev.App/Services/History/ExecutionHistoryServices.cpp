/*
 * Registers ExecutionLogReader behind IExecutionLogReader, with a callback that gathers its five
 * repositories and an optional logger from the provider. The collection is returned so that
 * registrations can be chained.
 */
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryServices.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"

namespace Norv::Vorerev::App::Services {

Norv::Base::ServiceCollection& AddExecutionHistoryServices(Norv::Base::ServiceCollection& services) {
    using namespace Norv::Vorerev::State::Repositories;
    services.TryAddSingleton<IExecutionLogReader>([](Norv::Base::ServiceProvider& provider) {
        // A logger factory is optional: without one the reader gets a null logger and Load skips
        // its debug line. A null repository, by contrast, makes the reader's constructor throw.
        auto factory = provider.GetService<Norv::Base::ILoggerFactory>();
        return std::make_shared<ExecutionLogReader>(
            provider.GetRequiredService<IBrokerAccountsRepository>(),
            provider.GetRequiredService<IStrategyInstancesRepository>(),
            provider.GetRequiredService<IExecutionSetsRepository>(), provider.GetRequiredService<IOrdersRepository>(),
            provider.GetRequiredService<IStrategyEventsRepository>(),
            factory ? factory->CreateLogger("Norv.Vorerev.App.Services.ExecutionLogReader") : nullptr);
    });
    return services;
}

} // namespace Norv::Vorerev::App::Services
