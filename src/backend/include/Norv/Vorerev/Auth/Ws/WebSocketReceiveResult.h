#pragma once

#include "Norv/Vorerev/Auth/Ws/WebSocketMessageType.h"

#include <QByteArray>

namespace Norv::Vorerev::Auth::Ws {

// One read from a WebSocket: some bytes of a message, or the peer's close.
struct WebSocketReceiveResult {
    QByteArray Data;
    WebSocketMessageType MessageType = WebSocketMessageType::Text;
    bool EndOfMessage = false;
};

} // namespace Norv::Vorerev::Auth::Ws
