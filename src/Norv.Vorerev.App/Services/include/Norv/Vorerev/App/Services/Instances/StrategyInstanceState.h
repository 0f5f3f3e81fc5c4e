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

} // namespace Norv::Vorerev::App::Services::Instances

namespace Norv::Vorerev::App::Services {
using Instances::StrategyInstanceState;
}
