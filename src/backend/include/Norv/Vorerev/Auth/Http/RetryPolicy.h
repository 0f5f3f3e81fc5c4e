#pragma once

#include "Norv/Base/TimeSpan.h"

#include <string>

namespace Norv::Vorerev::Auth::Http {

// The backend client's retry strategy ("auth.public-api").
struct RetryPolicy {
    std::string Name = "auth.public-api";
    // Sends after the first one.
    int MaxRetryAttempts = 3;
    // Nominal waits: BaseDelay, 2 x BaseDelay, 4 x BaseDelay, ...
    Norv::Base::TimeSpan BaseDelay = Norv::Base::TimeSpan::FromMilliseconds(500);
    // Each wait is spread over [0.75, 1.25) x its nominal value.
    bool UseJitter = true;

    // Transport failures are retried too; these are the reply statuses that are.
    static bool IsRetriedStatus(int statusCode) noexcept { return statusCode == 408 || statusCode >= 500; }
};

} // namespace Norv::Vorerev::Auth::Http
