#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Mt4 {

// The outcome of one send.
struct Mt4OrderSubmitResult {
    // The broker holds the order.
    bool Submitted = false;
    // The ticket in invariant decimal digits.
    std::optional<std::string> BrokerOrderId{};
    std::optional<std::string> ErrorMessage{};
    // The outcome is unknown: the send outlasted its time-out and no matching order was found, or
    // the link failed while the request was out.
    bool IsTimeout = false;
    Base::Instant OccurredAt{};
    std::optional<Base::Decimal> FilledVolume{};
    std::optional<Base::Decimal> FilledPrice{};
    std::optional<Base::Instant> FilledAt{};

    std::string ToString() const;

    friend bool operator==(const Mt4OrderSubmitResult&, const Mt4OrderSubmitResult&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Mt4OrderSubmitResult& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Mt4
