/*
 * Registers the MT4 platform and what it is built from in a service collection. The factories run
 * when a service is resolved, so option binding and object creation happen then and not during
 * registration. Resolving an Mt4Platform pulls in an IMt4Api, the two option records, a clock, a
 * logger and an ICredentialVault; the vault is not registered here and must come from the caller.
 */
#include "Norv/Vorerev/Platforms/Mt4/Mt4Module.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4AccountOptions.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Platform.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4PlatformOptions.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4SymbolDirectory.h"

namespace Norv::Vorerev::Platforms::Mt4 {

namespace {

// Falls back to the null logger both when no factory is registered and when the factory returns
// null, so the constructors below get a logger either way.
std::shared_ptr<Base::ILogger> LoggerFor(Base::ServiceProvider& provider, std::string_view category) {
    if (auto factory = provider.GetService<Base::ILoggerFactory>()) {
        if (auto logger = factory->CreateLogger(category)) return logger;
    }
    return Base::NullLogger();
}

} // namespace

Base::ServiceCollection& AddMt4PlatformModule(Base::ServiceCollection& services, const Base::Configuration& configuration) {
    using Base::ServiceProvider;
    // Both sections are taken here and captured by value, because the factories can run long after
    // the configuration reference has gone out of scope.
    const Base::Configuration platformSection = configuration.GetSection(Mt4PlatformOptions::SectionName);
    const Base::Configuration accountSection = configuration.GetSection(Mt4AccountOptions::SectionName);
    services.AddSingleton<const Mt4PlatformOptions>([platformSection](ServiceProvider&) {
        return std::make_shared<const Mt4PlatformOptions>(Mt4PlatformOptions::Bind(platformSection));
    });
    services.AddSingleton<const Mt4AccountOptions>([accountSection](ServiceProvider&) {
        return std::make_shared<const Mt4AccountOptions>(Mt4AccountOptions::Bind(accountSection));
    });
    services.TryAddSingleton<Base::ITimeProvider>(
        [](ServiceProvider&) { return std::make_shared<Base::SystemTimeProvider>(); });
    // Transient, so that platforms do not share an adapter: a platform disposes its adapter along
    // with itself, which would cut off any other platform using the same one.
    services.TryAddTransient<IMt4Api>([](ServiceProvider& provider) {
        return std::make_shared<Mt4ApiAdapter>(provider.GetRequiredService<Base::ITimeProvider>(),
                                               LoggerFor(provider, "Norv.Vorerev.Platforms.Mt4.Mt4ApiAdapter"));
    });
    services.TryAddTransient<Mt4Platform>([](ServiceProvider& provider) {
        return std::make_shared<Mt4Platform>(provider.GetRequiredService<IMt4Api>(),
                                             provider.GetRequiredService<Credentials::ICredentialVault>(),
                                             *provider.GetRequiredService<const Mt4PlatformOptions>(),
                                             *provider.GetRequiredService<const Mt4AccountOptions>(),
                                             provider.GetRequiredService<Base::ITimeProvider>(),
                                             LoggerFor(provider, "Norv.Vorerev.Platforms.Mt4.Mt4Platform"));
    });
    services.TryAddSingleton<Mt4SymbolDirectory>([](ServiceProvider& provider) {
        return std::make_shared<Mt4SymbolDirectory>(LoggerFor(provider, "Norv.Vorerev.Platforms.Mt4.Mt4SymbolDirectory"));
    });
    // Resolves the directory interface through the Mt4SymbolDirectory registration instead of a
    // second factory.
    services.TryAddAlias<Abstractions::IBrokerDirectory, Mt4SymbolDirectory>();
    return services;
}

} // namespace Norv::Vorerev::Platforms::Mt4
