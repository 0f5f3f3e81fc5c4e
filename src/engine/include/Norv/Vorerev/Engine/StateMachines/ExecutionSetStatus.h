/*
 * Numbers the states an execution set passes through and pairs each with the text used when it is
 * stored or printed. EndOfFlatSet switches on the status to choose a flat set's end, while text
 * flows from the name table through ToString to the stream operator.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Lifecycle status of one execution set; the member names are the stored form.
enum class ExecutionSetStatus : std::int32_t {
    Pending = 0,
    Opening = 1,
    Hedging = 2,
    Closing = 3,
    Closed = 4,
    OpenCompensating = 5,
    // A flat set here has two possible ends: AllLegsClosed when it was hedged and both legs
    // closed, otherwise OpenCompensationSucceeded.
    ManualIntervention = 6,
    Failed = 7,
    Cancelled = 8,
};

inline constexpr auto ExecutionSetStatusNames = Core::MakeEnumNames<ExecutionSetStatus>({
    {ExecutionSetStatus::Pending, "Pending"},
    {ExecutionSetStatus::Opening, "Opening"},
    {ExecutionSetStatus::Hedging, "Hedging"},
    {ExecutionSetStatus::Closing, "Closing"},
    {ExecutionSetStatus::Closed, "Closed"},
    {ExecutionSetStatus::OpenCompensating, "OpenCompensating"},
    {ExecutionSetStatus::ManualIntervention, "ManualIntervention"},
    {ExecutionSetStatus::Failed, "Failed"},
    {ExecutionSetStatus::Cancelled, "Cancelled"},
});

constexpr const auto& NameTable(ExecutionSetStatus) noexcept { return ExecutionSetStatusNames; }
inline std::string ToString(ExecutionSetStatus value) { return ExecutionSetStatusNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, ExecutionSetStatus value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
