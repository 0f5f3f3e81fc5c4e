#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/State/Repositories/EquityHistoryRecords.h"

#include <optional>
#include <stop_token>
#include <string_view>

namespace Norv::Vorerev::State::Repositories {

// Per-account equity samples and connection intervals. Database errors reach the caller unchanged.
class IEquityHistoryRepository {
public:
    virtual ~IEquityHistoryRepository() = default;

    // A sample whose account and time equal a stored one's is dropped silently.
    virtual void InsertSnapshot(const EquitySnapshot& snapshot, std::stop_token token = {}) = 0;
    virtual void OpenInterval(const ConnectionInterval& interval, std::stop_token token = {}) = 0;
    // Ends the interval if it is still open; a closed or unknown one is left as it is.
    virtual void CloseInterval(std::string_view intervalId, Norv::Base::Instant endedAt, std::stop_token token = {}) = 0;
    // The open interval of the account that started last.
    virtual std::optional<ConnectionInterval> GetOpenInterval(std::string_view accountId, std::stop_token token = {}) = 0;
    virtual std::optional<Norv::Base::Instant> GetLastSampleTime(std::string_view accountId, std::stop_token token = {}) = 0;
    // Points of [rangeStart, rangeEnd), raw up to one hour and bucketed beyond (see ChooseBucketSeconds),
    // and the intervals that overlap the range.
    virtual EquityHistorySeries QueryRange(std::string_view accountId, Norv::Base::Instant rangeStart,
                                           Norv::Base::Instant rangeEnd, std::stop_token token = {}) = 0;
    // Deletes samples and closed intervals before the cutoff and clamps intervals that straddle it,
    // in one transaction: on failure nothing is purged.
    virtual void PurgeOlderThan(Norv::Base::Instant cutoff, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::State::Repositories
