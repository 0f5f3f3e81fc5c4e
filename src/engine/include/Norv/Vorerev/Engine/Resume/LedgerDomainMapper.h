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

    // Any stored row of leg A or B as the strategy's leg, its status as stored (a text naming no
    // status is Unknown: nothing says the order ended). None for a row of another role or side.
    static std::optional<HedgingLeg> MapStoredLeg(const State::Repositories::OrderRecord& order);
};

} // namespace Norv::Vorerev::Engine
