/*
 * Writes and reads the orders of execution sets in a shared state database, and can report reused
 * tickets to an optional logger.
 */
#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"

#include <memory>

namespace Norv::Vorerev::State::Repositories {

class OrdersRepository final : public IOrdersRepository {
public:
    // A null logger drops the warning about a ticket that an earlier, finished order also held.
    explicit OrdersRepository(std::shared_ptr<IStateDb> db, std::shared_ptr<Norv::Base::ILogger> logger = nullptr);

    // The first write of an id fixes its account, symbol, side and requested volume; later writes
    // with other values leave those columns as they were.
    void Upsert(const OrderRecord& record, std::stop_token token = {}) override;
    std::optional<OrderRecord> GetById(std::string_view id, std::stop_token token = {}) override;
    std::vector<OrderRecord> ListByExecutionSet(std::string_view executionSetId, std::stop_token token = {}) override;
    std::vector<OrderRecord> ListByInstance(std::string_view strategyInstanceId, std::stop_token token = {}) override;
    std::vector<OrderRecord> ListOpenByAccount(const Norv::Vorerev::Core::AccountId& accountId,
                                               std::stop_token token = {}) override;
    // Replaces the interface's default, which answers an empty list. ListOpenByAccount leaves out
    // OpenFailed orders, so late-executing sends have to be looked up here.
    std::vector<OrderRecord> ListUnticketedFailuresByAccount(const Norv::Vorerev::Core::AccountId& accountId,
                                                             std::stop_token token = {}) override;

private:
    std::shared_ptr<IStateDb> m_db;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::State::Repositories
