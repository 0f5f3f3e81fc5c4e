#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"

#include <ctime>

namespace Norv::Vorerev::App::ViewModels::Strategies::Detail {

// The instant as this machine's clock shows it (the zone's offset at that moment).
inline Norv::Base::Instant ToLocalClock(const Norv::Base::Instant& utc) {
    const auto seconds = static_cast<std::time_t>(utc.ToUnixSeconds());
    std::tm local{};
    long offsetSeconds = 0;
    if (localtime_r(&seconds, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
    return Norv::Base::Instant::FromUtcTicks(utc.UtcTicks(), Norv::Base::TimeSpan::FromMinutes(offsetSeconds / 60));
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies::Detail
