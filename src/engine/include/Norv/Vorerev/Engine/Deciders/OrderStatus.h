#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <array>
#include <cstddef>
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

// Whether a leg in this status may still hold a position at its broker: every status but a close
// the broker confirmed and an open it refused. A close that failed and a state the platform
// could not tell are open until someone settles them. This switch is the one answer; every
// list, guard and figure of open legs asks it (a new status does not compile until it says).
constexpr bool IsOpenOrderStatus(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::Pending:
    case OrderStatus::Submitted:
    case OrderStatus::Opened:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::Closing:
    case OrderStatus::ModifyTpSlPending:
    case OrderStatus::ModifyTpSlFailed:
    case OrderStatus::CloseFailed:
    case OrderStatus::Unknown: return true;
    case OrderStatus::Closed:
    case OrderStatus::OpenFailed: return false;
    }
    return true;  // a value outside the enumeration: nothing says its leg is flat
}

namespace Detail {

constexpr std::size_t CountOpenOrderStatuses() noexcept {
    std::size_t count = 0;
    for (const auto& entry : OrderStatusNames.Entries) count += IsOpenOrderStatus(entry.Value) ? 1 : 0;
    return count;
}

} // namespace Detail

// The open statuses in declaration order, taken from the rule above (for callers that list them).
inline constexpr auto OpenOrderStatuses = [] {
    std::array<OrderStatus, Detail::CountOpenOrderStatuses()> open{};
    std::size_t next = 0;
    for (const auto& entry : OrderStatusNames.Entries) {
        if (IsOpenOrderStatus(entry.Value)) open[next++] = entry.Value;
    }
    return open;
}();

// A stored status text (ordinal, case-sensitive). A text that names no status counts as open:
// nothing says its leg is flat.
constexpr bool IsOpenOrderStatus(std::string_view stored) noexcept {
    const auto status = OrderStatusNames.TryParse(stored);
    return !status || IsOpenOrderStatus(*status);
}

} // namespace Norv::Vorerev::Engine
