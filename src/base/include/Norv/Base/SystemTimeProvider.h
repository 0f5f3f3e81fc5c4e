#pragma once

#include "Norv/Base/ITimeProvider.h"

#include <memory>
#include <thread>

namespace Norv::Base {

// The real clock: UTC from the system clock, timestamps from the steady clock (nanoseconds),
// timers on one background thread started with the first timer. Timer callbacks run on that
// thread one at a time and must not throw. Timed waits use the steady clock directly.
class SystemTimeProvider : public ITimeProvider {
public:
    SystemTimeProvider();
    // Stops the timer thread; timers still alive no longer fire.
    ~SystemTimeProvider() override;
    SystemTimeProvider(const SystemTimeProvider&) = delete;
    SystemTimeProvider& operator=(const SystemTimeProvider&) = delete;

    Instant GetUtcNow() const override;
    std::int64_t GetTimestamp() const override;
    std::int64_t TimestampFrequency() const override;
    std::unique_ptr<ITimer> CreateTimer(std::function<void()> callback, TimeSpan dueTime, TimeSpan period) override;

protected:
    bool WaitsOnSteadyClock() const noexcept override { return true; }

private:
    struct Scheduler;
    class Timer;
    std::shared_ptr<Scheduler> m_scheduler;
};

} // namespace Norv::Base
