#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"

#include <ctime>

namespace Norv::Vorerev::App::ViewModels::History {

// The clock's now with the machine zone's offset at that moment (whole minutes).
inline Norv::Base::Instant LocalNow(const Norv::Base::ITimeProvider& clock) {
    const Norv::Base::Instant utc = clock.GetUtcNow();
    const std::time_t seconds = static_cast<std::time_t>(utc.ToUnixSeconds());
    std::tm local{};
    long offsetSeconds = 0;
    if (localtime_r(&seconds, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
    return Norv::Base::Instant::FromUtcTicks(utc.UtcTicks(), Norv::Base::TimeSpan::FromMinutes(offsetSeconds / 60));
}

} // namespace Norv::Vorerev::App::ViewModels::History
