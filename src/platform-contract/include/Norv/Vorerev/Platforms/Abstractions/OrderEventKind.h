/*
 * Numbers and names the kinds of order event, and turns a kind into text through a single table
 * for both strings and streams.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// What happened to an order at the broker.
enum class OrderEventKind : int {
    // The kind a default-built OrderEvent carries, so whoever fills one in must set Kind for
    // anything else.
    Submitted = 0,
    Filled = 1,
    PartialFill = 2,
    Cancelled = 3,
    // PlatformEvent::Liquidation accepts only this kind, and only together with
    // OrderCloseReason::Liquidation.
    Closed = 4,
    Rejected = 5,
    Expired = 6,
};

inline constexpr auto OrderEventKindNames = Core::MakeEnumNames<OrderEventKind>({
    {OrderEventKind::Submitted, "Submitted"},
    {OrderEventKind::Filled, "Filled"},
    {OrderEventKind::PartialFill, "PartialFill"},
    {OrderEventKind::Cancelled, "Cancelled"},
    {OrderEventKind::Closed, "Closed"},
    {OrderEventKind::Rejected, "Rejected"},
    {OrderEventKind::Expired, "Expired"},
});

constexpr const auto& NameTable(OrderEventKind) noexcept { return OrderEventKindNames; }
inline std::string ToString(OrderEventKind value) { return OrderEventKindNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, OrderEventKind value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Platforms::Abstractions
