/*
 * Keeps one connection state with its latest reason and announces changes to subscribers. A
 * transition passes an asynchronous gate, which lets one transition at a time through, and then
 * takes a mutex for the short update that the two getters also lock against. The event is raised
 * after both are released.
 */
#include "Norv/Vorerev/Auth/Ws/ConnectionStateMachine.h"

#include "Ws/Detail/AsyncGate.h"

namespace Norv::Vorerev::Auth::State {

ConnectionStateMachine::ConnectionStateMachine(std::shared_ptr<Norv::Base::ILogger> logger)
    : m_logger(std::move(logger)), m_gate(std::make_unique<Ws::Detail::AsyncGate>()) {}

ConnectionStateMachine::~ConnectionStateMachine() = default;

QCoro::Task<void> ConnectionStateMachine::TransitionToAsync(ConnectionState next, std::optional<std::string> reason,
                                                            std::stop_token token) {
    // The gate is taken outside the try block: a cancelled wait throws here without holding it, so
    // the Release in the handler must not run for it.
    co_await m_gate->AcquireAsync(token);
    ConnectionState previous{};
    bool changed = false;
    try {
        std::lock_guard guard(m_mutex);
        previous = m_state;
        // The reason is replaced even when the state stays the same, but such a call neither logs
        // nor raises the event. It is copied because the event below still needs it.
        m_reason = reason;
        if (previous != next) {
            m_state = next;
            changed = true;
            if (m_logger) {
                m_logger->LogInformation("Connection state {Previous} -> {Next} (reason={Reason}).",
                                         Norv::Vorerev::Core::EnumToString(previous),
                                         Norv::Vorerev::Core::EnumToString(next),
                                         reason.value_or("<none>"));
            }
        }
    } catch (...) {
        m_gate->Release();
        throw;
    }
    m_gate->Release();
    // Handlers run with neither lock held, so one may read the state or begin another transition.
    if (changed) {
        m_stateChanged.Raise(ConnectionStateChangedEventArgs{previous, next, std::move(reason)});
    }
}

ConnectionState ConnectionStateMachine::CurrentState() const {
    std::lock_guard guard(m_mutex);
    return m_state;
}

std::optional<std::string> ConnectionStateMachine::CurrentReason() const {
    std::lock_guard guard(m_mutex);
    return m_reason;
}

void ConnectionStateMachine::Dispose() {
    {
        std::lock_guard guard(m_mutex);
        if (m_disposed) {
            return;
        }
        m_disposed = true;
    }
    m_stateChanged.Clear();
}

} // namespace Norv::Vorerev::Auth::State
