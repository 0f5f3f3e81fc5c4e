#pragma once

#include "Norv/Base/Instant.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::State::Repositories {

// One row of strategy_instances. Lifecycle and RunPhase are filled when a row is read; every
// write derives both from Status instead.
struct StrategyInstanceRecord {
    std::string Id;
    std::string TemplateId;
    std::string TypeCode;
    std::optional<std::string> DisplayName;
    std::string ConfigSnapshotJson;
    std::string Status;
    std::optional<Norv::Base::Instant> StartedAt;
    std::optional<Norv::Base::Instant> EndedAt;
    std::optional<std::string> EndReason;
    std::optional<Norv::Base::Instant> InterruptedAt;
    Norv::Base::Instant CreatedAt;
    Norv::Base::Instant UpdatedAt;
    std::string Lifecycle;
    std::optional<std::string> RunPhase;
    std::optional<int> StrategyContractVersion;

    std::string ToString() const;

    friend bool operator==(const StrategyInstanceRecord&, const StrategyInstanceRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StrategyInstanceRecord& r) { return out << r.ToString(); }
};

} // namespace Norv::Vorerev::State::Repositories
