#include "Norv/Vorerev/App/ScreenBeat.h"

namespace Norv::Vorerev::App {

Norv::Base::TimeSpan UntilScreenBeat(const Norv::Base::ITimeProvider& time, Norv::Base::TimeSpan step,
                                     Norv::Base::TimeSpan atLeast) {
    using Norv::Base::TimeSpan;
    const std::int64_t frequency = time.TimestampFrequency();
    const std::int64_t stamp = time.GetTimestamp();
    // The step in the clock's own units (beat steps are short, so nothing here overflows); a
    // clock too coarse for it has no grid to keep to.
    const std::int64_t stepUnits = step.Ticks() * frequency / TimeSpan::TicksPerSecond;
    if (stepUnits <= 0) return atLeast;
    const std::int64_t into = ((stamp % stepUnits) + stepUnits) % stepUnits;
    std::int64_t waitUnits = stepUnits - into;
    // Rounded up: a timer fires on its step or just after it, never just before.
    const auto toSpan = [&](std::int64_t units) {
        return TimeSpan::FromTicks((units * TimeSpan::TicksPerSecond + frequency - 1) / frequency);
    };
    while (toSpan(waitUnits) < atLeast) waitUnits += stepUnits;
    return toSpan(waitUnits);
}

} // namespace Norv::Vorerev::App
