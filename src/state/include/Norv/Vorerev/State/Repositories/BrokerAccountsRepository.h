/*
 * Gives callers the bound broker accounts of one shared state database, refusing a null database
 * at construction.
 */
#pragma once

#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/Repositories/IBrokerAccountsRepository.h"

#include <memory>

namespace Norv::Vorerev::State::Repositories {

class BrokerAccountsRepository final : public IBrokerAccountsRepository {
public:
    // ArgumentNullException naming "db" for a null database.
    explicit BrokerAccountsRepository(std::shared_ptr<IStateDb> db);

    void Insert(const BrokerAccountRecord& record, std::stop_token token = {}) override;
    std::vector<BrokerAccountRecord> List(BrokerAccountFilter filter, std::stop_token token = {}) override;
    // Clears enabled and keeps the row, so the id stays taken and a later Insert with it fails.
    void Delete(std::string_view id, std::stop_token token = {}) override;

private:
    std::shared_ptr<IStateDb> m_db;
};

} // namespace Norv::Vorerev::State::Repositories
