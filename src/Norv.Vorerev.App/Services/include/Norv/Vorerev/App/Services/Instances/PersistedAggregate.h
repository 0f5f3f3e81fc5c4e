#pragma once

#include "Norv/Base/Decimal.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services {

// The final figures of an instance, counted from the ledger.
struct PersistedAggregate {
    std::int32_t Filled = 0;             // execution sets in "Closed"
    Norv::Base::Decimal RealizedPnl;     // the closed legs' profit, commission and swap
    bool IsRealizedPnlKnown = true;      // false while a closed leg's profit is not in the ledger
    bool HasOpenExposure = false;        // some order in an open status

    std::string ToString() const;
    friend bool operator==(const PersistedAggregate&, const PersistedAggregate&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PersistedAggregate& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::App::Services
