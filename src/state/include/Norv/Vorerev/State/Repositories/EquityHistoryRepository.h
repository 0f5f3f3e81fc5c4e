#pragma once

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/Repositories/IEquityHistoryRepository.h"

#include <memory>
#include <string_view>

namespace Norv::Vorerev::State::Repositories {

class EquityHistoryRepository final : public IEquityHistoryRepository {
public:
    explicit EquityHistoryRepository(std::shared_ptr<IStateDb> db);

    void InsertSnapshot(const EquitySnapshot& snapshot, std::stop_token token = {}) override;
    void OpenInterval(const ConnectionInterval& interval, std::stop_token token = {}) override;
    void CloseInterval(std::string_view intervalId, Norv::Base::Instant endedAt, std::stop_token token = {}) override;
    std::optional<ConnectionInterval> GetOpenInterval(std::string_view accountId, std::stop_token token = {}) override;
    std::optional<Norv::Base::Instant> GetLastSampleTime(std::string_view accountId, std::stop_token token = {}) override;
    // Balance and margin of a bucket come from its latest sample inside the range.
    EquityHistorySeries QueryRange(std::string_view accountId, Norv::Base::Instant rangeStart,
                                   Norv::Base::Instant rangeEnd, std::stop_token token = {}) override;
    void PurgeOlderThan(Norv::Base::Instant cutoff, std::stop_token token = {}) override;

    // Bucket size in seconds for a range of the given length (bounds inclusive): up to 1 h 0 (raw),
    // up to 4 h 60, up to 1 day 300, up to 7 days 1800, beyond 3600.
    static int ChooseBucketSeconds(Norv::Base::TimeSpan rangeLength) noexcept;
    // Exactly "yyyy-MM-dd HH:mm:ss" as a UTC time; FormatException otherwise.
    static Norv::Base::Instant ParseSqliteDatetime(std::string_view text);
    // Exact stored name; StateException "Unsupported connection_intervals.state value '...'." otherwise.
    static ConnectionIntervalState ParseIntervalState(std::string_view text);

private:
    std::shared_ptr<IStateDb> m_db;
};

} // namespace Norv::Vorerev::State::Repositories
