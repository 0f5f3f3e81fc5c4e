/*
 * A bounded queue of envelopes that drops its oldest entry when full, so writers do not wait for
 * the reader. m_mutex guards the queue and the completed flag, and m_signal wakes the reader after
 * a write or Dispose. The signal keeps one waiter, so one ReadAsync at a time may wait.
 */
#include "Norv/Vorerev/Auth/Ws/InMemoryOutbox.h"

#include "Norv/Base/Exceptions.h"
#include "Ws/Detail/AsyncSignal.h"

namespace Norv::Vorerev::Auth::Ws {

InMemoryOutbox::InMemoryOutbox(int capacity) : m_capacity(capacity), m_signal(std::make_unique<Detail::AsyncSignal>()) {
    if (capacity <= 0) {
        throw Norv::Base::ArgumentOutOfRangeException("capacity", "Outbox capacity must be positive.");
    }
}

// Defined where AsyncSignal is a complete type, which deleting it requires.
InMemoryOutbox::~InMemoryOutbox() = default;

void InMemoryOutbox::Write(Envelope envelope) {
    {
        std::lock_guard guard(m_mutex);
        if (m_completed) {
            throw Norv::Base::ObjectDisposedException("InMemoryOutbox");
        }
        // With capacity 256, the 257th unread envelope pushes out the first and raises m_dropped
        // by one.
        if (m_queue.size() >= static_cast<std::size_t>(m_capacity)) {
            m_queue.pop_front();
            m_dropped.fetch_add(1);
        }
        m_queue.push_back(std::move(envelope));
    }
    m_signal->Notify();
}

QCoro::Task<std::optional<Envelope>> InMemoryOutbox::ReadAsync(std::stop_token token) {
    for (;;) {
        // A stopped token throws even when envelopes are still queued.
        Norv::Base::ThrowIfCancellationRequested(token);
        {
            std::lock_guard guard(m_mutex);
            if (!m_queue.empty()) {
                Envelope next = std::move(m_queue.front());
                m_queue.pop_front();
                co_return next;
            }
            // Checked after the queue, so envelopes left at Dispose are still delivered before the
            // end is reported.
            if (m_completed) {
                co_return std::nullopt;
            }
        }
        // A write landing between the unlock and this wait leaves the signal pending, so it is not
        // missed.
        co_await m_signal->WaitAsync(token);
    }
}

std::optional<Envelope> InMemoryOutbox::TryRead() {
    std::lock_guard guard(m_mutex);
    if (m_queue.empty()) {
        return std::nullopt;
    }
    Envelope next = std::move(m_queue.front());
    m_queue.pop_front();
    return next;
}

std::size_t InMemoryOutbox::Clear() {
    std::deque<Envelope> cleared;
    {
        std::lock_guard guard(m_mutex);
        // The swap lets the envelopes be destroyed after the lock is released.
        cleared.swap(m_queue);
    }
    return cleared.size();
}

std::size_t InMemoryOutbox::Count() const {
    std::lock_guard guard(m_mutex);
    return m_queue.size();
}

void InMemoryOutbox::Dispose() {
    {
        std::lock_guard guard(m_mutex);
        if (m_completed) {
            return;
        }
        m_completed = true;
    }
    m_signal->Notify();
}

} // namespace Norv::Vorerev::Auth::Ws
