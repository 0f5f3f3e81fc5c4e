#pragma once

#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::State::Repositories {

// Orders of execution sets (orders). Database errors reach the caller unchanged.
class IOrdersRepository {
public:
    virtual ~IOrdersRepository() = default;

    // Inserts, or for a stored id replaces the 17 mutable columns with the offered values (absent
    // optionals overwrite with NULL); execution_set_id, strategy_instance_id, account_id, role,
    // symbol, side, requested_volume and created_at keep their first values. A client order id
    // held by another order of the same instance fails the statement, and so does a ticket held
    // by another order of the same account that may still be open (any status but Closed and
    // OpenFailed). A ticket that only finished orders of the account held (a broker that numbered
    // anew) is stored all the same, with a warning naming the account and the ticket.
    virtual void Upsert(const OrderRecord& record, std::stop_token token = {}) = 0;
    virtual std::optional<OrderRecord> GetById(std::string_view id, std::stop_token token = {}) = 0;
    // By role, then created_at, then id.
    virtual std::vector<OrderRecord> ListByExecutionSet(std::string_view executionSetId, std::stop_token token = {}) = 0;
    // By created_at, then id.
    virtual std::vector<OrderRecord> ListByInstance(std::string_view strategyInstanceId, std::stop_token token = {}) = 0;
    // Orders of the account that may still hold a position at its broker (every status but
    // Closed and OpenFailed), by created_at, then id.
    virtual std::vector<OrderRecord> ListOpenByAccount(const Norv::Vorerev::Core::AccountId& accountId,
                                                       std::stop_token token = {}) = 0;
    // The account's latest sends of any instance that failed without a ticket (OpenFailed, no
    // broker order id), newest first, at most 64: the ones a broker may still carry out late.
    // A repository that keeps no such rows answers none.
    virtual std::vector<OrderRecord> ListUnticketedFailuresByAccount(const Norv::Vorerev::Core::AccountId& accountId,
                                                                     std::stop_token token = {}) {
        (void)accountId;
        (void)token;
        return {};
    }
};

} // namespace Norv::Vorerev::State::Repositories
