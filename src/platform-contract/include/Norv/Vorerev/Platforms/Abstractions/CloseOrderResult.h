#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderStatus.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// The outcome of closing an order. Closed and PartiallyClosed always carry the closed volume
// and the close price.
struct CloseOrderResult {
    CloseOrderStatus Status = CloseOrderStatus::Closed;
    Base::Instant OccurredAt{};
    std::optional<Base::Decimal> ClosedVolume{};
    std::optional<Base::Decimal> ClosePrice{};
    std::optional<Base::Decimal> Profit{};
    std::optional<std::string> Message{};
    std::optional<Base::Decimal> Commission{};
    std::optional<Base::Decimal> Swap{};

    static CloseOrderResult Closed(Base::Decimal closedVolume, Base::Decimal closePrice,
                                   std::optional<Base::Decimal> profit, Base::Instant occurredAt,
                                   std::optional<Base::Decimal> commission = std::nullopt,
                                   std::optional<Base::Decimal> swap = std::nullopt);
    static CloseOrderResult PartiallyClosed(Base::Decimal closedVolume, Base::Decimal closePrice,
                                            std::optional<Base::Decimal> profit, Base::Instant occurredAt,
                                            std::optional<Base::Decimal> commission = std::nullopt,
                                            std::optional<Base::Decimal> swap = std::nullopt);
    // ArgumentNullException for an absent message, ArgumentException for a blank one (both "message").
    static CloseOrderResult Rejected(std::optional<std::string> message, Base::Instant occurredAt);
    static CloseOrderResult Timeout(Base::Instant occurredAt);
    static CloseOrderResult OrderNotFound(Base::Instant occurredAt);
    static CloseOrderResult Disconnected(Base::Instant occurredAt);
    // The message, when given, says what broke; it may be absent.
    static CloseOrderResult Unknown(std::optional<std::string> message, Base::Instant occurredAt);

    std::string ToString() const;

    friend bool operator==(const CloseOrderResult&, const CloseOrderResult&) = default;
    friend std::ostream& operator<<(std::ostream& out, const CloseOrderResult& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
