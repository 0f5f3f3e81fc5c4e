#pragma once

#include "Norv/Vorerev/Auth/Http/AuthApiException.h"

#include <string_view>

namespace Norv::Vorerev::Auth::Http {

// A 401 reply carrying one of the eight session codes. Codes compare exactly (ordinal).
class AuthSessionException : public AuthApiException {
public:
    using AuthApiException::AuthApiException;
    ~AuthSessionException() override;

    // "auth.token-expired".
    bool IsTokenExpired() const noexcept;
    // The seven codes after which only a new sign-in helps.
    bool RequiresLogin() const noexcept;

    static bool IsSessionCode(std::string_view code) noexcept;
    static bool IsTokenExpiredCode(std::string_view code) noexcept;
    static bool IsLoginRequiredCode(std::string_view code) noexcept;
};

} // namespace Norv::Vorerev::Auth::Http
