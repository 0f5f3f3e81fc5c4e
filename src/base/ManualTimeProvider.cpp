/*
 * A clock that moves only when told to, with timers that fire from inside Advance on the calling
 * thread. Impl holds the current time and all timers under one mutex, while Timer objects are thin
 * handles that refer to their entry by id. Entries are either ordinary timers or waiters, and the
 * armed waiters are counted so that another thread can block until enough code is waiting before
 * it advances the time. Advance runs the due callbacks one by one in time order and sets the clock
 * to each due time first. Callbacks run with the mutex released, so they may create, change or
 * dispose timers.
 */
#include "Norv/Base/ManualTimeProvider.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace Norv::Base {

namespace {

void CheckTimerTimes(TimeSpan dueTime, TimeSpan period) {
    // InfiniteTimeSpan is accepted as a special value meaning "not armed" or "no repeat"; other
    // negative times are rejected.
    if (dueTime < TimeSpan::Zero() && dueTime != InfiniteTimeSpan) {
        throw ArgumentOutOfRangeException("dueTime");
    }
    if (period < TimeSpan::Zero() && period != InfiniteTimeSpan) {
        throw ArgumentOutOfRangeException("period");
    }
}

} // namespace

struct ManualTimeProvider::Impl {
    struct Entry {
        // Shared, so that Advance can keep the function alive while it runs even if its timer is
        // disposed meanwhile.
        std::shared_ptr<std::function<void()>> Callback;
        bool IsWaiter = false;
        bool Armed = false;
        std::int64_t Due = 0;
        std::int64_t Period = 0;  // 0: one-shot
        // Breaks ties between equal due times: the entry armed earlier fires first.
        std::uint64_t ArmOrder = 0;
    };

    mutable std::mutex Mutex;
    mutable std::condition_variable_any WaitersChanged;
    std::int64_t Now = 0;
    std::map<std::uint64_t, Entry> Timers;
    std::uint64_t NextId = 1;
    std::uint64_t NextArmOrder = 0;
    // Must equal the number of entries that are both Armed and IsWaiter; each change of Armed is
    // followed by UpdateWaitersLocked to keep it so.
    std::size_t ArmedWaiters = 0;
    // Only ever grows, unlike ArmedWaiters, so a wait that has already ended still counts.
    std::uint64_t WaitsStarted = 0;

    // The caller must hold Mutex. An infinite due time disarms the entry, and its old Due and
    // Period then stay behind unused. Re-arming starts from the current Now and takes a new place
    // in the firing order.
    void ArmLocked(Entry& entry, TimeSpan dueTime, TimeSpan period) {
        const bool wasArmedWaiter = entry.Armed && entry.IsWaiter;
        entry.Armed = dueTime != InfiniteTimeSpan;
        if (entry.Armed) {
            entry.Due = Now + dueTime.Ticks();
            entry.Period = period > TimeSpan::Zero() ? period.Ticks() : 0;
            entry.ArmOrder = NextArmOrder++;
        }
        UpdateWaitersLocked(entry, wasArmedWaiter);
    }

    // Compares the state before and after a change, so re-arming a waiter that is already armed
    // does not count it twice.
    void UpdateWaitersLocked(const Entry& entry, bool wasArmedWaiter) {
        const bool isArmedWaiter = entry.Armed && entry.IsWaiter;
        if (isArmedWaiter != wasArmedWaiter) {
            if (isArmedWaiter) {
                ++ArmedWaiters;
            } else {
                --ArmedWaiters;
            }
            WaitersChanged.notify_all();
        }
    }

    void Dispose(std::uint64_t id) {
        std::lock_guard guard(Mutex);
        const auto found = Timers.find(id);
        // Ids are never reused, so a second Dispose finds nothing and cannot hit a newer timer.
        if (found == Timers.end()) {
            return;
        }
        const bool wasArmedWaiter = found->second.Armed && found->second.IsWaiter;
        found->second.Armed = false;
        UpdateWaitersLocked(found->second, wasArmedWaiter);
        Timers.erase(found);
    }
};

class ManualTimeProvider::Timer final : public ITimer {
public:
    Timer(std::weak_ptr<Impl> impl, std::uint64_t id) : m_impl(std::move(impl)), m_id(id) {}
    ~Timer() override { Dispose(); }

    void Change(TimeSpan dueTime, TimeSpan period) override;
    void Dispose() override {
        if (auto impl = m_impl.lock()) {
            impl->Dispose(m_id);
        }
    }

private:
    // Weak, so a timer handle may outlive the provider; Change and Dispose then do nothing.
    std::weak_ptr<Impl> m_impl;
    std::uint64_t m_id;
};

void ManualTimeProvider::Timer::Change(TimeSpan dueTime, TimeSpan period) {
    CheckTimerTimes(dueTime, period);
    if (auto impl = m_impl.lock()) {
        std::lock_guard guard(impl->Mutex);
        const auto found = impl->Timers.find(m_id);
        if (found != impl->Timers.end()) {
            impl->ArmLocked(found->second, dueTime, period);
        }
    }
}

ManualTimeProvider::ManualTimeProvider(Instant start) : m_impl(std::make_shared<Impl>()) {
    m_impl->Now = start.UtcTicks();
}

ManualTimeProvider::~ManualTimeProvider() = default;

Instant ManualTimeProvider::GetUtcNow() const {
    std::lock_guard guard(m_impl->Mutex);
    return Instant::FromUtcTicks(m_impl->Now);
}

std::int64_t ManualTimeProvider::GetTimestamp() const {
    std::lock_guard guard(m_impl->Mutex);
    // Uses the same tick count as GetUtcNow, so measured intervals follow Advance exactly.
    return m_impl->Now;
}

std::unique_ptr<ITimer> ManualTimeProvider::CreateTimer(std::function<void()> callback, TimeSpan dueTime,
                                                        TimeSpan period) {
    if (!callback) {
        throw ArgumentNullException("callback");
    }
    CheckTimerTimes(dueTime, period);
    std::lock_guard guard(m_impl->Mutex);
    const std::uint64_t id = m_impl->NextId++;
    Impl::Entry& entry = m_impl->Timers[id];
    entry.Callback = std::make_shared<std::function<void()>>(std::move(callback));
    m_impl->ArmLocked(entry, dueTime, period);
    return std::make_unique<Timer>(m_impl, id);
}

std::unique_ptr<ITimer> ManualTimeProvider::CreateWaitTimer(std::function<void()> wake, TimeSpan dueTime) const {
    std::lock_guard guard(m_impl->Mutex);
    const std::uint64_t id = m_impl->NextId++;
    Impl::Entry& entry = m_impl->Timers[id];
    entry.Callback = std::make_shared<std::function<void()>>(std::move(wake));
    entry.IsWaiter = true;
    ++m_impl->WaitsStarted;
    m_impl->ArmLocked(entry, dueTime, InfiniteTimeSpan);
    // ArmLocked notifies only when the armed count changes. A wait with an infinite due time
    // leaves that count alone but still raises WaitsStarted, so its observers need this wake-up.
    m_impl->WaitersChanged.notify_all();
    return std::make_unique<Timer>(m_impl, id);
}

void ManualTimeProvider::Advance(TimeSpan delta) {
    if (delta < TimeSpan::Zero()) {
        throw ArgumentOutOfRangeException("delta", "Time can only move forward.");
    }
    std::int64_t target = 0;
    {
        std::lock_guard guard(m_impl->Mutex);
        // The target is fixed once, so time added by a callback that calls Advance itself does not
        // extend this call.
        target = m_impl->Now + delta.Ticks();
    }
    for (;;) {
        std::shared_ptr<std::function<void()>> callback;
        {
            std::lock_guard guard(m_impl->Mutex);
            Impl::Entry* next = nullptr;
            // Searched afresh in each round, because the callback just run may have added, moved
            // or removed timers.
            for (auto& [id, entry] : m_impl->Timers) {
                if (!entry.Armed || entry.Due > target) {
                    continue;
                }
                if (next == nullptr || entry.Due < next->Due ||
                    (entry.Due == next->Due && entry.ArmOrder < next->ArmOrder)) {
                    next = &entry;
                }
            }
            if (next == nullptr) {
                // A nested or parallel Advance may already have gone further; the clock must not
                // be set back.
                if (m_impl->Now < target) {
                    m_impl->Now = target;
                }
                return;
            }
            if (m_impl->Now < next->Due) {
                m_impl->Now = next->Due;
            }
            callback = next->Callback;
            if (next->Period > 0) {
                // Counting from the old due time avoids drift: a 10-tick timer due at 10 fires at
                // 10 and 20 during an advance of 25, and is next due at 30. The new ArmOrder puts
                // it behind timers already armed for the same moment.
                next->Due += next->Period;
                next->ArmOrder = m_impl->NextArmOrder++;
            } else {
                next->Armed = false;
                // The chosen entry was armed, so its earlier waiter state is simply IsWaiter.
                m_impl->UpdateWaitersLocked(*next, next->IsWaiter);
            }
        }
        (*callback)();
    }
}

void ManualTimeProvider::SetUtcNow(Instant value) {
    TimeSpan delta;
    {
        std::lock_guard guard(m_impl->Mutex);
        if (value.UtcTicks() < m_impl->Now) {
            throw ArgumentOutOfRangeException("value", "Time can only move forward.");
        }
        // The lock has to be released before Advance, which takes the same non-recursive mutex.
        delta = TimeSpan(value.UtcTicks() - m_impl->Now);
    }
    Advance(delta);
}

std::size_t ManualTimeProvider::WaitersCount() const {
    std::lock_guard guard(m_impl->Mutex);
    return m_impl->ArmedWaiters;
}

std::size_t ManualTimeProvider::ActiveTimersCount() const {
    std::lock_guard guard(m_impl->Mutex);
    std::size_t count = 0;
    for (const auto& [id, entry] : m_impl->Timers) {
        count += entry.Armed && !entry.IsWaiter ? 1 : 0;
    }
    return count;
}

void ManualTimeProvider::WaitForWaiters(std::size_t count, std::stop_token token) const {
    std::unique_lock lock(m_impl->Mutex);
    // The predicate is rechecked under the lock, and wait returns its final value, so false means
    // a stop was requested before enough waiters were armed.
    if (!m_impl->WaitersChanged.wait(lock, token, [&] { return m_impl->ArmedWaiters >= count; })) {
        throw OperationCanceledException();
    }
}

std::uint64_t ManualTimeProvider::WaitsStarted() const {
    std::lock_guard guard(m_impl->Mutex);
    return m_impl->WaitsStarted;
}

void ManualTimeProvider::WaitForWaitsStarted(std::uint64_t count, std::stop_token token) const {
    std::unique_lock lock(m_impl->Mutex);
    if (!m_impl->WaitersChanged.wait(lock, token, [&] { return m_impl->WaitsStarted >= count; })) {
        throw OperationCanceledException();
    }
}

} // namespace Norv::Base
