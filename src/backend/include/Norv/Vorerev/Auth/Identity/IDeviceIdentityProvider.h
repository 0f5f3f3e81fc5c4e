#pragma once

#include "Norv/Vorerev/Auth/Identity/DeviceIdentity.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace Norv::Vorerev::Auth::Identity {

// Gives the identity of this installation; computed once per provider and then cached.
// Failures (the identity file cannot be written, OperationCanceledException) come out of the
// awaited task and leave nothing cached.
class IDeviceIdentityProvider {
public:
    virtual ~IDeviceIdentityProvider() = default;
    virtual QCoro::Task<DeviceIdentity> GetAsync(std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::Auth::Identity
