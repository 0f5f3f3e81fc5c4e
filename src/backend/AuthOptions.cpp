/*
 * Supplies loopback default addresses and lets configuration replace them. A configured address is
 * taken only if it parses and the address policy allows it.
 */
#include "Norv/Vorerev/Auth/AuthOptions.h"

#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"

namespace Norv::Vorerev::Auth {

using Norv::Vorerev::Core::AbsoluteUri;

AbsoluteUri AuthOptions::DefaultPublicApiBaseUri() {
    return AbsoluteUri::Parse("http://127.0.0.1:8081/");
}

AbsoluteUri AuthOptions::DefaultWsBaseUri() {
    return AbsoluteUri::Parse("ws://127.0.0.1:8082/ws/desktop");
}

// The two keys are handled separately, so one may be replaced while the other stays. A missing or
// refused value leaves the member unchanged and raises no error.
void AuthOptions::Bind(const Norv::Base::Configuration& authSection) {
    if (auto value = authSection.GetValue("PublicApiBaseUri")) {
        auto parsed = AbsoluteUri::TryParse(*value);
        if (parsed && BackendAddressPolicy::IsAllowedHttpAddress(parsed->ToString())) {
            PublicApiBaseUri = *parsed;
        }
    }
    if (auto value = authSection.GetValue("WsBaseUri")) {
        auto parsed = AbsoluteUri::TryParse(*value);
        if (parsed && BackendAddressPolicy::IsAllowedWebSocketAddress(parsed->ToString())) {
            WsBaseUri = *parsed;
        }
    }
}

} // namespace Norv::Vorerev::Auth
