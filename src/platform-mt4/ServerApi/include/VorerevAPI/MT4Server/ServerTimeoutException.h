#pragma once

#include "VorerevAPI/MT4Server/ServerException.h"

namespace VorerevAPI::MT4Server {

// The library's own time-out: no answer from the server in time. The request may still be carried out.
class ServerTimeoutException : public ServerException {
public:
    explicit ServerTimeoutException(std::string message) : ServerException(std::move(message), ServerErrorCode::Timeout) {}
};

} // namespace VorerevAPI::MT4Server
