#pragma once

#include "VorerevAPI/MT4Server/Event.h"
#include "VorerevAPI/MT4Server/Op.h"
#include "VorerevAPI/MT4Server/Order.h"
#include "VorerevAPI/MT4Server/OrderProgressEventArgs.h"

#include "Norv/Base/Instant.h"

#include <cstdint>
#include <string_view>

namespace VorerevAPI::MT4Server {

class QuoteClient;

// Trade requests over a connected QuoteClient. Each call blocks up to the quote client's Timeout();
// ServerTimeoutException then (the server may still carry the request out), ServerException on a refusal.
class OrderClient {
public:
    explicit OrderClient(QuoteClient& quoteClient);
    ~OrderClient();
    OrderClient(const OrderClient&) = delete;
    OrderClient& operator=(const OrderClient&) = delete;

    // flags: Protocol::SendFlagReportProgress (8) asks for OnOrderProgress events of this request.
    Order OrderSend(std::string_view symbol, Op type, double lots, double price, int slippagePoints,
                    double stopLoss, double takeProfit, std::string_view comment, int magic,
                    Norv::Base::Instant expiration, int flags);
    // 0 for stopLoss/takeProfit removes that level. Returns the changed order.
    Order OrderModify(int ticket, std::string_view symbol, Op type, double price, double stopLoss,
                      double takeProfit, Norv::Base::Instant expiration = {}, int flags = 0);
    // Lots below the position's lots close part of it; the ticket stays open with the rest.
    // Returns the closed part.
    Order OrderClose(std::string_view symbol, int ticket, double lots, double price, int slippagePoints);

    Event<OrderClient, OrderProgressEventArgs> OnOrderProgress;

private:
    QuoteClient& m_quoteClient;
    std::uint64_t m_registration = 0;
};

} // namespace VorerevAPI::MT4Server
