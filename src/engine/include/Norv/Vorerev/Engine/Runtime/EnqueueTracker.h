#pragma once

#include "Norv/Base/Completion.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Engine {

// Watches the writes that platform callbacks make into a strategy's queues, so a callback never
// waits for room: a write that cannot finish at once runs on its own and is tracked here until it
// ends; disposal of the instance cancels and drains what is left.
// Logs event 7 EnqueueFailed (Warning) for a write that fails other than by cancellation or a
// closed queue.
class EnqueueTracker {
public:
    static constexpr std::size_t InitialCapacity = 31;

    EnqueueTracker(std::shared_ptr<Norv::Base::ILogger> logger, std::string instanceId,
                   std::shared_ptr<Norv::Base::ITimeProvider> time);
    ~EnqueueTracker();
    EnqueueTracker(const EnqueueTracker&) = delete;
    EnqueueTracker& operator=(const EnqueueTracker&) = delete;

    // The token every tracked write is given. ObjectDisposedException once disposed.
    std::stop_token Token() const;

    // Tracks a pending write; one that already completed successfully is not kept.
    void Track(std::shared_ptr<Norv::Base::Completion<void>> write);
    // Filters and logs a failure that came before a write could be tracked.
    void ObserveSyncException(std::exception_ptr failure);

    // Runs tryWrite; when it could not write at once, runs write(Token()) on a thread of its own
    // and tracks it. Failures follow the rules of Track and ObserveSyncException.
    void Enqueue(const std::function<bool()>& tryWrite, std::function<void(std::stop_token)> write);

    // Cancels the token and waits at most the timeout (on the clock) for the pending writes to end.
    // Never fails.
    void CancelAndDrain(Norv::Base::TimeSpan timeout);

    // The first call releases the token; later calls do nothing.
    void Dispose();

    std::size_t PendingCount() const;
    bool IsDisposed() const noexcept { return m_disposed.load(); }

private:
    struct State;

    std::shared_ptr<State> m_state;
    std::atomic<bool> m_disposed{false};
};

} // namespace Norv::Vorerev::Engine
