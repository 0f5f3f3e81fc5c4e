#pragma once

#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// The part every strategy's configuration shares; a strategy's own configuration derives from it.
struct StrategyConfig {
    std::string InstanceId;  // "SI-" + yyMMdd + "-" + number

    bool operator==(const StrategyConfig&) const = default;
};

} // namespace Norv::Vorerev::Engine
