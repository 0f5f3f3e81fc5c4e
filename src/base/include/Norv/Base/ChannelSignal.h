#pragma once

#include "Norv/Base/ITimeProvider.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace Norv::Base {

// A wake-up shared by several channels so one reader can block until any of them has an item
// or a deadline passes. Channels call Notify after every write and on completion, after
// releasing their own lock; Wait evaluates its predicate under the signal's lock, so the
// predicate may look at the channels (lock order: signal, then channel) without a lost wake-up.
class ChannelSignal {
public:
    ChannelSignal() = default;
    ChannelSignal(const ChannelSignal&) = delete;
    ChannelSignal& operator=(const ChannelSignal&) = delete;

    void Notify() {
        {
            std::lock_guard guard(m_mutex);
            ++m_version;
        }
        m_condition.notify_all();
    }

    // How many times Notify ran.
    std::uint64_t Version() const {
        std::lock_guard guard(m_mutex);
        return m_version;
    }

    // Blocks until ready() holds (true) or the timeout on the clock passes (false).
    // OperationCanceledException when the token stops the wait first.
    template<class Ready>
    bool Wait(const ITimeProvider& clock, TimeSpan timeout, std::stop_token token, Ready ready) {
        std::unique_lock lock(m_mutex);
        return clock.WaitUntil(lock, m_condition, timeout, std::move(token), ready);
    }

    // Without a deadline.
    template<class Ready>
    void Wait(std::stop_token token, Ready ready) {
        std::unique_lock lock(m_mutex);
        if (!m_condition.wait(lock, token, ready)) {
            throw OperationCanceledException();
        }
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_condition;
    std::uint64_t m_version = 0;
};

} // namespace Norv::Base
