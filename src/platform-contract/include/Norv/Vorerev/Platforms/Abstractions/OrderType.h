/*
 * Defines the order types and the table from which their text is read.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Market or pending order type.
enum class OrderType : int {
    // The default type of a submit request, and the one that leaves its Price absent; the other
    // three are pending types and need an entry price.
    Market = 0,
    Limit = 1,
    Stop = 2,
    StopLimit = 3,
};

inline constexpr auto OrderTypeNames = Core::MakeEnumNames<OrderType>({
    {OrderType::Market, "Market"},
    {OrderType::Limit, "Limit"},
    {OrderType::Stop, "Stop"},
    {OrderType::StopLimit, "StopLimit"},
});

constexpr const auto& NameTable(OrderType) noexcept { return OrderTypeNames; }
inline std::string ToString(OrderType value) { return OrderTypeNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, OrderType value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Platforms::Abstractions
