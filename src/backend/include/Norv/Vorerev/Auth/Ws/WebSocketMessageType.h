/*
 * Tells text and binary message data from a close.
 */
#pragma once

namespace Norv::Vorerev::Auth::Ws {

enum class WebSocketMessageType {
    Text,
    Binary,
    Close,
};

} // namespace Norv::Vorerev::Auth::Ws
