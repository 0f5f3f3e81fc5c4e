#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/Symbol.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// One quote of one symbol. Equal across offsets for the same instant and across decimal scales.
struct QuoteTick {
    Core::Symbol Symbol{};
    Base::Decimal Bid{};
    Base::Decimal Ask{};
    // Stamped by the platform object (its local receive time).
    Base::Instant Time{};

    std::string ToString() const;

    friend bool operator==(const QuoteTick&, const QuoteTick&) = default;
    friend std::ostream& operator<<(std::ostream& out, const QuoteTick& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
