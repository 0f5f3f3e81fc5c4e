#pragma once

#include "Norv/Vorerev/Auth/Http/HttpMessageHandler.h"

#include <functional>
#include <memory>

namespace Norv::Base {
class ServiceProvider;
}

namespace Norv::Vorerev::Auth::Http {

// Makes the outermost stage of the backend client's pipeline, the one that puts the bearer
// token on requests (a new one per pipeline). Without it requests go out without a token.
struct AuthorizingHandlerFactory {
    std::function<std::shared_ptr<DelegatingHandler>(Norv::Base::ServiceProvider&)> Create;
};

} // namespace Norv::Vorerev::Auth::Http
