/*
 * Lists the strategy instance account records that belong to one account, reading through an
 * IStateDb. The repository holds that database by shared_ptr, so the database object lives at
 * least as long as the repository does.
 */
#pragma once

#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstanceAccountsRepository.h"

#include <memory>

namespace Norv::Vorerev::State::Repositories {

class StrategyInstanceAccountsRepository final : public IStrategyInstanceAccountsRepository {
public:
    explicit StrategyInstanceAccountsRepository(std::shared_ptr<IStateDb> db);

    std::vector<StrategyInstanceAccountRecord> ListByAccount(const Norv::Vorerev::Core::AccountId& accountId,
                                                             std::stop_token token = {}) override;

private:
    std::shared_ptr<IStateDb> m_db;
};

} // namespace Norv::Vorerev::State::Repositories
