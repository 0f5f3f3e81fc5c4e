/*
 * Pairs the verdict on an order with the margin figures behind it, as a plain value that can be
 * compared and logged.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Mt4 {

// The outcome of the broker-side checks of one order.
struct Mt4OrderPreflightResult {
    // Starts as false, so a result that nobody filled in refuses the order.
    bool IsAllowed = false;
    std::optional<std::string> ErrorMessage{};
    Base::Instant OccurredAt{};
    // Account currency.
    std::optional<Base::Decimal> RequiredMargin{};
    // Empty means no figure was given, which differs from a margin of zero.
    std::optional<Base::Decimal> FreeMargin{};

    std::string ToString() const;

    friend bool operator==(const Mt4OrderPreflightResult&, const Mt4OrderPreflightResult&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Mt4OrderPreflightResult& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Mt4
