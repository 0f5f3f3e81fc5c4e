#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/IObservable.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformOrderSnapshot.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolInfo.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Notification.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4OrderPreflightResult.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4OrderSubmitRequest.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4OrderSubmitResult.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4QuoteFrame.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Platforms::Mt4 {

// The adapter of one MetaTrader 4 account. Operations block the calling thread and take a stop
// token last; broker operations on an adapter that is not connected fail with PlatformException
// unless their result record has a Disconnected outcome.
class IMt4Api {
public:
    virtual ~IMt4Api() = default;

    // Returns when both clients are connected and published. ArgumentException naming "server",
    // "login" or "plaintextPassword" for a blank value; OverflowException for a login or time-out
    // beyond 32 bits; the library's failure otherwise.
    virtual void Connect(std::string_view server, std::string_view login,
                         const std::optional<std::string>& plaintextPassword, Base::TimeSpan connectTimeout,
                         std::stop_token token) = 0;
    virtual void Disconnect(std::stop_token token) = 0;
    // Sorted by symbol, ordinal ignoring case.
    virtual std::vector<Abstractions::PlatformSymbolInfo> GetSymbols(std::stop_token token) = 0;
    virtual Abstractions::BrokerAccountInfo QueryAccount(const Core::AccountId& accountId, std::stop_token token) = 0;
    virtual std::vector<Abstractions::PlatformOrderSnapshot> QueryOpenOrders(std::stop_token token) = 0;
    // The server's record of a closed order, its parts summed; none when it holds none.
    virtual std::optional<Abstractions::CloseOrderResult> QueryClosedOrder(const Core::OrderId& orderId,
                                                                           std::stop_token token) = 0;
    // Absent when not connected or when the library cannot compute it.
    virtual std::optional<Base::Decimal> CalculateOrderProfit(std::string_view symbol, const Base::Decimal& openPrice,
                                                              const Base::Decimal& closePrice,
                                                              const Base::Decimal& volume,
                                                              Abstractions::OrderSide side) = 0;
    virtual Mt4OrderPreflightResult PreflightOrder(const Mt4OrderSubmitRequest& request, std::stop_token token) = 0;
    virtual Mt4OrderSubmitResult OrderSend(const Mt4OrderSubmitRequest& request, Base::TimeSpan timeout,
                                           std::stop_token token) = 0;
    virtual Abstractions::ModifyOrderTpSlResult ModifyOrderTpSl(const Abstractions::ModifyOrderTpSlRequest& request,
                                                                Base::TimeSpan timeout, std::stop_token token) = 0;
    virtual Abstractions::CloseOrderResult CloseOrder(const Abstractions::CloseOrderRequest& request,
                                                      Base::TimeSpan timeout, std::stop_token token) = 0;
    // The handler runs on the library's event thread. Disposing the handle ends this registration.
    virtual Base::Subscription SubscribeQuotes(std::string_view symbol,
                                               std::function<void(const Mt4QuoteFrame&)> handler) = 0;
    virtual Base::IObservable<Mt4Notification>& Notifications() = 0;
    // Disconnects and completes the notification hub; the adapter is not reused afterwards.
    virtual void Dispose() = 0;
    // False when not connected or the library reports the link down; otherwise true until quotes
    // have been silent for maxQuoteSilence. A link that has carried no quote since the connect for
    // that long is asked for an answer (a short wait, ended early by the token): alive if it gives one.
    virtual bool IsConnectionAlive(Base::TimeSpan maxQuoteSilence, std::stop_token token) = 0;
    // Publishes Disconnected with the reason "synthetic:" + reason.
    virtual void PublishSyntheticDisconnect(std::string_view reason) = 0;
};

} // namespace Norv::Vorerev::Platforms::Mt4
