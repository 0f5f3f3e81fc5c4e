#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapper.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/LanguageTable.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Engine/StateMachines/LegacyStatusProjector.h"
#include "Norv/Vorerev/State/Repositories/LayeredLifecycle.h"

#include <utility>

namespace Norv::Vorerev::App::Services {

using Engine::StrategyInstanceStatus;

std::string StrategyInstanceStateMapping::ToString() const {
    return Core::RecordPrinter("StrategyInstanceStateMapping")
        .Add("Label", Label.toStdString())
        .Add("State", Core::EnumToString(State))
        .Add("IsPaused", IsPaused)
        .Add("IsParked", IsParked)
        .Add("IsReconciling", IsReconciling)
        .Add("NeedsAttention", NeedsAttention)
        .Add("CanResume", CanResume)
        .Add("IsRuntimeManualIntervention", IsRuntimeManualIntervention)
        .Add("IsEndedNoPosition", IsEndedNoPosition)
        .Add("IsEndedRecoverable", IsEndedRecoverable)
        .Finish();
}

StrategyInstanceStateMapping StrategyInstanceStateMapper::Map(StrategyInstanceStatus status) {
    StrategyInstanceStateMapping mapping;
    mapping.Label = QString::fromStdString(Engine::ToString(status));
    switch (status) {
    case StrategyInstanceStatus::Configuring:
    case StrategyInstanceStatus::Ready:
    case StrategyInstanceStatus::Initializing:
        mapping.State = StrategyInstanceState::Waiting;
        mapping.Label = StartingLabel;
        break;
    case StrategyInstanceStatus::WaitingEntry:
    case StrategyInstanceStatus::Cooldown:
        mapping.State = StrategyInstanceState::Waiting;
        break;
    case StrategyInstanceStatus::Opening:
    case StrategyInstanceStatus::Hedging:
    case StrategyInstanceStatus::Closing:
    case StrategyInstanceStatus::Stopping:
        mapping.State = StrategyInstanceState::Hedging;
        break;
    case StrategyInstanceStatus::Paused:
        mapping.State = StrategyInstanceState::Waiting;
        mapping.IsPaused = true;
        break;
    case StrategyInstanceStatus::Finished:
    case StrategyInstanceStatus::Failed:
    case StrategyInstanceStatus::Interrupted:
    case StrategyInstanceStatus::Cancelled:
        mapping.State = StrategyInstanceState::Ended;
        break;
    }
    return mapping;
}

StrategyInstanceStateMapping StrategyInstanceStateMapper::ExposureFirst(StrategyInstanceStateMapping mapping,
                                                                         bool holdsOpenLegs) {
    if (!holdsOpenLegs) return mapping;
    switch (mapping.State) {
    case StrategyInstanceState::Hedging:
    case StrategyInstanceState::NeedsAttention:
        return mapping;
    case StrategyInstanceState::Waiting:
        // The engine still runs it: Resume, Pause and Stop stay where they were.
        mapping.State = StrategyInstanceState::NeedsAttention;
        return mapping;
    case StrategyInstanceState::Ended:
        return MapParkedOpenLegs(false);
    }
    return mapping;
}

namespace {

bool IsBlank(std::optional<std::string_view> text) {
    return !text || text->find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

} // namespace

QString StrategyInstanceStateMapper::EndReasonLabel(std::optional<std::string_view> endReason) {
    // The codes the program stores as an end reason, each with its language key. A code this
    // build does not know reads as plainly ended, never as the code.
    static constexpr std::pair<std::string_view, const char*> Keys[]{
        {"user_end_no_open_legs", "InStopReasonUserEnd"},
        {"user_end_close_all", "InStopReasonUserEnd"},
        {"user_end_informed_override", "InStopReasonUserEndLegsLeftOpen"},
        {"EventLoopFailed", "InSubFailed"},
    };
    if (IsBlank(endReason)) return EndedLabel;
    for (const auto& [code, key] : Keys) {
        if (code != *endReason) continue;
        const LanguageTable& table = LanguageTable::Instance();
        const int row = table.IndexOf(QString::fromLatin1(key));
        if (row >= 0) return table.English(row);
    }
    return EndedLabel;
}

StrategyInstanceStateMapping StrategyInstanceStateMapper::MapLayered(
    std::optional<std::string_view> lifecycle, std::optional<std::string_view> runPhase,
    std::optional<std::string_view> endReason, bool attached, bool contractRecoverable, bool legsConnected,
    bool manualInterventionOpen, bool hasOpenExposure) {
    if (!lifecycle) {
        throw Norv::Base::ArgumentNullException("lifecycle");
    }
    StrategyInstanceStateMapping mapping;
    // A word this build does not store reads as a live record, which the rest below decides.
    const auto stage = State::Repositories::ParseInstanceLifecycle(*lifecycle)
                           .value_or(State::Repositories::InstanceLifecycle::Live);
    // Legs open at their brokers outweigh whatever the record says of the instance itself.
    switch (stage) {
    case State::Repositories::InstanceLifecycle::Ended:
        if (hasOpenExposure) return MapParkedOpenLegs(false);
        mapping.State = StrategyInstanceState::Ended;
        mapping.Label = EndReasonLabel(endReason);
        return mapping;
    case State::Repositories::InstanceLifecycle::Draft:
        if (hasOpenExposure && !attached) return MapParkedOpenLegs(false);
        mapping.State = StrategyInstanceState::Waiting;
        mapping.Label = StartingLabel;
        return mapping;
    case State::Repositories::InstanceLifecycle::Live:
        break;
    }
    if (attached && manualInterventionOpen) {
        mapping.State = StrategyInstanceState::NeedsAttention;
        mapping.Label = ManualInterventionLabel;
        mapping.NeedsAttention = true;
        mapping.IsRuntimeManualIntervention = true;
        return mapping;
    }
    if (attached) {
        // A live row without a run phase, or one the projection refuses, reads as paused.
        StrategyInstanceStatus status = StrategyInstanceStatus::Paused;
        if (runPhase) {
            try {
                status = Engine::StateMachines::LegacyStatusProjector::Project(*lifecycle, runPhase);
            } catch (const Norv::Base::ArgumentOutOfRangeException&) {
                status = StrategyInstanceStatus::Paused;
            }
        }
        return ExposureFirst(Map(status), hasOpenExposure);
    }
    if (hasOpenExposure) return MapParkedOpenLegs(contractRecoverable && legsConnected);
    // Live in the ledger, driven by no engine, nothing open (a restart while it waited for an
    // entry): not ended, as its record still runs it. Resume where the gate can take it over
    // flat; End (the guarded close, which finds nothing to close) ends it in the ledger too.
    mapping = MapParkedOpenLegs(contractRecoverable && legsConnected);
    mapping.Label = NoPositionLabel;
    return mapping;
}

StrategyInstanceStateMapping StrategyInstanceStateMapper::MapParkedOpenLegs(bool canResume) {
    // Open legs that no engine drives: never shown as ended or flat. Resume only where the
    // resume gate can take it over; End (the guarded close) is the card's part.
    StrategyInstanceStateMapping mapping;
    mapping.State = StrategyInstanceState::NeedsAttention;
    mapping.Label = ParkedOpenLegsLabel;
    mapping.IsParked = true;
    mapping.NeedsAttention = true;
    mapping.CanResume = canResume;
    return mapping;
}

StrategyInstanceStateMapping StrategyInstanceStateMapper::MapUnreadableConfig(std::optional<std::string_view> lifecycle,
                                                                              bool hasOpenExposure) {
    StrategyInstanceStateMapping mapping;
    mapping.Label = ConfigUnreadableLabel;
    if (lifecycle && State::Repositories::IsEndedLifecycle(*lifecycle) && !hasOpenExposure) {
        mapping.State = StrategyInstanceState::Ended;
        return mapping;
    }
    // Nothing can resume it without its configuration; End (the guarded close) still can.
    mapping.State = StrategyInstanceState::NeedsAttention;
    mapping.IsParked = true;
    mapping.NeedsAttention = true;
    return mapping;
}

} // namespace Norv::Vorerev::App::Services
