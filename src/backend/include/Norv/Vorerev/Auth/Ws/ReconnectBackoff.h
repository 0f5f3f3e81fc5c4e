#pragma once

#include "Norv/Base/TimeSpan.h"

namespace Norv::Vorerev::Auth::Ws {

// The live session's wait before a reconnect attempt: doubling from the minimum, capped at the
// maximum, then jittered by a quarter either way so that many clients dropped together do not
// come back together.
class ReconnectBackoff {
public:
    // min × 2^min(attempt, 10), at most max, times (0.75 + 0.5 × uniform), never below min.
    // The jitter comes after the cap, so a result may exceed max by up to a quarter. A negative
    // attempt counts as 0; uniform is clamped into [0, 1).
    static Norv::Base::TimeSpan Compute(int attempt, Norv::Base::TimeSpan min, Norv::Base::TimeSpan max,
                                        double uniform);

    // A uniform draw in [0, 1) from one generator shared by the whole process; thread-safe.
    static double SharedUniform();
};

} // namespace Norv::Vorerev::Auth::Ws
