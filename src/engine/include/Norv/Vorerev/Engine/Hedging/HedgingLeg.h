#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// The order of leg A or B of an execution set, as the strategy knows it. A value: a change is a
// changed copy. Amounts are kept exactly as reported, never rounded.
struct HedgingLeg {
    OrderRole Role{};
    std::string AccountId;  // the bound account's id from the configuration
    std::string Symbol;     // the broker symbol traded
    Platforms::Abstractions::OrderSide Side{};
    Norv::Base::Decimal RequestedVolume;
    std::optional<Core::OrderId> PlatformOrderId;  // the broker ticket, once known
    std::optional<Norv::Base::Decimal> FilledVolume;
    std::optional<Norv::Base::Decimal> FilledPrice;
    OrderStatus Status{};  // moved only through OrderFsm
    Norv::Base::Instant CreatedAt;
    std::int32_t CloseAttempts = 0;
    std::optional<Norv::Base::Decimal> RequestedPrice;
    std::optional<Norv::Base::Decimal> ClosePrice;
    std::optional<Norv::Base::Decimal> Profit;
    std::optional<Norv::Base::Decimal> Commission;
    std::optional<Norv::Base::Decimal> Swap;
    std::optional<Norv::Base::Instant> OpenedAt;
    std::optional<Norv::Base::Instant> ClosedAt;
    // The broker's refusal of the send: its kind and its own text, kept on the order's row.
    std::optional<std::string> FailureCode;
    std::optional<std::string> FailureMessage;
    std::optional<Norv::Base::Decimal> LiveProfit;  // the broker's latest floating mark; never stored
    // What partial closes took off the position so far; its figures are the summed Profit,
    // Commission and Swap above. Not stored: after a restart the next close takes the rest.
    std::optional<Norv::Base::Decimal> ClosedVolume;

    bool operator==(const HedgingLeg&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const HedgingLeg& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Engine
