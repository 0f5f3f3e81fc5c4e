#pragma once

#include "Norv/Base/Decimal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace Norv::Vorerev::Engine {

// The product traded by the legs and its price scale.
struct InstrumentConfig {
    std::string NormalizedSymbol;   // account-independent product name ("XAUUSD")
    Norv::Base::Decimal PointSize;  // price of one point, above 0
    std::int32_t Digits = 0;        // decimals of the product's prices

    static constexpr std::string_view TypeName = "InstrumentConfig";
    static constexpr std::string_view MemberNames[] = {"NormalizedSymbol", "PointSize", "Digits"};
    auto Tie() const noexcept { return std::tie(NormalizedSymbol, PointSize, Digits); }

    bool operator==(const InstrumentConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
