#pragma once

#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformOrderSnapshot.h"

#include <ostream>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine {

// The open orders one broker account reported; only accounts that could be queried have one.
struct BrokerOpenOrders {
    Core::AccountId AccountId;
    std::vector<Platforms::Abstractions::PlatformOrderSnapshot> Orders;

    bool operator==(const BrokerOpenOrders&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const BrokerOpenOrders& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Engine
