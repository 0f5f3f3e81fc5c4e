#pragma once

#include "Norv/Vorerev/Engine/Deciders/ConfigValidationResult.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

namespace Norv::Vorerev::Engine::Deciders {

// Checks a hedging configuration against the value rules of its records and reports every
// violation at once. Stateless; safe on any thread.
//
// Beyond the value rules it rejects what the deciders cannot run safely: an absent nested
// record or trigger-event list ("ConfigIncomplete", reported alone since nothing else can be
// checked) and an enumeration value that is not a declared member ("InvalidEnumValue", after
// the value rules).
class ConfigValidator {
public:
    ConfigValidator() = delete;

    static ConfigValidationResult Validate(const HedgingConfig& config);
};

} // namespace Norv::Vorerev::Engine::Deciders
