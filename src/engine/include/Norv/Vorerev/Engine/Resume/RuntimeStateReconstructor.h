#pragma once

#include "Norv/Vorerev/Engine/Resume/BrokerOpenOrders.h"
#include "Norv/Vorerev/Engine/Resume/ReconstructedRuntimeState.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetRecord.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <cstdint>
#include <span>

namespace Norv::Vorerev::Engine {

// Decides from the stored sets and orders, against what the brokers still hold open, whether a
// stored instance can be resumed: CleanFlat (nothing open anywhere), CleanIntact (exactly one
// fully opened hedged set the brokers confirm) or Unclean with a reason. Never fails on ledger
// contents; pure, safe to call from any thread.
class RuntimeStateReconstructor {
public:
    RuntimeStateReconstructor() = delete;

    // sets in any order; orders as the orders repository lists them; one entry per queried account.
    static ReconstructedRuntimeState Reconstruct(std::span<const State::Repositories::ExecutionSetRecord> sets,
                                                 std::span<const State::Repositories::OrderRecord> orders,
                                                 std::span<const BrokerOpenOrders> brokerOpenOrders,
                                                 std::int32_t intervalSeconds);
};

} // namespace Norv::Vorerev::Engine
