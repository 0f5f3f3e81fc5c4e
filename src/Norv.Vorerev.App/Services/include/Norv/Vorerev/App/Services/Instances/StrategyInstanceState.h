#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <QObject>
#include <QtGlobal>

namespace Norv::Vorerev::App::Services::Instances {
Q_NAMESPACE

// The state a strategy row shows: the card's badge and the list filters.
enum class StrategyInstanceState : qint32 { Waiting = 0, Hedging = 1, NeedsAttention = 2, Ended = 3 };
Q_ENUM_NS(StrategyInstanceState)

constexpr auto NameTable(StrategyInstanceState) {
    return Core::MakeEnumNames<StrategyInstanceState>({{StrategyInstanceState::Waiting, "Waiting"},
        {StrategyInstanceState::Hedging, "Hedging"}, {StrategyInstanceState::NeedsAttention, "NeedsAttention"},
        {StrategyInstanceState::Ended, "Ended"}});
}

// The language-table key of the word every screen shows for a state (the filter chip's word).
// A value outside the enumeration has no word: empty, never another state's.
constexpr const char* StateLabelKey(StrategyInstanceState state) {
    switch (state) {
    case StrategyInstanceState::Waiting: return "IxFilterWaiting";
    case StrategyInstanceState::Hedging: return "IxFilterHedging";
    case StrategyInstanceState::NeedsAttention: return "IxFilterNeedsAttention";
    case StrategyInstanceState::Ended: return "IxFilterEnded";
    }
    return "";
}

} // namespace Norv::Vorerev::App::Services::Instances

namespace Norv::Vorerev::App::Services {
using Instances::StrategyInstanceState;
}
