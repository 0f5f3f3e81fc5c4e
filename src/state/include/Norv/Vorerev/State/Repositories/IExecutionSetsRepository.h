#pragma once

#include "Norv/Vorerev/State/Repositories/ExecutionSetRecord.h"
#include "Norv/Vorerev/State/Repositories/RecordNotFoundException.h"

#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::State::Repositories {

// Execution sets (execution_sets). Database errors reach the caller unchanged: a stored id, a
// second (instance, sequence_no), a second active set of one instance, an unknown instance.
class IExecutionSetsRepository {
public:
    virtual ~IExecutionSetsRepository() = default;

    virtual void Insert(const ExecutionSetRecord& record, std::stop_token token = {}) = 0;
    // Sets the 13 mutable columns from the record; strategy_instance_id, sequence_no and
    // created_at never change. An unknown id changes nothing and throws RecordNotFoundException:
    // a set its writer believes stored is not, and its new status would be lost in silence.
    virtual void Update(const ExecutionSetRecord& record, std::stop_token token = {}) = 0;
    virtual std::optional<ExecutionSetRecord> GetById(std::string_view id, std::stop_token token = {}) = 0;
    // By sequence_no ascending.
    virtual std::vector<ExecutionSetRecord> ListByInstance(std::string_view strategyInstanceId,
                                                           std::stop_token token = {}) = 0;
    // The highest-numbered set whose status is not Closed, Failed, Cancelled or ManualIntervention.
    virtual std::optional<ExecutionSetRecord> GetActiveByInstance(std::string_view strategyInstanceId,
                                                                  std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::State::Repositories
