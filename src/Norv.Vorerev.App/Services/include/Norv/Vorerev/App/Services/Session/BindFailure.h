#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// What a failed test connection of an unsaved account was, as far as the trade server's
// answer tells. The server answers a wrong password and a login it does not hold alike (it
// keeps which logins exist to itself), so both are one kind.
enum class BindFailureKind {
    Refused,      // the server refused the login and password
    Unreachable,  // no answer, connection refused, or the address does not resolve
    Other,
};

struct BindFailure {
    BindFailureKind Kind = BindFailureKind::Other;
    // The words of the innermost error (the library's or the server's), for the kind Other.
    std::string Detail;
};

// Reads the error and the errors it wraps, outermost first; the first known cause wins.
BindFailure ClassifyBindFailure(const std::exception_ptr& error);

// The largest login the platform accepts: logins are positive 32-bit numbers.
inline constexpr long long MaxLogin = 2147483647;

// True when the digits name a login from 1 to MaxLogin (leading zeros allowed).
bool IsLoginInRange(std::string_view digits) noexcept;

} // namespace Norv::Vorerev::App::Services
