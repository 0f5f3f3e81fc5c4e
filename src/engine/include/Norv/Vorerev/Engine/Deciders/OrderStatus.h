#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <array>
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

inline std::string ToString(OrderStatus value) { return OrderStatusNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, OrderStatus value) { return out << ToString(value); }

// The statuses of a leg that may still hold a position at its broker: every status but a close
// the broker confirmed and an open it refused. A close that failed and a state the platform
// could not tell are open until someone settles them. Every list, guard and figure of open
// legs asks this one list.
inline constexpr std::array<OrderStatus, 9> OpenOrderStatuses{
    OrderStatus::Pending,           OrderStatus::Submitted, OrderStatus::Opened,
    OrderStatus::PartiallyFilled,   OrderStatus::Closing,   OrderStatus::ModifyTpSlPending,
    OrderStatus::ModifyTpSlFailed,  OrderStatus::CloseFailed, OrderStatus::Unknown,
};

constexpr bool IsOpenOrderStatus(OrderStatus status) noexcept {
    for (const OrderStatus open : OpenOrderStatuses) {
        if (open == status) return true;
    }
    return false;
}

// A stored status text (ordinal, case-sensitive). A text that names no status counts as open:
// nothing says its leg is flat.
constexpr bool IsOpenOrderStatus(std::string_view stored) noexcept {
    const auto status = OrderStatusNames.TryParse(stored);
    return !status || IsOpenOrderStatus(*status);
}

} // namespace Norv::Vorerev::Engine
