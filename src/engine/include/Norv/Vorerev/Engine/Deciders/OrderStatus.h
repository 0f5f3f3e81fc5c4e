#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Engine {

// Lifecycle status of one leg order; the member names are the stored form.
enum class OrderStatus : std::int32_t {
    Pending = 0,
    Submitted = 1,
    Opened = 2,
    PartiallyFilled = 3,
    Closing = 4,
    Closed = 5,
    ModifyTpSlPending = 6,
    ModifyTpSlFailed = 7,
    OpenFailed = 8,
    CloseFailed = 9,
    Unknown = 10,
};

inline constexpr auto OrderStatusNames = Core::MakeEnumNames<OrderStatus>({
    {OrderStatus::Pending, "Pending"},
    {OrderStatus::Submitted, "Submitted"},
    {OrderStatus::Opened, "Opened"},
    {OrderStatus::PartiallyFilled, "PartiallyFilled"},
    {OrderStatus::Closing, "Closing"},
    {OrderStatus::Closed, "Closed"},
    {OrderStatus::ModifyTpSlPending, "ModifyTpSlPending"},
    {OrderStatus::ModifyTpSlFailed, "ModifyTpSlFailed"},
    {OrderStatus::OpenFailed, "OpenFailed"},
    {OrderStatus::CloseFailed, "CloseFailed"},
    {OrderStatus::Unknown, "Unknown"},
});

constexpr const auto& NameTable(OrderStatus) noexcept { return OrderStatusNames; }

// Whether an order may hold a position at its broker. Only a close the broker confirmed and a
// send that certainly never opened settle an order; every other status (one about to be sent,
// sent without an answer, filled, closing, a close that failed) counts as open.
constexpr bool MayBeOpen(OrderStatus status) noexcept {
    return status != OrderStatus::Closed && status != OrderStatus::OpenFailed;
}
// The same for a stored status; a text that names no status counts as open.
inline bool MayBeOpen(std::string_view storedStatus) {
    const auto status = OrderStatusNames.TryParse(storedStatus);
    return !status || MayBeOpen(*status);
}
inline std::string ToString(OrderStatus value) { return OrderStatusNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, OrderStatus value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
