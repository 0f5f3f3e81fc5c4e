#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/IObservable.h"
#include "Norv/Base/IObserver.h"
#include "Norv/Base/LambdaObserver.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Base/Text.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/Symbol.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderPreflightResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderSubmitResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSubmitRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformOrderSnapshot.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"
#include "Norv/Vorerev/Platforms/Abstractions/Unit.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Norv::Vorerev::Platforms::Abstractions {

// One trading account as the rest of the system knows it; one object per bound account.
//
// Broker outcomes come back as result values; only failures to act at all (not connected, no
// credential, no server) and programming errors throw PlatformException. Operations block the
// calling thread and honour the stop token (OperationCanceledException). Objects are called from
// several threads at once and guard their own state.
//
// The streams do not replay: read State before subscribing to ConnectionStates. Observers run on
// the object's own threads, outside its locks. On Events, every order event comes as an Order case;
// a close for liquidation is followed by a Liquidation case with the same order event; every quote
// delivered to a SubscribeQuotes observer is first published as a Quote case with the same tick.
class IPlatformApi {
public:
    // Symbol name (ordinal, ignoring case) to its trading properties.
    using SymbolMap = std::map<std::string, PlatformSymbolInfo, Base::CaseInsensitiveLess>;

    virtual ~IPlatformApi() = default;

    virtual Core::AccountId AccountId() const = 0;
    // Read consistently with the object's own state changes.
    virtual PlatformConnectionState State() const = 0;
    // Absent while not connected.
    virtual std::optional<std::string> ConnectedAddress() const = 0;
    // Present only while Connected and a measurement exists.
    virtual std::optional<Base::TimeSpan> LastNetworkRtt() const = 0;

    // Returns when connected; PlatformException when the connection fails.
    virtual void Connect(std::stop_token token) = 0;
    virtual void Disconnect(std::stop_token token) = 0;
    // Reloads Symbols; afterwards one Unit is published on SymbolsRefreshed.
    virtual void RefreshSymbols(std::stop_token token) = 0;

    virtual BrokerOrderPreflightResult PreflightOrder(const OrderSubmitRequest& request, std::stop_token token) = 0;
    virtual BrokerOrderSubmitResult PlaceOrder(const OrderSubmitRequest& request, std::stop_token token) = 0;
    virtual ModifyOrderTpSlResult ModifyOrderTpSl(const ModifyOrderTpSlRequest& request, std::stop_token token) = 0;
    virtual CloseOrderResult CloseOrder(const CloseOrderRequest& request, std::stop_token token) = 0;
    virtual BrokerAccountInfo QueryAccount(std::stop_token token) = 0;
    virtual std::vector<PlatformOrderSnapshot> QueryOpenOrders(std::stop_token token) = 0;
    // The broker's record of a closed order: its parts together (the volume they closed, the last
    // close price and time, their summed profit, commission and swap) as a Closed result; none when
    // the broker holds no close of that order. PlatformException when not connected.
    virtual std::optional<CloseOrderResult> QueryClosedOrder(const Core::OrderId& orderId, std::stop_token token) = 0;

    // Disposing the handle ends the subscription. PlatformException when not connected.
    virtual Base::Subscription SubscribeQuotes(const Core::Symbol& symbol,
                                               std::shared_ptr<Base::IObserver<QuoteTick>> observer) = 0;
    Base::Subscription SubscribeQuotes(const Core::Symbol& symbol, std::function<void(const QuoteTick&)> onQuote) {
        return SubscribeQuotes(symbol, std::static_pointer_cast<Base::IObserver<QuoteTick>>(
                                           std::make_shared<Base::LambdaObserver<QuoteTick>>(
                                               std::move(onQuote), nullptr, nullptr)));
    }

    // Every change of State.
    virtual Base::IObservable<PlatformConnectionState>& ConnectionStates() = 0;
    virtual Base::IObservable<PlatformEvent>& Events() = 0;
    // One value after each completed symbol refresh.
    virtual Base::IObservable<Unit>& SymbolsRefreshed() = 0;
    // As of the last refresh; never null.
    virtual std::shared_ptr<const SymbolMap> Symbols() const = 0;

    // Profit in account currency of a position with these figures closed at currentPrice;
    // absent when not Connected or when the platform cannot compute it.
    virtual std::optional<Base::Decimal> CalculateOrderProfit(const Core::Symbol& symbol, OrderSide side,
                                                              const Base::Decimal& volume,
                                                              const Base::Decimal& openPrice,
                                                              const Base::Decimal& currentPrice) const = 0;

    // Stops the object's background work and completes its three streams; the object must not
    // be used afterwards.
    virtual void Dispose() = 0;
};

} // namespace Norv::Vorerev::Platforms::Abstractions
