#pragma once

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Auth::Ws {

// The WebSocket itself failed, a request's reply did not fit, or the connection was stopped under a request.
class WsTransportException : public Norv::Base::Exception {
public:
    using Norv::Base::Exception::Exception;
};

} // namespace Norv::Vorerev::Auth::Ws
