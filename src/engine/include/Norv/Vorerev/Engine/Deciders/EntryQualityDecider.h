#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/EntryQualityDecision.h"
#include "Norv/Vorerev/Engine/Hedging/FailureProtectionConfig.h"

#include <cstdint>

namespace Norv::Vorerev::Engine::Deciders {

// Compares the basis a freshly filled set actually captured with the edge floor; a shortfall
// counts one entry-quality failure against the given protection.
class EntryQualityDecider {
public:
    EntryQualityDecider() = delete;

    // Accept when actual >= floor (the count is not touched); otherwise the failure-protection
    // decision for count, as RejectRecorded, RejectAndPause or RejectAndStop.
    static EntryQualityDecision Evaluate(const Norv::Base::Decimal& actualEntryBasisPoints,
                                         const Norv::Base::Decimal& edgeFloorPoints,
                                         const FailureProtectionConfig& protection, std::int32_t currentCount);
};

} // namespace Norv::Vorerev::Engine::Deciders
