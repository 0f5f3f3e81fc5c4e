#pragma once

#include "Norv/Vorerev/Auth/Ws/ConnectionState.h"

#include <string>

namespace Norv::Vorerev::Auth::Ws {

// A change of the session client's own state and why.
struct WsConnectionStateChangedEventArgs {
    Norv::Vorerev::Auth::State::ConnectionState State = Norv::Vorerev::Auth::State::ConnectionState::Disconnected;
    std::string Reason;

    bool operator==(const WsConnectionStateChangedEventArgs&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
