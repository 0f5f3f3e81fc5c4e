// Text forms of the deciders' input and report records.
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardEvaluation.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/EntryRuntimeContext.h"
#include "Norv/Vorerev/Engine/Deciders/ExecutionSetSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/OrderFillSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/OrderSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/QuoteSnapshot.h"

namespace Norv::Vorerev::Engine {

// The fields are listed by hand in each of these methods, so a new member of a record shows up in
// its text only once an Add is written for it.
std::string QuoteSnapshot::ToString() const {
    return Core::RecordPrinter("QuoteSnapshot").Add("AccountA", AccountA).Add("AccountB", AccountB).Finish();
}

// EntryDecider reads just CooldownUntil and HasActiveExecutionSet; the two counters are printed
// but play no part in its guards.
std::string EntryRuntimeContext::ToString() const {
    return Core::RecordPrinter("EntryRuntimeContext")
        .Add("ConsecutiveOpenFailures", ConsecutiveOpenFailures)
        .Add("CompletedExecutionSets", CompletedExecutionSets)
        .Add("CooldownUntil", CooldownUntil)
        .Add("HasActiveExecutionSet", HasActiveExecutionSet)
        .Finish();
}

// Prints the profit as stored, next to the time it was read. CloseDecider drops outdated profits
// on its own copy, so a figure shown here may have been ignored in a decision.
std::string OrderFillSnapshot::ToString() const {
    return Core::RecordPrinter("OrderFillSnapshot")
        .Add("Role", Role)
        .Add("Side", Side)
        .Add("VolumeLots", VolumeLots)
        .Add("OpenPrice", OpenPrice)
        .Add("CurrentPrice", CurrentPrice)
        .Add("OpenedAt", OpenedAt)
        .Add("CurrentProfit", CurrentProfit)
        .Add("ProfitReadAt", ProfitReadAt)
        .Finish();
}

// The legs are passed on whole, with no test here for an absent one.
std::string ExecutionSetSnapshot::ToString() const {
    return Core::RecordPrinter("ExecutionSetSnapshot")
        .Add("ExecutionSetId", ExecutionSetId)
        .Add("Direction", Direction)
        .Add("OpenedAt", OpenedAt)
        .Add("A", A)
        .Add("B", B)
        .Add("C", C)
        .Finish();
}

// Carries a Status where OrderFillSnapshot has profit fields.
std::string OrderSnapshot::ToString() const {
    return Core::RecordPrinter("OrderSnapshot")
        .Add("Role", Role)
        .Add("Side", Side)
        .Add("VolumeLots", VolumeLots)
        .Add("OpenPrice", OpenPrice)
        .Add("CurrentPrice", CurrentPrice)
        .Add("Status", Status)
        .Add("OpenedAt", OpenedAt)
        .Finish();
}

} // namespace Norv::Vorerev::Engine

namespace Norv::Vorerev::Engine::Deciders {

// The value and threshold are texts already formatted by the decider, so rounding done there shows
// here.
std::string EntryGuardEvaluation::ToString() const {
    return Core::RecordPrinter("EntryGuardEvaluation")
        .Add("GuardId", GuardId)
        .Add("State", State)
        .Add("CurrentValueText", CurrentValueText)
        .Add("ThresholdText", ThresholdText)
        .Finish();
}

// Evaluations keeps the order in which the guards ran.
std::string EntryGuardSnapshot::ToString() const {
    return Core::RecordPrinter("EntryGuardSnapshot")
        .Add("InstanceId", InstanceId)
        .Add("At", At)
        .Add("Evaluations", Evaluations)
        .Finish();
}

} // namespace Norv::Vorerev::Engine::Deciders
