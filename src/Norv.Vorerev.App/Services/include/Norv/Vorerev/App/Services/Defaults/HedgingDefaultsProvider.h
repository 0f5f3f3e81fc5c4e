#pragma once

#include "Norv/Vorerev/Engine/Hedging/HedgingDefaults.h"

#include <memory>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// The built-in default configuration per base product, which the new-strategy wizard starts
// from. The table ("XAUUSD", "EURUSD") is built once, on first use, shared by every provider
// and never changed; safe on any thread.
class HedgingDefaultsProvider {
public:
    // A product in the table, in any letter case, gives the stored entry itself (its
    // BaseSymbol is the table's key). Any other symbol gives new defaults with that
    // BaseSymbol, unchanged, and a freshly built XAUUSD configuration.
    std::shared_ptr<const Norv::Vorerev::Engine::HedgingDefaults> ForSymbol(std::string_view symbol) const;

    // Each call builds every part anew.
    static Norv::Vorerev::Engine::HedgingDefaults BuildXauusd();
    static Norv::Vorerev::Engine::HedgingDefaults BuildEurusd();
};

} // namespace Norv::Vorerev::App::Services
