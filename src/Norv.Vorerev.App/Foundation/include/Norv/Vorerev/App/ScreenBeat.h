#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"

namespace Norv::Vorerev::App {

// The steps of the clock that everything changing by itself on screen keeps to: the status
// pulse, the run times, the figures' ages and the settled basis. Without a GPU each change costs
// a frame of the whole window; changes made on the same step share that frame.
inline constexpr Norv::Base::TimeSpan ScreenBeatStep = Norv::Base::TimeSpan::FromMilliseconds(500);

// The wait from the clock's time now to its next whole multiple of `step` (itself a whole number
// of beat steps) that is at least `atLeast` away. The steps count on the clock's timestamps,
// which its timers keep to, so timers armed with this wait fire together whenever they began.
Norv::Base::TimeSpan UntilScreenBeat(const Norv::Base::ITimeProvider& time, Norv::Base::TimeSpan step = ScreenBeatStep,
                                     Norv::Base::TimeSpan atLeast = Norv::Base::TimeSpan());

} // namespace Norv::Vorerev::App
