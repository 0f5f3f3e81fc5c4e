/*
 * Computes reconnect delays that double per attempt with random jitter, and supplies the shared
 * random number for it.
 */
#include "Norv/Vorerev/Auth/Ws/ReconnectBackoff.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

namespace Norv::Vorerev::Auth::Ws {

using Norv::Base::TimeSpan;

TimeSpan ReconnectBackoff::Compute(int attempt, TimeSpan min, TimeSpan max, double uniform) {
    const int exponent = std::clamp(attempt, 0, 10);
    const double base = min.TotalMilliseconds() * std::ldexp(1.0, exponent);
    const double capped = std::min(base, max.TotalMilliseconds());
    const double u = std::isfinite(uniform) ? std::clamp(uniform, 0.0, std::nextafter(1.0, 0.0)) : 0.0;
    // The factor runs from 0.75 to just under 1.25. With min 1 s, max 30 s, attempt 3 and uniform
    // 0.5, the delay is 8 s; attempt 0 with uniform 0 gives 0.75 s, raised to 1 s below.
    const TimeSpan delay = TimeSpan::FromMillisecondsDouble(capped * (0.75 + 0.5 * u));
    return std::max(delay, min);
}

double ReconnectBackoff::SharedUniform() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    static std::uniform_real_distribution<double> distribution(0.0, 1.0);
    // Drawing a number changes the generator, so callers take turns.
    std::lock_guard guard(mutex);
    return distribution(generator);
}

} // namespace Norv::Vorerev::Auth::Ws
