#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Core/Symbol.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderCloseReason.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEventKind.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Something that happened to an order at the broker, as the adapter reports it.
struct OrderEvent {
    Core::OrderId OrderId{};
    OrderEventKind Kind = OrderEventKind::Submitted;
    Base::Instant OccurredAt{};
    std::optional<Core::Symbol> Symbol{};
    std::optional<OrderSide> Side{};
    std::optional<Base::Decimal> Volume{};
    // Volume filled, on fill events.
    std::optional<Base::Decimal> FilledVolume{};
    // The fill price, or on a close the close price.
    std::optional<Base::Decimal> Price{};
    std::optional<Base::Decimal> Profit{};
    std::optional<Base::Decimal> Commission{};
    std::optional<Base::Decimal> Swap{};
    // Why the order was closed, on a close.
    std::optional<OrderCloseReason> Reason{};
    std::optional<std::string> Message{};

    std::string ToString() const;

    friend bool operator==(const OrderEvent&, const OrderEvent&) = default;
    friend std::ostream& operator<<(std::ostream& out, const OrderEvent& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
