#pragma once

#include "Norv/Vorerev/Auth/Ws/Envelope.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Norv::Vorerev::Auth::Ws {

namespace Detail {
class AsyncSignal;
}

// The session's outbound queue: first in, first out, bounded; a write into a full queue drops
// the oldest envelope and counts it. Any thread may write; one coroutine reads (the send loop),
// and it resumes through its own event loop, never inside a writer.
class InMemoryOutbox {
public:
    // ArgumentOutOfRangeException("capacity", "Outbox capacity must be positive.") for zero or less.
    explicit InMemoryOutbox(int capacity);
    ~InMemoryOutbox();
    InMemoryOutbox(const InMemoryOutbox&) = delete;
    InMemoryOutbox& operator=(const InMemoryOutbox&) = delete;

    // Never waits. ObjectDisposedException after disposal.
    void Write(Envelope envelope);

    // The next envelope in queue order, waiting while the queue is empty; nothing once the
    // outbox is disposed and empty. OperationCanceledException when the token stops the wait.
    QCoro::Task<std::optional<Envelope>> ReadAsync(std::stop_token token);
    // The next envelope without waiting, if there is one.
    std::optional<Envelope> TryRead();
    // Drops everything queued (not counted as dropped); returns how many went. Writes after it
    // queue as usual.
    std::size_t Clear();

    int Capacity() const noexcept { return m_capacity; }
    std::size_t Count() const;
    std::int64_t DroppedCount() const noexcept { return m_dropped.load(); }

    // Once only: later writes fail; what is queued can still be read out.
    void Dispose();

private:
    const int m_capacity;
    mutable std::mutex m_mutex;
    std::deque<Envelope> m_queue;
    bool m_completed = false;
    std::atomic<std::int64_t> m_dropped{0};
    std::unique_ptr<Detail::AsyncSignal> m_signal;
};

} // namespace Norv::Vorerev::Auth::Ws
