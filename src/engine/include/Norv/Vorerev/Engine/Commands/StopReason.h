/*
 * Defines the stop causes carried by stop commands and stopped events, and ties each to a text
 * name through one table that both string conversion and streaming read.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Why a strategy instance was stopped; stored and logged by member name.
enum class StopReason : std::int32_t {
    // Being 0, this is what a value-initialized `StopReason{}` holds, so a StopCommand or Stopped
    // event whose Reason is left unset reads as a user stop.
    UserStop = 0,
    OpenFailureStop = 1,
    EntryQualityFailureStop = 2,
    CloseFailureStop = 3,
    ConfigInvalid = 4,
    InitializationFailed = 5,
    SingleLegOpenFailed = 6,
};

inline constexpr auto StopReasonNames = Core::MakeEnumNames<StopReason>({
    {StopReason::UserStop, "UserStop"},
    {StopReason::OpenFailureStop, "OpenFailureStop"},
    {StopReason::EntryQualityFailureStop, "EntryQualityFailureStop"},
    {StopReason::CloseFailureStop, "CloseFailureStop"},
    {StopReason::ConfigInvalid, "ConfigInvalid"},
    {StopReason::InitializationFailed, "InitializationFailed"},
    {StopReason::SingleLegOpenFailed, "SingleLegOpenFailed"},
});

// The argument's value is ignored; its type alone selects this overload.
constexpr const auto& NameTable(StopReason) noexcept { return StopReasonNames; }
inline std::string ToString(StopReason value) { return StopReasonNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, StopReason value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
