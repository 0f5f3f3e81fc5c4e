#pragma once

#include "Norv/Base/Instant.h"

#include <string>

namespace Norv::Vorerev::Tools::Backend {

// A signed-in session of the local backend.
struct IssuedSession {
    std::string AccessToken;
    Norv::Base::Instant AccessExpiresAt;
    std::string RefreshToken;
    Norv::Base::Instant RefreshExpiresAt;
    std::string SessionId;
    std::string UserSubjectId;
    std::string DeviceSubjectId;
};

} // namespace Norv::Vorerev::Tools::Backend
