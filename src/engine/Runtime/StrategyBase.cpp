#include "Norv/Vorerev/Engine/Runtime/StrategyBase.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <exception>
#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::BoundedChannelFullMode;
using Norv::Base::OperationCanceledException;

// Replays the current status to each new subscriber. Every read, change and notification runs
// under the status gate; the gate is recursive so an observer may read Status() while notified.
class StrategyBase::StatusStream : public Norv::Base::IObservable<StrategyInstanceStatus> {
public:
    using Norv::Base::IObservable<StrategyInstanceStatus>::Subscribe;

    explicit StatusStream(std::shared_ptr<Norv::Base::ILogger> logger) : m_hub(std::move(logger)) {}

    Norv::Base::Subscription Subscribe(std::shared_ptr<Norv::Base::IObserver<StrategyInstanceStatus>> observer) override {
        if (!observer) {
            throw Norv::Base::ArgumentNullException("observer");
        }
        std::lock_guard gate(m_gate);
        observer->OnNext(m_current);
        if (m_completed) {
            observer->OnCompleted();
            return Norv::Base::Subscription();
        }
        return m_hub.Subscribe(std::move(observer));
    }

    StrategyInstanceStatus Current() const {
        std::lock_guard gate(m_gate);
        return m_current;
    }

    void Set(StrategyInstanceStatus status) {
        std::lock_guard gate(m_gate);
        if (status == m_current) {
            return;
        }
        m_current = status;
        if (!m_completed) {
            m_hub.Publish(status);
        }
    }

    void Complete() {
        std::lock_guard gate(m_gate);
        if (m_completed) {
            return;
        }
        m_completed = true;
        m_hub.Complete();
    }

private:
    mutable std::recursive_mutex m_gate;
    StrategyInstanceStatus m_current = StrategyInstanceStatus::Configuring;
    bool m_completed = false;
    Norv::Base::ObservableHub<StrategyInstanceStatus> m_hub;
};

namespace {

std::shared_ptr<Norv::Base::ITimeProvider> RequireTime(std::shared_ptr<Norv::Base::ITimeProvider> time) {
    if (!time) {
        throw Norv::Base::ArgumentNullException("timeProvider");
    }
    return time;
}

} // namespace

StrategyBase::StrategyBase(std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                           std::shared_ptr<Norv::Base::ILogger> logger, std::optional<Norv::Base::TimeSpan> wakePeriod)
    : m_time(RequireTime(std::move(timeProvider))),
      m_logger(std::move(logger)),
      m_period(wakePeriod && *wakePeriod > Norv::Base::TimeSpan::Zero() ? *wakePeriod : DefaultWakePeriod),
      m_signal(std::make_shared<Norv::Base::ChannelSignal>()),
      m_quotes(QuoteCapacity, BoundedChannelFullMode::DropOldest, m_time.get(), m_signal),
      m_orderEvents(OrderEventCapacity, BoundedChannelFullMode::Wait, m_time.get(), m_signal),
      m_connectionEvents(ConnectionEventCapacity, BoundedChannelFullMode::Wait, m_time.get(), m_signal),
      m_lifecycle(LifecycleCapacity, BoundedChannelFullMode::Wait, m_time.get(), m_signal) {
    if (!m_logger) {
        throw Norv::Base::ArgumentNullException("logger");
    }
    m_statusStream = std::make_unique<StatusStream>(m_logger);
}

StrategyBase::~StrategyBase() {
    // Normally Dispose already ran in the derived destructor; this only keeps a thread from outliving us.
    m_loopSource.request_stop();
    if (m_loopThread.joinable()) {
        m_loopThread.join();
    }
}

StrategyInstanceStatus StrategyBase::Status() const { return m_statusStream->Current(); }

Norv::Base::IObservable<StrategyInstanceStatus>& StrategyBase::StatusChanges() noexcept { return *m_statusStream; }

void StrategyBase::SetStatus(StrategyInstanceStatus status) { m_statusStream->Set(status); }

bool StrategyBase::IsTerminal(StrategyInstanceStatus status) noexcept {
    return status == StrategyInstanceStatus::Finished || status == StrategyInstanceStatus::Failed ||
           status == StrategyInstanceStatus::Interrupted || status == StrategyInstanceStatus::Cancelled;
}

bool StrategyBase::IsRunning() const {
    std::lock_guard gate(m_startGate);
    return m_loopDone && !m_loopDone->IsCompleted();
}

void StrategyBase::Start(std::stop_token token) {
    {
        std::lock_guard gate(m_startGate);
        if (m_loopDone || m_disposed) {
            return;
        }
        m_loopDone = std::make_shared<Norv::Base::Completion<void>>();
        m_loopThread = std::thread([this, loopToken = m_loopSource.get_token()] { Norv::Base::SetThreadSignalStack(); RunLoop(loopToken); });
    }
    // The loop is already running, so queued events may be handled before this command is read.
    WriteLifecycle(StartCommand{m_time->GetUtcNow()}, std::move(token));
}

void StrategyBase::Stop(StopReason reason, std::stop_token token) {
    m_stopRequested.store(true);
    WriteLifecycle(StopCommand{m_time->GetUtcNow(), reason}, std::move(token));
}

void StrategyBase::Detach(std::stop_token token) {
    m_stopRequested.store(true);
    WriteLifecycle(DetachCommand{m_time->GetUtcNow()}, std::move(token));
}

bool StrategyBase::WaitUnlessStopRequested(Norv::Base::TimeSpan span, std::stop_token token) {
    // The flag is set before the command's write signals, so the wait cannot miss it.
    return m_signal->Wait(*m_time, span, std::move(token), [this] { return m_stopRequested.load(); });
}

void StrategyBase::Pause(std::stop_token token) { WriteLifecycle(PauseCommand{m_time->GetUtcNow()}, std::move(token)); }

void StrategyBase::Resume(std::stop_token token) { WriteLifecycle(ResumeCommand{m_time->GetUtcNow()}, std::move(token)); }

void StrategyBase::WriteLifecycle(StrategyLifecycleCommand command, std::stop_token token) {
    m_lifecycle.Write(std::move(command), std::move(token));
}

void StrategyBase::WriteQuote(QuoteTickEvent quote) { m_quotes.Write(std::move(quote)); }

void StrategyBase::WriteOrderEvent(OrderEventReceived orderEvent, std::stop_token token) {
    m_orderEvents.Write(std::move(orderEvent), std::move(token));
}

void StrategyBase::WriteConnectionEvent(StrategyConnectionEvent connectionEvent, std::stop_token token) {
    m_connectionEvents.Write(std::move(connectionEvent), std::move(token));
}

void StrategyBase::Dispose() {
    std::shared_ptr<Norv::Base::Completion<void>> done;
    {
        std::lock_guard gate(m_startGate);
        if (m_disposed) {
            return;
        }
        m_disposed = true;
        done = m_loopDone;
    }
    m_loopSource.request_stop();
    if (m_loopThread.joinable()) {
        m_loopThread.join();
    }
    CompleteStatusStream();
    if (done && done->State() == Norv::Base::CompletionState::Faulted) {
        done->Wait();  // rethrows the loop's failure
    }
}

void StrategyBase::CompleteStatusStream() { m_statusStream->Complete(); }

void StrategyBase::RunLoop(std::stop_token token) {
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        Pump(token);
    } catch (const OperationCanceledException&) {
        if (token.stop_requested()) {
            cancelled = true;
        } else {
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_logger->LogCritical(Norv::Base::EventId{1, "FailedPump"}, failure, "Strategy event loop failed.");
    }
    if (failure) {
        m_loopDone->TrySetException(failure);
    } else if (cancelled) {
        m_loopDone->TrySetCanceled();
    } else {
        m_loopDone->TrySetResult();
    }
    // After the outcome is set, so a subscriber told of the end already sees IsRunning false.
    CompleteStatusStream();
}

void StrategyBase::Pump(std::stop_token token) {
    bool initialised = false;
    while (!token.stop_requested()) {
        const LifecycleDigest digest = DrainLifecycle();
        if (digest.Has(LifecycleAction::Init) && !initialised) {
            OnInit(token);
            initialised = true;
        }
        if (digest.Has(LifecycleAction::Detach)) {
            OnDetaching(token);
            OnLoopEnding(token);
            return;  // nothing else of this pass runs, not even a stop read with it
        }
        if (digest.Has(LifecycleAction::Stop)) {
            OnStopping(digest.StopReason.value_or(StopReason::UserStop), token);
        }
        // Both read in one pass: the hook of the user's last command runs last, so the pause the
        // strategy holds afterwards is the one the user asked for last.
        const bool pause = digest.Has(LifecycleAction::UserPause);
        const bool resume = digest.Has(LifecycleAction::UserResume);
        if (pause && resume && m_userPaused) {
            OnUserResume(token);
            OnUserPause(token);
        } else {
            if (pause) {
                OnUserPause(token);
            }
            if (resume) {
                OnUserResume(token);
            }
        }
        if ((IsTerminal(Status()) && !HasPostTerminalWork()) || EndsUnresolved()) {
            OnLoopEnding(token);
            return;
        }
        // A quote flood never empties the queue, so its reads give way to a command or a broker
        // event as soon as one waits: a detach or a fill is read in the next pass, not after it.
        if (UserPauseHolds()) {
            while (m_lifecycle.Count() == 0 && m_quotes.TryRead()) {
            }
        } else {
            while (auto connectionEvent = m_connectionEvents.TryRead()) {
                OnConnectionEvent(*connectionEvent, token);
            }
            while (auto orderEvent = m_orderEvents.TryRead()) {
                OnOrderEvent(*orderEvent, token);
            }
            while (auto quote = m_quotes.TryRead()) {
                OnQuote(*quote, token);
                if (m_lifecycle.Count() > 0 || m_connectionEvents.Count() > 0 || m_orderEvents.Count() > 0) {
                    break;
                }
            }
        }
        if (token.stop_requested()) {
            return;
        }
        OnDrained(token);
        WaitForWork(token);
        OnTimerTick(m_time->GetUtcNow(), token);
    }
}

LifecycleDigest StrategyBase::DrainLifecycle() {
    LifecycleDigest digest;
    while (auto command = m_lifecycle.TryRead()) {
        digest.Fold(*command, m_userPaused);
    }
    return digest;
}

bool StrategyBase::HasPendingWork() const {
    if (m_lifecycle.Count() > 0 || m_quotes.Count() > 0) {
        return true;
    }
    // Held order and connection events must not wake the loop while the user pause holds, or
    // every wait would return at once and the loop would spin.
    return !UserPauseHolds() && (m_connectionEvents.Count() > 0 || m_orderEvents.Count() > 0);
}

void StrategyBase::WaitForWork(std::stop_token token) {
    if (HasPendingWork()) {
        return;
    }
    try {
        m_signal->Wait(*m_time, m_period, token, [this] { return HasPendingWork(); });
    } catch (const OperationCanceledException&) {
        // A cancelled wait still gives one timer tick; the next pass then leaves the loop.
        if (!token.stop_requested()) {
            throw;
        }
    }
}

} // namespace Norv::Vorerev::Engine
