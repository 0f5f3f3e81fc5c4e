/*
 * Gives the reasons for an order's close fixed numbers and names, with one table behind both
 * ToString and the stream operator.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Why an order was closed.
enum class OrderCloseReason : int {
    // Zero, so a value-initialised reason reads as User and not as Unknown; OrderEvent and
    // PlatformOrderSnapshot hold the reason in an optional, which keeps "no reason given" apart
    // from both.
    User = 0,
    Strategy = 1,
    StopLoss = 2,
    TakeProfit = 3,
    Liquidation = 4,
    Expired = 5,
    Broker = 6,
    Unknown = 7,
};

// Written out separately from the enum, so a new enumerator needs its own pair here.
inline constexpr auto OrderCloseReasonNames = Core::MakeEnumNames<OrderCloseReason>({
    {OrderCloseReason::User, "User"},
    {OrderCloseReason::Strategy, "Strategy"},
    {OrderCloseReason::StopLoss, "StopLoss"},
    {OrderCloseReason::TakeProfit, "TakeProfit"},
    {OrderCloseReason::Liquidation, "Liquidation"},
    {OrderCloseReason::Expired, "Expired"},
    {OrderCloseReason::Broker, "Broker"},
    {OrderCloseReason::Unknown, "Unknown"},
});

constexpr const auto& NameTable(OrderCloseReason) noexcept { return OrderCloseReasonNames; }
inline std::string ToString(OrderCloseReason value) { return OrderCloseReasonNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, OrderCloseReason value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Platforms::Abstractions
