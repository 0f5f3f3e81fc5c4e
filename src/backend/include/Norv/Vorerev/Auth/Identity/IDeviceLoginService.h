#pragma once

#include "Norv/Vorerev/Auth/Identity/DeviceLoginContext.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceLoginProgress.h"
#include "Norv/Vorerev/Auth/Identity/TokenSet.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

namespace Norv::Vorerev::Auth::Identity {

// Signs this device in by pairing code: one CreateAsync, the user approves the code in the
// browser, then one WaitForApprovalAsync with the context it returned. Starting over after an
// expiry is the caller's decision. Failures come out of the awaited tasks.
class IDeviceLoginService {
public:
    virtual ~IDeviceLoginService() = default;

    virtual QCoro::Task<DeviceLoginContext> CreateAsync(std::stop_token token) = 0;
    // The stored token set once approved. ArgumentNullException("context") when absent; the
    // progress sink is optional.
    virtual QCoro::Task<TokenSet> WaitForApprovalAsync(std::optional<DeviceLoginContext> context,
                                                       std::shared_ptr<IDeviceLoginProgress> progress,
                                                       std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::Auth::Identity
