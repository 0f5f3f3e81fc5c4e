/*
 * Keeps the execution sets of strategy instances in a shared state database.
 */
#pragma once

#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"

#include <memory>

namespace Norv::Vorerev::State::Repositories {

class ExecutionSetsRepository final : public IExecutionSetsRepository {
public:
    explicit ExecutionSetsRepository(std::shared_ptr<IStateDb> db);

    void Insert(const ExecutionSetRecord& record, std::stop_token token = {}) override;
    // Needs a row stored by an earlier Insert; an unknown id throws RecordNotFoundException.
    void Update(const ExecutionSetRecord& record, std::stop_token token = {}) override;
    std::optional<ExecutionSetRecord> GetById(std::string_view id, std::stop_token token = {}) override;
    std::vector<ExecutionSetRecord> ListByInstance(std::string_view strategyInstanceId,
                                                   std::stop_token token = {}) override;
    // With set 1 Closed, set 2 Failed and set 3 in an unfinished status, the answer is set 3; once
    // set 3 is Closed too, there is none.
    std::optional<ExecutionSetRecord> GetActiveByInstance(std::string_view strategyInstanceId,
                                                          std::stop_token token = {}) override;

private:
    std::shared_ptr<IStateDb> m_db;
};

} // namespace Norv::Vorerev::State::Repositories
