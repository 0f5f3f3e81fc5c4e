/*
 * Defines the two order sides and their text form, which strings and streams both take from the
 * same table.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Side of an order.
enum class OrderSide : int {
    // Zero and the default in OrderSubmitRequest and PlatformOrderSnapshot, so a side left unset
    // reads as Buy.
    Buy = 0,
    Sell = 1,
};

inline constexpr auto OrderSideNames = Core::MakeEnumNames<OrderSide>({
    {OrderSide::Buy, "Buy"},
    {OrderSide::Sell, "Sell"},
});

constexpr const auto& NameTable(OrderSide) noexcept { return OrderSideNames; }
inline std::string ToString(OrderSide value) { return OrderSideNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, OrderSide value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Platforms::Abstractions
