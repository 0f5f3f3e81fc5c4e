/*
 * Describes one symbol by its currencies, price step and level limits, with an optional extended
 * record from the server.
 */
#pragma once

#include "VorerevAPI/MT4Server/SymbolInfoEx.h"

#include <optional>
#include <string>

namespace VorerevAPI::MT4Server {

struct SymbolInfo {
    std::string Name;
    std::string MarginCurrency;
    std::string ProfitCurrency;
    double Point = 0;
    double ContractSize = 0;
    int StopsLevel = 0;
    int Digits = 0;
    int FreezeLevel = 0;
    // Check for a value first: SecurityIndex, the index GetGroupSecurity takes, is held only here.
    std::optional<SymbolInfoEx> Ex;  // some servers leave it out

    bool operator==(const SymbolInfo&) const = default;
};

} // namespace VorerevAPI::MT4Server
