#pragma once

#include "Norv/Vorerev/App/Services/Instances/GuardedEndOutcome.h"

#include <stop_token>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// Ends a parked (or attention-needing) strategy instance at the user's request without ever
// orphaning a position: open legs are either closed at their brokers first or handed to the user
// by an informed, recorded decision.
class IInstanceEndGuard {
public:
    virtual ~IInstanceEndGuard() = default;

    // Blocks on the ledger, the brokers and the user's answers to its dialogs: the Strategies
    // screen calls it off the UI thread (RunOffUiThread). ArgumentException ("instanceId") for a
    // blank id; OperationCanceledException when stopped (legs closed so far stay recorded closed).
    virtual GuardedEndOutcome End(std::string_view instanceId, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::App::Services
