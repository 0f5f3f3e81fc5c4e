/*
 * Stores strategy instance rows and reads them back through an IStateDb that the repository shares
 * with whoever else holds the pointer. Insert takes a whole StrategyInstanceRecord, while the two
 * updates take an id and single values, so a caller can move an instance on without first loading
 * its row.
 */
#pragma once

#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <memory>

namespace Norv::Vorerev::State::Repositories {

class StrategyInstancesRepository final : public IStrategyInstancesRepository {
public:
    explicit StrategyInstancesRepository(std::shared_ptr<IStateDb> db);

    void Insert(const StrategyInstanceRecord& record, std::stop_token token = {}) override;
    void UpdateStatus(std::string_view id, std::string_view status, Norv::Base::Instant changedAt,
                      std::optional<Norv::Base::Instant> startedAt, std::optional<Norv::Base::Instant> endedAt,
                      std::optional<std::string> endReason, std::stop_token token = {}) override;
    // Takes the same parameters as UpdateStatus, in the same order. startedAt and endedAt have one
    // type and stand side by side, so the compiler does not notice them swapped.
    void UpdateLayeredState(std::string_view id, std::string_view status, Norv::Base::Instant changedAt,
                            std::optional<Norv::Base::Instant> startedAt, std::optional<Norv::Base::Instant> endedAt,
                            std::optional<std::string> endReason, std::stop_token token = {}) override;
    std::optional<StrategyInstanceRecord> GetById(std::string_view id, std::stop_token token = {}) override;
    std::vector<StrategyInstanceRecord> ListActive(std::stop_token token = {}) override;
    std::optional<std::string> GetMaxIdMatching(std::string_view idPrefix, std::stop_token token = {}) override;
    std::vector<StrategyInstanceRecord> ListRecent(int limit, std::stop_token token = {}) override;

private:
    std::shared_ptr<IStateDb> m_db;
};

} // namespace Norv::Vorerev::State::Repositories
