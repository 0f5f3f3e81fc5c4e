/*
 * Registers one singleton StrategyInstancesService, built by a factory from what the container
 * holds, and an alias that offers it under IStrategyInstancesService. The factory mixes required
 * dependencies with optional ones: a null result for the logger factory, the translator or the UI
 * poster is replaced by a fallback here, while the account aggregate service and the ledger write
 * keeper are passed on as they come.
 */
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesServices.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Session/GlobalSession.h"

#include <memory>

namespace Norv::Vorerev::App::Services {

using Norv::Base::ServiceProvider;

Norv::Base::ServiceCollection& AddStrategyInstancesService(Norv::Base::ServiceCollection& services) {
    services.TryAddSingleton<StrategyInstancesService>([](ServiceProvider& provider) {
        std::shared_ptr<Norv::Base::ILogger> logger;
        if (auto factory = provider.GetService<Norv::Base::ILoggerFactory>()) {
            logger = factory->CreateLogger("Norv.Vorerev.App.Services.StrategyInstancesService");
        }
        // A registered ITranslator wins; without one, the app settings view model fills the role
        // and so becomes a required registration.
        std::shared_ptr<const ITranslator> settings = provider.GetService<ITranslator>();
        if (!settings) settings = provider.GetRequiredService<AppSettingsViewModel>();
        std::shared_ptr<IUiPost> uiPost = provider.GetService<IUiPost>();
        if (!uiPost) uiPost = std::make_shared<QtUiPost>();
        return std::make_shared<StrategyInstancesService>(
            provider.GetRequiredService<GlobalSession>(),
            provider.GetRequiredService<State::Repositories::IStrategyInstancesRepository>(),
            provider.GetRequiredService<State::Repositories::IExecutionSetsRepository>(),
            provider.GetRequiredService<State::Repositories::IOrdersRepository>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(), logger ? logger : Norv::Base::NullLogger(),
            provider.GetRequiredService<ViewModels::Dialogs::IModalAlertService>(), std::move(settings),
            std::move(uiPost), provider.GetService<IAccountAggregateService>(),
            provider.GetService<Engine::LedgerWriteKeeper>());
    });
    // The alias names the concrete type instead of repeating the factory, so the construction
    // rules stay in one place.
    services.TryAddAlias<IStrategyInstancesService, StrategyInstancesService>();
    return services;
}

} // namespace Norv::Vorerev::App::Services
