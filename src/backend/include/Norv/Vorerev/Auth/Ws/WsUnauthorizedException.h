#pragma once

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Auth::Ws {

// The backend refused the live session's credentials (401 on the upgrade, or no usable tokens).
class WsUnauthorizedException : public Norv::Base::Exception {
public:
    using Norv::Base::Exception::Exception;
};

} // namespace Norv::Vorerev::Auth::Ws
