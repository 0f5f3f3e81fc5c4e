/*
 * Gives each reason for leaving an event without a leg C a fixed number and a text; string
 * conversion and stream output both read the one name table.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine::Deciders {

// Why no leg C follows an event.
enum class EventLegCSkipReason : std::int32_t {
    Disabled = 0,
    EventNotInTriggerList = 1,
    NoFollowableLeg = 2,
};

inline constexpr auto EventLegCSkipReasonNames = Core::MakeEnumNames<EventLegCSkipReason>({
    {EventLegCSkipReason::Disabled, "Disabled"},
    {EventLegCSkipReason::EventNotInTriggerList, "EventNotInTriggerList"},
    {EventLegCSkipReason::NoFollowableLeg, "NoFollowableLeg"},
});

// The argument's value is ignored: its type alone picks this overload, so the table can be found
// from any value of the enum.
constexpr const auto& NameTable(EventLegCSkipReason) noexcept { return EventLegCSkipReasonNames; }
inline std::string ToString(EventLegCSkipReason value) { return EventLegCSkipReasonNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, EventLegCSkipReason value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine::Deciders
