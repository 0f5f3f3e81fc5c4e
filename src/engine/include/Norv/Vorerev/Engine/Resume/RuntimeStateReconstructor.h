#pragma once

#include "Norv/Vorerev/Engine/Resume/BrokerOpenOrders.h"
#include "Norv/Vorerev/Engine/Resume/ReconstructedRuntimeState.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetRecord.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"

#include <cstdint>
#include <functional>
#include <optional>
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

    // The broker's record of an order's closes (Abs::IPlatformApi::QueryClosedOrder): none when
    // the broker holds no close of it; throws when it could not be read.
    using ClosedOrderReader = std::function<std::optional<Platforms::Abstractions::CloseOrderResult>(
        const State::Repositories::OrderRecord&)>;

    // Every order the ledger holds open with a ticket is read back before anything resumes: each
    // one its account's open orders (as queried) no longer list is returned booked Closed with the
    // figures of its broker's record, closed as of `readAt` unless the row says when, for the
    // caller to store before it reconstructs. One whose record could not be read stays as it is
    // (the next start reads it again); one whose broker keeps no record is booked without figures,
    // as none exist. An order still listed, one without a ticket and one on an account that could
    // not be queried are left as they are.
    static std::vector<State::Repositories::OrderRecord> CloseOrdersGoneAtBroker(
        std::span<const State::Repositories::OrderRecord> orders, std::span<const BrokerOpenOrders> brokerOpenOrders,
        Norv::Base::Instant readAt, const ClosedOrderReader& readClosed);
};

} // namespace Norv::Vorerev::Engine
