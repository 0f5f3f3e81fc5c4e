/*
 * Supplies wall-clock time, monotonic timestamps and timers driven by a single background thread.
 * Creating or changing a timer updates its entry under the scheduler's mutex and signals the
 * thread, which picks the earliest due entry, sleeps until then and runs the callback with the
 * mutex released. Callbacks therefore run one at a time, and a slow one delays the rest. A timer
 * object holds just an id and a weak reference, so its calls have no effect on scheduling once the
 * scheduler is gone.
 */
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Norv::Base {

namespace {

using SteadyClock = std::chrono::steady_clock;

void CheckTimerTimes(TimeSpan dueTime, TimeSpan period) {
    if (dueTime < TimeSpan::Zero() && dueTime != InfiniteTimeSpan) {
        throw ArgumentOutOfRangeException("dueTime");
    }
    if (period < TimeSpan::Zero() && period != InfiniteTimeSpan) {
        throw ArgumentOutOfRangeException("period");
    }
}

} // namespace

// Timers and the thread that fires them. Timers hold it weakly so they outlive the provider safely.
struct SystemTimeProvider::Scheduler {
    struct Entry {
        // Shared so that the thread can keep the callable alive while it runs, even if the timer
        // is disposed meanwhile.
        std::shared_ptr<std::function<void()>> Callback;
        bool Armed = false;
        SteadyClock::time_point Due;
        SteadyClock::duration Period{};  // zero: one-shot
    };

    std::mutex Mutex;
    std::condition_variable Changed;
    std::map<std::uint64_t, Entry> Timers;
    std::uint64_t NextId = 1;
    bool Stopping = false;
    std::thread Thread;

    void ArmLocked(Entry& entry, TimeSpan dueTime, TimeSpan period) {
        // An infinite due time parks the timer: the entry stays and a later Change can arm it
        // again.
        entry.Armed = dueTime != InfiniteTimeSpan;
        if (entry.Armed) {
            entry.Due = SteadyClock::now() + dueTime.ToChrono();
            // A period that is not above zero, the infinite one included, gives a one-shot timer.
            entry.Period = period > TimeSpan::Zero() ? SteadyClock::duration(period.ToChrono()) : SteadyClock::duration{};
        }
    }

    void StartLocked() {
        // The thread is started with the first timer, so a provider used just for reading clocks
        // has none.
        if (!Thread.joinable() && !Stopping) {
            Thread = std::thread([this] { Norv::Base::SetThreadSignalStack(); Run(); });
        }
    }

    void Run() {
        std::unique_lock lock(Mutex);
        while (!Stopping) {
            Entry* next = nullptr;
            for (auto& [id, entry] : Timers) {
                // The strict comparison lets the lower id win when two timers are due at the same
                // instant.
                if (entry.Armed && (next == nullptr || entry.Due < next->Due)) {
                    next = &entry;
                }
            }
            if (next == nullptr) {
                Changed.wait(lock);
                continue;
            }
            const auto now = SteadyClock::now();
            if (next->Due > now) {
                // A copy: the entry may be disposed while this waits, and the wait reads its deadline again on waking.
                const auto due = next->Due;
                Changed.wait_until(lock, due);
                // Back to the scan after each wake: an earlier timer may have been added, or this
                // one changed or erased, so the pointer must not be used after the wait.
                continue;
            }
            auto callback = next->Callback;
            if (next->Period > SteadyClock::duration::zero()) {
                // Counting from the planned time avoids drift. With a period of 10 and a due time
                // of 100, firing at 105 plans 110; firing at 125 finds 110 already past and plans
                // 135.
                next->Due += next->Period;
                if (next->Due < now) {
                    next->Due = now + next->Period;  // a late thread does not fire a burst
                }
            } else {
                // Disarmed before the callback runs, so that a Change made inside the callback is
                // not undone afterwards.
                next->Armed = false;
            }
            // Released so that the callback can create, change or dispose timers, which need this
            // mutex. The callback must not throw, as an exception leaving the thread function
            // terminates the process.
            lock.unlock();
            (*callback)();
            lock.lock();
        }
    }

    void Shutdown() {
        {
            std::lock_guard guard(Mutex);
            // Set under the mutex so that the thread cannot miss it between testing the flag and
            // starting to wait.
            Stopping = true;
        }
        Changed.notify_all();
        if (Thread.joinable()) {
            if (Thread.get_id() == std::this_thread::get_id()) {
                Thread.detach();  // destroyed from one of its own callbacks
            } else {
                Thread.join();
            }
        }
    }
};

class SystemTimeProvider::Timer final : public ITimer {
public:
    Timer(std::weak_ptr<Scheduler> scheduler, std::uint64_t id) : m_scheduler(std::move(scheduler)), m_id(id) {}
    ~Timer() override { Dispose(); }

    void Change(TimeSpan dueTime, TimeSpan period) override {
        CheckTimerTimes(dueTime, period);
        if (auto scheduler = m_scheduler.lock()) {
            {
                std::lock_guard guard(scheduler->Mutex);
                const auto found = scheduler->Timers.find(m_id);
                // After Dispose the id is no longer in the map, and Change has no effect beyond
                // checking its arguments.
                if (found != scheduler->Timers.end()) {
                    scheduler->ArmLocked(found->second, dueTime, period);
                }
            }
            scheduler->Changed.notify_all();
        }
    }

    void Dispose() override {
        if (auto scheduler = m_scheduler.lock()) {
            std::lock_guard guard(scheduler->Mutex);
            // Does not wait for a callback already under way. No signal is needed: at worst the
            // thread wakes at the old deadline and scans again.
            scheduler->Timers.erase(m_id);
        }
    }

private:
    std::weak_ptr<Scheduler> m_scheduler;
    std::uint64_t m_id;
};

SystemTimeProvider::SystemTimeProvider() : m_scheduler(std::make_shared<Scheduler>()) {}

SystemTimeProvider::~SystemTimeProvider() {
    m_scheduler->Shutdown();
}

Instant SystemTimeProvider::GetUtcNow() const {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // Ticks of 100 nanoseconds, counted from the Unix epoch and then shifted by that epoch's own
    // tick value.
    const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(sinceEpoch);
    return Instant::FromUtcTicks(Instant::UnixEpochTicks + ticks.count());
}

std::int64_t SystemTimeProvider::GetTimestamp() const {
    // The steady clock is not moved by changes to the system time; its nanoseconds match the
    // frequency reported below.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

std::int64_t SystemTimeProvider::TimestampFrequency() const {
    return 1'000'000'000;
}

std::unique_ptr<ITimer> SystemTimeProvider::CreateTimer(std::function<void()> callback, TimeSpan dueTime,
                                                        TimeSpan period) {
    if (!callback) {
        throw ArgumentNullException("callback");
    }
    CheckTimerTimes(dueTime, period);
    std::uint64_t id = 0;
    {
        std::lock_guard guard(m_scheduler->Mutex);
        // Ids are not reused, so a disposed timer cannot reach the entry of a newer one.
        id = m_scheduler->NextId++;
        Scheduler::Entry& entry = m_scheduler->Timers[id];
        entry.Callback = std::make_shared<std::function<void()>>(std::move(callback));
        m_scheduler->ArmLocked(entry, dueTime, period);
        m_scheduler->StartLocked();
    }
    m_scheduler->Changed.notify_all();

    return std::make_unique<Timer>(m_scheduler, id);
}

} // namespace Norv::Base
