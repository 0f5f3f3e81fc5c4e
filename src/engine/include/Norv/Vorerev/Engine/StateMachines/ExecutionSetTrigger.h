/*
 * Lists the events that ExecutionSetFsm looks up together with a current status to find the next
 * one. MovesOf turns a flat set's chosen end into the triggers to apply, in order. A trigger
 * carries no data, so whatever decided it must be settled before the lookup.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// What moves an execution set from one status to the next.
enum class ExecutionSetTrigger : std::int32_t {
    BeginOpening = 0,
    AllLegsOpened = 1,
    PartialOpenDetected = 2,
    BothLegsOpenFailed = 3,
    // Also ends a flat set in ManualIntervention that does not count as a closed hedge.
    OpenCompensationSucceeded = 4,
    OpenCompensationFailed = 5,
    EntryQualityRejected = 6,
    // Must come before AllLegsClosed when a flat set is still Hedging.
    BeginClosing = 7,
    AllLegsClosed = 8,
    CloseFailedTerminal = 9,
    // Flat sets take this too: Hedging with hedged true but OneNeverOpened gives Cancel, and
    // MovesOf maps that to this trigger.
    UserStopActive = 10,
    SingleLegFailed = 11,
    LeftToUser = 12,  // a leg the engine cannot settle or close: the set waits for the user
};

inline constexpr auto ExecutionSetTriggerNames = Core::MakeEnumNames<ExecutionSetTrigger>({
    {ExecutionSetTrigger::BeginOpening, "BeginOpening"},
    {ExecutionSetTrigger::AllLegsOpened, "AllLegsOpened"},
    {ExecutionSetTrigger::PartialOpenDetected, "PartialOpenDetected"},
    {ExecutionSetTrigger::BothLegsOpenFailed, "BothLegsOpenFailed"},
    {ExecutionSetTrigger::OpenCompensationSucceeded, "OpenCompensationSucceeded"},
    {ExecutionSetTrigger::OpenCompensationFailed, "OpenCompensationFailed"},
    {ExecutionSetTrigger::EntryQualityRejected, "EntryQualityRejected"},
    {ExecutionSetTrigger::BeginClosing, "BeginClosing"},
    {ExecutionSetTrigger::AllLegsClosed, "AllLegsClosed"},
    {ExecutionSetTrigger::CloseFailedTerminal, "CloseFailedTerminal"},
    {ExecutionSetTrigger::UserStopActive, "UserStopActive"},
    {ExecutionSetTrigger::SingleLegFailed, "SingleLegFailed"},
    {ExecutionSetTrigger::LeftToUser, "LeftToUser"},
});

constexpr const auto& NameTable(ExecutionSetTrigger) noexcept { return ExecutionSetTriggerNames; }
inline std::string ToString(ExecutionSetTrigger value) { return ExecutionSetTriggerNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, ExecutionSetTrigger value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
