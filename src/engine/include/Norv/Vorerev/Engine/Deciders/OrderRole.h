/*
 * Identifies which of three legs an order is and gives each a text for output.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// The leg an order plays in its execution set.
enum class OrderRole : std::int32_t {
    // Values start at 1, so a value-initialised OrderRole{} is 0 and names no leg.
    A = 1,
    B = 2,
    C = 3,
};

inline constexpr auto OrderRoleNames = Core::MakeEnumNames<OrderRole>({
    {OrderRole::A, "A"},
    {OrderRole::B, "B"},
    {OrderRole::C, "C"},
});

constexpr const auto& NameTable(OrderRole) noexcept { return OrderRoleNames; }
inline std::string ToString(OrderRole value) { return OrderRoleNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, OrderRole value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
