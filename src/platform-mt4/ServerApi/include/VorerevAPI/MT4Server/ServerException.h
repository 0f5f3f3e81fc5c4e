#pragma once

#include "VorerevAPI/MT4Server/ServerErrorCode.h"

#include "Norv/Base/Exceptions.h"

namespace VorerevAPI::MT4Server {

// Any failure of the library or refusal by the server. Messages never carry the password.
class ServerException : public Norv::Base::Exception {
public:
    explicit ServerException(std::string message, ServerErrorCode code = ServerErrorCode::Common)
        : Norv::Base::Exception(std::move(message)), m_code(code) {}

    ServerErrorCode Code() const noexcept { return m_code; }

private:
    ServerErrorCode m_code;
};

} // namespace VorerevAPI::MT4Server
