/*
 * Carries one symbol's prices as GetQuote returns them; equality includes Time, so equal prices at
 * different times differ.
 */
#pragma once

#include "Norv/Base/Instant.h"

#include <string>

namespace VorerevAPI::MT4Server {

struct Quote {
    std::string Symbol;
    double Bid = 0;
    double Ask = 0;
    Norv::Base::Instant Time;  // server time, UTC

    bool operator==(const Quote&) const = default;
};

} // namespace VorerevAPI::MT4Server
