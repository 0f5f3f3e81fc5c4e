#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"

#include "StateMachines/TransitionTable.h"

namespace Norv::Vorerev::Engine::StateMachines {

namespace {

using S = ExecutionSetStatus;
using T = ExecutionSetTrigger;
using Table = Detail::TransitionTable<S, T, 9, 13>;

const Table& Instance() {
    static const Table table(
        {
            {S::Pending, T::BeginOpening, S::Opening},
            {S::Opening, T::AllLegsOpened, S::Hedging},
            {S::Opening, T::PartialOpenDetected, S::OpenCompensating},
            {S::Opening, T::BothLegsOpenFailed, S::Failed},
            {S::Opening, T::EntryQualityRejected, S::Closing},
            {S::Opening, T::SingleLegFailed, S::ManualIntervention},
            {S::OpenCompensating, T::OpenCompensationSucceeded, S::Cancelled},
            {S::OpenCompensating, T::OpenCompensationFailed, S::ManualIntervention},
            {S::Hedging, T::BeginClosing, S::Closing},
            {S::Closing, T::AllLegsClosed, S::Closed},
            {S::Closing, T::CloseFailedTerminal, S::ManualIntervention},
            {S::Pending, T::UserStopActive, S::Cancelled},
            {S::Opening, T::UserStopActive, S::Cancelled},
            {S::Hedging, T::UserStopActive, S::Cancelled},
            {S::Closing, T::UserStopActive, S::Cancelled},
            // A leg nobody can settle or close leaves any running set to the user; once the user
            // (a force close, a stop) or the broker has closed every leg, the set ends as it
            // would have: Closed, or Cancelled when it was being unwound.
            {S::Pending, T::LeftToUser, S::ManualIntervention},
            {S::Opening, T::LeftToUser, S::ManualIntervention},
            {S::OpenCompensating, T::LeftToUser, S::ManualIntervention},
            {S::Hedging, T::LeftToUser, S::ManualIntervention},
            {S::Closing, T::LeftToUser, S::ManualIntervention},
            // A stop cancels the set it winds down; a leg the stop then cannot settle may still be
            // live at its broker, so the set is not over: it is the user's.
            {S::Cancelled, T::LeftToUser, S::ManualIntervention},
            // A set whose opens both failed may hold a live order too, should a send it called
            // never opened be carried out late and its close refused.
            {S::Failed, T::LeftToUser, S::ManualIntervention},
            {S::ManualIntervention, T::AllLegsClosed, S::Closed},
            {S::ManualIntervention, T::OpenCompensationSucceeded, S::Cancelled},
        },
        {S::Closed, S::Failed, S::Cancelled, S::ManualIntervention});
    return table;
}

} // namespace

ExecutionSetStatus ExecutionSetFsm::Apply(ExecutionSetStatus from, ExecutionSetTrigger trigger) {
    return Instance().Apply(from, trigger);
}

bool ExecutionSetFsm::CanApply(ExecutionSetStatus from, ExecutionSetTrigger trigger) noexcept {
    return Instance().Find(from, trigger).has_value();
}

bool ExecutionSetFsm::IsTerminal(ExecutionSetStatus state) noexcept { return Instance().IsTerminal(state); }

} // namespace Norv::Vorerev::Engine::StateMachines
