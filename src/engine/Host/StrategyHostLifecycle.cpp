/*
 * Ends strategy instances, by request through stop or detach, or unasked when the event loop ends
 * first. Each started loop gets a watcher thread that waits for the status stream to complete,
 * judges how the loop ended and then sets the instance's verdict. Stop and detach ask the strategy
 * to end, wait for that verdict and then release the instance. Releasing goes through the Complete
 * methods, where the first to clear the current pointer under the host lock disposes the instance
 * and publishes its end, so that happens once.
 */
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"

#include "Host/StrategyHostInstance.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <exception>
#include <thread>
#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::GateLease;
using Norv::Base::Instant;
using Norv::Base::InvalidOperationException;

// ---- Watching the loop ----

void StrategyHost::WatchLoop(const std::shared_ptr<Instance>& instance) {
    // The callbacks capture just the completion, because the instance owns this subscription and a
    // callback holding the instance would keep its owner alive. Completion and error both count as
    // the loop's end.
    auto loopEnded = instance->LoopEnded;
    instance->LoopEndSubscription = instance->Hosted->Strategy().StatusChanges().Subscribe(
        [](const StrategyInstanceStatus&) {}, [loopEnded](std::exception_ptr) { loopEnded->TrySetResult(); },
        [loopEnded] { loopEnded->TrySetResult(); });
    std::lock_guard guard(m_watchersMutex);
    for (auto it = m_watchers.begin(); it != m_watchers.end();) {
        // Finished watchers are joined and dropped at each start, so the list does not grow with
        // the number of instances. Done is set as the thread's last step, which keeps this join
        // short.
        if (it->Done->load()) {
            it->Thread.join();
            it = m_watchers.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    Watcher watcher;
    watcher.Done = done;
    // The thread holds the instance by shared pointer, so the instance outlives its release until
    // the verdict is set.
    watcher.Thread = std::thread([this, instance, done] {
        Norv::Base::SetThreadSignalStack();
        RunWatcher(instance);
        done->store(true);
    });
    m_watchers.push_back(std::move(watcher));
}

void StrategyHost::RunWatcher(const std::shared_ptr<Instance>& instance) {
    // Always completes: the loop ends by itself, or the instance's disposal completes the stream.
    instance->LoopEnded->Wait();
    // Comes before the verdict, so manual requests waiting on the ended loop are answered even
    // while the release below waits for the host lock.
    instance->Ended.request_stop();
    std::exception_ptr failure;
    try {
        // A loop ends without a terminal status only by a detach, by the disposal that follows a
        // release (the instance is then no longer current), by a stop that left a leg open, or by
        // a failure.
        auto& strategy = instance->Hosted->Strategy();
        if (!instance->DetachRequested.load() && !StrategyBase::IsTerminal(strategy.Status())) {
            if (strategy.EndsUnresolved()) {
                instance->LeftToUser.store(true);
                CompleteUnresolvedStop(instance);
            } else {
                failure = CompleteLoopFailed(instance, false);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The verdict is set on either path, since Stop and Detach wait for it without a time-out and
    // would otherwise hang.
    if (failure) {
        instance->Verdict->TrySetException(failure);
    } else {
        instance->Verdict->TrySetResult();
    }
}

void StrategyHost::JoinWatchers() {
    std::vector<Watcher> watchers;
    {
        // The list is swapped out so that the joins run without the mutex; a watcher whose
        // observer disposes the host takes the same mutex here and could not finish if a joining
        // thread held it.
        std::lock_guard guard(m_watchersMutex);
        watchers.swap(m_watchers);
    }
    for (auto& watcher : watchers) {
        if (watcher.Thread.get_id() == std::this_thread::get_id()) {
            watcher.Thread.detach();  // disposed from an observer on the watcher itself
        } else if (watcher.Thread.joinable()) {
            watcher.Thread.join();
        }
    }
}

// ---- Release ----

std::exception_ptr StrategyHost::DisposeInstance(Instance& instance) noexcept {
    // Stops the waits first, so manual requests are let go before the strategy is taken down. An
    // exception is returned instead of thrown, which lets the caller still publish the end.
    instance.Ended.request_stop();
    try {
        instance.Hosted->Dispose();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

void StrategyHost::PublishStopped(const std::string& instanceId, StopReason reason) {
    m_publisher->Publish(StrategyLifecycleEvent::Stopped{instanceId, m_time->GetUtcNow(), reason});
    m_logger->LogInformation(HostStoppedEvent, "Strategy host stopped instance '{InstanceId}' with reason '{Reason}'.",
                             instanceId, ToString(reason));
}

// A ledger that refuses the write is logged and no more, so the steps that follow still run.
void StrategyHost::MarkFailed(const std::string& instanceId, std::string_view endReason) {
    const Instant now = m_time->GetUtcNow();
    try {
        m_instances->UpdateStatus(instanceId, ToString(StrategyInstanceStatus::Failed), now, std::nullopt, now,
                                  std::string(endReason));
    } catch (...) {
        m_logger->LogWarning(HostLedgerUpdateFailedEvent, std::current_exception(),
                             "Failed to mark instance '{InstanceId}' Failed in the ledger.", instanceId);
    }
}

void StrategyHost::CompleteStop(const std::shared_ptr<Instance>& instance, StopReason reason, bool lockHeld) {
    {
        // An empty lease stands for a lock the caller already holds. A lock taken here covers just
        // the claim on the current pointer and is given up before the disposal.
        GateLease lease;
        if (!lockHeld) {
            lease = m_lock.Acquire();  // the clean-up cannot be cancelled once begun
        }
        if (!ClearIfCurrent(instance)) {
            return;
        }
    }
    if (const auto failure = DisposeInstance(*instance)) {
        m_logger->LogWarning(HostDisposeStopFailedEvent, failure, "Failed to stop strategy '{InstanceId}' during host dispose.",
                             instance->InstanceId);
    }
    PublishStopped(instance->InstanceId, reason);
}

// Writes no status to the ledger; the row stays as the strategy left it.
void StrategyHost::CompleteDetach(const std::shared_ptr<Instance>& instance, bool lockHeld) {
    {
        GateLease lease;
        if (!lockHeld) {
            lease = m_lock.Acquire();
        }
        if (!ClearIfCurrent(instance)) {
            return;
        }
    }
    if (const auto failure = DisposeInstance(*instance)) {
        m_logger->LogWarning(HostDisposeStopFailedEvent, failure, "Failed to stop strategy '{InstanceId}' during host dispose.",
                             instance->InstanceId);
    }
    m_publisher->Publish(StrategyLifecycleEvent::Detached{instance->InstanceId, m_time->GetUtcNow()});
    m_logger->LogInformation(HostDetachedEvent,
                             "Strategy host cold-detached instance '{InstanceId}' (machine-1: no terminal, no recovery verdict).",
                             instance->InstanceId);
}

// Takes the lock itself, as it is called from the watcher alone, which does not hold it.
void StrategyHost::CompleteUnresolvedStop(const std::shared_ptr<Instance>& instance) {
    {
        auto lease = m_lock.Acquire();
        if (!ClearIfCurrent(instance)) {
            return;
        }
    }
    if (const auto failure = DisposeInstance(*instance)) {
        m_logger->LogWarning(HostDisposeStopFailedEvent, failure, "Failed to stop strategy '{InstanceId}' during host dispose.",
                             instance->InstanceId);
    }
    // Not a stop: the instance did not end, and the screens read its parked row from the ledger.
    m_publisher->Publish(StrategyLifecycleEvent::Detached{instance->InstanceId, m_time->GetUtcNow()});
    m_logger->LogWarning(HostStopUnresolvedEvent,
                         "Stop of instance '{InstanceId}' could not close every leg; the instance is released and "
                         "its ledger row left parked, for the user to resolve.",
                         instance->InstanceId);
}

// Returns the failure for the watcher to put into the verdict, or null when another path released
// the instance first. If disposal throws nothing, an exception is made up, so an unexplained end
// still counts as a failure.
std::exception_ptr StrategyHost::CompleteLoopFailed(const std::shared_ptr<Instance>& instance, bool lockHeld) {
    {
        GateLease lease;
        if (!lockHeld) {
            lease = m_lock.Acquire();
        }
        if (!ClearIfCurrent(instance)) {
            return nullptr;
        }
    }
    auto failure = DisposeInstance(*instance);
    if (!failure) {
        failure = std::make_exception_ptr(InvalidOperationException(
            "The event loop of instance '" + instance->InstanceId + "' ended without a terminal status."));
    }
    if (MayHoldOpenOrders(instance->InstanceId)) {
        // Marked Failed it would be ended for good, and nothing would look at its orders again.
        // As it stood, the restart's classification parks it for the user with its legs.
        m_logger->LogCritical(HostStrategyLoopFailedEvent, failure,
                              "Event loop of instance '{InstanceId}' failed while an order may be open at a broker; "
                              "the instance is released and its ledger row left as it stood, for the user to resolve.",
                              instance->InstanceId);
    } else {
        m_logger->LogCritical(HostStrategyLoopFailedEvent, failure,
                              "Event loop of instance '{InstanceId}' failed; the instance is marked Failed and released.",
                              instance->InstanceId);
        MarkFailed(instance->InstanceId, LoopFailedEndReason);
    }
    PublishStopped(instance->InstanceId, LoopFailedStopReason);
    return failure;
}

bool StrategyHost::MayHoldOpenOrders(const std::string& instanceId) const noexcept {
    try {
        for (const auto& order : m_orders->ListByInstance(instanceId)) {
            if (IsOpenOrderStatus(order.Status)) return true;
        }
        return false;
    } catch (...) {
        return true;  // a ledger that cannot be read cannot tell that nothing is open
    }
}

// ---- Stop, detach, pause, resume ----

StopOutcome StrategyHost::Stop(StopReason reason, std::stop_token token) {
    const auto instance = SnapshotActive(token);
    if (!instance) {
        return StopOutcome::Ended;
    }
    std::exception_ptr failure;
    try {
        // The host lock is not held here: the watcher may need it to release the instance before
        // it can set the verdict, and holding it across the wait would block both for good.
        instance->Hosted->Strategy().Stop(reason, token);
        instance->Verdict->Wait();  // no time-out and not cancellable: the loop decides
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after a failure too, so a stop that was cancelled or threw still releases the instance.
    // It does nothing if the watcher released it first.
    CompleteStop(instance, reason, false);
    if (failure) {
        std::rethrow_exception(failure);
    }
    return instance->LeftToUser.load() ? StopOutcome::LeftToUser : StopOutcome::Ended;
}

void StrategyHost::Detach(std::stop_token token) {
    const auto instance = SnapshotActive(token);
    if (instance) {
        DetachInstance(instance, std::move(token));
    }
}

void StrategyHost::DetachInstance(const std::shared_ptr<Instance>& instance, std::stop_token token) {
    std::exception_ptr failure;
    try {
        // Raised before the loop is asked to end, so the watcher does not take the missing
        // terminal status for a failure.
        instance->DetachRequested.store(true);
        instance->Hosted->Strategy().Detach(token);
        instance->Verdict->Wait();
    } catch (...) {
        failure = std::current_exception();
    }
    CompleteDetach(instance, false);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void StrategyHost::Pause(std::stop_token token) {
    // Without an active instance this does nothing, and Resume does the same.
    if (const auto instance = SnapshotActive(token)) {
        instance->Hosted->Strategy().Pause(token);
    }
}

void StrategyHost::Resume(std::stop_token token) {
    if (const auto instance = SnapshotActive(token)) {
        instance->Hosted->Strategy().Resume(token);
    }
}


} // namespace Norv::Vorerev::Engine
