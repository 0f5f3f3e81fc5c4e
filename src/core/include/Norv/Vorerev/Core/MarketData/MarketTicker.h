#pragma once

#include "Norv/Base/Decimal.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Core::MarketData {

// One market of the start-up payload (the payload's list is always empty today).
struct MarketTicker {
    std::string Symbol{};
    Norv::Base::Decimal LastPrice{};

    std::string ToString() const;

    friend bool operator==(const MarketTicker&, const MarketTicker&) = default;
    friend std::ostream& operator<<(std::ostream& out, const MarketTicker& ticker) {
        return out << ticker.ToString();
    }
};

} // namespace Norv::Vorerev::Core::MarketData
