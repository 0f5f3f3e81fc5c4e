#pragma once

#include "Norv/Base/Decimal.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Core {

// An amount in a currency. Equal when the amounts are numerically equal (10 == 10.00) and the
// currency codes are ordinally equal ("USD" != "usd").
struct Money {
    Norv::Base::Decimal Amount{};
    // Never blank in a constructed value; empty only in a default-initialised one.
    std::string Ccy{};

    Money() = default;
    // ArgumentException "Currency is required." (parameter "ccy") for a blank currency.
    Money(Norv::Base::Decimal amount, std::string ccy);

    std::string ToString() const;
    std::size_t Hash() const noexcept;

    friend bool operator==(const Money&, const Money&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Money& money) { return out << money.ToString(); }
};

} // namespace Norv::Vorerev::Core

template<>
struct std::hash<Norv::Vorerev::Core::Money> {
    std::size_t operator()(const Norv::Vorerev::Core::Money& money) const noexcept { return money.Hash(); }
};
