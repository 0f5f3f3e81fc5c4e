#pragma once

namespace Norv::Base {
class Configuration;
class ServiceCollection;
} // namespace Norv::Base

namespace Norv::Vorerev::Platforms::Mt4 {

// Registers, in this order: `const Mt4PlatformOptions` bound from "Platforms:Mt4" and
// `const Mt4AccountOptions` bound from "Platforms:Mt4:Account" (both always added, so the last
// registration wins); then, each only when not registered yet: IMt4Api as a new Mt4ApiAdapter
// per resolution, Mt4Platform per resolution, Mt4SymbolDirectory as a singleton and
// IBrokerDirectory as that same directory. ITimeProvider falls back to the system clock when
// nobody registered one; Mt4Platform also needs an ICredentialVault. Loggers come from
// ILoggerFactory when one is registered. Returns the same collection.
Norv::Base::ServiceCollection& AddMt4PlatformModule(Norv::Base::ServiceCollection& services,
                                            const Norv::Base::Configuration& configuration);

} // namespace Norv::Vorerev::Platforms::Mt4
