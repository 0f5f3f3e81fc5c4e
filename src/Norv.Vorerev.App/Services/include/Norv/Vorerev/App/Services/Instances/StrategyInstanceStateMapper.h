#pragma once

#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapping.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"

#include <optional>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// From an instance's running status, or its stored layered lifecycle and what is known about
// it now, to what its row shows. Stateless.
class StrategyInstanceStateMapper {
public:
    StrategyInstanceStateMapper() = delete;

    static inline const QString StartingLabel = QStringLiteral("Starting…");
    static inline const QString EndedLabel = QStringLiteral("Ended");
    static inline const QString ManualInterventionLabel =
        QStringLiteral("Needs attention · un-hedged leg — close at broker");
    static inline const QString NoPositionLabel = QStringLiteral("No position opened");
    static inline const QString ParkedOpenLegsLabel = QStringLiteral("Open positions");
    static inline const QString ConfigUnreadableLabel = QStringLiteral("Needs attention · configuration unreadable");

    // What a stored end reason reads as: the English text of its language key, or plainly ended.
    static QString EndReasonLabel(std::optional<std::string_view> endReason);

    // An instance the engine runs in this status.
    static StrategyInstanceStateMapping Map(Engine::StrategyInstanceStatus status);

    // Exposure before lifecycle: what a row mapped by its lifecycle shows while it may hold open
    // legs. Ended becomes parked with End offered; a run that waits (paused, waiting for an
    // entry, cooling down) needs attention and keeps its run controls; hedging and needing
    // attention stay as they are. Without open legs the mapping is returned as it is.
    static StrategyInstanceStateMapping ExposureFirst(StrategyInstanceStateMapping mapping, bool holdsOpenLegs);

    // A stored instance: its lifecycle ("Draft", "Live", "Ended"; none fails with
    // ArgumentNullException "lifecycle"), run phase and end reason, and whether the engine
    // drives it, its contract is recoverable, legs A and B are connected, a manual-intervention
    // set still has an open leg and the ledger still has open exposure. An instance with open
    // exposure is never ended, waiting, flat or "No position opened", whatever its lifecycle.
    static StrategyInstanceStateMapping MapLayered(std::optional<std::string_view> lifecycle,
                                                   std::optional<std::string_view> runPhase,
                                                   std::optional<std::string_view> endReason, bool attached,
                                                   bool contractRecoverable, bool legsConnected,
                                                   bool manualInterventionOpen, bool hasOpenExposure);

    // Open legs that no engine drives: needs attention, parked, End offered; Resume as given.
    static StrategyInstanceStateMapping MapParkedOpenLegs(bool canResume);

    // A stored instance whose configuration cannot be read: needs attention with End offered
    // (never Resume), unless it ended with no open exposure.
    static StrategyInstanceStateMapping MapUnreadableConfig(std::optional<std::string_view> lifecycle,
                                                            bool hasOpenExposure);
};

} // namespace Norv::Vorerev::App::Services
