/*
 * Carries the take-profit and stop-loss wanted for one order, with the time of the request, as a
 * plain value that can be compared and printed.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/OrderId.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Change the take-profit and stop-loss of an open order.
struct ModifyOrderTpSlRequest {
    Core::OrderId OrderId{};
    std::optional<Base::Decimal> TakeProfit{};
    std::optional<Base::Decimal> StopLoss{};
    Base::Instant RequestedAt{};

    std::string ToString() const;

    // Compares all four members, so an absent level is not equal to a level of zero.
    friend bool operator==(const ModifyOrderTpSlRequest&, const ModifyOrderTpSlRequest&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ModifyOrderTpSlRequest& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
