#pragma once

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace Norv::Base {

namespace Detail {

// Wakes one timed wait when its deadline passes. The waiter detaches it (without holding its
// own mutex) before it returns, so a late Fire never touches a mutex or condition that is gone.
class TimedWake {
public:
    TimedWake(std::mutex* waiterMutex, std::condition_variable_any* condition) noexcept
        : m_waiterMutex(waiterMutex), m_condition(condition) {}

    void Fire() {
        std::lock_guard guard(m_mutex);
        if (!m_active) {
            return;
        }
        {
            // Taking the waiter's mutex orders the flag with the waiter's predicate check.
            std::lock_guard waiterGuard(*m_waiterMutex);
            m_expired = true;
        }
        m_condition->notify_all();
    }

    void Detach() {
        std::lock_guard guard(m_mutex);
        m_active = false;
    }

    // Read only while holding the waiter's mutex.
    bool Expired() const noexcept { return m_expired; }

private:
    std::mutex m_mutex;
    bool m_active = true;
    std::mutex* m_waiterMutex;
    std::condition_variable_any* m_condition;
    bool m_expired = false;
};

} // namespace Detail

// The one source of time. Production uses SystemTimeProvider; tests use ManualTimeProvider and
// move time by hand.
class ITimeProvider {
public:
    virtual ~ITimeProvider() = default;

    virtual Instant GetUtcNow() const = 0;
    // Monotonic counter in units of TimestampFrequency() per second.
    virtual std::int64_t GetTimestamp() const = 0;
    virtual std::int64_t TimestampFrequency() const = 0;

    TimeSpan GetElapsedTime(std::int64_t startTimestamp) const {
        return GetElapsedTime(startTimestamp, GetTimestamp());
    }
    TimeSpan GetElapsedTime(std::int64_t startTimestamp, std::int64_t endTimestamp) const;

    // ArgumentNullException("callback") for an empty callback; see ITimer::Change for the times.
    virtual std::unique_ptr<ITimer> CreateTimer(std::function<void()> callback, TimeSpan dueTime,
                                                TimeSpan period) = 0;

    // Blocks until the delay has passed on this clock. OperationCanceledException when the token
    // asks to stop first. InfiniteTimeSpan waits for the token only.
    void Delay(TimeSpan delay, std::stop_token token) const;

    // Waits on cv (lock held on entry and on return) until pred() holds (true) or the timeout on
    // this clock passes (false). OperationCanceledException when the token stops the wait before
    // pred() holds. InfiniteTimeSpan waits without a deadline; other negative timeouts throw
    // ArgumentOutOfRangeException("timeout"). Whoever changes what pred() reads must do so under
    // the same mutex and then notify cv.
    template<class Pred>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, TimeSpan timeout,
                   std::stop_token token, Pred pred) const;

protected:
    // True when this clock is the steady clock, so timed waits can use the condition's own deadline.
    virtual bool WaitsOnSteadyClock() const noexcept { return false; }

    // A one-shot timer that wakes one timed wait; the manual clock counts these as waiters.
    virtual std::unique_ptr<ITimer> CreateWaitTimer(std::function<void()> wake, TimeSpan dueTime) const;
};

template<class Pred>
bool ITimeProvider::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                              TimeSpan timeout, std::stop_token token, Pred pred) const {
    if (pred()) {
        return true;
    }
    ThrowIfCancellationRequested(token);
    if (timeout == InfiniteTimeSpan) {
        if (cv.wait(lock, token, pred)) {
            return true;
        }
        throw OperationCanceledException();
    }
    if (timeout < TimeSpan::Zero()) {
        throw ArgumentOutOfRangeException("timeout");
    }
    if (timeout == TimeSpan::Zero()) {
        return false;
    }
    if (WaitsOnSteadyClock()) {
        const auto deadline = std::chrono::steady_clock::now() + timeout.ToChrono();
        if (cv.wait_until(lock, token, deadline, pred)) {
            return true;
        }
        ThrowIfCancellationRequested(token);
        return false;
    }

    auto wake = std::make_shared<Detail::TimedWake>(lock.mutex(), &cv);
    std::unique_ptr<ITimer> timer = CreateWaitTimer([wake] { wake->Fire(); }, timeout);
    struct Detacher {
        std::unique_lock<std::mutex>& Lock;
        Detail::TimedWake& Wake;
        std::unique_ptr<ITimer>& Timer;
        ~Detacher() {
            // Fire takes the wake's mutex before ours; release ours so a racing Fire can finish.
            Lock.unlock();
            Wake.Detach();
            Timer->Dispose();
            Lock.lock();
        }
    };
    {
        Detacher detacher{lock, *wake, timer};
        cv.wait(lock, token, [&] { return pred() || wake->Expired(); });
    }
    if (pred()) {
        return true;
    }
    ThrowIfCancellationRequested(token);
    return false;
}

} // namespace Norv::Base
