#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/Auth/Ws/IConnectionStateMachine.h"

#include <memory>
#include <mutex>

namespace Norv::Vorerev::Auth::Ws::Detail {
class AsyncGate;
}

namespace Norv::Vorerev::Auth::State {

// One per process. Transitions take turns on a one-permit gate; a transition to the current
// state only replaces the stored reason; a change is logged under the gate and announced after
// it is released, on the caller's thread, so a handler may itself ask for a transition. A
// handler's failure reaches the caller after the change has been made.
class ConnectionStateMachine final : public IConnectionStateMachine {
public:
    explicit ConnectionStateMachine(std::shared_ptr<Norv::Base::ILogger> logger = nullptr);
    ~ConnectionStateMachine() override;

    Ws::WsEvent<ConnectionStateChangedEventArgs>& StateChanged() override { return m_stateChanged; }

    QCoro::Task<void> TransitionToAsync(ConnectionState next, std::optional<std::string> reason,
                                        std::stop_token token) override;

    ConnectionState CurrentState() const;
    std::optional<std::string> CurrentReason() const;

    // Once only: drops every subscriber.
    void Dispose();

private:
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::unique_ptr<Ws::Detail::AsyncGate> m_gate;
    mutable std::mutex m_mutex;
    ConnectionState m_state = ConnectionState::Disconnected;
    std::optional<std::string> m_reason;
    bool m_disposed = false;
    Ws::WsEvent<ConnectionStateChangedEventArgs> m_stateChanged;
};

} // namespace Norv::Vorerev::Auth::State
