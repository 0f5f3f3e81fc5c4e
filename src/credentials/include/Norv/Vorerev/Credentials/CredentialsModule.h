#pragma once

namespace Norv::Base {
class Configuration;
class ServiceCollection;
} // namespace Norv::Base

namespace Norv::Vorerev::Credentials {

// Registers, each only when not registered yet and all as singletons: CredentialsOptions bound
// from "Credentials", the system clock as ITimeProvider, AesGcmDataProtector as IDataProtector
// (its key in the desktop's Secret Service, "vault.key" as the fallback, never a new key while
// the vault holds secrets) and CredentialVault as ICredentialVault (loggers from ILoggerFactory
// when one is registered).
// The options are registered as `const CredentialsOptions`. Returns the same collection.
Norv::Base::ServiceCollection& AddCredentialsModule(Norv::Base::ServiceCollection& services,
                                                    const Norv::Base::Configuration& configuration);

} // namespace Norv::Vorerev::Credentials
