/*
 * Registers the services around a trading session with the dependency container: the MT4 account
 * factory, the account guard, the session itself, the sweep for unrecorded orders, and the
 * services that close, end and resume strategy instances or check a sign-out. Each registration is
 * a lambda that receives the provider and pulls its dependencies from it, so objects are wired on
 * resolution, not while this function runs. Dependencies flow one way: the session takes the
 * account factory and guard, and the sweep, leg closer, end guard and resume coordinator take the
 * session. Two small helpers supply fallbacks for logging and translation.
 */
#include "Norv/Vorerev/App/Services/Session/SessionServicesModule.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountGuard.h"
#include "Norv/Vorerev/App/Services/Accounts/LiveAccountServices.h"
#include "Norv/Vorerev/App/Services/Accounts/Mt4PlatformAccountFactory.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryServices.h"
#include "Norv/Vorerev/App/Services/Ledger/UnrecordedOrderSweep.h"
#include "Norv/Vorerev/App/Services/Logging/IAuditLog.h"
#include "Norv/Vorerev/App/Services/Session/GlobalSession.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/SignOutCheck.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceResumeCoordinator.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesServices.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4PlatformOptions.h"

#include <memory>
#include <string_view>

namespace Norv::Vorerev::App::Services {

using Norv::Base::ServiceProvider;
using namespace State::Repositories;

namespace {

// Logging is optional for these services: a container without a logger factory and a factory that
// returns a null logger both end at NullLogger, so constructors are handed that instead of a null
// from either step. The category is plain text, not derived from the class, so renaming a class
// leaves its log category unchanged.
std::shared_ptr<Norv::Base::ILogger> LoggerOf(ServiceProvider& provider, std::string_view category) {
    if (auto factory = provider.GetService<Norv::Base::ILoggerFactory>()) {
        if (auto logger = factory->CreateLogger(category)) {
            return logger;
        }
    }
    return Norv::Base::NullLogger();
}

// Prefers a registered ITranslator and otherwise falls back to the settings view model, which must
// therefore stay convertible to ITranslator. The fallback is a required lookup, so one of the two
// has to be registered before a service that shows translated text is resolved.
std::shared_ptr<const ITranslator> TranslatorOf(ServiceProvider& provider) {
    if (auto translator = provider.GetService<ITranslator>()) {
        return translator;
    }
    return provider.GetRequiredService<AppSettingsViewModel>();
}

} // namespace

// The configuration argument is unnamed because nothing here reads it. Repositories, the vault,
// the clock, the strategy host and the alert service are requested below but not registered
// directly here, so they must be in the container by the time these services are resolved. The
// same collection is returned so that calls can be chained.
Norv::Base::ServiceCollection& AddSessionServicesModule(Norv::Base::ServiceCollection& services,
                                                        const Norv::Base::Configuration&) {
    services.TryAddSingleton<IPlatformAccountFactory>([](ServiceProvider& provider) {
        // The container owns the factory, so it outlives every call made through it.
        ServiceProvider* container = &provider;
        // The MT4 API is looked up on each call of the lambda and may come back null, since
        // GetService is the optional lookup. The vault, options and clock are instead fetched
        // once, when the factory is built.
        return std::make_shared<Mt4PlatformAccountFactory>(
            [container] { return container->GetService<Platforms::Mt4::IMt4Api>(); },
            provider.GetRequiredService<Credentials::ICredentialVault>(),
            provider.GetRequiredService<const Platforms::Mt4::Mt4PlatformOptions>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, "Norv.Vorerev.Platforms.Mt4.Mt4Platform"));
    });
    // The guard works from repositories and the strategy host and does not take the session.
    // GlobalSession requires the guard, so adding the session here would make the two
    // constructions wait on each other.
    services.TryAddSingleton<IAccountGuard>([](ServiceProvider& provider) {
        return std::make_shared<AccountGuard>(provider.GetRequiredService<IStrategyInstanceAccountsRepository>(),
                                              provider.GetRequiredService<IStrategyInstancesRepository>(),
                                              provider.GetRequiredService<IOrdersRepository>(),
                                              provider.GetRequiredService<Engine::IStrategyHost>(),
                                              LoggerOf(provider, "Norv.Vorerev.App.Services.AccountGuard"));
    });
    services.TryAddSingleton<HedgingDefaultsProvider>(
        [](ServiceProvider&) { return std::make_shared<HedgingDefaultsProvider>(); });
    services.TryAddSingleton<GlobalSession>([](ServiceProvider& provider) {
        return std::make_shared<GlobalSession>(
            provider.GetRequiredService<IBrokerAccountsRepository>(),
            provider.GetRequiredService<IStrategyTemplatesRepository>(),
            provider.GetRequiredService<Credentials::ICredentialVault>(),
            provider.GetRequiredService<IPlatformAccountFactory>(), provider.GetRequiredService<Engine::IStrategyHost>(),
            provider.GetRequiredService<Engine::IStrategyEvents>(), provider.GetRequiredService<HedgingDefaultsProvider>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(), provider.GetRequiredService<Logging::IAuditLog>(),
            provider.GetRequiredService<IAccountGuard>(),
            provider.GetRequiredService<ViewModels::Dialogs::IModalAlertService>(), TranslatorOf(provider),
            LoggerOf(provider, "Norv.Vorerev.App.Services.GlobalSession"));
    });
    // Services below ask for IGlobalSession, while the factory above is registered under the
    // concrete type. This line connects the two.
    services.TryAddAlias<IGlobalSession, GlobalSession>();
    // The sweep gets two callbacks besides its services, so it can ask for current state each time
    // it needs it. The keeper and the host behind them are captured once, when the sweep is built.
    services.TryAddSingleton<UnrecordedOrderSweep>([](ServiceProvider& provider) {
        return std::make_shared<UnrecordedOrderSweep>(provider.GetRequiredService<IGlobalSession>(),
                                                      provider.GetRequiredService<IOrdersRepository>(),
                                                      provider.GetRequiredService<Norv::Base::ITimeProvider>(),
                                                      LoggerOf(provider, "Norv.Vorerev.App.Services.UnrecordedOrderSweep"),
                                                      [kept = provider.GetRequiredService<Engine::LedgerWriteKeeper>()] {
                                                          // True while the keeper holds at least one entry:
                                                          // none gives false, one or more gives true.
                                                          return !kept->All().empty();
                                                      },
                                                      [host = provider.GetRequiredService<Engine::IStrategyHost>()]()
                                                          -> std::optional<std::string> {
                                                          // Taken once into a local, so the check and the id
                                                          // below come from the same answer.
                                                          const auto info = host->CurrentInstanceInfo();
                                                          // With no current instance the result is nullopt,
                                                          // which the sweep can tell apart from an id that is
                                                          // an empty string.
                                                          if (!info) return std::nullopt;
                                                          return info->InstanceId;
                                                      },
                                                      provider.GetRequiredService<IStrategyInstancesRepository>());
    });
    AddExecutionHistoryServices(services);
    AddLiveAccountServices(services);
    AddStrategyInstancesService(services);
    // The closer receives neither the alert service nor a translator; the end guard below has both
    // and takes this closer as a dependency. The closer must not require the end guard in return,
    // or neither could be built.
    services.TryAddSingleton<IInstanceLegCloser>([](ServiceProvider& provider) {
        return std::make_shared<InstanceLegCloser>(
            provider.GetRequiredService<IStrategyInstancesRepository>(),
            provider.GetRequiredService<IExecutionSetsRepository>(), provider.GetRequiredService<IOrdersRepository>(),
            provider.GetRequiredService<IStrategyEventsRepository>(), provider.GetRequiredService<IGlobalSession>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, "Norv.Vorerev.App.Services.InstanceLegCloser"));
    });
    services.TryAddSingleton<IInstanceEndGuard>([](ServiceProvider& provider) {
        return std::make_shared<InstanceEndGuard>(
            provider.GetRequiredService<IStrategyInstancesRepository>(), provider.GetRequiredService<IOrdersRepository>(),
            provider.GetRequiredService<IStrategyEventsRepository>(), provider.GetRequiredService<IGlobalSession>(),
            provider.GetRequiredService<IInstanceLegCloser>(),
            provider.GetRequiredService<ViewModels::Dialogs::IModalAlertService>(),
            provider.GetRequiredService<IStrategyInstancesService>(), TranslatorOf(provider),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, "Norv.Vorerev.App.Services.InstanceEndGuard"));
    });
    // Registered under its concrete type, so callers request SignOutCheck itself. It is handed the
    // instance and order repositories but not the session.
    services.TryAddSingleton<SignOutCheck>([](ServiceProvider& provider) {
        return std::make_shared<SignOutCheck>(provider.GetRequiredService<IStrategyInstancesRepository>(),
                                              provider.GetRequiredService<IOrdersRepository>(),
                                              provider.GetRequiredService<ViewModels::Dialogs::IModalAlertService>(),
                                              TranslatorOf(provider),
                                              LoggerOf(provider, "Norv.Vorerev.App.Services.SignOutCheck"));
    });
    // Takes the strategy host directly as well as the session, whose own factory also requires the
    // host.
    services.TryAddSingleton<IInstanceResumeCoordinator>([](ServiceProvider& provider) {
        return std::make_shared<InstanceResumeCoordinator>(
            provider.GetRequiredService<IStrategyInstancesRepository>(),
            provider.GetRequiredService<IExecutionSetsRepository>(), provider.GetRequiredService<IOrdersRepository>(),
            provider.GetRequiredService<IGlobalSession>(), provider.GetRequiredService<Engine::IStrategyHost>(),
            provider.GetRequiredService<ViewModels::Dialogs::IModalAlertService>(),
            provider.GetRequiredService<IStrategyInstancesService>(), TranslatorOf(provider),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, "Norv.Vorerev.App.Services.InstanceResumeCoordinator"));
    });
    return services;
}

} // namespace Norv::Vorerev::App::Services
