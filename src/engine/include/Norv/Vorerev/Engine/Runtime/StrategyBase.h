#pragma once

#include "Norv/Base/BoundedChannel.h"
#include "Norv/Base/ChannelSignal.h"
#include "Norv/Base/Completion.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/IObservable.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Commands/StopReason.h"
#include "Norv/Vorerev/Engine/Commands/StrategyInputEvents.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleCommand.h"
#include "Norv/Vorerev/Engine/Runtime/LifecycleDigest.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace Norv::Vorerev::Engine {

// The configuration-independent part of Strategy<TConfig>: the four input queues, the one loop
// that reads them and calls the hooks one at a time, and the instance status with its stream.
// Platform callbacks and the host only write into the queues, so a derived strategy needs no
// locking of its own runtime state.
//
// A derived class must call Dispose() in its own destructor: the loop calls its hooks, so it has
// to end before the derived part is gone.
class StrategyBase {
public:
    static constexpr std::size_t QuoteCapacity = 100;
    static constexpr std::size_t OrderEventCapacity = 1024;
    static constexpr std::size_t ConnectionEventCapacity = 64;
    static constexpr std::size_t LifecycleCapacity = 64;
    static constexpr Norv::Base::TimeSpan DefaultWakePeriod = Norv::Base::TimeSpan::FromMilliseconds(250);

    virtual ~StrategyBase();
    StrategyBase(const StrategyBase&) = delete;
    StrategyBase& operator=(const StrategyBase&) = delete;

    const std::shared_ptr<Norv::Base::ILogger>& Logger() const noexcept { return m_logger; }
    const std::shared_ptr<Norv::Base::ITimeProvider>& TimeProvider() const noexcept { return m_time; }
    Norv::Base::TimeSpan WakePeriod() const noexcept { return m_period; }

    StrategyInstanceStatus Status() const;
    // Status changes; a new subscriber first receives the current value. Completes when the loop
    // ends, whatever the cause (a later subscriber gets the current value and the completion).
    Norv::Base::IObservable<StrategyInstanceStatus>& StatusChanges() noexcept;

    // True while the loop thread exists and the loop has not ended.
    bool IsRunning() const;

    // Starts the loop (once) and queues the start command. A second call does nothing.
    void Start(std::stop_token token = {});
    void Stop(StopReason reason, std::stop_token token = {});
    void Detach(std::stop_token token = {});
    void Pause(std::stop_token token = {});
    void Resume(std::stop_token token = {});

    // Write ends of the input queues. A quote write never waits: the oldest queued quote is
    // dropped when 100 are waiting. The other two wait for room; OperationCanceledException when
    // the token stops the wait.
    void WriteQuote(QuoteTickEvent quote);
    void WriteOrderEvent(OrderEventReceived orderEvent, std::stop_token token = {});
    void WriteConnectionEvent(StrategyConnectionEvent connectionEvent, std::stop_token token = {});
    // False when the queue has no room now (nothing is written).
    bool TryWriteOrderEvent(OrderEventReceived orderEvent) { return m_orderEvents.TryWrite(std::move(orderEvent)); }
    bool TryWriteConnectionEvent(StrategyConnectionEvent connectionEvent) {
        return m_connectionEvents.TryWrite(std::move(connectionEvent));
    }

    std::size_t QueuedQuotes() const { return m_quotes.Count(); }
    std::size_t QueuedOrderEvents() const { return m_orderEvents.Count(); }
    std::size_t QueuedConnectionEvents() const { return m_connectionEvents.Count(); }
    std::size_t QueuedLifecycleCommands() const { return m_lifecycle.Count(); }

    // Cancels the loop, waits for it, and completes the status stream. A failure of the loop
    // other than a cancellation is rethrown (once). Safe to call more than once.
    void Dispose();

    static bool IsTerminal(StrategyInstanceStatus status) noexcept;

    // True when the instance cannot be ended while a leg may still be open at a broker: the loop
    // ends without a terminal status, and the stored row is left for the restart to park.
    virtual bool EndsUnresolved() const { return false; }

protected:
    // ArgumentNullException("timeProvider") / ("logger"). A missing or non-positive period means 250 ms.
    StrategyBase(std::shared_ptr<Norv::Base::ITimeProvider> timeProvider, std::shared_ptr<Norv::Base::ILogger> logger,
                 std::optional<Norv::Base::TimeSpan> wakePeriod);

    // Publishes only a change. Call from the hooks, on the loop.
    void SetStatus(StrategyInstanceStatus status);

    // Waits the span on the strategy's clock; returns early, true, once a stop or detach has been
    // asked for, so a hook that waits does not hold it off. OperationCanceledException on the token.
    bool WaitUnlessStopRequested(Norv::Base::TimeSpan span, std::stop_token token);
    // A stop the strategy keeps back (it parks instead of ending) no longer cuts those waits short,
    // or every later retry of the parked instance would give up after its first try.
    void ForgetStopRequest() noexcept { m_stopRequested.store(false); }

    virtual void OnInit(std::stop_token token) = 0;
    virtual void OnQuote(const QuoteTickEvent& quote, std::stop_token token) = 0;
    virtual void OnOrderEvent(const OrderEventReceived& orderEvent, std::stop_token token) = 0;
    virtual void OnConnectionEvent(const StrategyConnectionEvent& connectionEvent, std::stop_token token) = 0;
    virtual void OnTimerTick(Norv::Base::Instant now, std::stop_token token) = 0;
    virtual void OnStopping(StopReason reason, std::stop_token token) = 0;
    virtual void OnDetaching(std::stop_token token) = 0;
    virtual void OnUserPause(std::stop_token token) = 0;
    virtual void OnUserResume(std::stop_token token) = 0;
    // True while work remains after a terminal status (the loop keeps running until it is done).
    virtual bool HasPostTerminalWork() const = 0;
    // Runs at the end of every pass, before the loop waits for more (or, under a quote flood,
    // before the pass that reads what interrupted it): what a step kept back for a later commit
    // is stored here at the latest.
    virtual void OnDrained(std::stop_token /*token*/) {}
    // Runs once as the loop leaves by itself (an end, a detach, a stop left unresolved), before
    // the host is told: what must reach the store before the instance is let go waits here.
    virtual void OnLoopEnding(std::stop_token /*token*/) {}
    // Whether the user's pause holds the instance: while it does, quotes are dropped and broker
    // events wait in their queues. A strategy that keeps its own record of why it waits answers
    // from it; the base answers from the pause and resume commands it has read.
    virtual bool UserPauseHolds() const { return m_userPaused; }

private:
    class StatusStream;

    void RunLoop(std::stop_token token);
    void Pump(std::stop_token token);
    LifecycleDigest DrainLifecycle();
    void WaitForWork(std::stop_token token);
    bool HasPendingWork() const;
    void WriteLifecycle(StrategyLifecycleCommand command, std::stop_token token);
    void CompleteStatusStream();

    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    Norv::Base::TimeSpan m_period;

    std::shared_ptr<Norv::Base::ChannelSignal> m_signal;
    std::atomic<bool> m_stopRequested{false};
    Norv::Base::BoundedChannel<QuoteTickEvent> m_quotes;
    Norv::Base::BoundedChannel<OrderEventReceived> m_orderEvents;
    Norv::Base::BoundedChannel<StrategyConnectionEvent> m_connectionEvents;
    Norv::Base::BoundedChannel<StrategyLifecycleCommand> m_lifecycle;

    std::unique_ptr<StatusStream> m_statusStream;

    // The user's last pause or resume read, as a pause; read and written by the loop only.
    bool m_userPaused = false;

    mutable std::mutex m_startGate;
    std::stop_source m_loopSource;
    std::shared_ptr<Norv::Base::Completion<void>> m_loopDone;  // null until Start
    std::thread m_loopThread;
    bool m_disposed = false;
};

} // namespace Norv::Vorerev::Engine
