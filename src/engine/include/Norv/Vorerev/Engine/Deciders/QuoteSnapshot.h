#pragma once

#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// The latest quote of each leg's account at one moment.
struct QuoteSnapshot {
    Platforms::Abstractions::QuoteTick AccountA;
    Platforms::Abstractions::QuoteTick AccountB;

    bool operator==(const QuoteSnapshot&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const QuoteSnapshot& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Engine
