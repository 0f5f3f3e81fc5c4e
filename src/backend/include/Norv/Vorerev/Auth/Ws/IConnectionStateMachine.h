#pragma once

#include "Norv/Vorerev/Auth/Ws/ConnectionState.h"
#include "Norv/Vorerev/Auth/Ws/ConnectionStateChangedEventArgs.h"
#include "Norv/Vorerev/Auth/Ws/WsEvent.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Auth::State {

// The application-level holder of the live session's state: records, logs and announces each
// change; any state may follow any other.
class IConnectionStateMachine {
public:
    virtual ~IConnectionStateMachine() = default;

    virtual Ws::WsEvent<ConnectionStateChangedEventArgs>& StateChanged() = 0;

    // Completes once the transition, its log line and its event are done; the token cancels
    // only the wait for the machine's turn (nothing changes then).
    virtual QCoro::Task<void> TransitionToAsync(ConnectionState next, std::optional<std::string> reason,
                                                std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::Auth::State
