#pragma once

#include "Norv/Vorerev/App/Figure.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services {

// The final figures of an instance, counted from the ledger.
struct PersistedAggregate {
    std::int32_t Filled = 0;             // execution sets in "Closed"
    // The closed legs' profit, commission and swap: not read while the orders' read failed or a
    // closed leg's profit is not in the ledger; a known zero when nothing is booked yet.
    Figure RealizedPnl;
    bool HasOpenExposure = false;        // some order in an open status

    std::string ToString() const;
    friend bool operator==(const PersistedAggregate&, const PersistedAggregate&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PersistedAggregate& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::App::Services
