#pragma once

#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingExecutionSet.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingLeg.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetRecord.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <optional>
#include <span>
#include <string>

namespace Norv::Vorerev::Engine {

// Turns the stored active set of a CleanIntact instance back into the strategy's set. Strict:
// any mismatch is an InvalidOperationException, which aborts the reattach.
class LedgerDomainMapper {
public:
    LedgerDomainMapper() = delete;

    // ArgumentException ("expectedAccountAId"/"expectedAccountBId") for a missing or empty id.
    static HedgingExecutionSet MapActiveHedgingSet(const State::Repositories::ExecutionSetRecord& set,
                                                   std::span<const State::Repositories::OrderRecord> setOrders,
                                                   const std::optional<std::string>& expectedAccountAId,
                                                   const std::optional<std::string>& expectedAccountBId);

    static HedgingLeg MapRequiredLeg(const State::Repositories::ExecutionSetRecord& set,
                                     std::span<const State::Repositories::OrderRecord> setOrders, OrderRole role,
                                     const std::string& expectedAccountId);
};

} // namespace Norv::Vorerev::Engine
