#pragma once

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ITimeProvider.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

namespace Norv::Base {

// A stop source requested when the timeout on the clock passes or when the caller's token asks
// to stop, whichever comes first; remembers which, so a time-out can be reported as
// TimeoutException and the caller's own cancellation as OperationCanceledException.
class TimedStopSource {
public:
    // InfiniteTimeSpan: no deadline. ArgumentOutOfRangeException("timeout") for other negatives.
    TimedStopSource(ITimeProvider& clock, TimeSpan timeout, std::stop_token callerToken = {});
    ~TimedStopSource();
    TimedStopSource(const TimedStopSource&) = delete;
    TimedStopSource& operator=(const TimedStopSource&) = delete;

    std::stop_token Token() const noexcept;
    // True when the deadline, not the caller, stopped the token.
    bool TimedOut() const;
    // Stops the token as a caller's cancellation.
    void RequestStop();
    // TimeoutException when the deadline stopped the token, OperationCanceledException when the
    // caller did; nothing while the token is not stopped.
    void ThrowIfStopRequested() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<ITimer> m_timer;
    std::unique_ptr<std::stop_callback<std::function<void()>>> m_callerLink;
};

inline TimedStopSource CancelAfter(ITimeProvider& clock, TimeSpan timeout, std::stop_token callerToken = {}) {
    return TimedStopSource(clock, timeout, std::move(callerToken));
}

// Runs body(token) where the token stops at the timeout or when the caller's token does. A
// cancellation that the deadline caused leaves as TimeoutException; the caller's stays
// OperationCanceledException.
template<class Body>
decltype(auto) RunWithTimeout(ITimeProvider& clock, TimeSpan timeout, std::stop_token callerToken, Body&& body) {
    TimedStopSource source(clock, timeout, std::move(callerToken));
    try {
        return std::forward<Body>(body)(source.Token());
    } catch (const OperationCanceledException&) {
        if (source.TimedOut()) {
            throw TimeoutException();
        }
        throw;
    }
}

} // namespace Norv::Base
