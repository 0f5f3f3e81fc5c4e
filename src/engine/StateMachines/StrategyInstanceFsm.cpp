/*
 * Defines which trigger moves a strategy instance from one status to the next, and which statuses
 * end it. The rules live in one shared table that is built on first use and only read afterwards.
 * Apply, CanApply and IsTerminal are thin lookups in it and keep no current status, so the caller
 * passes the status in and stores the result.
 */
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "StateMachines/TransitionTable.h"

namespace Norv::Vorerev::Engine::StateMachines {

namespace {

using S = StrategyInstanceStatus;
using T = InstanceTrigger;

// The ten statuses an instance can still leave. The list feeds both the interrupt rows of the
// table and NonTerminalStates, so it must stay the complement of the terminal list given to the
// table.
constexpr S NonTerminal[] = {S::Configuring, S::Ready,   S::Initializing, S::WaitingEntry, S::Opening,
                             S::Hedging,     S::Closing, S::Cooldown,     S::Paused,       S::Stopping};

using Table = Detail::TransitionTable<S, T, 14, 27>;

// The static local is initialized once, even with concurrent first callers. The rows are collected
// in a vector because some are generated by loops, and a generated row that repeats a written one
// makes the table's constructor throw.
const Table& Instance() {
    static const Table table = [] {
        std::vector<Detail::Transition<S, T>> transitions{
            {S::Configuring, T::Validated, S::Ready},
            {S::Configuring, T::Cancelled, S::Cancelled},
            {S::Configuring, T::InitializeFailed, S::Failed},
            {S::Ready, T::Start, S::Initializing},
            {S::Ready, T::Cancelled, S::Cancelled},
            {S::Ready, T::InitializeFailed, S::Failed},
            {S::Initializing, T::Initialized, S::WaitingEntry},
            {S::Initializing, T::InitializeFailed, S::Failed},
            {S::Initializing, T::Cancelled, S::Cancelled},
            {S::WaitingEntry, T::EntryConditionsMet, S::Opening},
            {S::WaitingEntry, T::AccountDisconnected, S::Paused},
            {S::WaitingEntry, T::FailureProtectionPause, S::Paused},
            {S::WaitingEntry, T::UserPause, S::Paused},
            {S::WaitingEntry, T::UserStop, S::Stopping},
            {S::WaitingEntry, T::FailureProtectionStop, S::Stopping},
            {S::WaitingEntry, T::NoMoreCycles, S::Finished},
            {S::Opening, T::OpenedAll, S::Hedging},
            {S::Opening, T::OpenCompensated, S::Closing},
            {S::Opening, T::BothOpenFailed, S::WaitingEntry},
            {S::Opening, T::AccountDisconnected, S::Paused},
            {S::Opening, T::UserStop, S::Stopping},
            // A set left to the user while opening is closed by the user's force close.
            {S::Opening, T::ExecutionSetClosing, S::Closing},
            {S::Hedging, T::ExecutionSetClosing, S::Closing},
            {S::Hedging, T::AccountDisconnected, S::Paused},
            {S::Hedging, T::FailureProtectionPause, S::Paused},
            {S::Hedging, T::UserPause, S::Paused},
            {S::Hedging, T::UserStop, S::Stopping},
            {S::Hedging, T::FailureProtectionStop, S::Stopping},
            {S::Closing, T::ExecutionSetCancelled, S::WaitingEntry},
            {S::Closing, T::HasMoreCycles, S::Cooldown},
            {S::Closing, T::NoMoreCycles, S::Finished},
            {S::Closing, T::AccountDisconnected, S::Paused},
            {S::Closing, T::FailureProtectionPause, S::Paused},
            {S::Closing, T::UserStop, S::Stopping},
            {S::Closing, T::FailureProtectionStop, S::Stopping},
            {S::Cooldown, T::CooldownEnded, S::WaitingEntry},
            {S::Cooldown, T::AccountDisconnected, S::Paused},
            {S::Cooldown, T::UserPause, S::Paused},
            {S::Cooldown, T::UserStop, S::Stopping},
            {S::Paused, T::ResumeToWaitingEntry, S::WaitingEntry},
            {S::Paused, T::ResumeToHedging, S::Hedging},
            {S::Paused, T::UserStop, S::Stopping},
            {S::Stopping, T::StoppingCompleted, S::Finished},
            {S::Stopping, T::StoppingFailed, S::Failed},
            // A failure pause met while a stop closes the legs parks the instance with them.
            {S::Stopping, T::FailureProtectionPause, S::Paused},
        };
        // A refusing ledger and the engine's own hold park every running status.
        for (S state : {S::WaitingEntry, S::Opening, S::Hedging, S::Closing, S::Cooldown, S::Stopping}) {
            // Paused itself is not in the loop, so either trigger on an already paused instance
            // has no transition and Apply throws. The table does not remember which status was
            // left; the way back depends on the resume trigger given later.
            transitions.push_back({state, T::LedgerHold, S::Paused});
            transitions.push_back({state, T::LeftToUser, S::Paused});
        }
        for (S state : NonTerminal) transitions.push_back({state, T::StartupReconcilerInterrupt, S::Interrupted});
        // None of these four has an outgoing row, so every trigger on them is refused.
        return Table(transitions, {S::Finished, S::Failed, S::Cancelled, S::Interrupted});
    }();
    return table;
}

} // namespace

StrategyInstanceStatus StrategyInstanceFsm::Apply(StrategyInstanceStatus from, InstanceTrigger trigger) {
    return Instance().Apply(from, trigger);
}

// Gives the answer Apply would act on, but as false instead of an exception, for callers that must
// test a trigger first.
bool StrategyInstanceFsm::CanApply(StrategyInstanceStatus from, InstanceTrigger trigger) noexcept {
    return Instance().Find(from, trigger).has_value();
}

bool StrategyInstanceFsm::IsTerminal(StrategyInstanceStatus state) noexcept { return Instance().IsTerminal(state); }

// The span views a constant array with static storage, so it stays valid for the whole run.
std::span<const StrategyInstanceStatus> StrategyInstanceFsm::NonTerminalStates() noexcept { return NonTerminal; }

} // namespace Norv::Vorerev::Engine::StateMachines
