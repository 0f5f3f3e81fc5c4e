/*
 * Sorts backend error codes into those that mean an expired access token and those that call for a
 * new login, and defines the exception members that rely on this. The two groups do not overlap,
 * and a code outside both is not a session code.
 */
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Http/DeviceLoginException.h"
#include "Norv/Vorerev/Auth/Http/HttpRequestException.h"

#include <array>

namespace Norv::Vorerev::Auth::Http {

namespace {
constexpr std::string_view TokenExpiredCode = "auth.token-expired";
// The size must equal the number of entries. A size of 8 with these seven would add an empty view,
// and an empty code would then count as requiring login.
constexpr std::array<std::string_view, 7> LoginRequiredCodes{
    "auth.token-invalid",     "auth.session-kicked",  "auth.session-expired", "auth.session-revoked",
    "auth.session-not-found", "auth.refresh-expired", "auth.refresh-invalid"};
} // namespace

AuthApiException::AuthApiException(std::optional<std::string> errorCode, int statusCode, std::string message,
                                   std::exception_ptr inner)
    : Norv::Base::Exception(std::move(message), std::move(inner)),
      m_errorCode(std::move(errorCode)),
      m_statusCode(statusCode) {}

AuthApiException::~AuthApiException() = default;
AuthSessionException::~AuthSessionException() = default;
DeviceLoginException::~DeviceLoginException() = default;
HttpRequestException::~HttpRequestException() = default;

bool AuthSessionException::IsTokenExpiredCode(std::string_view code) noexcept {
    return code == TokenExpiredCode;
}

// Matching is exact and case-sensitive: "auth.refresh-expired" gives true, while
// "auth.token-expired" gives false because it belongs to the other group.
bool AuthSessionException::IsLoginRequiredCode(std::string_view code) noexcept {
    for (const auto candidate : LoginRequiredCodes) {
        if (code == candidate) {
            return true;
        }
    }
    return false;
}

bool AuthSessionException::IsSessionCode(std::string_view code) noexcept {
    return IsTokenExpiredCode(code) || IsLoginRequiredCode(code);
}

bool AuthSessionException::IsTokenExpired() const noexcept {
    // The presence test comes first, as an exception without a code must not be dereferenced; it
    // answers false.
    return ErrorCode() && IsTokenExpiredCode(*ErrorCode());
}

bool AuthSessionException::RequiresLogin() const noexcept {
    return ErrorCode() && IsLoginRequiredCode(*ErrorCode());
}

} // namespace Norv::Vorerev::Auth::Http
