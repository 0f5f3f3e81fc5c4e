#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Outcome of closing an order.
enum class CloseOrderStatus : int {
    Closed = 0,
    PartiallyClosed = 1,
    Rejected = 2,
    Timeout = 3,
    OrderNotFound = 4,
    Disconnected = 5,
    // The request left but its answer did not come back (the link broke meanwhile): the order
    // may or may not be closed; only reading the account's open orders tells.
    Unknown = 6,
};

inline constexpr auto CloseOrderStatusNames = Core::MakeEnumNames<CloseOrderStatus>({
    {CloseOrderStatus::Closed, "Closed"},
    {CloseOrderStatus::PartiallyClosed, "PartiallyClosed"},
    {CloseOrderStatus::Rejected, "Rejected"},
    {CloseOrderStatus::Timeout, "Timeout"},
    {CloseOrderStatus::OrderNotFound, "OrderNotFound"},
    {CloseOrderStatus::Disconnected, "Disconnected"},
    {CloseOrderStatus::Unknown, "Unknown"},
});

constexpr const auto& NameTable(CloseOrderStatus) noexcept { return CloseOrderStatusNames; }
inline std::string ToString(CloseOrderStatus value) { return CloseOrderStatusNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, CloseOrderStatus value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Platforms::Abstractions
