#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Testing/OperationBlocker.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Norv::Testing {

enum class FakePlatformOperation {
    Connect,
    Disconnect,
    RefreshSymbols,
    PreflightOrder,
    PlaceOrder,
    ModifyOrderTpSl,
    CloseOrder,
    QueryAccount,
    QueryOpenOrders,
    QueryClosedOrder,
    SubscribeQuotes,    // the door only: held after the connection check, before the observer joins
    UnsubscribeQuotes,  // the door only, of subscriptions made while it is set: held before the observer leaves
};

// One CalculateOrderProfit call as the fake saw it.
struct ProfitQuery {
    Vorerev::Core::Symbol Symbol;
    Vorerev::Platforms::Abstractions::OrderSide Side = Vorerev::Platforms::Abstractions::OrderSide::Buy;
    Base::Decimal Volume;
    Base::Decimal OpenPrice;
    Base::Decimal CurrentPrice;
};

// A platform object whose connection state, events, quotes and operation results the test
// scripts. Thread-safe; records every call; an operation can be held at a door until released.
//
// Each operation answers, in order: the connection check (unless Connected, as the real platform
// does: PlaceOrder answers Rejected, as certainly not sent, ModifyOrderTpSl and CloseOrder answer
// Disconnected, and RefreshSymbols, PreflightOrder, QueryAccount and QueryOpenOrders throw
// PlatformException; switch it off with SetRequireConnected(false)), the door of Block(op), then
// the next scripted answer of that operation (a result or a failure, first in first out), then the
// operation's handler.
// The default handlers: Connect publishes Connecting then Connected; Disconnect publishes
// Disconnected; RefreshSymbols loads the broker symbols and publishes one Unit; preflight allows;
// PlaceOrder submits with a fresh ticket filled at the request's price; ModifyOrderTpSl applies
// the requested prices; CloseOrder closes the requested volume (0 when absent) at price 0;
// QueryAccount answers the account set by SetAccountInfo; QueryOpenOrders the orders set by
// SetOpenOrders. Times come from the clock given, else the Unix epoch.
class FakePlatform final : public Vorerev::Platforms::Abstractions::IPlatformApi {
public:
    using PlatformConnectionState = Vorerev::Platforms::Abstractions::PlatformConnectionState;
    using PlatformEvent = Vorerev::Platforms::Abstractions::PlatformEvent;
    using QuoteTick = Vorerev::Platforms::Abstractions::QuoteTick;
    using OrderEvent = Vorerev::Platforms::Abstractions::OrderEvent;
    using OrderSubmitRequest = Vorerev::Platforms::Abstractions::OrderSubmitRequest;
    using ModifyOrderTpSlRequest = Vorerev::Platforms::Abstractions::ModifyOrderTpSlRequest;
    using CloseOrderRequest = Vorerev::Platforms::Abstractions::CloseOrderRequest;
    using BrokerOrderPreflightResult = Vorerev::Platforms::Abstractions::BrokerOrderPreflightResult;
    using BrokerOrderSubmitResult = Vorerev::Platforms::Abstractions::BrokerOrderSubmitResult;
    using ModifyOrderTpSlResult = Vorerev::Platforms::Abstractions::ModifyOrderTpSlResult;
    using CloseOrderResult = Vorerev::Platforms::Abstractions::CloseOrderResult;
    using BrokerAccountInfo = Vorerev::Platforms::Abstractions::BrokerAccountInfo;
    using PlatformOrderSnapshot = Vorerev::Platforms::Abstractions::PlatformOrderSnapshot;
    using PlatformSymbolInfo = Vorerev::Platforms::Abstractions::PlatformSymbolInfo;
    using Unit = Vorerev::Platforms::Abstractions::Unit;
    using IPlatformApi::SubscribeQuotes;

    explicit FakePlatform(Vorerev::Core::AccountId accountId,
                          PlatformConnectionState initialState = PlatformConnectionState::Disconnected,
                          std::shared_ptr<const Base::ITimeProvider> clock = nullptr);
    ~FakePlatform() override;

    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // ---- IPlatformApi
    Vorerev::Core::AccountId AccountId() const override;
    PlatformConnectionState State() const override;
    std::optional<std::string> ConnectedAddress() const override;
    std::optional<Base::TimeSpan> LastNetworkRtt() const override;
    void Connect(std::stop_token token) override;
    void Disconnect(std::stop_token token) override;
    void RefreshSymbols(std::stop_token token) override;
    BrokerOrderPreflightResult PreflightOrder(const OrderSubmitRequest& request, std::stop_token token) override;
    BrokerOrderSubmitResult PlaceOrder(const OrderSubmitRequest& request, std::stop_token token) override;
    ModifyOrderTpSlResult ModifyOrderTpSl(const ModifyOrderTpSlRequest& request, std::stop_token token) override;
    CloseOrderResult CloseOrder(const CloseOrderRequest& request, std::stop_token token) override;
    BrokerAccountInfo QueryAccount(std::stop_token token) override;
    std::vector<PlatformOrderSnapshot> QueryOpenOrders(std::stop_token token) override;
    // Throws unless Connected, as the real platform does; then the handler's answer, none without one.
    std::optional<CloseOrderResult> QueryClosedOrder(const Vorerev::Core::OrderId& orderId,
                                                     std::stop_token token) override;
    Base::Subscription SubscribeQuotes(const Vorerev::Core::Symbol& symbol,
                                       std::shared_ptr<Base::IObserver<QuoteTick>> observer) override;
    Base::IObservable<PlatformConnectionState>& ConnectionStates() override { return m_states; }
    Base::IObservable<PlatformEvent>& Events() override { return m_events; }
    Base::IObservable<Unit>& SymbolsRefreshed() override { return m_symbolsRefreshed; }
    std::shared_ptr<const SymbolMap> Symbols() const override;
    std::optional<Base::Decimal> CalculateOrderProfit(const Vorerev::Core::Symbol& symbol,
                                                      Vorerev::Platforms::Abstractions::OrderSide side,
                                                      const Base::Decimal& volume, const Base::Decimal& openPrice,
                                                      const Base::Decimal& currentPrice) const override;
    // Completes the three streams; later calls only count.
    void Dispose() override;

    // ---- Connection state
    // Publishes on ConnectionStates when the state changes.
    void SetState(PlatformConnectionState state);
    // Sets the state and publishes it even when it is the current one.
    void PublishState(PlatformConnectionState state);
    void SetConnectedAddress(std::optional<std::string> address);
    // The last measurement; LastNetworkRtt shows it only while Connected.
    void SetNetworkRtt(std::optional<Base::TimeSpan> rtt);
    // Whether the order operations and QueryOpenOrders refuse to run unless Connected (default true).
    void SetRequireConnected(bool require);

    // ---- Streams
    void PublishEvent(const PlatformEvent& event);
    // As the adapter does: an Order case, then a Liquidation case for a close by liquidation.
    void PublishOrderEvent(const OrderEvent& event);
    // An AccountUpdate case stamped with the figures' time.
    void PublishAccountUpdate(const BrokerAccountInfo& info);
    // A Quote case on Events, then the tick to the quote observers of its symbol.
    void PublishQuote(const QuoteTick& tick);
    void PublishSymbolsRefreshed();
    void FailStreams(std::exception_ptr error);

    // ---- Scripted answers (first in, first out per operation)
    void EnqueuePreflightResult(BrokerOrderPreflightResult result);
    void EnqueuePlaceOrderResult(BrokerOrderSubmitResult result);
    void EnqueueModifyResult(ModifyOrderTpSlResult result);
    void EnqueueCloseResult(CloseOrderResult result);
    // The next call of the operation throws this.
    void EnqueueFailure(FakePlatformOperation operation, std::exception_ptr failure);
    template<class E>
    void EnqueueFailure(FakePlatformOperation operation, E failure) {
        EnqueueFailure(operation, std::make_exception_ptr(std::move(failure)));
    }

    // Handlers used once the scripted answers of an operation are used up.
    void SetPreflightHandler(std::function<BrokerOrderPreflightResult(const OrderSubmitRequest&)> handler);
    void SetPlaceOrderHandler(std::function<BrokerOrderSubmitResult(const OrderSubmitRequest&)> handler);
    void SetModifyHandler(std::function<ModifyOrderTpSlResult(const ModifyOrderTpSlRequest&)> handler);
    void SetCloseHandler(std::function<CloseOrderResult(const CloseOrderRequest&)> handler);
    void SetClosedOrderHandler(std::function<std::optional<CloseOrderResult>(const Vorerev::Core::OrderId&)> handler);
    void SetProfitCalculator(std::function<std::optional<Base::Decimal>(const ProfitQuery&)> calculator);

    void SetAccountInfo(BrokerAccountInfo info);
    void SetOpenOrders(std::vector<PlatformOrderSnapshot> orders);
    // What the next RefreshSymbols loads.
    void SetBrokerSymbols(std::vector<PlatformSymbolInfo> symbols);
    // Replaces Symbols at once, without a signal (and sets the broker symbols too).
    void SetSymbols(std::vector<PlatformSymbolInfo> symbols);

    // ---- Doors
    // Holds every later call of the operation at the returned door until it is released.
    std::shared_ptr<OperationBlocker> Block(FakePlatformOperation operation);

    // ---- Recorded calls
    std::size_t CallCount(FakePlatformOperation operation) const;
    std::vector<OrderSubmitRequest> PreflightRequests() const;
    std::vector<OrderSubmitRequest> PlaceOrderRequests() const;
    std::vector<ModifyOrderTpSlRequest> ModifyRequests() const;
    std::vector<CloseOrderRequest> CloseRequests() const;
    std::vector<ProfitQuery> ProfitQueries() const;
    // Every symbol passed to SubscribeQuotes, in call order.
    std::vector<Vorerev::Core::Symbol> QuoteSubscriptionRequests() const;
    // Symbols with a live quote subscription, one entry per subscription.
    std::vector<Vorerev::Core::Symbol> ActiveQuoteSubscriptions() const;
    std::size_t ConnectionStateObserverCount() const { return m_states.ObserverCount(); }
    std::size_t EventObserverCount() const { return m_events.ObserverCount(); }
    std::size_t SymbolsRefreshedObserverCount() const { return m_symbolsRefreshed.ObserverCount(); }
    std::size_t DisposeCount() const;
    bool IsDisposed() const;

private:
    struct QuoteObserver {
        std::uint64_t Id;
        Vorerev::Core::Symbol Symbol;
        std::shared_ptr<Base::IObserver<QuoteTick>> Observer;
    };
    // Shared with the subscription handles, which may outlive the fake.
    struct QuoteObservers {
        std::mutex Mutex;
        std::uint64_t NextId = 1;
        std::vector<QuoteObserver> Entries;
    };
    Base::Instant Now() const;
    void RequireConnected(const char* operation) const;
    // Counts the call, checks the connection and passes the door.
    void Enter(FakePlatformOperation operation, const std::stop_token& token, bool checkConnected);
    // As Enter for an order operation that answers a refused connection check: false then, before the door.
    bool EnterConnected(FakePlatformOperation operation, const std::stop_token& token);
    std::string NotConnectedText() const;
    // The next queued failure of an operation without result queue, rethrown.
    void ThrowQueuedFailure(FakePlatformOperation operation);
    template<class R, class Request>
    R Answer(std::deque<std::function<R()>>& queue,
             const std::function<R(const Request&)>& handler, const Request& request);
    void ChangeState(PlatformConnectionState state, bool publishEqual);

    const Vorerev::Core::AccountId m_accountId;
    const std::shared_ptr<const Base::ITimeProvider> m_clock;

    Base::ObservableHub<PlatformConnectionState> m_states;
    Base::ObservableHub<PlatformEvent> m_events;
    Base::ObservableHub<Unit> m_symbolsRefreshed;

    mutable std::mutex m_mutex;
    PlatformConnectionState m_state;
    std::optional<std::string> m_connectedAddress;
    std::optional<Base::TimeSpan> m_rtt;
    bool m_requireConnected = true;
    bool m_disposed = false;
    std::size_t m_disposeCount = 0;
    std::uint64_t m_nextTicket = 1'000'001;

    std::map<FakePlatformOperation, std::size_t> m_callCounts;
    std::map<FakePlatformOperation, std::shared_ptr<OperationBlocker>> m_blockers;
    std::map<FakePlatformOperation, std::deque<std::exception_ptr>> m_failures;
    std::deque<std::function<BrokerOrderPreflightResult()>> m_preflightResults;
    std::deque<std::function<BrokerOrderSubmitResult()>> m_placeResults;
    std::deque<std::function<ModifyOrderTpSlResult()>> m_modifyResults;
    std::deque<std::function<CloseOrderResult()>> m_closeResults;

    std::function<BrokerOrderPreflightResult(const OrderSubmitRequest&)> m_preflightHandler;
    std::function<BrokerOrderSubmitResult(const OrderSubmitRequest&)> m_placeHandler;
    std::function<ModifyOrderTpSlResult(const ModifyOrderTpSlRequest&)> m_modifyHandler;
    std::function<CloseOrderResult(const CloseOrderRequest&)> m_closeHandler;
    std::function<std::optional<CloseOrderResult>(const Vorerev::Core::OrderId&)> m_closedOrderHandler;
    std::function<std::optional<Base::Decimal>(const ProfitQuery&)> m_profitCalculator;

    std::optional<BrokerAccountInfo> m_accountInfo;
    std::vector<PlatformOrderSnapshot> m_openOrders;
    std::vector<PlatformSymbolInfo> m_brokerSymbols;
    std::shared_ptr<const SymbolMap> m_symbols;

    std::vector<OrderSubmitRequest> m_preflightRequests;
    std::vector<OrderSubmitRequest> m_placeRequests;
    std::vector<ModifyOrderTpSlRequest> m_modifyRequests;
    std::vector<CloseOrderRequest> m_closeRequests;
    mutable std::vector<ProfitQuery> m_profitQueries;
    std::vector<Vorerev::Core::Symbol> m_quoteSubscriptionRequests;
    const std::shared_ptr<QuoteObservers> m_quoteObservers = std::make_shared<QuoteObservers>();
};

} // namespace Norv::Testing
