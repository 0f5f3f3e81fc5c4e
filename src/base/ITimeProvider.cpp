/*
 * Computes elapsed time and delays through the provider's own timestamps and timers, so both
 * follow whichever clock implements it.
 */
#include "Norv/Base/ITimeProvider.h"

namespace Norv::Base {

TimeSpan ITimeProvider::GetElapsedTime(std::int64_t startTimestamp, std::int64_t endTimestamp) const {
    const std::int64_t frequency = TimestampFrequency();
    const std::int64_t difference = endTimestamp - startTimestamp;
    if (frequency == TimeSpan::TicksPerSecond) {
        return TimeSpan(difference);
    }
    // At a frequency of 1,000,000,000, a difference of 1500 gives 15 ticks; the 128-bit product
    // avoids overflow.
    const auto ticks = static_cast<__int128>(difference) * TimeSpan::TicksPerSecond / frequency;
    return TimeSpan(static_cast<std::int64_t>(ticks));
}

void ITimeProvider::Delay(TimeSpan delay, std::stop_token token) const {
    ThrowIfCancellationRequested(token);
    std::mutex mutex;
    std::condition_variable_any condition;
    std::unique_lock lock(mutex);
    // The predicate stays false and the condition is local, so no notification can end the delay
    // early.
    WaitUntil(lock, condition, delay, std::move(token), [] { return false; });
}

std::unique_ptr<ITimer> ITimeProvider::CreateWaitTimer(std::function<void()> wake, TimeSpan dueTime) const {
    // Waiting does not change what the clock reads; a provider's timers are its only mutable part.
    return const_cast<ITimeProvider*>(this)->CreateTimer(std::move(wake), dueTime, InfiniteTimeSpan);
}

} // namespace Norv::Base
