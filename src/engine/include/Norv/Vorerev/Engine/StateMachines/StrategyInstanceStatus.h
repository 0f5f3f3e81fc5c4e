/*
 * Numbers the statuses of a strategy instance and gives each the text that is stored and printed.
 * StrategyInstanceFsm moves an instance between them, and LegacyStatusProjector maps them to and
 * from the layered form, where some distinctions are lost.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Lifecycle status of a strategy instance; the member names are the stored form.
enum class StrategyInstanceStatus : std::int32_t {
    Configuring = 0,
    // Does not survive a round trip through the layered form: ToLayered and then Project yields
    // Configuring.
    Ready = 1,
    Initializing = 2,
    WaitingEntry = 3,
    Opening = 4,
    Hedging = 5,
    Closing = 6,
    Cooldown = 7,
    Paused = 8,
    // Last of the non-terminal statuses, which run from 0 to 9 in value order; a layered round
    // trip turns it into Paused.
    Stopping = 9,
    Finished = 10,
    Failed = 11,
    Interrupted = 12,
    Cancelled = 13,
};

inline constexpr auto StrategyInstanceStatusNames = Core::MakeEnumNames<StrategyInstanceStatus>({
    {StrategyInstanceStatus::Configuring, "Configuring"},
    {StrategyInstanceStatus::Ready, "Ready"},
    {StrategyInstanceStatus::Initializing, "Initializing"},
    {StrategyInstanceStatus::WaitingEntry, "WaitingEntry"},
    {StrategyInstanceStatus::Opening, "Opening"},
    {StrategyInstanceStatus::Hedging, "Hedging"},
    {StrategyInstanceStatus::Closing, "Closing"},
    {StrategyInstanceStatus::Cooldown, "Cooldown"},
    {StrategyInstanceStatus::Paused, "Paused"},
    {StrategyInstanceStatus::Stopping, "Stopping"},
    {StrategyInstanceStatus::Finished, "Finished"},
    {StrategyInstanceStatus::Failed, "Failed"},
    {StrategyInstanceStatus::Interrupted, "Interrupted"},
    {StrategyInstanceStatus::Cancelled, "Cancelled"},
});

// Returns a reference to the table itself, which has static storage, so a caller may keep it.
constexpr const auto& NameTable(StrategyInstanceStatus) noexcept { return StrategyInstanceStatusNames; }
inline std::string ToString(StrategyInstanceStatus value) { return StrategyInstanceStatusNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, StrategyInstanceStatus value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
