#pragma once

#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstanceAccountRecord.h"

#include <stop_token>
#include <vector>

namespace Norv::Vorerev::State::Repositories {

// Read-only view of strategy_instance_accounts.
class IStrategyInstanceAccountsRepository {
public:
    virtual ~IStrategyInstanceAccountsRepository() = default;

    // The legs on the account, by strategy_instance_id, then role; empty when there is none.
    virtual std::vector<StrategyInstanceAccountRecord> ListByAccount(const Norv::Vorerev::Core::AccountId& accountId,
                                                                     std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::State::Repositories
