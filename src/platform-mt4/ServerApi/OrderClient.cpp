/*
 * Turns order operations into requests on the link of a QuoteClient and forwards progress pushes
 * to its own event. Each operation packs its arguments into JSON, blocks until the reply or the
 * quote client's timeout, and reads an Order from the result. Progress arrives separately on the
 * quote client's event thread, through a sink that is registered on construction and removed on
 * destruction. The QuoteClient is still used in the destructor, so it must outlive this object.
 */
#include "VorerevAPI/MT4Server/OrderClient.h"

#include "QuoteClientImpl.h"
#include "WireRecords.h"

#include "VorerevAPI/MT4Server/ServerTimeoutException.h"

namespace VorerevAPI::MT4Server {

using Json = Protocol::Json;

OrderClient::OrderClient(QuoteClient& quoteClient) : m_quoteClient(quoteClient) {
    m_registration = m_quoteClient.m_impl->AddProgressSink([this](const OrderProgressEventArgs& args) {
        // A positive result is taken as failed handlers and only logged, so other sinks still get
        // the same push.
        if (OnOrderProgress.Raise(*this, args) > 0) {
            m_quoteClient.m_impl->Log->LogWarning("An OnOrderProgress handler failed.");
        }
    });
}

OrderClient::~OrderClient() { m_quoteClient.m_impl->RemoveProgressSink(m_registration); }

Order OrderClient::OrderSend(std::string_view symbol, Op type, double lots, double price, int slippagePoints,
                             double stopLoss, double takeProfit, std::string_view comment, int magic,
                             Norv::Base::Instant expiration, int flags) {
    // Prices and lots travel as decimal text. DoubleText throws on NaN or infinity, so such a call
    // fails before anything is sent.
    Json arguments{{"symbol", std::string(symbol)},
                   {"orderType", static_cast<int>(type)},
                   {"lots", Protocol::DoubleText(lots)},
                   {"price", Protocol::DoubleText(price)},
                   {"slippage", slippagePoints},
                   {"sl", Protocol::DoubleText(stopLoss)},
                   {"tp", Protocol::DoubleText(takeProfit)},
                   {"comment", std::string(comment)},
                   {"magic", magic},
                   {"expiration", Protocol::TimeValue(expiration)},
                   {"flags", flags}};
    try {
        return Wire::ReadOrder(m_quoteClient.m_impl->Request("send", std::move(arguments), m_quoteClient.Timeout()));
    } catch (const ServerTimeoutException&) {
        // A timeout only says that no reply came in time, not that the server refused the order.
        // Callers that asked for progress get it as an event too.
        if ((flags & Protocol::SendFlagReportProgress) != 0) {
            // The exception_ptr keeps the exception alive after this catch block, until the posted
            // work has run on the event thread.
            auto failure = std::current_exception();
            m_quoteClient.m_impl->Post([this, failure] {
                OrderProgressEventArgs args;
                args.Type = ProgressType::Timeout;
                args.Exception = failure;
                OnOrderProgress.Raise(*this, args);
            });
        }
        // The caller gets the exception whether or not an event was queued.
        throw;
    }
}

// Unlike OrderSend, a timeout here surfaces only as the exception, even if flags ask for progress.
Order OrderClient::OrderModify(int ticket, std::string_view symbol, Op type, double price, double stopLoss,
                               double takeProfit, Norv::Base::Instant expiration, int flags) {
    Json arguments{{"ticket", ticket},
                   {"symbol", std::string(symbol)},
                   {"orderType", static_cast<int>(type)},
                   {"price", Protocol::DoubleText(price)},
                   {"sl", Protocol::DoubleText(stopLoss)},
                   {"tp", Protocol::DoubleText(takeProfit)},
                   {"expiration", Protocol::TimeValue(expiration)},
                   {"flags", flags}};
    return Wire::ReadOrder(m_quoteClient.m_impl->Request("modify", std::move(arguments), m_quoteClient.Timeout()));
}

Order OrderClient::OrderClose(std::string_view symbol, int ticket, double lots, double price, int slippagePoints) {
    Json arguments{{"symbol", std::string(symbol)},
                   {"ticket", ticket},
                   {"lots", Protocol::DoubleText(lots)},
                   {"price", Protocol::DoubleText(price)},
                   {"slippage", slippagePoints}};
    return Wire::ReadOrder(m_quoteClient.m_impl->Request("close", std::move(arguments), m_quoteClient.Timeout()));
}

} // namespace VorerevAPI::MT4Server
