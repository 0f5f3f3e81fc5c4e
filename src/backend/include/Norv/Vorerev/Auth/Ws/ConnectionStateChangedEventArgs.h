#pragma once

#include "Norv/Vorerev/Auth/Ws/ConnectionState.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::Auth::State {

// One change of the application-level connection state; Reason exactly as it was passed in.
struct ConnectionStateChangedEventArgs {
    ConnectionState Previous = ConnectionState::Disconnected;
    ConnectionState Next = ConnectionState::Disconnected;
    std::optional<std::string> Reason;

    bool operator==(const ConnectionStateChangedEventArgs&) const = default;
};

} // namespace Norv::Vorerev::Auth::State
