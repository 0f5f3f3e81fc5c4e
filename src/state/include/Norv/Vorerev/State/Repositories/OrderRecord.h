/*
 * Holds one order as a plain value that is written and read as a whole. Because an upsert replaces
 * the mutable columns with what the record carries, a caller that changes one figure should start
 * from the stored record.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/Symbol.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::State::Repositories {

// One row of orders. Role, side and status are stored as given.
struct OrderRecord {
    std::string Id;
    std::string ExecutionSetId;
    std::string StrategyInstanceId;
    Norv::Vorerev::Core::AccountId AccountId;
    std::string Role;
    // Absent on an OpenFailed order, it marks a send the broker may still carry out late.
    std::optional<std::string> PlatformOrderId;
    // No two orders of one instance may share it.
    std::optional<std::string> ClientOrderId;
    Norv::Vorerev::Core::Symbol Symbol;
    std::string Side;
    Norv::Base::Decimal RequestedVolume;
    std::optional<Norv::Base::Decimal> FilledVolume;
    std::optional<Norv::Base::Decimal> RequestedPrice;
    // An absent value is written as NULL: upserting a record without it erases a price stored
    // earlier.
    std::optional<Norv::Base::Decimal> FilledPrice;
    std::optional<Norv::Base::Decimal> ClosePrice;
    std::optional<Norv::Base::Decimal> TakeProfit;
    std::optional<Norv::Base::Decimal> StopLoss;
    // Any text but Closed and OpenFailed means the order may still hold a position at its broker.
    std::string Status;
    std::optional<std::string> FailureCode;
    std::optional<std::string> FailureMessage;
    std::optional<Norv::Base::Instant> OpenedAt;
    std::optional<Norv::Base::Instant> ClosedAt;
    Norv::Base::Instant CreatedAt;
    Norv::Base::Instant UpdatedAt;
    std::optional<Norv::Base::Decimal> Profit;
    std::optional<Norv::Base::Decimal> Commission;
    std::optional<Norv::Base::Decimal> Swap;
    // What closes took off so far (parts of a close); absent before the first.
    std::optional<Norv::Base::Decimal> ClosedVolume;

    std::string ToString() const;

    friend bool operator==(const OrderRecord&, const OrderRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const OrderRecord& r) { return out << r.ToString(); }
};

} // namespace Norv::Vorerev::State::Repositories
