// The reconciler's construction and the printed forms of the resume records.
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Engine/Resume/BrokerOpenOrders.h"
#include "Norv/Vorerev/Engine/Resume/ReattachSeed.h"
#include "Norv/Vorerev/Engine/Resume/ReconstructedRuntimeState.h"
#include "Norv/Vorerev/Engine/Resume/StartupInstanceReconciler.h"

namespace Norv::Vorerev::Engine {

using Norv::Base::Required;

// Each dependency goes through Required together with its parameter name before it is stored, so a
// refused argument can be reported by that name. The pointers are moved in, which makes the
// reconciler share ownership without an extra copy.
StartupInstanceReconciler::StartupInstanceReconciler(
    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
    std::shared_ptr<State::Repositories::IOrdersRepository> orders, std::shared_ptr<const Norv::Base::ITimeProvider> time,
    std::shared_ptr<Norv::Base::ILogger> logger)
    : m_instances(Required(std::move(instances), "instances")),
      m_events(Required(std::move(events), "events")),
      m_orders(Required(std::move(orders), "orders")),
      m_time(Required(std::move(time), "time")),
      m_logger(Required(std::move(logger), "logger")) {}

// The labels in these printed forms are plain strings, so renaming a member does not change the
// text, and the order of the Add calls is the order of the fields.
std::string BrokerOpenOrders::ToString() const {
    return Core::RecordPrinter("BrokerOpenOrders").Add("AccountId", AccountId).Add("Orders", Orders).Finish();
}

// Reason and ReasonDetail are printed for clean states as well; there Reconstruct leaves them at
// None and without a value.
std::string ReconstructedRuntimeState::ToString() const {
    return Core::RecordPrinter("ReconstructedRuntimeState")
        .Add("Classification", Classification)
        .Add("Reason", Reason)
        .Add("ReasonDetail", ReasonDetail)
        .Add("CompletedExecutionSets", CompletedExecutionSets)
        .Add("ConsecutiveFailedSets", ConsecutiveFailedSets)
        .Add("CooldownUntil", CooldownUntil)
        .Add("ActiveExecutionSetId", ActiveExecutionSetId)
        .Finish();
}

// For a flat reattach, BuildReattachSeed sets neither ActiveSet nor ActiveExecutionSetId, so both
// are printed here as they were initialised. A field added to the seed shows up only if it is
// added to this chain too.
std::string ReattachSeed::ToString() const {
    return Core::RecordPrinter("ReattachSeed")
        .Add("TargetStatus", TargetStatus)
        .Add("ActiveSet", ActiveSet)
        .Add("CompletedExecutionSets", CompletedExecutionSets)
        .Add("ConsecutiveFailedSets", ConsecutiveFailedSets)
        .Add("CooldownUntil", CooldownUntil)
        .Add("ExecutionSetSequenceSeed", ExecutionSetSequenceSeed)
        .Add("ClassificationText", ClassificationText)
        .Add("ActiveExecutionSetId", ActiveExecutionSetId)
        .Finish();
}

} // namespace Norv::Vorerev::Engine
