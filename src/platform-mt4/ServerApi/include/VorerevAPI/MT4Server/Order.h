#pragma once

#include "VorerevAPI/MT4Server/Op.h"

#include "Norv/Base/Instant.h"

#include <string>

namespace VorerevAPI::MT4Server {

// One order as the trade server reports it. Times are UTC; Instant() (ticks 0) means none.
struct Order {
    int Ticket = 0;
    Op Type = Op::Buy;
    std::string Symbol;
    double Lots = 0;
    double OpenPrice = 0;
    Norv::Base::Instant OpenTime;
    double ClosePrice = 0;
    Norv::Base::Instant CloseTime;
    double StopLoss = 0;
    double TakeProfit = 0;
    double Swap = 0;
    double Commission = 0;
    double Profit = 0;
    std::string Comment;
    int MagicNumber = 0;
    Norv::Base::Instant Expiration;

    bool operator==(const Order&) const = default;
};

} // namespace VorerevAPI::MT4Server
