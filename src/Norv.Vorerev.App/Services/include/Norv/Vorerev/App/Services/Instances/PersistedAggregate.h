#pragma once

#include "Norv/Base/Decimal.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services {

// The final figures of an instance, counted from the ledger.
struct PersistedAggregate {
    std::int32_t Filled = 0;             // execution sets in "Closed"
    Norv::Base::Decimal RealizedPnl;     // Profit + Commission + Swap of every order
    bool HasOpenExposure = false;        // some order Pending, Submitted, Opened or Closing

    std::string ToString() const;
    friend bool operator==(const PersistedAggregate&, const PersistedAggregate&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PersistedAggregate& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::App::Services
