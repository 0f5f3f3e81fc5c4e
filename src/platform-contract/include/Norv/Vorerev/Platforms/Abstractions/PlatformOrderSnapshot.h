#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Core/Symbol.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderCloseReason.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderType.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// One order as the platform lists it.
struct PlatformOrderSnapshot {
    Core::OrderId OrderId{};
    Core::Symbol Symbol{};
    OrderSide Side = OrderSide::Buy;
    OrderType Type = OrderType::Market;
    Base::Decimal Volume{};
    Base::Decimal OpenPrice{};
    Base::Instant OpenedAt{};
    std::optional<Base::Decimal> ClosePrice{};
    std::optional<Base::Instant> ClosedAt{};
    // Current or realised profit.
    std::optional<Base::Decimal> Profit{};
    std::optional<OrderCloseReason> CloseReason{};
    // How far the broker's clock ran ahead of the program's when the list was read (behind:
    // negative); none when not measured. The times above are the broker's own.
    std::optional<Base::TimeSpan> BrokerClockAhead{};
    // The least it ran ahead over the last minutes (BrokerClockMemory), for a stamp of before a
    // change of the broker's clock (MayFollowSend).
    std::optional<Base::TimeSpan> BrokerClockLeastAhead{};

    std::string ToString() const;

    friend bool operator==(const PlatformOrderSnapshot&, const PlatformOrderSnapshot&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PlatformOrderSnapshot& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
