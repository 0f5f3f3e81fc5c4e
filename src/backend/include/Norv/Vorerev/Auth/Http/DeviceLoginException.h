#pragma once

#include "Norv/Vorerev/Auth/Http/AuthApiException.h"

namespace Norv::Vorerev::Auth::Http {

// A failed reply whose error code begins with "device-login.".
class DeviceLoginException : public AuthApiException {
public:
    using AuthApiException::AuthApiException;
    ~DeviceLoginException() override;
};

} // namespace Norv::Vorerev::Auth::Http
