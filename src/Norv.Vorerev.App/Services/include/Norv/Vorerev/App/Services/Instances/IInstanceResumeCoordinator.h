#pragma once

#include "Norv/Vorerev/App/Services/Instances/InstanceResumeOutcome.h"

#include <stop_token>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// Hands a parked strategy instance back to the strategy host, only once the takeover is proven
// safe; otherwise the instance stays parked and the user is told why. Never sends an order.
class IInstanceResumeCoordinator {
public:
    virtual ~IInstanceResumeCoordinator() = default;

    // Blocks on the ledger, the brokers' open-order queries, the host and the user's
    // acknowledgement: the Strategies screen calls it off the UI thread (RunOffUiThread).
    // ArgumentException ("instanceId") for a blank id; OperationCanceledException when stopped.
    virtual InstanceResumeOutcome Resume(std::string_view instanceId, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::App::Services
