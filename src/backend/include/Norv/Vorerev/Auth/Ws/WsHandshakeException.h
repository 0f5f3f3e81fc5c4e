#pragma once

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Auth::Ws {

// The opening handshake of a live-session connection failed, or a message could not be read.
class WsHandshakeException : public Norv::Base::Exception {
public:
    using Norv::Base::Exception::Exception;
};

} // namespace Norv::Vorerev::Auth::Ws
