#pragma once

#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyCatalogItem.h"

#include <vector>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// The strategy catalogue the Strategies screen offers: four types, of which only the hedging
// strategy can be configured today. Names and texts come from the language table of `settings`.
struct StrategyCatalogDefaults {
    static std::vector<Services::StrategyCatalogItem> Build(const ITranslator& settings);
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
