#pragma once

#include "Norv/Base/Decimal.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// The outcome of checking an order before placing it.
struct BrokerOrderPreflightResult {
    bool IsAllowed = false;
    std::optional<std::string> Message{};
    std::optional<Base::Decimal> RequiredMargin{};
    std::optional<Base::Decimal> FreeMargin{};

    // ArgumentNullException for an absent message, ArgumentException for a blank one (both "message").
    static BrokerOrderPreflightResult Rejected(std::optional<std::string> message,
                                               std::optional<Base::Decimal> requiredMargin = std::nullopt,
                                               std::optional<Base::Decimal> freeMargin = std::nullopt);

    std::string ToString() const;

    friend bool operator==(const BrokerOrderPreflightResult&, const BrokerOrderPreflightResult&) = default;
    friend std::ostream& operator<<(std::ostream& out, const BrokerOrderPreflightResult& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
