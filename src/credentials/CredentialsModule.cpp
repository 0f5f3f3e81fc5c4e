/*
 * Registers the options, clock, data protector and vault as singletons, each through a factory
 * that is handed the service provider. The vault's factory asks the provider for the other three,
 * while the protector's builds its own key store and a check on the vault file. Named loggers are
 * created only where a logger factory is registered.
 */
#include "Norv/Vorerev/Credentials/CredentialsModule.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/Credentials/AesGcmDataProtector.h"
#include "Norv/Vorerev/Credentials/CredentialVault.h"
#include "Norv/Vorerev/Credentials/CredentialsOptions.h"
#include "Norv/Vorerev/Credentials/SecretServiceKeyStore.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <filesystem>

namespace Norv::Vorerev::Credentials {

Norv::Base::ServiceCollection& AddCredentialsModule(Norv::Base::ServiceCollection& services,
                                                    const Norv::Base::Configuration& configuration) {
    using Norv::Base::ServiceProvider;
    const Norv::Base::Configuration section = configuration.GetSection(CredentialsOptions::SectionName);
    // The section is captured by value because the factory may run after this function has
    // returned and its locals are gone.
    services.TryAddSingleton<const CredentialsOptions>([section](ServiceProvider&) {
        return std::make_shared<const CredentialsOptions>(CredentialsOptions::Bind(section));
    });
    services.TryAddSingleton<Norv::Base::ITimeProvider>(
        [](ServiceProvider&) { return std::make_shared<Norv::Base::SystemTimeProvider>(); });
    services.TryAddSingleton<IDataProtector>([](ServiceProvider& provider) {
        const std::string folder = Norv::Vorerev::State::LocalAppData::Root();
        // Must match the path CredentialVault builds for itself, the same root plus FileName, or
        // the check below would look at another file.
        const std::string vaultPath = (std::filesystem::path(folder) / CredentialVault::FileName).string();
        AesGcmDataProtectorEnvironment environment;
        environment.KeyStore = std::make_shared<SecretServiceKeyStore>(folder);
        // Uses the static probe on the file, not ICredentialVault: the vault's factory requires
        // IDataProtector, so asking for the vault here would make the two depend on each other.
        environment.HoldsProtectedData = [vaultPath] { return CredentialVault::HoldsSecrets(vaultPath); };
        if (auto factory = provider.GetService<Norv::Base::ILoggerFactory>())
            environment.Logger = factory->CreateLogger("Norv.Vorerev.Credentials.AesGcmDataProtector");
        return std::make_shared<AesGcmDataProtector>(AesGcmDataProtector::DefaultKeyFilePath(), std::move(environment));
    });
    services.TryAddSingleton<ICredentialVault>([](ServiceProvider& provider) {
        std::shared_ptr<Norv::Base::ILogger> logger;
        if (auto factory = provider.GetService<Norv::Base::ILoggerFactory>())
            logger = factory->CreateLogger("Norv.Vorerev.Credentials.CredentialVault");
        return std::make_shared<CredentialVault>(provider.GetRequiredService<const CredentialsOptions>(),
                                                 provider.GetRequiredService<IDataProtector>(),
                                                 provider.GetRequiredService<Norv::Base::ITimeProvider>(),
                                                 logger ? logger : Norv::Base::NullLogger());
    });
    return services;
}

} // namespace Norv::Vorerev::Credentials
