#pragma once

#include "Norv/Base/TimeSpan.h"

namespace Norv::Base {

// A due time or period of this value switches the timer off (never fires / one-shot).
inline constexpr TimeSpan InfiniteTimeSpan{-TimeSpan::TicksPerMillisecond};

// A timer created by an ITimeProvider. The callback runs on the provider's timer thread
// (or, for the manual clock, on the thread that advances time), never under a provider lock.
class ITimer {
public:
    virtual ~ITimer() = default;

    // Re-arms the timer: first call after dueTime (InfiniteTimeSpan: disarmed), then every
    // period (zero, negative or InfiniteTimeSpan: one-shot).
    // ArgumentOutOfRangeException for a negative dueTime other than InfiniteTimeSpan.
    virtual void Change(TimeSpan dueTime, TimeSpan period) = 0;

    // Stops the timer for good; idempotent. Does not wait for a callback already running, so it
    // may be called from inside the callback itself.
    virtual void Dispose() = 0;
};

} // namespace Norv::Base
