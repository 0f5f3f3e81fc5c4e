/*
 * Lists the outcomes of a take-profit and stop-loss change and ties each to its text: streaming a
 * value goes through ToString, which asks the one shared name table.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Outcome of changing an order's take-profit and stop-loss.
enum class ModifyOrderTpSlStatus : int {
    // Zero, and also the status a ModifyOrderTpSlResult starts with, so code that fills in a
    // failure by hand must set Status itself.
    Applied = 0,
    Rejected = 1,
    Timeout = 2,
    StopsLevelViolated = 3,
    OrderNotFound = 4,
    Disconnected = 5,
};

inline constexpr auto ModifyOrderTpSlStatusNames = Core::MakeEnumNames<ModifyOrderTpSlStatus>({
    {ModifyOrderTpSlStatus::Applied, "Applied"},
    {ModifyOrderTpSlStatus::Rejected, "Rejected"},
    {ModifyOrderTpSlStatus::Timeout, "Timeout"},
    {ModifyOrderTpSlStatus::StopsLevelViolated, "StopsLevelViolated"},
    {ModifyOrderTpSlStatus::OrderNotFound, "OrderNotFound"},
    {ModifyOrderTpSlStatus::Disconnected, "Disconnected"},
});

// The argument picks this overload by its type alone; its value is ignored.
constexpr const auto& NameTable(ModifyOrderTpSlStatus) noexcept { return ModifyOrderTpSlStatusNames; }
inline std::string ToString(ModifyOrderTpSlStatus value) { return ModifyOrderTpSlStatusNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, ModifyOrderTpSlStatus value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Platforms::Abstractions
