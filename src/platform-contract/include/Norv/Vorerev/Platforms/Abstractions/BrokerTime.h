#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"

#include <optional>

namespace Norv::Vorerev::Platforms::Abstractions {

// A broker keeps its own clock. A time it stamps is read on the program's clock by taking off how
// far the account's broker ran ahead when it was measured; what the measurement can miss (the
// latency it was taken over, a broker that stamps whole seconds) is this one allowance.
inline constexpr Base::TimeSpan BrokerClockAllowance = Base::TimeSpan::FromSeconds(5);

// The broker's time on the program's clock; unmeasured reads as in step.
inline Base::Instant OnProgramClock(Base::Instant brokerTime, std::optional<Base::TimeSpan> brokerAhead) {
    return brokerAhead ? brokerTime - *brokerAhead : brokerTime;
}

// Whether what the broker stamped at brokerTime can be the outcome of a send the program made at
// sentAt (its own clock). Every comparison of a broker's time with a send's asks here.
inline bool MayFollowSend(Base::Instant brokerTime, std::optional<Base::TimeSpan> brokerAhead,
                             Base::Instant sentAt) {
    return OnProgramClock(brokerTime, brokerAhead) >= sentAt - BrokerClockAllowance;
}

} // namespace Norv::Vorerev::Platforms::Abstractions
