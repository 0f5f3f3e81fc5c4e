#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderSubmitStatus.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// The outcome of placing an order. A submitted order is built member by member by the adapter;
// the failures come from the factories, which insist on an explanation.
struct BrokerOrderSubmitResult {
    BrokerOrderSubmitStatus Status = BrokerOrderSubmitStatus::Submitted;
    std::optional<Core::OrderId> OrderId{};
    Base::Instant OccurredAt{};
    std::optional<std::string> Message{};
    std::optional<Base::Decimal> FilledVolume{};
    std::optional<Base::Decimal> FilledPrice{};
    std::optional<Base::Instant> FilledAt{};

    // ArgumentNullException for an absent message, ArgumentException for a blank one (both "message").
    static BrokerOrderSubmitResult Rejected(std::optional<std::string> message, Base::Instant occurredAt);
    static BrokerOrderSubmitResult Unknown(std::optional<std::string> message, Base::Instant occurredAt);

    std::string ToString() const;

    friend bool operator==(const BrokerOrderSubmitResult&, const BrokerOrderSubmitResult&) = default;
    friend std::ostream& operator<<(std::ostream& out, const BrokerOrderSubmitResult& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
