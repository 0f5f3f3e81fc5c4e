/*
 * Registers the account services that work on the live session and replaces the broker directory
 * with the one that searches through the desktop WebSocket client. Each service is described by a
 * factory that takes its dependencies from the provider it is given, so those dependencies have to
 * be registered by the time the factory runs, not by the time of this call.
 */
#include "Norv/Vorerev/App/Services/Accounts/LiveAccountServices.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregateService.h"
#include "Norv/Vorerev/App/Services/Accounts/VorerevApiBrokerDirectory.h"
#include "Norv/Vorerev/App/Services/Equity/EquitySnapshotRecorder.h"
#include "Norv/Vorerev/App/Services/Session/GlobalSession.h"
#include "Norv/Vorerev/App/UiPost.h"

#include <memory>
#include <string_view>

namespace Norv::Vorerev::App::Services {

using Norv::Base::ServiceProvider;

namespace {

// Gives a usable logger in both fallback cases: no factory is registered, or the factory returns
// null for the category.
std::shared_ptr<Norv::Base::ILogger> LoggerOf(ServiceProvider& provider, std::string_view category) {
    if (auto factory = provider.GetService<Norv::Base::ILoggerFactory>()) {
        if (auto logger = factory->CreateLogger(category)) {
            return logger;
        }
    }
    return Norv::Base::NullLogger();
}

} // namespace

Norv::Base::ServiceCollection& AddLiveAccountServices(Norv::Base::ServiceCollection& services) {
    services.TryAddSingleton<AccountAggregateService>([](ServiceProvider& provider) {
        return std::make_shared<AccountAggregateService>(
            provider.GetRequiredService<GlobalSession>(), provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, "Norv.Vorerev.App.Services.AccountAggregateService"));
    });
    // The interface is an alias of the concrete type rather than a second factory, so the
    // aggregate's dependencies are listed in one place.
    services.TryAddAlias<IAccountAggregateService, AccountAggregateService>();
    services.TryAddSingleton<EquitySnapshotRecorder>([](ServiceProvider& provider) {
        return std::make_shared<EquitySnapshotRecorder>(
            provider.GetRequiredService<GlobalSession>(),
            provider.GetRequiredService<State::Repositories::IEquityHistoryRepository>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, "Norv.Vorerev.App.Services.EquitySnapshotRecorder"));
    });
    services.ReplaceSingleton<Platforms::Abstractions::IBrokerDirectory>([](ServiceProvider& provider) {
        // IUiPost is optional here, unlike the required services below: without a registration the
        // directory posts its requests through a QtUiPost of its own.
        std::shared_ptr<IUiPost> sessionThread = provider.GetService<IUiPost>();
        if (!sessionThread) {
            sessionThread = std::make_shared<QtUiPost>();
        }
        return std::make_shared<VorerevApiBrokerDirectory>(
            provider.GetRequiredService<Auth::Ws::IDesktopWsClient>(), std::move(sessionThread),
            LoggerOf(provider, "Norv.Vorerev.App.Services.VorerevApiBrokerDirectory"));
    });
    return services;
}

} // namespace Norv::Vorerev::App::Services
