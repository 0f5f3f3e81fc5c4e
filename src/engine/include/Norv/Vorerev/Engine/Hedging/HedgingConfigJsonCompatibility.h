#pragma once

#include "Norv/Vorerev/Engine/Hedging/ConfigJsonException.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

#include <string_view>

namespace Norv::Vorerev::Engine {

// Repairs configurations read back from stored instance snapshots.
class HedgingConfigJsonCompatibility {
public:
    HedgingConfigJsonCompatibility() = delete;

    // `config` is what was read from `json`. Snapshots written before the entry-quality guard
    // existed have an "entryRule" without "entryQualityGuardEnabled"; they run with the guard
    // on. Anything else returns `config` unchanged. ConfigJsonException for malformed JSON.
    static HedgingConfig NormalizeConfigSnapshot(const HedgingConfig& config, std::string_view json);

    // False only when the root object has an "entryRule" member lacking the guard's flag.
    // Only presence counts: false or null declare it too.
    static bool DeclaresEntryQualityGuard(std::string_view json);
};

} // namespace Norv::Vorerev::Engine
