#pragma once

#include "Norv/Base/BoundedChannelFullMode.h"
#include "Norv/Base/ChannelClosedException.h"
#include "Norv/Base/ChannelSignal.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ITimeProvider.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace Norv::Base {

// A bounded queue for many writers and (usually) one reader.
// - Wait mode: Write blocks until there is room (writers get room in arrival order);
//   TryWrite returns false while full or while writers are waiting.
// - Drop modes: writes never block and always succeed; every dropped item is counted.
// - Complete(): later writes fail (TryWrite false, Write throws ChannelClosedException, waiting
//   writers are released with ChannelClosedException); readers drain what is left, then Read
//   throws ChannelClosedException, TryRead gives nullopt and WaitToRead gives false.
// An optional ChannelSignal is notified after every write and on completion.
template<class T>
class BoundedChannel {
public:
    // ArgumentOutOfRangeException("capacity") for a capacity of 0. The clock serves ReadFor.
    BoundedChannel(std::size_t capacity, BoundedChannelFullMode mode, const ITimeProvider* timeProvider = nullptr,
                   std::shared_ptr<ChannelSignal> signal = nullptr)
        : m_capacity(capacity), m_mode(mode), m_time(timeProvider), m_signal(std::move(signal)) {
        if (capacity == 0) {
            throw ArgumentOutOfRangeException("capacity", "The channel capacity must be at least 1.");
        }
    }
    BoundedChannel(const BoundedChannel&) = delete;
    BoundedChannel& operator=(const BoundedChannel&) = delete;

    bool TryWrite(T item) {
        {
            std::lock_guard guard(m_mutex);
            if (m_completed) {
                return false;
            }
            if (m_items.size() >= m_capacity && m_mode == BoundedChannelFullMode::Wait) {
                return false;
            }
            if (m_mode == BoundedChannelFullMode::Wait && !m_writers.empty()) {
                return false;  // room belongs to the writers already waiting
            }
            PushLocked(std::move(item));
        }
        NotifyWritten();
        return true;
    }

    // Wait mode: blocks until there is room; OperationCanceledException when the token stops
    // the wait (the item is not written). Drop modes never block.
    // ChannelClosedException once the channel is completed.
    void Write(T item, std::stop_token token = {}) {
        {
            std::unique_lock lock(m_mutex);
            if (m_completed) {
                throw ChannelClosedException();
            }
            if (m_mode == BoundedChannelFullMode::Wait && (m_items.size() >= m_capacity || !m_writers.empty())) {
                ThrowIfCancellationRequested(token);
                const auto ticket = m_writers.insert(m_writers.end(), m_nextTicket++);
                const bool ready = m_writeReady.wait(lock, token, [&] {
                    return m_completed || (m_writers.front() == *ticket && m_items.size() < m_capacity);
                });
                m_writers.erase(ticket);
                if (!ready) {
                    // The next writer in line may be able to go now.
                    m_writeReady.notify_all();
                    throw OperationCanceledException();
                }
                if (m_completed) {
                    throw ChannelClosedException();
                }
            }
            PushLocked(std::move(item));
        }
        m_writeReady.notify_all();
        NotifyWritten();
    }

    std::optional<T> TryRead() {
        std::optional<T> item;
        {
            std::lock_guard guard(m_mutex);
            if (m_items.empty()) {
                return std::nullopt;
            }
            item.emplace(PopLocked());
        }
        m_writeReady.notify_all();
        return item;
    }

    // Blocks until an item is there. ChannelClosedException once completed and drained;
    // OperationCanceledException when the token stops the wait.
    T Read(std::stop_token token = {}) {
        std::unique_lock lock(m_mutex);
        m_readReady.wait(lock, token, [&] { return !m_items.empty() || m_completed; });
        return TakeOrThrow(lock);
    }

    // Like Read with a deadline on the channel's clock: nullopt when it passes first.
    // InvalidOperationException when the channel was made without a clock.
    std::optional<T> ReadFor(TimeSpan timeout, std::stop_token token = {}) {
        if (m_time == nullptr) {
            throw InvalidOperationException("The channel has no time provider for timed reads.");
        }
        std::unique_lock lock(m_mutex);
        if (!m_time->WaitUntil(lock, m_readReady, timeout, token,
                               [&] { return !m_items.empty() || m_completed; })) {
            return std::nullopt;
        }
        return TakeOrThrow(lock);
    }

    // Blocks until an item is there (true) or the channel is completed and drained (false).
    // OperationCanceledException when the token stops the wait.
    bool WaitToRead(std::stop_token token = {}) {
        std::unique_lock lock(m_mutex);
        if (!m_readReady.wait(lock, token, [&] { return !m_items.empty() || m_completed; })) {
            throw OperationCanceledException();
        }
        return !m_items.empty();
    }

    // Idempotent.
    void Complete() {
        {
            std::lock_guard guard(m_mutex);
            if (m_completed) {
                return;
            }
            m_completed = true;
        }
        m_readReady.notify_all();
        m_writeReady.notify_all();
        if (m_signal) {
            m_signal->Notify();
        }
    }

    // True once Complete() ran (items may still be waiting to be read).
    bool IsCompleted() const {
        std::lock_guard guard(m_mutex);
        return m_completed;
    }

    std::size_t Count() const {
        std::lock_guard guard(m_mutex);
        return m_items.size();
    }

    std::uint64_t DroppedCount() const {
        std::lock_guard guard(m_mutex);
        return m_dropped;
    }

    // Writers blocked in Write waiting for room.
    std::size_t WaitingWriters() const {
        std::lock_guard guard(m_mutex);
        return m_writers.size();
    }

    std::size_t Capacity() const noexcept { return m_capacity; }
    BoundedChannelFullMode Mode() const noexcept { return m_mode; }
    const std::shared_ptr<ChannelSignal>& Signal() const noexcept { return m_signal; }

private:
    void PushLocked(T&& item) {
        if (m_items.size() < m_capacity) {
            m_items.push_back(std::move(item));
            return;
        }
        ++m_dropped;
        switch (m_mode) {
        case BoundedChannelFullMode::DropOldest:
            m_items.pop_front();
            m_items.push_back(std::move(item));
            break;
        case BoundedChannelFullMode::DropNewest:
            m_items.back() = std::move(item);
            break;
        case BoundedChannelFullMode::DropWrite:
        case BoundedChannelFullMode::Wait:
            break;
        }
    }

    T PopLocked() {
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

    T TakeOrThrow(std::unique_lock<std::mutex>& lock) {
        if (!m_items.empty()) {
            T item = PopLocked();
            lock.unlock();
            m_writeReady.notify_all();
            return item;
        }
        if (m_completed) {
            throw ChannelClosedException();
        }
        throw OperationCanceledException();
    }

    void NotifyWritten() {
        m_readReady.notify_all();
        if (m_signal) {
            m_signal->Notify();
        }
    }

    const std::size_t m_capacity;
    const BoundedChannelFullMode m_mode;
    const ITimeProvider* m_time;
    std::shared_ptr<ChannelSignal> m_signal;

    mutable std::mutex m_mutex;
    std::condition_variable_any m_readReady;
    std::condition_variable_any m_writeReady;
    std::deque<T> m_items;
    std::list<std::uint64_t> m_writers;  // tickets of blocked writers, in arrival order
    std::uint64_t m_nextTicket = 0;
    std::uint64_t m_dropped = 0;
    bool m_completed = false;
};

} // namespace Norv::Base
