#pragma once

#include <cstdint>
#include <vector>

namespace VorerevAPI::MT4Server {

// The server's extended symbol record. Name is a NUL-terminated byte string (read it with VUtf::ToString).
struct SymbolInfoEx {
    std::vector<std::uint8_t> Name;
    int Digits = 0;
    double Point = 0;
    double ContractSize = 0;
    double MarginFigure = 0;
    int TradeMode = 0;  // 0 disabled, 1 close only, 2 full, 3 long only, 4 short only
    int StopsLevel = 0;
    int FreezeLevel = 0;
    int SecurityIndex = 0;  // index into the account group's ConGroupSec list

    bool operator==(const SymbolInfoEx&) const = default;
};

} // namespace VorerevAPI::MT4Server
