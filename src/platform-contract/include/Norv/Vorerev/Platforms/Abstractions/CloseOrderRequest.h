#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/OrderId.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Close an open order, wholly or partly.
struct CloseOrderRequest {
    Core::OrderId OrderId{};
    // Absent closes the whole order.
    std::optional<Base::Decimal> Volume{};
    std::optional<std::int32_t> MaxSlippagePoints{};
    std::optional<Base::Instant> RequestedAt{};
    // Close at the market price; independent of Volume.
    bool Market = false;

    std::string ToString() const;

    friend bool operator==(const CloseOrderRequest&, const CloseOrderRequest&) = default;
    friend std::ostream& operator<<(std::ostream& out, const CloseOrderRequest& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
