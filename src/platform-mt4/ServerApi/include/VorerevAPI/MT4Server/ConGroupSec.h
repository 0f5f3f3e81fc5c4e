#pragma once

namespace VorerevAPI::MT4Server {

// Per-security settings of the account's group. Lots are in hundredths of a lot.
struct ConGroupSec {
    int Show = 1;
    int Trade = 1;
    int LotMin = 1;
    int LotMax = 10000;
    int LotStep = 1;

    bool operator==(const ConGroupSec&) const = default;
};

} // namespace VorerevAPI::MT4Server
