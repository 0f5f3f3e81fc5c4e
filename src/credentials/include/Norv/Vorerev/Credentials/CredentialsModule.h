#pragma once

namespace Norv::Base {
class Configuration;
class ServiceCollection;
} // namespace Norv::Base

namespace Norv::Vorerev::Credentials {

// Registers, each only when not registered yet and all as singletons: CredentialsOptions bound
// from "Credentials", the system clock as ITimeProvider, AesGcmDataProtector as IDataProtector
// and CredentialVault as ICredentialVault (logger from ILoggerFactory when one is registered).
// The options are registered as `const CredentialsOptions`. Returns the same collection.
Norv::Base::ServiceCollection& AddCredentialsModule(Norv::Base::ServiceCollection& services,
                                                    const Norv::Base::Configuration& configuration);

} // namespace Norv::Vorerev::Credentials
