#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/EnumNames.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Vorerev::State::Repositories {

// The state of an account during one connection interval, stored by member name.
enum class ConnectionIntervalState {
    Connected = 0,
    Disconnected = 1,
    Unknown = 2,
};

inline constexpr auto ConnectionIntervalStateNames = Norv::Vorerev::Core::MakeEnumNames<ConnectionIntervalState>({
    {ConnectionIntervalState::Connected, "Connected"},
    {ConnectionIntervalState::Disconnected, "Disconnected"},
    {ConnectionIntervalState::Unknown, "Unknown"},
});

constexpr const auto& NameTable(ConnectionIntervalState) noexcept { return ConnectionIntervalStateNames; }

// One sample of an account's money figures (equity_snapshots).
struct EquitySnapshot {
    std::string AccountId;
    Norv::Base::Instant RecordedAt;
    Norv::Base::Decimal Equity;
    Norv::Base::Decimal Balance;
    Norv::Base::Decimal Margin;
    Norv::Base::Decimal FreeMargin;
    Norv::Base::Decimal FloatingPnl;

    std::string ToString() const;

    friend bool operator==(const EquitySnapshot&, const EquitySnapshot&) = default;
    friend std::ostream& operator<<(std::ostream& out, const EquitySnapshot& r) { return out << r.ToString(); }
};

// A stretch of time an account spent in one connection state (connection_intervals); open
// while EndedAt is absent.
struct ConnectionInterval {
    std::string Id;
    std::string AccountId;
    Norv::Base::Instant StartedAt;
    std::optional<Norv::Base::Instant> EndedAt;
    ConnectionIntervalState State = ConnectionIntervalState::Unknown;
    std::optional<std::string> Reason;

    std::string ToString() const;

    friend bool operator==(const ConnectionInterval&, const ConnectionInterval&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ConnectionInterval& r) { return out << r.ToString(); }
};

// One point of a queried series: a raw sample, or the aggregate of one bucket starting at BucketAt.
struct EquitySnapshotPoint {
    Norv::Base::Instant BucketAt;
    Norv::Base::Decimal Equity;
    Norv::Base::Decimal Balance;
    Norv::Base::Decimal Margin;
    Norv::Base::Decimal FreeMargin;
    Norv::Base::Decimal FloatingPnl;

    std::string ToString() const;

    friend bool operator==(const EquitySnapshotPoint&, const EquitySnapshotPoint&) = default;
    friend std::ostream& operator<<(std::ostream& out, const EquitySnapshotPoint& r) { return out << r.ToString(); }
};

// The answer to a range query: points ascending in time, intervals ascending by start, and the
// range as asked.
struct EquityHistorySeries {
    std::vector<EquitySnapshotPoint> Snapshots;
    std::vector<ConnectionInterval> Intervals;
    Norv::Base::Instant RangeStart;
    Norv::Base::Instant RangeEnd;

    std::string ToString() const;

    friend bool operator==(const EquityHistorySeries&, const EquityHistorySeries&) = default;
    friend std::ostream& operator<<(std::ostream& out, const EquityHistorySeries& r) { return out << r.ToString(); }
};

} // namespace Norv::Vorerev::State::Repositories
