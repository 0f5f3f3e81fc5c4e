#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Mt4 {

// One quote as the adapter hands it to quote subscribers.
struct Mt4QuoteFrame {
    // Exactly as the library reported it.
    std::string Symbol;
    Base::Decimal Bid{};
    Base::Decimal Ask{};
    // The server's quote time, UTC.
    Base::Instant Time{};

    std::string ToString() const;

    friend bool operator==(const Mt4QuoteFrame&, const Mt4QuoteFrame&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Mt4QuoteFrame& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Mt4
