#pragma once

#include "VorerevAPI/MT4Server/ConGroupSec.h"
#include "VorerevAPI/MT4Server/DisconnectEventArgs.h"
#include "VorerevAPI/MT4Server/Event.h"
#include "VorerevAPI/MT4Server/Op.h"
#include "VorerevAPI/MT4Server/Order.h"
#include "VorerevAPI/MT4Server/OrderUpdateEventArgs.h"
#include "VorerevAPI/MT4Server/Quote.h"
#include "VorerevAPI/MT4Server/QuoteEventArgs.h"
#include "VorerevAPI/MT4Server/SymbolInfo.h"

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VorerevAPI::MT4Server {

class OrderClient;

// One account's connection to a trade server. Account figures, symbols and group settings are a local
// mirror kept current by server pushes, so reading them never blocks on the network. Events fire on
// the client's own event thread, one at a time and in arrival order; handlers may call any member.
// Do not destroy the client from inside one of its handlers.
class QuoteClient {
public:
    static constexpr int DefaultPort = 443;

    QuoteClient(int login, std::string password, std::string host);
    QuoteClient(int login, std::string password, std::string host, int port);
    // Time-outs, keep-alive and dead-link detection run on the given clock.
    QuoteClient(int login, std::string password, std::string host, int port,
                std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                std::shared_ptr<Norv::Base::ILogger> logger = nullptr);
    ~QuoteClient();
    QuoteClient(const QuoteClient&) = delete;
    QuoteClient& operator=(const QuoteClient&) = delete;

    // Milliseconds for the TCP connect plus login handshake.
    int ConnectTimeout() const noexcept;
    void SetConnectTimeout(int milliseconds);
    // Milliseconds to wait for the reply of each request (trade requests included).
    int Timeout() const noexcept;
    void SetTimeout(int milliseconds);

    // Blocks until logged in; throws ServerException (ServerTimeoutException when the server is too slow).
    void Connect();
    // Blocks until the link is closed. Raises no OnDisconnect.
    void Disconnect();
    // False as soon as the link is known dead, with or without an event.
    bool Connected() const noexcept;

    int User() const noexcept;
    const std::string& Host() const noexcept;
    int Port() const noexcept;

    double AccountBalance() const;
    double AccountCredit() const;
    double AccountProfit() const;
    double AccountEquity() const;
    double AccountMargin() const;
    double AccountFreeMargin() const;
    int AccountLeverage() const;
    std::string AccountName() const;
    int AccountMode() const;  // 1 = investor (read-only) login
    std::string AccountCurrency() const;
    bool IsTradeAllowed() const;  // the account's trading-enabled flag

    std::vector<SymbolInfo> SymbolsInfo() const;
    std::vector<std::string> Symbols() const;
    // Throws ServerException(UnknownSymbol) for a name the server did not list (exact case).
    SymbolInfo GetSymbolInfo(std::string_view name) const;
    std::vector<ConGroupSec> GroupSecurities() const;
    // Throws ServerException(InvalidRequest) for an index outside the group's list.
    ConGroupSec GetGroupSecurity(int securityIndex) const;

    // Returns once the server has answered; ServerTimeoutException past timeoutMs. The cheapest
    // request there is: it tells a link that still answers from one that only looks open.
    void Ping(int timeoutMs);
    void Subscribe(const std::vector<std::string>& symbols);
    void Unsubscribe(const std::vector<std::string>& symbols);
    // A quote pushed within maxAgeMs is answered locally; otherwise the server is asked and the answer
    // awaited up to waitMs (ServerTimeoutException past it). Nothing when the server has no price.
    std::optional<Quote> GetQuote(std::string_view symbol, int waitMs, int maxAgeMs);
    // Open positions and pending orders.
    std::vector<Order> GetOpenedOrders();
    // The server's record of one closed order of the account: one entry per part closed, oldest
    // first; empty when the server holds no close of that ticket.
    std::vector<Order> GetClosedOrder(int ticket);
    bool IsTradeSession(std::string_view symbol);
    double RequiredMargin(std::string_view symbol, double lots, Op type, double price);
    // IsTradeSession and RequiredMargin sent together, so both answers take one round trip. Each
    // answer comes with its own failure; the margin is asked only with a price.
    struct SessionAndMargin {
        bool InSession = false;
        std::exception_ptr SessionFailure;
        double Margin = 0;
        std::exception_ptr MarginFailure;
    };
    SessionAndMargin ProbeSessionAndMargin(std::string_view symbol, double lots, Op type, std::optional<double> price);
    // Local: profit in account currency, rounded to cents. NaN when a needed conversion rate is not known.
    double CalculateOrderProfit(std::string_view symbol, double openPrice, double closePrice, double lots,
                                bool buy) const;

    Event<QuoteClient, QuoteEventArgs> OnQuote;
    Event<QuoteClient, OrderUpdateEventArgs> OnOrderUpdate;
    Event<QuoteClient, DisconnectEventArgs> OnDisconnect;

private:
    friend class OrderClient;
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace VorerevAPI::MT4Server
