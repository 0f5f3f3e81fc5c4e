#pragma once

#include "Norv/Base/Exceptions.h"

#include <exception>
#include <optional>
#include <string>

namespace Norv::Vorerev::Auth::Http {

// Any failed backend call: the backend's dotted error code (when it gave one) and the HTTP status.
class AuthApiException : public Norv::Base::Exception {
public:
    AuthApiException(std::optional<std::string> errorCode, int statusCode, std::string message,
                     std::exception_ptr inner = nullptr);
    ~AuthApiException() override;

    const std::optional<std::string>& ErrorCode() const noexcept { return m_errorCode; }
    int StatusCode() const noexcept { return m_statusCode; }

private:
    std::optional<std::string> m_errorCode;
    int m_statusCode;
};

} // namespace Norv::Vorerev::Auth::Http
