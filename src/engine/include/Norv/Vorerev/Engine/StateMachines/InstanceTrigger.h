/*
 * Names the events that drive a strategy instance through its lifecycle, each with a fixed number
 * and a matching text. StrategyInstanceFsm takes a status and one of these and returns the
 * declared next status, throwing for a pair it does not declare; CanApply answers whether the pair
 * is declared without throwing. The table has no guards, so a caller weighs conditions first and
 * expresses the outcome by the trigger it picks.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// What moves a strategy instance from one status to the next.
enum class InstanceTrigger : std::int32_t {
    Validated = 0,
    Start = 1,
    Initialized = 2,
    InitializeFailed = 3,
    Cancelled = 4,
    EntryConditionsMet = 5,
    OpenedAll = 6,
    OpenCompensated = 7,
    BothOpenFailed = 8,
    ExecutionSetClosing = 9,
    ExecutionSetClosed = 10,
    ExecutionSetCancelled = 11,
    // Whether another cycle follows is decided before the lookup, and the answer is given as this
    // trigger or NoMoreCycles.
    HasMoreCycles = 12,
    NoMoreCycles = 13,
    CooldownEnded = 14,
    AccountDisconnected = 15,
    UserPause = 16,
    // Resuming has two triggers because one pair of status and trigger has a single next status:
    // the caller must say where a resumed instance goes.
    ResumeToWaitingEntry = 17,
    ResumeToHedging = 18,
    UserStop = 19,
    StoppingCompleted = 20,
    StoppingFailed = 21,
    // Declared for each status from Configuring to Stopping, so the start-up interrupt need not
    // tell those apart.
    StartupReconcilerInterrupt = 22,
    FailureProtectionPause = 23,
    FailureProtectionStop = 24,
    // The store refuses writes while an order may be live.
    LedgerHold = 25,
    // The engine leaves the instance to the user: a stop kept back for a leg it could not close,
    // or a move of its own the tables do not declare.
    LeftToUser = 26,
};

// A member added to the enum needs a row here too, since ToString reads its text from this table.
inline constexpr auto InstanceTriggerNames = Core::MakeEnumNames<InstanceTrigger>({
    {InstanceTrigger::Validated, "Validated"},
    {InstanceTrigger::Start, "Start"},
    {InstanceTrigger::Initialized, "Initialized"},
    {InstanceTrigger::InitializeFailed, "InitializeFailed"},
    {InstanceTrigger::Cancelled, "Cancelled"},
    {InstanceTrigger::EntryConditionsMet, "EntryConditionsMet"},
    {InstanceTrigger::OpenedAll, "OpenedAll"},
    {InstanceTrigger::OpenCompensated, "OpenCompensated"},
    {InstanceTrigger::BothOpenFailed, "BothOpenFailed"},
    {InstanceTrigger::ExecutionSetClosing, "ExecutionSetClosing"},
    {InstanceTrigger::ExecutionSetClosed, "ExecutionSetClosed"},
    {InstanceTrigger::ExecutionSetCancelled, "ExecutionSetCancelled"},
    {InstanceTrigger::HasMoreCycles, "HasMoreCycles"},
    {InstanceTrigger::NoMoreCycles, "NoMoreCycles"},
    {InstanceTrigger::CooldownEnded, "CooldownEnded"},
    {InstanceTrigger::AccountDisconnected, "AccountDisconnected"},
    {InstanceTrigger::UserPause, "UserPause"},
    {InstanceTrigger::ResumeToWaitingEntry, "ResumeToWaitingEntry"},
    {InstanceTrigger::ResumeToHedging, "ResumeToHedging"},
    {InstanceTrigger::UserStop, "UserStop"},
    {InstanceTrigger::StoppingCompleted, "StoppingCompleted"},
    {InstanceTrigger::StoppingFailed, "StoppingFailed"},
    {InstanceTrigger::StartupReconcilerInterrupt, "StartupReconcilerInterrupt"},
    {InstanceTrigger::FailureProtectionPause, "FailureProtectionPause"},
    {InstanceTrigger::FailureProtectionStop, "FailureProtectionStop"},
    {InstanceTrigger::LedgerHold, "LedgerHold"},
    {InstanceTrigger::LeftToUser, "LeftToUser"},
});

constexpr const auto& NameTable(InstanceTrigger) noexcept { return InstanceTriggerNames; }
inline std::string ToString(InstanceTrigger value) { return InstanceTriggerNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, InstanceTrigger value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
