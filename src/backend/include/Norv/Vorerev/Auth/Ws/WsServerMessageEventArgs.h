#pragma once

#include "Norv/Vorerev/Auth/Ws/Envelope.h"

namespace Norv::Vorerev::Auth::Ws {

// One envelope the session read from the server.
struct WsServerMessageEventArgs {
    Norv::Vorerev::Auth::Ws::Envelope Envelope;
};

} // namespace Norv::Vorerev::Auth::Ws
