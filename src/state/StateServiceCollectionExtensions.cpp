#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/State/StateDataScope.h"
#include "Norv/Vorerev/State/StateDb.h"

namespace Norv::Vorerev::State {

using Norv::Base::ServiceProvider;

Norv::Base::ServiceCollection& AddStateModule(Norv::Base::ServiceCollection& services,
                                              const Norv::Base::Configuration& configuration) {
    const StateOptions options = StateOptions::Bind(configuration.GetSection(StateOptions::SectionName));
    services.AddSingletonInstance<const StateOptions>(std::make_shared<const StateOptions>(options));
    services.TryAddSingleton<Norv::Base::ITimeProvider>(
        [](ServiceProvider&) { return std::make_shared<Norv::Base::SystemTimeProvider>(); });
    services.TryAddSingleton<IStateDataScope>([](ServiceProvider&) { return std::make_shared<StateDataScope>(); });
    services.TryAddSingleton<IStateDb>([](ServiceProvider& provider) {
        auto stateOptions = provider.GetRequiredService<const StateOptions>();
        auto factory = provider.GetService<Norv::Base::ILoggerFactory>();
        StateDbEnvironment environment;
        environment.Clock = provider.GetRequiredService<Norv::Base::ITimeProvider>();
        return std::make_shared<StateDb>(*stateOptions, provider.GetRequiredService<IStateDataScope>(),
                                         factory ? factory->CreateLogger("Norv.Vorerev.State.StateDb") : nullptr,
                                         std::move(environment));
    });
    return services;
}

} // namespace Norv::Vorerev::State
