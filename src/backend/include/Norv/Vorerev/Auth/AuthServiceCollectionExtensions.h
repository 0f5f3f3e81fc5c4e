#pragma once

#include "Norv/Base/ServiceCollection.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"

#include <memory>

namespace Norv::Vorerev::Auth {

// Registers the module's services, each only when none is registered for its contract yet:
// the given AuthOptions, and IPublicApiClient over the pipeline of PublicApiPipeline (its
// authorising stage from a registered AuthorizingHandlerFactory). Needs an ITimeProvider in
// the container; the client's network stage belongs to the thread that first resolves it,
// which must run a Qt event loop. ArgumentNullException "options".
Norv::Base::ServiceCollection& AddAuthModule(Norv::Base::ServiceCollection& services,
                                             std::shared_ptr<AuthOptions> options);

} // namespace Norv::Vorerev::Auth
