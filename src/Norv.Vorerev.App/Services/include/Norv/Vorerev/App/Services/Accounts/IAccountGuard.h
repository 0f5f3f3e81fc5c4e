#pragma once

#include "Norv/Vorerev/App/Services/Accounts/AccountGuardDecision.h"
#include "Norv/Vorerev/Core/AccountId.h"

#include <stop_token>

namespace Norv::Vorerev::App::Services {

// Decides whether a bound account may be removed or disconnected at the user's request.
// Blocking: reads the ledger; call it off the UI thread.
class IAccountGuard {
public:
    virtual ~IAccountGuard() = default;

    virtual AccountGuardDecision EvaluateRemove(const Core::AccountId& accountId, std::stop_token token = {}) = 0;
    virtual AccountGuardDecision EvaluateDisconnect(const Core::AccountId& accountId, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::App::Services
