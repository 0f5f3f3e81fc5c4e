#pragma once

#include "Norv/Vorerev/Engine/Hedging/LedgerEventLevel.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// One ledger event as the strategy hands it to its append step: type, severity and payload
// (JSON, plain text for "config_invalid", or none). The row's ids and time are added there.
struct LedgerEntry {
    std::string Kind;
    LedgerEventLevel Level = LedgerEventLevel::Information;
    std::optional<std::string> PayloadJson;

    bool operator==(const LedgerEntry&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const LedgerEntry& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Engine
