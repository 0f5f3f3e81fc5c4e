#pragma once

#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

#include <string>

namespace Norv::Vorerev::Engine {

// The instance the host currently holds, as one snapshot: its id and the configuration it runs.
// Fixed for the instance's lifetime in the host.
struct ActiveInstanceInfo {
    std::string InstanceId;
    HedgingConfig Config;

    bool operator==(const ActiveInstanceInfo&) const = default;
};

} // namespace Norv::Vorerev::Engine
