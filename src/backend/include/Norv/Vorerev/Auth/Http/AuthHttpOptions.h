#pragma once

#include <string_view>

namespace Norv::Vorerev::Auth::Http {

// Per-request option keys of the backend HTTP client.
struct AuthHttpOptions {
    // True: the request goes out without a bearer token and is never refreshed and resent.
    static constexpr std::string_view SkipAuthorization = "Auth.SkipAuthorization";
    // True: the request spends what it carries on arrival (a rotating refresh token), so a
    // second copy could only be refused. Neither the retry stage nor the network layer sends it
    // again unless it surely never left, and never after any reply.
    static constexpr std::string_view SingleUse = "Auth.SingleUse";
};

} // namespace Norv::Vorerev::Auth::Http
