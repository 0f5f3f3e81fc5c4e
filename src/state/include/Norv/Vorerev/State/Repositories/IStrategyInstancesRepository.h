#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstanceRecord.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::State::Repositories {

// Strategy instances (strategy_instances). Every write stores (lifecycle, run_phase) as
// StrategyLifecycleProjection::ToLayered(status); a status outside the 14 names is refused
// before any database work. Database errors reach the caller unchanged.
class IStrategyInstancesRepository {
public:
    virtual ~IStrategyInstancesRepository() = default;

    virtual void Insert(const StrategyInstanceRecord& record, std::stop_token token = {}) = 0;

    // Sets status, updated_at = changedAt, lifecycle and run_phase; started_at only when startedAt
    // is given (else kept); ended_at and end_reason to the given values, NULL when absent.
    // An unknown id changes nothing.
    virtual void UpdateStatus(std::string_view id, std::string_view status, Norv::Base::Instant changedAt,
                              std::optional<Norv::Base::Instant> startedAt,
                              std::optional<Norv::Base::Instant> endedAt, std::optional<std::string> endReason,
                              std::stop_token token = {}) = 0;
    // The same operation as UpdateStatus.
    virtual void UpdateLayeredState(std::string_view id, std::string_view status, Norv::Base::Instant changedAt,
                                    std::optional<Norv::Base::Instant> startedAt,
                                    std::optional<Norv::Base::Instant> endedAt, std::optional<std::string> endReason,
                                    std::stop_token token = {}) = 0;

    virtual std::optional<StrategyInstanceRecord> GetById(std::string_view id, std::stop_token token = {}) = 0;
    // Rows whose lifecycle is not "Ended", by created_at, then id.
    virtual std::vector<StrategyInstanceRecord> ListActive(std::stop_token token = {}) = 0;
    // Of the ids that begin with idPrefix (LIKE, ASCII case ignored, "_" and "%" literal), the one
    // whose rest is the largest number; ids with a non-numeric rest count only when no numeric one
    // matches, and then by text. None when nothing matches. ArgumentException naming "idPrefix"
    // for an empty prefix.
    virtual std::optional<std::string> GetMaxIdMatching(std::string_view idPrefix, std::stop_token token = {}) = 0;
    // At most limit rows, latest COALESCE(ended_at, started_at, created_at) first, ties by id
    // descending. ArgumentOutOfRangeException naming "limit" below 1.
    virtual std::vector<StrategyInstanceRecord> ListRecent(int limit, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::State::Repositories
