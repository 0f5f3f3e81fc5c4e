#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// One recorded value of the basis history. The strategy records the tick's jump metric here;
// the member keeps its historical name.
struct BasisHistorySample {
    Norv::Base::Decimal CandidateBasisPoints;
    Norv::Base::Instant Time;  // quote time the value belongs to

    bool operator==(const BasisHistorySample&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const BasisHistorySample& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
