#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/Symbol.h"
#include "Norv/Vorerev/Platforms/Abstractions/OpenOptions.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderType.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// A new order as the engine asks for it.
struct OrderSubmitRequest {
    Core::Symbol Symbol{};
    OrderSide Side = OrderSide::Buy;
    Base::Decimal Volume{};
    OrderType Type = OrderType::Market;
    // Pending orders need an entry price; a market order leaves it absent.
    std::optional<Base::Decimal> Price{};
    std::optional<Base::Decimal> StopLoss{};
    std::optional<Base::Decimal> TakeProfit{};
    std::optional<OpenOptions> Options{};
    // The command executor fills an absent value with its clock's time.
    std::optional<Base::Instant> RequestedAt{};

    std::string ToString() const;

    friend bool operator==(const OrderSubmitRequest&, const OrderSubmitRequest&) = default;
    friend std::ostream& operator<<(std::ostream& out, const OrderSubmitRequest& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
