#pragma once

#include "Norv/Base/Decimal.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Core::MarketData {

// One balance of the start-up payload (the payload's list is always empty today).
struct MarketBalance {
    std::string Asset{};
    Norv::Base::Decimal Amount{};

    std::string ToString() const;

    friend bool operator==(const MarketBalance&, const MarketBalance&) = default;
    friend std::ostream& operator<<(std::ostream& out, const MarketBalance& balance) {
        return out << balance.ToString();
    }
};

} // namespace Norv::Vorerev::Core::MarketData
