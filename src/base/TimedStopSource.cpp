/*
 * Gives waiters one stop token that fires on the first of three causes: a deadline, the caller's
 * own token or an explicit request. All three go through Shared::Stop, where the first call fixes
 * the cause and later ones return without effect. After a stop, TimedOut and ThrowIfStopRequested
 * read that cause to tell a deadline from a cancellation.
 */
#include "Norv/Base/TimedStopSource.h"

#include <mutex>

namespace Norv::Base {

struct TimedStopSource::Shared {
    std::stop_source Source;
    mutable std::mutex Mutex;
    bool Decided = false;
    bool TimedOut = false;

    // The cause is settled before the token stops, so whoever wakes on the token reads it right.
    void Stop(bool byDeadline) {
        {
            std::lock_guard guard(Mutex);
            if (Decided) {
                return;
            }
            Decided = true;
            TimedOut = byDeadline;
        }
        // Runs outside the lock because request_stop calls registered stop callbacks on this
        // thread, and one that asked TimedOut() would deadlock on Mutex.
        Source.request_stop();
    }
};

TimedStopSource::TimedStopSource(ITimeProvider& clock, TimeSpan timeout, std::stop_token callerToken)
    : m_shared(std::make_shared<Shared>()) {
    if (timeout < TimeSpan::Zero() && timeout != InfiniteTimeSpan) {
        throw ArgumentOutOfRangeException("timeout");
    }
    if (callerToken.stop_possible()) {
        if (callerToken.stop_requested()) {
            m_shared->Stop(false);
        } else {
            auto shared = m_shared;
            m_callerLink = std::make_unique<std::stop_callback<std::function<void()>>>(
                std::move(callerToken), std::function<void()>([shared] { shared->Stop(false); }));
        }
    }
    if (timeout != InfiniteTimeSpan && !m_shared->Source.stop_requested()) {
        // Weak, so a pending timer does not keep the state alive; once the state is gone, firing
        // does nothing.
        std::weak_ptr<Shared> weak = m_shared;
        m_timer = clock.CreateTimer(
            [weak] {
                if (auto shared = weak.lock()) {
                    shared->Stop(true);
                }
            },
            timeout, InfiniteTimeSpan);
    }
}

TimedStopSource::~TimedStopSource() {
    if (m_timer) {
        m_timer->Dispose();
    }
}

std::stop_token TimedStopSource::Token() const noexcept {
    return m_shared->Source.get_token();
}

bool TimedStopSource::TimedOut() const {
    std::lock_guard guard(m_shared->Mutex);
    return m_shared->TimedOut;
}

void TimedStopSource::RequestStop() {
    m_shared->Stop(false);
}

void TimedStopSource::ThrowIfStopRequested() const {
    if (!m_shared->Source.stop_requested()) {
        return;
    }
    if (TimedOut()) {
        throw TimeoutException();
    }
    throw OperationCanceledException();
}

} // namespace Norv::Base
