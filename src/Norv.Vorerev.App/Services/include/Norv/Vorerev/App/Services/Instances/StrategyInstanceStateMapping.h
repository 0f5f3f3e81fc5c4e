#pragma once

#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceState.h"

#include <QString>

namespace Norv::Vorerev::App::Services {

// What a row shows for an instance: its label, its state and the flags the cards act on.
struct StrategyInstanceStateMapping {
    QString Label;
    StrategyInstanceState State = StrategyInstanceState::Waiting;
    bool IsPaused = false;
    bool IsParked = false;
    bool IsReconciling = false;
    bool NeedsAttention = false;
    bool CanResume = false;
    bool IsRuntimeManualIntervention = false;
    bool IsEndedNoPosition = false;
    bool IsEndedRecoverable = false;

    bool operator==(const StrategyInstanceStateMapping&) const = default;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::App::Services
