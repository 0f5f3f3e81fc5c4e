#pragma once

#include "Norv/Base/ITimeProvider.h"

#include <cstddef>
#include <memory>
#include <stop_token>

namespace Norv::Base {

// A clock for tests: time moves only through Advance and SetUtcNow. Advancing fires every timer
// that falls due within the step in due order (ties in the order they were armed), with the
// clock set to each timer's due time while its callback runs; a periodic timer due several
// times within one step fires each time. Callbacks run on the advancing thread outside the
// provider's lock. A timer whose due time is now fires on the next Advance (Advance(Zero) too).
// Timed waits (Delay, WaitUntil and everything built on them) wake when an Advance reaches their
// deadline; WaitForWaiters lets a test advance only once the other threads are blocked.
// GetTimestamp counts 100 ns ticks (TimestampFrequency = TicksPerSecond).
class ManualTimeProvider : public ITimeProvider {
public:
    explicit ManualTimeProvider(Instant start = Instant::FromUtc(2000, 1, 1));
    ~ManualTimeProvider() override;
    ManualTimeProvider(const ManualTimeProvider&) = delete;
    ManualTimeProvider& operator=(const ManualTimeProvider&) = delete;

    Instant GetUtcNow() const override;
    std::int64_t GetTimestamp() const override;
    std::int64_t TimestampFrequency() const override { return TimeSpan::TicksPerSecond; }
    std::unique_ptr<ITimer> CreateTimer(std::function<void()> callback, TimeSpan dueTime, TimeSpan period) override;

    // ArgumentOutOfRangeException("delta") for a negative step.
    void Advance(TimeSpan delta);
    // ArgumentOutOfRangeException("value") for a moment before the current one.
    void SetUtcNow(Instant value);

    // Timed waits now blocked on this clock.
    std::size_t WaitersCount() const;
    // Armed timers, timed waits not included.
    std::size_t ActiveTimersCount() const;
    // Blocks until at least `count` timed waits are blocked on this clock.
    // OperationCanceledException when the token asks to stop first.
    void WaitForWaiters(std::size_t count, std::stop_token token = {}) const;
    // Timed waits begun on this clock so far. To know that a thread has handled an input and is
    // waiting again: read this, give the input, then WaitForWaitsStarted(previous + 1).
    std::uint64_t WaitsStarted() const;
    void WaitForWaitsStarted(std::uint64_t count, std::stop_token token = {}) const;

protected:
    std::unique_ptr<ITimer> CreateWaitTimer(std::function<void()> wake, TimeSpan dueTime) const override;

private:
    struct Impl;
    class Timer;
    std::shared_ptr<Impl> m_impl;
};

} // namespace Norv::Base
