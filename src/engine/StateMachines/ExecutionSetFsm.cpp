#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"

#include "StateMachines/TransitionTable.h"

namespace Norv::Vorerev::Engine::StateMachines {

namespace {

using S = ExecutionSetStatus;
using T = ExecutionSetTrigger;
using Table = Detail::TransitionTable<S, T, 9, 12>;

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
