/*
 * Describes one order as a plain value that serves both adapter steps: PreflightOrder and
 * OrderSend take it by const reference, so the same request can be checked and then sent. Equality
 * covers all fields, so two otherwise equal requests with different RequestedAt values are not
 * equal.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/Symbol.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderType.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Mt4 {

// An order to preflight or send.
struct Mt4OrderSubmitRequest {
    Core::Symbol Symbol{};
    // Side and Type default to a market buy, so set both explicitly: a forgotten one looks like a
    // real choice.
    Abstractions::OrderSide Side = Abstractions::OrderSide::Buy;
    // Lots.
    Base::Decimal Volume{};
    Abstractions::OrderType Type = Abstractions::OrderType::Market;
    std::optional<Base::Decimal> Price{};
    std::optional<Base::Decimal> StopLoss{};
    std::optional<Base::Decimal> TakeProfit{};
    // 100 when absent.
    std::optional<std::int32_t> MaxSlippagePoints{};
    // Carried, never sent to the broker.
    std::optional<std::string> Comment{};
    std::optional<std::string> ClientOrderId{};
    // Also the OccurredAt of every preflight result.
    Base::Instant RequestedAt{};

    std::string ToString() const;

    friend bool operator==(const Mt4OrderSubmitRequest&, const Mt4OrderSubmitRequest&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Mt4OrderSubmitRequest& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Mt4
