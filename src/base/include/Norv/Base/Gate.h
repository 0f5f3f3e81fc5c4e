#pragma once

#include "Norv/Base/GateLease.h"
#include "Norv/Base/ITimeProvider.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Norv::Base {

// A lock with one permit whose waits can be cancelled or timed. Waiters get the permit in
// arrival order; a waiter that is cancelled or times out leaves the line and never holds the
// permit. Not reentrant. Every lease must be released before the gate is destroyed.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // OperationCanceledException when the token stops the wait first.
    GateLease Acquire(std::stop_token token = {});

    // The permit only when it is free and nobody is waiting.
    std::optional<GateLease> TryAcquire();

    // Waits at most the timeout on the clock: nullopt when it passes first.
    // OperationCanceledException when the token stops the wait first.
    std::optional<GateLease> TryAcquire(const ITimeProvider& clock, TimeSpan timeout, std::stop_token token = {});

    bool IsHeld() const;
    std::size_t WaitingCount() const;

private:
    friend class GateLease;

    struct Waiter {
        bool Granted = false;
    };

    std::optional<GateLease> AcquireCore(const ITimeProvider* clock, TimeSpan timeout, std::stop_token token);
    void Release() noexcept;

    mutable std::mutex m_mutex;
    std::condition_variable_any m_condition;
    std::list<Waiter> m_waiters;  // in arrival order
    bool m_held = false;
};

} // namespace Norv::Base
