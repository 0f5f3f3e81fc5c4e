#pragma once

#include "Norv/Base/Instant.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::State::Repositories {

// What a caller appends to the strategy ledger.
struct StrategyEventAppend {
    std::string StrategyInstanceId;
    std::optional<std::string> ExecutionSetId;
    std::optional<std::string> OrderId;
    Norv::Base::Instant OccurredAt;
    std::string Kind;
    // "Trace", "Debug", "Information", "Warning", "Error" or "Critical"; the schema rejects others.
    std::string Level;
    std::optional<std::string> PayloadJson;

    std::string ToString() const;

    friend bool operator==(const StrategyEventAppend&, const StrategyEventAppend&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StrategyEventAppend& r) { return out << r.ToString(); }
};

// One stored event; Id and Seq were assigned by the database.
struct StrategyEventRecord {
    std::int64_t Id = 0;
    std::string StrategyInstanceId;
    std::optional<std::string> ExecutionSetId;
    std::optional<std::string> OrderId;
    std::int64_t Seq = 0;
    Norv::Base::Instant OccurredAt;
    std::string Kind;
    std::string Level;
    std::optional<std::string> PayloadJson;

    std::string ToString() const;

    friend bool operator==(const StrategyEventRecord&, const StrategyEventRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StrategyEventRecord& r) { return out << r.ToString(); }
};

} // namespace Norv::Vorerev::State::Repositories
