#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderCloseReason.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderType.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolInfo.h"
#include "Norv/Vorerev/Platforms/Mt4/BrokerSearchResult.h"
#include "Norv/Vorerev/Platforms/Mt4/IMt4Api.h"
#include "Norv/Vorerev/Platforms/Mt4/ITcpConnector.h"

#include "VorerevAPI/MT4Server/ConGroupSec.h"
#include "VorerevAPI/MT4Server/SymbolInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Platforms::Mt4 {

// IMt4Api over one account's QuoteClient and OrderClient. Connected exactly while it holds a
// published quote client; keeps no connection state machine of its own (the platform decides).
class Mt4ApiAdapter final : public IMt4Api {
public:
    // The last prices of one symbol as the library gave them.
    struct CachedQuote {
        double Bid = 0;
        double Ask = 0;
        // Monotonic timestamp of the adapter's clock when stored.
        std::int64_t Timestamp = 0;

        std::string ToString() const;
        friend bool operator==(const CachedQuote&, const CachedQuote&) = default;
        friend std::ostream& operator<<(std::ostream& out, const CachedQuote& value) { return out << value.ToString(); }
    };

    // An open order adopted after a send outlasted its time-out.
    struct ReconciledOrder {
        std::string Ticket;
        Base::Decimal FilledVolume{};
        Base::Decimal FilledPrice{};
        Base::Instant FilledAt{};
        Base::Instant OccurredAt{};

        std::string ToString() const;
        friend bool operator==(const ReconciledOrder&, const ReconciledOrder&) = default;
        friend std::ostream& operator<<(std::ostream& out, const ReconciledOrder& value) {
            return out << value.ToString();
        }
    };

    static constexpr std::int32_t DefaultSlippagePoints = 100;
    static constexpr std::int32_t MarketCloseSlippagePoints = 1'000'000;

    // knownBrokers: the compiled-in broker list consulted for server names (empty in this build).
    // connector: the TCP probe used to choose among several access addresses (real sockets when null).
    Mt4ApiAdapter(std::shared_ptr<Base::ITimeProvider> timeProvider, std::shared_ptr<Base::ILogger> logger,
                  std::vector<BrokerSearchResult> knownBrokers = {}, std::shared_ptr<ITcpConnector> connector = nullptr);
    // Disposes when not done already.
    ~Mt4ApiAdapter() override;
    Mt4ApiAdapter(const Mt4ApiAdapter&) = delete;
    Mt4ApiAdapter& operator=(const Mt4ApiAdapter&) = delete;

    void Connect(std::string_view server, std::string_view login, const std::optional<std::string>& plaintextPassword,
                 Base::TimeSpan connectTimeout, std::stop_token token) override;
    void Disconnect(std::stop_token token) override;
    std::vector<Abstractions::PlatformSymbolInfo> GetSymbols(std::stop_token token) override;
    Abstractions::BrokerAccountInfo QueryAccount(const Core::AccountId& accountId, std::stop_token token) override;
    std::vector<Abstractions::PlatformOrderSnapshot> QueryOpenOrders(std::stop_token token) override;
    std::optional<Abstractions::CloseOrderResult> QueryClosedOrder(const Core::OrderId& orderId,
                                                                   std::stop_token token) override;
    std::optional<Base::Decimal> CalculateOrderProfit(std::string_view symbol, const Base::Decimal& openPrice,
                                                      const Base::Decimal& closePrice, const Base::Decimal& volume,
                                                      Abstractions::OrderSide side) override;
    Mt4OrderPreflightResult PreflightOrder(const Mt4OrderSubmitRequest& request, std::stop_token token) override;
    Mt4OrderSubmitResult OrderSend(const Mt4OrderSubmitRequest& request, Base::TimeSpan timeout,
                                   std::stop_token token) override;
    Abstractions::ModifyOrderTpSlResult ModifyOrderTpSl(const Abstractions::ModifyOrderTpSlRequest& request,
                                                        Base::TimeSpan timeout, std::stop_token token) override;
    Abstractions::CloseOrderResult CloseOrder(const Abstractions::CloseOrderRequest& request, Base::TimeSpan timeout,
                                              std::stop_token token) override;
    Base::Subscription SubscribeQuotes(std::string_view symbol,
                                       std::function<void(const Mt4QuoteFrame&)> handler) override;
    Base::IObservable<Mt4Notification>& Notifications() override;
    void Dispose() override;
    bool IsConnectionAlive(Base::TimeSpan maxQuoteSilence, std::stop_token token = {}) override;
    void PublishSyntheticDisconnect(std::string_view reason) override;

    // The cached quote of a symbol (letter case ignored); with requireFresh only when at most 5 s old.
    std::optional<CachedQuote> TryReadCachedQuote(std::string_view symbol, bool requireFresh) const;
    // The server text to connect to: an address normalised, or a known broker's fastest address.
    std::string ResolveConnectServer(std::string_view server);

    // Rules shared by the operations, kept apart so they can be checked on their own.
    static int MapOrderType(Abstractions::OrderSide side, Abstractions::OrderType type);
    static Abstractions::OrderSide MapOrderSide(int code) noexcept;
    static Abstractions::OrderType MapSnapshotOrderType(int code) noexcept;
    static std::optional<std::int32_t> TryParseTicket(const std::optional<std::string>& text) noexcept;
    static Abstractions::OrderCloseReason ParseCloseReason(const std::optional<std::string>& comment) noexcept;
    static std::optional<Base::Decimal> ConvertOptionalPrice(double price);
    static std::string ResolveCurrency(std::string_view accountCurrency);
    static Base::Decimal CalculatePoint(int digits);
    static bool IsVolumeAlignedToStep(const Base::Decimal& volume, const Base::Decimal& step);
    static Abstractions::PlatformSymbolInfo MapSymbolInfo(const std::string& name,
                                                          const VorerevAPI::MT4Server::SymbolInfo& info,
                                                          const std::optional<VorerevAPI::MT4Server::ConGroupSec>& group,
                                                          bool inTradeSession);
    static std::optional<std::string> ValidateOrderPreflight(
        const Abstractions::PlatformSymbolInfo& info, const std::optional<VorerevAPI::MT4Server::ConGroupSec>& group,
        Abstractions::OrderSide side, const Base::Decimal& volume);
    static std::optional<std::string> ValidateStopsLevel(int typeCode, double bid, double ask, int stopsLevelPoints,
                                                         double point, const std::optional<Base::Decimal>& takeProfit,
                                                         const std::optional<Base::Decimal>& stopLoss);

    class Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace Norv::Vorerev::Platforms::Mt4
