#pragma once

#include <string_view>

namespace Norv::Vorerev::Auth::Http {

// Per-request option keys of the backend HTTP client.
struct AuthHttpOptions {
    // True: the request goes out without a bearer token and is never refreshed and resent.
    static constexpr std::string_view SkipAuthorization = "Auth.SkipAuthorization";
};

} // namespace Norv::Vorerev::Auth::Http
