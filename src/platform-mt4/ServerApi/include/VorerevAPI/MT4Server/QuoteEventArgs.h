#pragma once

#include "Norv/Base/Instant.h"

#include <string>

namespace VorerevAPI::MT4Server {

struct QuoteEventArgs {
    std::string Symbol;
    double Bid = 0;
    double Ask = 0;
    Norv::Base::Instant Time;  // server time, UTC
};

} // namespace VorerevAPI::MT4Server
