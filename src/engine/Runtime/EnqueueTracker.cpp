/*
 * Keeps track of channel writes that could not finish at once, so that a shutdown can cancel them
 * and wait a limited time. Enqueue tries the write directly and otherwise hands it to a detached
 * thread, whose completion goes through Track into the pending set. When the completion ends, its
 * continuation takes it out of the set, wakes a waiting drain and logs an unexpected failure. The
 * shared state lives apart from the tracker, and the continuations hold it only weakly.
 */
#include "Norv/Vorerev/Engine/Runtime/EnqueueTracker.h"

#include "Norv/Base/ChannelClosedException.h"
#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Engine {

using Norv::Base::Completion;
using Norv::Base::CompletionState;

// Shared with the continuations of tracked writes, which may end after the tracker is gone.
struct EnqueueTracker::State {
    std::shared_ptr<Norv::Base::ILogger> Logger;
    std::string InstanceId;
    std::shared_ptr<Norv::Base::ITimeProvider> Time;
    std::stop_source Source;

    // Guards Pending; Changed is signalled after a write has left that set.
    std::mutex Mutex;
    std::condition_variable_any Changed;
    std::unordered_set<std::shared_ptr<Completion<void>>> Pending;

    // Cancellation and a closed channel are normal ends of a write during shutdown and pass
    // silently. Other failures become a warning.
    void Observe(std::exception_ptr failure) noexcept {
        if (!failure) {
            return;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const Norv::Base::OperationCanceledException&) {
            return;
        } catch (const Norv::Base::ChannelClosedException&) {
            return;
        } catch (...) {
        }
        // The function is noexcept, so a logger that throws must be caught here or the process
        // would terminate.
        try {
            Logger->LogWarning(Norv::Base::EventId{7, "EnqueueFailed"}, failure,
                               "Tracked channel-enqueue for instance '{InstanceId}' faulted with an unexpected exception.",
                               InstanceId);
        } catch (...) {
        }
    }

    // The mutex is released before the notification and the logging, so a woken drain can take it
    // at once and the logger runs without it.
    void Finished(const std::shared_ptr<Completion<void>>& write) noexcept {
        {
            std::lock_guard lock(Mutex);
            Pending.erase(write);
        }
        Changed.notify_all();
        if (write->State() == CompletionState::Faulted) {
            try {
                // The write has already ended, so this does not block; it is the way to get the
                // stored failure back as an exception.
                write->Wait();
            } catch (...) {
                Observe(std::current_exception());
            }
        }
    }
};

EnqueueTracker::EnqueueTracker(std::shared_ptr<Norv::Base::ILogger> logger, std::string instanceId,
                               std::shared_ptr<Norv::Base::ITimeProvider> time)
    : m_state(std::make_shared<State>()) {
    if (!logger) {
        throw Norv::Base::ArgumentNullException("logger");
    }
    if (!time) {
        throw Norv::Base::ArgumentNullException("time");
    }
    m_state->Logger = std::move(logger);
    m_state->InstanceId = std::move(instanceId);
    m_state->Time = std::move(time);
    m_state->Pending.reserve(InitialCapacity);
}

EnqueueTracker::~EnqueueTracker() { Dispose(); }

// Throws once the tracker is disposed. Enqueue catches that and reports it instead of starting a
// thread.
std::stop_token EnqueueTracker::Token() const {
    if (m_disposed.load()) {
        throw Norv::Base::ObjectDisposedException("EnqueueTracker");
    }
    return m_state->Source.get_token();
}

void EnqueueTracker::Track(std::shared_ptr<Completion<void>> write) {
    try {
        if (!write || write->State() == CompletionState::Resolved) {
            return;
        }
        {
            // The write goes into the set before its continuation is attached. In the reverse
            // order, a write that had already ended would be erased first and inserted afterwards,
            // and would then stay pending for good.
            std::lock_guard lock(m_state->Mutex);
            m_state->Pending.insert(write);
        }
        // Runs at once when the write has already ended.
        write->OnCompleted([weak = std::weak_ptr<State>(m_state), write] {
            // If the tracker is gone by the time the write ends, the lock gives null and the
            // outcome is dropped without a log entry.
            if (auto state = weak.lock()) {
                state->Finished(write);
            }
        });
    } catch (...) {
        ObserveSyncException(std::current_exception());
    }
}

void EnqueueTracker::ObserveSyncException(std::exception_ptr failure) { m_state->Observe(std::move(failure)); }

// Nothing is thrown to the caller: a failure in tryWrite, in getting the token or in starting the
// thread goes to ObserveSyncException. A tryWrite that returns true costs no thread.
void EnqueueTracker::Enqueue(const std::function<bool()>& tryWrite, std::function<void(std::stop_token)> write) {
    try {
        if (tryWrite()) {
            return;
        }
        auto token = Token();
        auto pending = std::make_shared<Completion<void>>();
        // Tracked before the thread starts, so a drain that begins in between already waits for
        // it.
        Track(pending);
        // The thread captures no tracker, only its own copies, because it may outlive the tracker.
        // Whatever the write function refers to must live as long, and it has to heed the token
        // for a cancel to end it.
        std::thread([pending, token, write = std::move(write)] {
            Norv::Base::SetThreadSignalStack();
            try {
                write(token);
                pending->TrySetResult();
            } catch (const Norv::Base::OperationCanceledException&) {
                pending->TrySetCanceled();
            } catch (...) {
                pending->TrySetException(std::current_exception());
            }
        }).detach();
    } catch (...) {
        ObserveSyncException(std::current_exception());
    }
}

void EnqueueTracker::CancelAndDrain(Norv::Base::TimeSpan timeout) {
    try {
        // Stop callbacks run on this thread inside request_stop, and one that ends a write leads
        // to Finished, which takes the mutex. Asking for the stop before locking keeps that from
        // deadlocking. The stop is final: later tokens are already stopped.
        m_state->Source.request_stop();
        std::vector<std::shared_ptr<Completion<void>>> snapshot;
        std::unique_lock lock(m_state->Mutex);
        // Only the writes pending now are waited for; one tracked later does not prolong the
        // drain.
        snapshot.assign(m_state->Pending.begin(), m_state->Pending.end());
        if (snapshot.empty()) {
            return;
        }
        m_state->Time->WaitUntil(lock, m_state->Changed, timeout, {}, [&] {
            // A write leaves the set once its outcome has been looked at, so wait for that.
            for (const auto& write : snapshot) {
                if (m_state->Pending.contains(write)) {
                    return false;
                }
            }
            return true;
        });
    } catch (...) {
        // The drain never fails; a write still running after the timeout is left behind.
    }
}

// Only closes Token for further use. It neither cancels nor waits, so CancelAndDrain has to be
// called first where that is wanted.
void EnqueueTracker::Dispose() {
    if (m_disposed.exchange(true)) {
        return;
    }
}

std::size_t EnqueueTracker::PendingCount() const {
    std::lock_guard lock(m_state->Mutex);
    return m_state->Pending.size();
}

} // namespace Norv::Vorerev::Engine
