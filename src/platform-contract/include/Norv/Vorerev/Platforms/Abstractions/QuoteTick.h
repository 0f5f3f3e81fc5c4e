#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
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

// A quote, and any figure worked out from it, goes stale once it is older than the quote silence
// after which the connection watchdog counts a link as dead: nothing says it is still the market.
inline constexpr Base::TimeSpan StaleFigureAge = Base::TimeSpan::FromSeconds(45);

// Age measured on the clock that stamped the figure; exactly StaleFigureAge is still fresh.
inline bool IsStaleFigure(const Base::Instant& readAt, const Base::Instant& now) {
    return now - readAt > StaleFigureAge;
}

} // namespace Norv::Vorerev::Platforms::Abstractions
