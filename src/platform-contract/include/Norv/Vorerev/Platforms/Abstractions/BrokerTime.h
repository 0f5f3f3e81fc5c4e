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

// How long a broker's clock is remembered as it ran: a send may be carried out minutes late, its
// order stamped on the clock of then.
inline constexpr Base::TimeSpan BrokerClockMemory = Base::TimeSpan::FromMinutes(6);

// Whether what the broker stamped at brokerTime can be the outcome of a send the program made at
// sentAt (its own clock). Every comparison of a broker's time with a send's asks here. leastAhead
// is the least the broker ran ahead over BrokerClockMemory: a stamp taken before its clock was set
// forward is read on that clock, so it is not taken for older than the send it came from.
inline bool MayFollowSend(Base::Instant brokerTime, std::optional<Base::TimeSpan> brokerAhead,
                             Base::Instant sentAt, std::optional<Base::TimeSpan> leastAhead = std::nullopt) {
    if (leastAhead && (!brokerAhead || *leastAhead < *brokerAhead)) brokerAhead = leastAhead;
    return OnProgramClock(brokerTime, brokerAhead) >= sentAt - BrokerClockAllowance;
}

} // namespace Norv::Vorerev::Platforms::Abstractions
