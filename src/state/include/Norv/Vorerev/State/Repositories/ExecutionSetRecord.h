/*
 * Carries one execution set as a plain value between callers and the execution sets repository.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::State::Repositories {

// One row of execution_sets. Status, direction and the quote snapshots are stored as given.
struct ExecutionSetRecord {
    std::string Id;
    std::string StrategyInstanceId;
    // Unique within one instance. It orders ListByInstance and decides which set
    // GetActiveByInstance picks; Update never changes the stored number.
    int SequenceNo = 0;
    // Any text but Closed, Failed, Cancelled or ManualIntervention counts as active, and an
    // instance may hold only one active set at a time.
    std::string Status;
    std::optional<std::string> Direction;
    std::optional<Norv::Base::Decimal> CandidateBasisPoints;
    std::optional<Norv::Base::Decimal> EntryBasisPoints;
    std::optional<Norv::Base::Decimal> ExitBasisPoints;
    std::optional<std::string> CandidateQuoteSnapshotJson;
    std::optional<std::string> EntryQuoteSnapshotJson;
    std::optional<std::string> ExitQuoteSnapshotJson;
    std::optional<std::string> FailureCode;
    std::optional<std::string> FailureMessage;
    std::optional<Norv::Base::Instant> OpenedAt;
    std::optional<Norv::Base::Instant> ClosedAt;
    Norv::Base::Instant CreatedAt;
    Norv::Base::Instant UpdatedAt;

    std::string ToString() const;

    // Compares every member, so two records that differ only in UpdatedAt are unequal.
    friend bool operator==(const ExecutionSetRecord&, const ExecutionSetRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExecutionSetRecord& r) { return out << r.ToString(); }
};

} // namespace Norv::Vorerev::State::Repositories
