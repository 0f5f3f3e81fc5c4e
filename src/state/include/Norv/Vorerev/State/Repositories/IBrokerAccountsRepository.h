#pragma once

#include "Norv/Vorerev/State/Repositories/BrokerAccountFilter.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountRecord.h"

#include <stop_token>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::State::Repositories {

// The user's bound broker accounts (broker_accounts). Database errors reach the caller
// unchanged; a stop request ends an operation with OperationCanceledException.
class IBrokerAccountsRepository {
public:
    virtual ~IBrokerAccountsRepository() = default;

    // Inserts one row. An existing id (a soft-deleted one included), a platform other than
    // "mt4" or ServerAddressesJson that is not a JSON array fail with the engine's constraint error.
    virtual void Insert(const BrokerAccountRecord& record, std::stop_token token = {}) = 0;
    // Every row the filter selects, ordered by created_at, then id; empty when there is none.
    virtual std::vector<BrokerAccountRecord> List(BrokerAccountFilter filter, std::stop_token token = {}) = 0;
    // Soft delete: clears enabled and changes nothing else (updated_at included). An unknown id
    // changes nothing.
    virtual void Delete(std::string_view id, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::State::Repositories
