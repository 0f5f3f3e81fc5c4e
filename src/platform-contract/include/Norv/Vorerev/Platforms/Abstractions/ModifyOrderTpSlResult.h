#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlStatus.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// The outcome of changing an order's take-profit and stop-loss. An applied change is built
// member by member by the adapter; every other outcome comes from a factory.
struct ModifyOrderTpSlResult {
    ModifyOrderTpSlStatus Status = ModifyOrderTpSlStatus::Applied;
    Base::Instant OccurredAt{};
    std::optional<std::string> Message{};
    std::optional<Base::Decimal> AppliedTakeProfit{};
    std::optional<Base::Decimal> AppliedStopLoss{};

    // ArgumentNullException for an absent message, ArgumentException for a blank one (both "message").
    static ModifyOrderTpSlResult Rejected(std::optional<std::string> message, Base::Instant occurredAt);
    static ModifyOrderTpSlResult StopsLevelViolated(std::optional<std::string> message, Base::Instant occurredAt);
    static ModifyOrderTpSlResult Timeout(Base::Instant occurredAt);
    static ModifyOrderTpSlResult OrderNotFound(Base::Instant occurredAt);
    static ModifyOrderTpSlResult Disconnected(Base::Instant occurredAt);

    std::string ToString() const;

    friend bool operator==(const ModifyOrderTpSlResult&, const ModifyOrderTpSlResult&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ModifyOrderTpSlResult& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
