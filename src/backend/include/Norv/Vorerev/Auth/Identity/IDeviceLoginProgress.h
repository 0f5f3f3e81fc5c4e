#pragma once

#include "Norv/Vorerev/Auth/Identity/DeviceLoginPhase.h"

namespace Norv::Vorerev::Auth::Identity {

// Where a device sign-in reports its phase. The service hands each report over and goes on;
// it neither waits for nor depends on what the sink does with it.
class IDeviceLoginProgress {
public:
    virtual ~IDeviceLoginProgress() = default;

    virtual void Report(DeviceLoginPhase phase) = 0;
};

} // namespace Norv::Vorerev::Auth::Identity
