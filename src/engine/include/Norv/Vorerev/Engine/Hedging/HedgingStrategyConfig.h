#pragma once

#include "Norv/Vorerev/Engine/Commands/StrategyConfig.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// What the hedging strategy is constructed with: its instance id and the configuration it runs.
struct HedgingStrategyConfig : StrategyConfig {
    HedgingConfig Hedging;

    bool operator==(const HedgingStrategyConfig&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const HedgingStrategyConfig& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
