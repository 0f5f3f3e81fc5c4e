// The runtime records' initial value, active-set test and printed forms.
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingRuntimeState.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategyConfig.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"

namespace Norv::Vorerev::Engine {

// Only the basis history needs the window; the other fields keep their defaults, so a fresh state
// has no active set unless the type's own defaults say otherwise.
HedgingRuntimeState HedgingRuntimeState::Initial(Norv::Base::TimeSpan window) {
    HedgingRuntimeState state;
    state.BasisHistory = BasisHistory::Empty(window);
    return state;
}

// A finished set can still sit in ActiveSet, so presence alone does not count as active. With a
// set stored in a terminal status, has_value() is true but IsTerminal is true as well, and the
// result is false. The presence test must stay first, because it guards the dereference after it.
bool HedgingRuntimeState::HasActiveSet() const noexcept {
    return ActiveSet.has_value() && !StateMachines::ExecutionSetFsm::IsTerminal(ActiveSet->Status);
}

// HasActiveSet is worked out at the time of the call, not stored, so the output separates a live
// set from a finished one that is still held.
std::string HedgingRuntimeState::ToString() const {
    return Core::RecordPrinter("HedgingRuntimeState")
        .Add("Status", Status)
        .Add("CompletedExecutionSets", CompletedExecutionSets)
        .Add("ConsecutiveOpenFailures", ConsecutiveOpenFailures)
        .Add("ConsecutiveEntryQualityFailures", ConsecutiveEntryQualityFailures)
        .Add("CooldownUntil", CooldownUntil)
        .Add("FailurePauseUntil", FailurePauseUntil)
        .Add("BasisHistory", BasisHistory)
        .Add("LastQuoteA", LastQuoteA)
        .Add("LastQuoteB", LastQuoteB)
        .Add("ActiveSet", ActiveSet)
        .Add("LastPreflightRejectionHash", LastPreflightRejectionHash)
        .Add("LastQuoteC", LastQuoteC)
        .Add("HasActiveSet", HasActiveSet())
        .Finish();
}

// The fields appear in the order they are added, and a new member stays out of the text until it
// gets its own Add call here.
std::string HedgingExecutionSet::ToString() const {
    return Core::RecordPrinter("HedgingExecutionSet")
        .Add("Id", Id)
        .Add("SequenceNo", SequenceNo)
        .Add("Status", Status)
        .Add("Direction", Direction)
        .Add("CandidateBasisPoints", CandidateBasisPoints)
        .Add("CreatedAt", CreatedAt)
        .Add("A", A)
        .Add("B", B)
        .Add("TargetCloseRoles", TargetCloseRoles)
        .Add("CancelSetWhenFlat", CancelSetWhenFlat)
        .Add("IsManualOpen", IsManualOpen)
        .Finish();
}

// Values go to the printer unprocessed, including the ones that stay empty until the leg is filled
// or closed.
std::string HedgingLeg::ToString() const {
    return Core::RecordPrinter("HedgingLeg")
        .Add("Role", Role)
        .Add("AccountId", AccountId)
        .Add("Symbol", Symbol)
        .Add("Side", Side)
        .Add("RequestedVolume", RequestedVolume)
        .Add("PlatformOrderId", PlatformOrderId)
        .Add("FilledVolume", FilledVolume)
        .Add("FilledPrice", FilledPrice)
        .Add("Status", Status)
        .Add("CreatedAt", CreatedAt)
        .Add("CloseAttempts", CloseAttempts)
        .Add("RequestedPrice", RequestedPrice)
        .Add("ClosePrice", ClosePrice)
        .Add("Profit", Profit)
        .Add("Commission", Commission)
        .Add("Swap", Swap)
        .Add("OpenedAt", OpenedAt)
        .Add("ClosedAt", ClosedAt)
        .Add("FailureCode", FailureCode)
        .Add("FailureMessage", FailureMessage)
        .Add("LiveProfit", LiveProfit)
        .Add("ClosedVolume", ClosedVolume)
        .Finish();
}

// The nested Hedging settings are handed over whole, so their printed form is decided outside this
// method.
std::string HedgingStrategyConfig::ToString() const {
    return Core::RecordPrinter("HedgingStrategyConfig").Add("InstanceId", InstanceId).Add("Hedging", Hedging).Finish();
}

} // namespace Norv::Vorerev::Engine
