/*
 * Defines the outcome codes of placing an order and one constexpr name table that both ToString
 * and the stream operator read.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Outcome of placing an order.
enum class BrokerOrderSubmitStatus : int {
    Submitted = 0,
    Rejected = 1,
    Unknown = 2,
};

// A new enumerator needs its own row here; the enum itself supplies no text.
inline constexpr auto BrokerOrderSubmitStatusNames = Core::MakeEnumNames<BrokerOrderSubmitStatus>({
    {BrokerOrderSubmitStatus::Submitted, "Submitted"},
    {BrokerOrderSubmitStatus::Rejected, "Rejected"},
    {BrokerOrderSubmitStatus::Unknown, "Unknown"},
});

// Only the argument's type matters, to select this overload; its value is unused.
constexpr const auto& NameTable(BrokerOrderSubmitStatus) noexcept { return BrokerOrderSubmitStatusNames; }
inline std::string ToString(BrokerOrderSubmitStatus value) { return BrokerOrderSubmitStatusNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, BrokerOrderSubmitStatus value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Platforms::Abstractions
