#pragma once

#include "Norv/Vorerev/Engine/Resume/BrokerOpenOrders.h"
#include "Norv/Vorerev/Engine/Resume/ReconstructedRuntimeState.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetRecord.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include "Norv/Base/Instant.h"

#include <cstdint>
#include <span>
#include <vector>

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

    // A CloseFailed or Unknown order may still be live, so it keeps a flat instance from being
    // clean until a read of its broker settles it. This is that read: each such order with a
    // ticket that its account's open orders (as queried) no longer list is returned booked Closed
    // as of `readAt`, for the caller to store before it reconstructs. An order still listed, one
    // without a ticket and one on an account that could not be queried are left for the user.
    static std::vector<State::Repositories::OrderRecord> CloseOrdersGoneAtBroker(
        std::span<const State::Repositories::OrderRecord> orders, std::span<const BrokerOpenOrders> brokerOpenOrders,
        Norv::Base::Instant readAt);
};

} // namespace Norv::Vorerev::Engine
