/*
 * Wires the sign-in, token, HTTP and WebSocket services into a service collection. The factories
 * take a ServiceProvider, so they run only once one exists and fetch their dependencies from it by
 * interface. The host must supply ITimeProvider and ICredentialVault, which are required here but
 * not registered here; ILoggerFactory is optional. The API client and the token refresher need
 * each other, and that cycle is broken by letting the refresher look the client up late.
 */
#include "Norv/Vorerev/Auth/AuthServiceCollectionExtensions.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/Auth/Http/AuthorizingHandlerFactory.h"
#include "Norv/Vorerev/Auth/Http/PublicApiClient.h"
#include "Norv/Vorerev/Auth/Http/PublicApiPipeline.h"
#include "Norv/Vorerev/Auth/Http/RefreshingHttpHandler.h"
#include "Norv/Vorerev/Auth/Http/TokenRefresher.h"
#include "Norv/Vorerev/Auth/Identity/DeviceIdentityProvider.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginService.h"
#include "Norv/Vorerev/Auth/State/SqliteTokenStore.h"
#include "Norv/Vorerev/Auth/Ws/ClientWebSocketTransport.h"
#include "Norv/Vorerev/Auth/Ws/ConnectionStateMachine.h"
#include "Norv/Vorerev/Auth/Ws/CreditBalanceMirror.h"
#include "Norv/Vorerev/Auth/Ws/CreditUpdatedDispatcher.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsRuntimeConfig.h"
#include "Norv/Vorerev/Auth/Ws/NoOpDiagnosticReporter.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"

namespace Norv::Vorerev::Auth {

using Norv::Base::ServiceProvider;

namespace {

// Gives null when the host has registered no logger factory, so the services built below must
// accept a null logger.
std::shared_ptr<Norv::Base::ILogger> LoggerFor(ServiceProvider& provider, std::string_view category) {
    auto loggers = provider.GetService<Norv::Base::ILoggerFactory>();
    return loggers ? loggers->CreateLogger(category) : nullptr;
}

} // namespace

Norv::Base::ServiceCollection& AddAuthModule(Norv::Base::ServiceCollection& services,
                                             std::shared_ptr<AuthOptions> options) {
    // Checked before the first registration, so a failed call leaves the collection unchanged.
    if (!options) {
        throw Norv::Base::ArgumentNullException("options");
    }
    services.TryAddSingletonInstance<AuthOptions>(options);
    services.TryAddSingleton<Identity::IDeviceIdentityProvider>([](ServiceProvider& provider) {
        return std::make_shared<Identity::DeviceIdentityProvider>(
            provider.GetRequiredService<Norv::Base::ITimeProvider>());
    });
    // The vault comes from outside this module. It is required, so the token store cannot be built
    // in a host that has not registered one.
    services.TryAddSingleton<State::ITokenStore>([](ServiceProvider& provider) {
        return std::make_shared<State::SqliteTokenStore>(
            provider.GetRequiredService<Norv::Vorerev::Credentials::ICredentialVault>(),
            provider.GetRequiredService<AuthOptions>(), provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerFor(provider, "Norv.Vorerev.Auth.State.SqliteTokenStore"));
    });
    // This reporter goes to both the token refresher and the WebSocket client, so a different
    // registration for the interface affects both.
    services.TryAddSingleton<Ws::IDiagnosticReporter>(
        [](ServiceProvider&) { return std::make_shared<Ws::NoOpDiagnosticReporter>(); });
    services.TryAddSingleton<Http::ITokenRefresher>([](ServiceProvider& provider) {
        // The API client is looked up at each rotation, not now: its pipeline holds this refresher.
        ServiceProvider* container = &provider;
        // Fetching the client here directly would loop: client, authorizing stage, refresher,
        // client again. The lambda puts the lookup off until a rotation, when the client already
        // exists. It keeps a plain pointer to the provider, so the provider must outlive every use
        // of the refresher.
        return std::make_shared<Http::TokenRefresher>(
            [container] { return container->GetRequiredService<Http::IPublicApiClient>(); },
            provider.GetRequiredService<State::ITokenStore>(), provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerFor(provider, "Norv.Vorerev.Auth.Http.TokenRefresher"),
            provider.GetRequiredService<Ws::IDiagnosticReporter>());
    });
    // A new refreshing stage for each pipeline that asks for one.
    services.TryAddSingletonInstance<Http::AuthorizingHandlerFactory>(
        std::make_shared<Http::AuthorizingHandlerFactory>(Http::AuthorizingHandlerFactory{
            [](ServiceProvider& provider) -> std::shared_ptr<Http::DelegatingHandler> {
                // Each call makes a new stage, because a delegating stage belongs to one chain of
                // handlers. The token store and the refresher behind the stages are singletons, so
                // separate pipelines still work on the same tokens.
                return std::make_shared<Http::RefreshingHttpHandler>(
                    provider.GetRequiredService<State::ITokenStore>(),
                    provider.GetRequiredService<Http::ITokenRefresher>(),
                    LoggerFor(provider, "Norv.Vorerev.Auth.Http.RefreshingHttpHandler"));
            }}));
    // Building the client pulls in the authorizing stage, and through it the token store and the
    // refresher. None of these may ask for IPublicApiClient while being built, or the cycle comes
    // back.
    services.TryAddSingleton<Http::IPublicApiClient>([](ServiceProvider& provider) {
        auto authOptions = provider.GetRequiredService<AuthOptions>();
        auto clock = provider.GetRequiredService<Norv::Base::ITimeProvider>();
        std::shared_ptr<Http::DelegatingHandler> authorizing;
        // Both the factory and its Create function may be absent. In that case the pipeline is
        // built with a null authorizing stage.
        if (auto factory = provider.GetService<Http::AuthorizingHandlerFactory>(); factory && factory->Create) {
            authorizing = factory->Create(provider);
        }
        auto http = Http::PublicApiPipeline::Build(*authOptions, std::move(clock), std::move(authorizing),
                                                   provider.GetService<Norv::Base::ILoggerFactory>());
        return std::make_shared<Http::PublicApiClient>(std::move(http));
    });
    services.TryAddSingleton<State::IConnectionStateMachine>([](ServiceProvider& provider) {
        return std::make_shared<State::ConnectionStateMachine>(
            LoggerFor(provider, "Norv.Vorerev.Auth.State.ConnectionStateMachine"));
    });
    // Sign-in uses the same API client and token store as the rest of the module, so the tokens it
    // saves are the ones the refreshing stage reads.
    services.TryAddSingleton<Identity::IDeviceLoginService>([](ServiceProvider& provider) {
        return std::make_shared<Identity::DeviceLoginService>(
            provider.GetRequiredService<Http::IPublicApiClient>(),
            provider.GetRequiredService<Identity::IDeviceIdentityProvider>(),
            provider.GetRequiredService<State::ITokenStore>(), provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            provider.GetRequiredService<AuthOptions>(), LoggerFor(provider, "Norv.Vorerev.Auth.Identity.DeviceLoginService"));
    });
    services.TryAddSingleton<Ws::ICreditBalanceMirror>([](ServiceProvider& provider) {
        return std::make_shared<Ws::CreditBalanceMirror>(LoggerFor(provider, "Norv.Vorerev.Auth.Ws.CreditBalanceMirror"));
    });
    services.TryAddSingleton<Ws::IWebSocketTransportFactory>(
        [](ServiceProvider&) { return std::make_shared<Ws::ClientWebSocketTransportFactory>(); });
    // The runtime configuration starts from the same AuthOptions object that the WebSocket client
    // receives below.
    services.TryAddSingleton<Ws::IDesktopWsRuntimeConfig>([](ServiceProvider& provider) {
        return std::make_shared<Ws::DesktopWsRuntimeConfig>(
            *provider.GetRequiredService<AuthOptions>(), LoggerFor(provider, "Norv.Vorerev.Auth.Ws.DesktopWsRuntimeConfig"));
    });
    // The client gets the same refresher as the HTTP pipeline, so both channels go through one
    // object when tokens are rotated.
    services.TryAddSingleton<Ws::IDesktopWsClient>([](ServiceProvider& provider) {
        // No outbox capacity here: the options' capacity applies.
        return std::make_shared<Ws::DesktopWsClient>(
            provider.GetRequiredService<Ws::IWebSocketTransportFactory>(),
            provider.GetRequiredService<Ws::IDesktopWsRuntimeConfig>(), provider.GetRequiredService<AuthOptions>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerFor(provider, "Norv.Vorerev.Auth.Ws.DesktopWsClient"), std::nullopt,
            provider.GetRequiredService<Ws::IDiagnosticReporter>(), provider.GetRequiredService<Http::ITokenRefresher>());
    });
    // Joins the WebSocket client to the balance mirror. Registering it does not create it, and no
    // other factory here asks for it, so something must resolve it before it exists.
    services.TryAddSingleton<Ws::CreditUpdatedDispatcher>([](ServiceProvider& provider) {
        return std::make_shared<Ws::CreditUpdatedDispatcher>(
            provider.GetRequiredService<Ws::IDesktopWsClient>(), provider.GetRequiredService<Ws::ICreditBalanceMirror>(),
            LoggerFor(provider, "Norv.Vorerev.Auth.Ws.CreditUpdatedDispatcher"));
    });
    // The same collection is returned so that calls can be chained.
    return services;
}

} // namespace Norv::Vorerev::Auth
