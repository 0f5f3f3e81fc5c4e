#pragma once

#include "Norv/Vorerev/Engine/Host/IHostedInstance.h"
#include "Norv/Vorerev/Engine/Host/StrategyBuildContext.h"

#include <functional>
#include <memory>

namespace Norv::Vorerev::Engine {

// Builds one instance's strategy and wires it to its accounts; the loop is not started. A
// failure part-way releases whatever was made before it is passed on.
using StrategyFactory = std::function<std::shared_ptr<IHostedInstance>(const StrategyBuildContext&)>;

// The construction the program runs: the hedging strategy over an executor of the instance's
// own accounts, wired to their streams.
StrategyFactory DefaultStrategyFactory();

} // namespace Norv::Vorerev::Engine
