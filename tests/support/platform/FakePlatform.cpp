/*
 * Stands in for a broker connection by answering platform calls from scripts, handlers or built-in
 * defaults while recording what was asked. An order call is recorded, passes through Enter, which
 * counts it and may hold it at a blocker, and then gets its reply from Answer. The other
 * operations that take a stop token draw their failures from a per-operation queue instead. One
 * mutex guards the settings and records, and quote observers have a lock of their own. Handlers,
 * blockers and stream publishing run with those locks released, because they may call back into
 * the same object.
 */
#include "Norv/Testing/FakePlatform.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <algorithm>

namespace Norv::Testing {

using namespace Vorerev::Platforms::Abstractions;
using Vorerev::Core::Money;
using Vorerev::Core::PlatformException;

namespace {

// Supplies the name for the error text of RequireConnected. A value outside the listed enumerators
// ends at the question mark.
const char* OperationName(FakePlatformOperation operation) {
    switch (operation) {
    case FakePlatformOperation::Connect: return "Connect";
    case FakePlatformOperation::Disconnect: return "Disconnect";
    case FakePlatformOperation::RefreshSymbols: return "RefreshSymbols";
    case FakePlatformOperation::PreflightOrder: return "PreflightOrder";
    case FakePlatformOperation::PlaceOrder: return "PlaceOrder";
    case FakePlatformOperation::ModifyOrderTpSl: return "ModifyOrderTpSl";
    case FakePlatformOperation::CloseOrder: return "CloseOrder";
    case FakePlatformOperation::QueryAccount: return "QueryAccount";
    case FakePlatformOperation::QueryOpenOrders: return "QueryOpenOrders";
    case FakePlatformOperation::QueryClosedOrder: return "QueryClosedOrder";
    case FakePlatformOperation::SubscribeQuotes: return "SubscribeQuotes";
    case FakePlatformOperation::UnsubscribeQuotes: return "UnsubscribeQuotes";
    }
    return "?";
}

// R has to be named by the caller, since it cannot be deduced from the exception. The result has
// the same signature as a scripted answer, which lets failures and results wait in one queue.
template<class R>
std::function<R()> Thrower(std::exception_ptr failure) {
    return [failure]() -> R { std::rethrow_exception(failure); };
}

} // namespace

// The symbol map starts empty rather than null, so Symbols() has a map to hand out before the
// first refresh.
FakePlatform::FakePlatform(Vorerev::Core::AccountId accountId, PlatformConnectionState initialState,
                           std::shared_ptr<const Base::ITimeProvider> clock)
    : m_accountId(std::move(accountId)),
      m_clock(std::move(clock)),
      m_state(initialState),
      m_symbols(std::make_shared<const SymbolMap>()) {}

FakePlatform::~FakePlatform() = default;

// Without a clock the time stands still at the Unix epoch. It takes no lock, which lets
// QueryAccount call it while holding m_mutex.
Base::Instant FakePlatform::Now() const {
    return m_clock ? m_clock->GetUtcNow() : Base::Instant::UnixEpoch();
}

Vorerev::Core::AccountId FakePlatform::AccountId() const { return m_accountId; }

PlatformConnectionState FakePlatform::State() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// The stored address survives a disconnect but is hidden until the state is Connected again.
std::optional<std::string> FakePlatform::ConnectedAddress() const {
    std::lock_guard lock(m_mutex);
    return m_state == PlatformConnectionState::Connected ? m_connectedAddress : std::nullopt;
}

std::optional<Base::TimeSpan> FakePlatform::LastNetworkRtt() const {
    std::lock_guard lock(m_mutex);
    return m_state == PlatformConnectionState::Connected ? m_rtt : std::nullopt;
}

std::string FakePlatform::NotConnectedText() const {
    return "Fake account '" + m_accountId.ToString() + "' is not connected.";
}

// Reads the state without locking, so the caller must already hold m_mutex. With
// m_requireConnected off it lets the call through in whatever state the link is.
void FakePlatform::RequireConnected(const char* operation) const {
    if (m_requireConnected && m_state != PlatformConnectionState::Connected) {
        throw PlatformException("Fake account '" + m_accountId.ToString() + "' is not connected (" + operation + ").");
    }
}

// Variant of Enter for operations that report a lost link in their result instead of throwing. A
// refused call still adds one to the call count, but skips the blocker and the cancellation check.
bool FakePlatform::EnterConnected(FakePlatformOperation operation, const std::stop_token& token) {
    {
        std::lock_guard lock(m_mutex);
        if (m_requireConnected && m_state != PlatformConnectionState::Connected) {
            ++m_callCounts[operation];
            return false;
        }
    }
    // Told not to check the link again, since with true it could throw if the link dropped in
    // between. Enter does the counting on this path.
    Enter(operation, token, false);
    return true;
}

// Common gate of the operations: count, check the link, wait at the blocker, then honour
// cancellation. Counting comes first, so CallCount includes calls that then throw.
void FakePlatform::Enter(FakePlatformOperation operation, const std::stop_token& token, bool checkConnected) {
    std::shared_ptr<OperationBlocker> blocker;
    {
        std::lock_guard lock(m_mutex);
        ++m_callCounts[operation];
        if (checkConnected) RequireConnected(OperationName(operation));
        // The shared pointer is copied out so that the wait happens after the lock is released.
        // Waiting under m_mutex would stall the other members that take it, including the setters
        // a test uses while the call is held.
        if (auto it = m_blockers.find(operation); it != m_blockers.end()) blocker = it->second;
    }
    if (blocker) blocker->Enter(token);
    // Catches a stop request that the blocker did not report: with no blocker, or with one already
    // released, the call would otherwise carry on.
    Base::ThrowIfCancellationRequested(token);
}

// Takes the oldest queued failure of the operation and throws it once; with nothing queued it
// returns and the operation goes on. Callers run it after Enter and before changing state, so a
// failed Connect leaves the state as it was.
void FakePlatform::ThrowQueuedFailure(FakePlatformOperation operation) {
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_mutex);
        auto& queue = m_failures[operation];
        if (queue.empty()) return;
        failure = queue.front();
        queue.pop_front();
    }
    std::rethrow_exception(failure);
}

// Picks the reply for one order call: a scripted answer is used up first, and the handler serves
// when the queue is empty. With one queued result A and a handler H, the first call gets A and the
// second H. Callers pass a non-empty handler, since calling an empty std::function throws.
template<class R, class Request>
R FakePlatform::Answer(std::deque<std::function<R()>>& queue, const std::function<R(const Request&)>& handler,
                       const Request& request) {
    std::function<R()> scripted;
    std::function<R(const Request&)> fallback;
    {
        std::lock_guard lock(m_mutex);
        if (!queue.empty()) {
            scripted = std::move(queue.front());
            queue.pop_front();
        } else {
            fallback = handler;
        }
    }
    // Run after the lock is released, because the default PlaceOrder handler takes m_mutex for its
    // ticket and other handlers may call setters of this object.
    if (scripted) return scripted();
    return fallback(request);
}

// Stores and announces a state. An unchanged state is silent unless publishEqual is set, which is
// the difference between SetState and PublishState.
void FakePlatform::ChangeState(PlatformConnectionState state, bool publishEqual) {
    {
        std::lock_guard lock(m_mutex);
        if (m_state == state && !publishEqual) return;
        m_state = state;
    }
    m_states.Publish(state);
}

// Needs no existing link, so Enter skips that check. From Disconnected, subscribers see Connecting
// and then Connected; from Connecting they see just Connected, and from Connected they see both
// again.
void FakePlatform::Connect(std::stop_token token) {
    Enter(FakePlatformOperation::Connect, token, false);
    ThrowQueuedFailure(FakePlatformOperation::Connect);
    ChangeState(PlatformConnectionState::Connecting, false);
    ChangeState(PlatformConnectionState::Connected, false);
}

void FakePlatform::Disconnect(std::stop_token token) {
    Enter(FakePlatformOperation::Disconnect, token, false);
    ThrowQueuedFailure(FakePlatformOperation::Disconnect);
    ChangeState(PlatformConnectionState::Disconnected, false);
}

// Loads the list given to SetBrokerSymbols into the map that Symbols() returns, then announces it.
// A new map is built and swapped in, so a caller holding the previous map keeps an unchanged
// snapshot.
void FakePlatform::RefreshSymbols(std::stop_token token) {
    Enter(FakePlatformOperation::RefreshSymbols, token, true);
    ThrowQueuedFailure(FakePlatformOperation::RefreshSymbols);
    {
        auto symbols = std::make_shared<SymbolMap>();
        std::lock_guard lock(m_mutex);
        // Keyed by the symbol's text; when a symbol is listed twice the later entry wins.
        for (const auto& info : m_brokerSymbols) symbols->insert_or_assign(info.Symbol.ToString(), info);
        m_symbols = std::move(symbols);
    }
    m_symbolsRefreshed.Publish(Unit{});
}

// The request is recorded before Enter, so it shows up in PreflightRequests even when the call is
// cancelled or the link is down. A missing link throws here, whereas placing, modifying and
// closing answer with a result.
BrokerOrderPreflightResult FakePlatform::PreflightOrder(const OrderSubmitRequest& request, std::stop_token token) {
    {
        std::lock_guard lock(m_mutex);
        m_preflightRequests.push_back(request);
    }
    Enter(FakePlatformOperation::PreflightOrder, token, true);
    std::function<BrokerOrderPreflightResult(const OrderSubmitRequest&)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_preflightHandler;
    }
    if (!handler) handler = [](const OrderSubmitRequest&) { return BrokerOrderPreflightResult{.IsAllowed = true}; };
    return Answer(m_preflightResults, handler, request);
}

BrokerOrderSubmitResult FakePlatform::PlaceOrder(const OrderSubmitRequest& request, std::stop_token token) {
    {
        std::lock_guard lock(m_mutex);
        m_placeRequests.push_back(request);
    }
    // A send asked for while the link is down certainly never left.
    if (!EnterConnected(FakePlatformOperation::PlaceOrder, token)) {
        return BrokerOrderSubmitResult::Rejected(NotConnectedText(), Now());
    }
    std::function<BrokerOrderSubmitResult(const OrderSubmitRequest&)> handler;
    {
        std::lock_guard lock(m_mutex);
        // Read after the gate, so a handler set while the call is held at a blocker applies to
        // that call.
        handler = m_placeHandler;
    }
    // The default fills at once: it takes the next ticket and echoes the requested volume and
    // price as the fill. The handler lives for this call alone, so capturing this is enough.
    if (!handler) {
        handler = [this](const OrderSubmitRequest& placed) {
            std::uint64_t ticket = 0;
            {
                std::lock_guard lock(m_mutex);
                ticket = m_nextTicket++;
            }
            const Base::Instant now = Now();
            return BrokerOrderSubmitResult{.Status = BrokerOrderSubmitStatus::Submitted,
                                           .OrderId = Vorerev::Core::OrderId(std::to_string(ticket)),
                                           .OccurredAt = now,
                                           .Message = std::nullopt,
                                           .FilledVolume = placed.Volume,
                                           .FilledPrice = placed.Price,
                                           .FilledAt = now};
        };
    }
    return Answer(m_placeResults, handler, request);
}

ModifyOrderTpSlResult FakePlatform::ModifyOrderTpSl(const ModifyOrderTpSlRequest& request, std::stop_token token) {
    {
        std::lock_guard lock(m_mutex);
        m_modifyRequests.push_back(request);
    }
    if (!EnterConnected(FakePlatformOperation::ModifyOrderTpSl, token)) return ModifyOrderTpSlResult::Disconnected(Now());
    std::function<ModifyOrderTpSlResult(const ModifyOrderTpSlRequest&)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_modifyHandler;
    }
    if (!handler) {
        handler = [this](const ModifyOrderTpSlRequest& modify) {
            return ModifyOrderTpSlResult{.Status = ModifyOrderTpSlStatus::Applied,
                                         .OccurredAt = Now(),
                                         .Message = std::nullopt,
                                         .AppliedTakeProfit = modify.TakeProfit,
                                         .AppliedStopLoss = modify.StopLoss};
        };
    }
    return Answer(m_modifyResults, handler, request);
}

CloseOrderResult FakePlatform::CloseOrder(const CloseOrderRequest& request, std::stop_token token) {
    {
        std::lock_guard lock(m_mutex);
        m_closeRequests.push_back(request);
    }
    if (!EnterConnected(FakePlatformOperation::CloseOrder, token)) return CloseOrderResult::Disconnected(Now());
    std::function<CloseOrderResult(const CloseOrderRequest&)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_closeHandler;
    }
    // The default closes with the requested volume at price zero and with no profit. A request
    // without a volume is reported as zero volume, since no open order is looked up here.
    if (!handler) {
        handler = [this](const CloseOrderRequest& close) {
            return CloseOrderResult::Closed(close.Volume.value_or(Base::Decimal()), Base::Decimal(), std::nullopt,
                                            Now());
        };
    }
    return Answer(m_closeResults, handler, request);
}

BrokerAccountInfo FakePlatform::QueryAccount(std::stop_token token) {
    Enter(FakePlatformOperation::QueryAccount, token, true);
    ThrowQueuedFailure(FakePlatformOperation::QueryAccount);
    std::lock_guard lock(m_mutex);
    if (m_accountInfo) return *m_accountInfo;
    // Until SetAccountInfo is called the answer is an account with zero USD amounts, leverage 100
    // and trading allowed.
    const Money zero(Base::Decimal(), "USD");
    return BrokerAccountInfo{.AccountId = m_accountId,
                             .Balance = zero,
                             .Equity = zero,
                             .Margin = zero,
                             .FreeMargin = zero,
                             .MarginLevel = Base::Decimal(),
                             .Leverage = 100,
                             .Time = Now(),
                             .Credit = std::nullopt,
                             .AccountName = std::nullopt,
                             .Profit = std::nullopt,
                             .IsInvestor = false,
                             .Tradeable = true,
                             .BaseCurrencyKnown = true};
}

std::vector<PlatformOrderSnapshot> FakePlatform::QueryOpenOrders(std::stop_token token) {
    Enter(FakePlatformOperation::QueryOpenOrders, token, true);
    ThrowQueuedFailure(FakePlatformOperation::QueryOpenOrders);
    std::lock_guard lock(m_mutex);
    return m_openOrders;
}

std::optional<CloseOrderResult> FakePlatform::QueryClosedOrder(const Vorerev::Core::OrderId& orderId,
                                                               std::stop_token token) {
    Enter(FakePlatformOperation::QueryClosedOrder, token, true);
    ThrowQueuedFailure(FakePlatformOperation::QueryClosedOrder);
    std::function<std::optional<CloseOrderResult>(const Vorerev::Core::OrderId&)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_closedOrderHandler;
    }
    return handler ? handler(orderId) : std::nullopt;
}

// Registers an observer for one symbol and returns the handle that removes it. The request is
// recorded even if the link is down, but the call count rises only past that check.
// SetRequireConnected has no influence: a state other than Connected throws.
Base::Subscription FakePlatform::SubscribeQuotes(const Vorerev::Core::Symbol& symbol,
                                                 std::shared_ptr<Base::IObserver<QuoteTick>> observer) {
    if (!observer) throw Base::ArgumentNullException("observer");
    {
        std::lock_guard lock(m_mutex);
        m_quoteSubscriptionRequests.push_back(symbol);
        if (m_state != PlatformConnectionState::Connected) {
            throw PlatformException("Fake account '" + m_accountId.ToString() + "' is not connected.");
        }
    }
    Enter(FakePlatformOperation::SubscribeQuotes, {}, false);
    // The blocker for unsubscribing is fixed now. One installed after this point does not affect
    // this subscription.
    std::shared_ptr<OperationBlocker> unsubscribeDoor;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_blockers.find(FakePlatformOperation::UnsubscribeQuotes); it != m_blockers.end()) {
            unsubscribeDoor = it->second;
        }
    }
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_quoteObservers->Mutex);
        id = m_quoteObservers->NextId++;
        m_quoteObservers->Entries.push_back(QuoteObserver{id, symbol, std::move(observer)});
    }
    // The weak pointer lets the handle outlive the platform: once the observer list is gone,
    // unsubscribing removes nothing. The id tells apart several subscriptions to the same symbol.
    return Base::Subscription([weak = std::weak_ptr<QuoteObservers>(m_quoteObservers), id, unsubscribeDoor] {
        if (unsubscribeDoor) unsubscribeDoor->Enter({});
        auto observers = weak.lock();
        if (!observers) return;
        std::shared_ptr<Base::IObserver<QuoteTick>> removed;  // released outside the lock
        std::lock_guard lock(observers->Mutex);
        auto it = std::find_if(observers->Entries.begin(), observers->Entries.end(),
                               [id](const QuoteObserver& entry) { return entry.Id == id; });
        if (it != observers->Entries.end()) {
            removed = std::move(it->Observer);
            observers->Entries.erase(it);
        }
    });
}

std::shared_ptr<const IPlatformApi::SymbolMap> FakePlatform::Symbols() const {
    std::lock_guard lock(m_mutex);
    return m_symbols;
}

// Records the query first, so ProfitQueries also lists questions asked while the link was down,
// which get nullopt.
std::optional<Base::Decimal> FakePlatform::CalculateOrderProfit(const Vorerev::Core::Symbol& symbol, OrderSide side,
                                                                const Base::Decimal& volume,
                                                                const Base::Decimal& openPrice,
                                                                const Base::Decimal& currentPrice) const {
    ProfitQuery query{symbol, side, volume, openPrice, currentPrice};
    std::function<std::optional<Base::Decimal>(const ProfitQuery&)> calculator;
    {
        std::lock_guard lock(m_mutex);
        m_profitQueries.push_back(query);
        if (m_state != PlatformConnectionState::Connected) return std::nullopt;
        calculator = m_profitCalculator;
    }
    // Called without m_mutex, because a calculator may read Symbols() of this same platform, which
    // locks it.
    return calculator ? calculator(query) : std::nullopt;
}

// Counts each call but completes the streams on the first alone, so DisposeCount can reveal
// repeated disposal.
void FakePlatform::Dispose() {
    {
        std::lock_guard lock(m_mutex);
        ++m_disposeCount;
        if (m_disposed) return;
        m_disposed = true;
    }
    m_states.Complete();
    m_events.Complete();
    m_symbolsRefreshed.Complete();
}

void FakePlatform::SetState(PlatformConnectionState state) { ChangeState(state, false); }

void FakePlatform::PublishState(PlatformConnectionState state) { ChangeState(state, true); }

void FakePlatform::SetConnectedAddress(std::optional<std::string> address) {
    std::lock_guard lock(m_mutex);
    m_connectedAddress = std::move(address);
}

void FakePlatform::SetNetworkRtt(std::optional<Base::TimeSpan> rtt) {
    std::lock_guard lock(m_mutex);
    m_rtt = rtt;
}

void FakePlatform::SetRequireConnected(bool require) {
    std::lock_guard lock(m_mutex);
    m_requireConnected = require;
}

void FakePlatform::PublishEvent(const PlatformEvent& event) { m_events.Publish(event); }

// A liquidation close goes out twice: first as the order event, then as a liquidation event. Other
// order events go out once.
void FakePlatform::PublishOrderEvent(const OrderEvent& event) {
    m_events.Publish(PlatformEvent::Order{m_accountId, event.OccurredAt, event});
    if (event.Kind == OrderEventKind::Closed && event.Reason == OrderCloseReason::Liquidation) {
        m_events.Publish(PlatformEvent::Liquidation(m_accountId, event));
    }
}

void FakePlatform::PublishAccountUpdate(const BrokerAccountInfo& info) {
    m_events.Publish(PlatformEvent::AccountUpdate{m_accountId, info.Time, info});
}

// Sends the tick to the event stream first and then to observers of its symbol, whatever the
// connection state.
void FakePlatform::PublishQuote(const QuoteTick& tick) {
    m_events.Publish(PlatformEvent::Quote{m_accountId, tick.Time, tick});
    std::vector<std::shared_ptr<Base::IObserver<QuoteTick>>> observers;
    {
        std::lock_guard lock(m_quoteObservers->Mutex);
        for (const auto& entry : m_quoteObservers->Entries) {
            // Matching observers are copied under the lock and called after it, so OnNext may
            // subscribe or unsubscribe. One removed meanwhile can still get this tick.
            if (entry.Symbol == tick.Symbol) observers.push_back(entry.Observer);
        }
    }
    for (const auto& observer : observers) observer->OnNext(tick);
}

void FakePlatform::PublishSymbolsRefreshed() { m_symbolsRefreshed.Publish(Unit{}); }

void FakePlatform::FailStreams(std::exception_ptr error) {
    m_states.Error(error);
    m_events.Error(error);
    m_symbolsRefreshed.Error(error);
}

void FakePlatform::EnqueuePreflightResult(BrokerOrderPreflightResult result) {
    std::lock_guard lock(m_mutex);
    m_preflightResults.push_back([result] { return result; });
}

void FakePlatform::EnqueuePlaceOrderResult(BrokerOrderSubmitResult result) {
    std::lock_guard lock(m_mutex);
    m_placeResults.push_back([result] { return result; });
}

void FakePlatform::EnqueueModifyResult(ModifyOrderTpSlResult result) {
    std::lock_guard lock(m_mutex);
    m_modifyResults.push_back([result] { return result; });
}

void FakePlatform::EnqueueCloseResult(CloseOrderResult result) {
    std::lock_guard lock(m_mutex);
    m_closeResults.push_back([result] { return result; });
}

// For the four order operations a failure joins the queue of scripted results, so the two keep
// their relative order: result A and then failure E means the first call returns A and the second
// throws E. The remaining operations have no scripted results and use m_failures.
void FakePlatform::EnqueueFailure(FakePlatformOperation operation, std::exception_ptr failure) {
    std::lock_guard lock(m_mutex);
    switch (operation) {
    case FakePlatformOperation::PreflightOrder:
        m_preflightResults.push_back(Thrower<BrokerOrderPreflightResult>(failure));
        break;
    case FakePlatformOperation::PlaceOrder:
        m_placeResults.push_back(Thrower<BrokerOrderSubmitResult>(failure));
        break;
    case FakePlatformOperation::ModifyOrderTpSl:
        m_modifyResults.push_back(Thrower<ModifyOrderTpSlResult>(failure));
        break;
    case FakePlatformOperation::CloseOrder:
        m_closeResults.push_back(Thrower<CloseOrderResult>(failure));
        break;
    default:
        m_failures[operation].push_back(failure);
        break;
    }
}

// A null handler restores the built-in default, as PreflightOrder treats an empty function as
// unset.
void FakePlatform::SetPreflightHandler(std::function<BrokerOrderPreflightResult(const OrderSubmitRequest&)> handler) {
    std::lock_guard lock(m_mutex);
    m_preflightHandler = std::move(handler);
}

void FakePlatform::SetPlaceOrderHandler(std::function<BrokerOrderSubmitResult(const OrderSubmitRequest&)> handler) {
    std::lock_guard lock(m_mutex);
    m_placeHandler = std::move(handler);
}

void FakePlatform::SetModifyHandler(std::function<ModifyOrderTpSlResult(const ModifyOrderTpSlRequest&)> handler) {
    std::lock_guard lock(m_mutex);
    m_modifyHandler = std::move(handler);
}

void FakePlatform::SetCloseHandler(std::function<CloseOrderResult(const CloseOrderRequest&)> handler) {
    std::lock_guard lock(m_mutex);
    m_closeHandler = std::move(handler);
}

void FakePlatform::SetClosedOrderHandler(
    std::function<std::optional<CloseOrderResult>(const Vorerev::Core::OrderId&)> handler) {
    std::lock_guard lock(m_mutex);
    m_closedOrderHandler = std::move(handler);
}

void FakePlatform::SetProfitCalculator(std::function<std::optional<Base::Decimal>(const ProfitQuery&)> calculator) {
    std::lock_guard lock(m_mutex);
    m_profitCalculator = std::move(calculator);
}

void FakePlatform::SetAccountInfo(BrokerAccountInfo info) {
    std::lock_guard lock(m_mutex);
    m_accountInfo = std::move(info);
}

void FakePlatform::SetOpenOrders(std::vector<PlatformOrderSnapshot> orders) {
    std::lock_guard lock(m_mutex);
    m_openOrders = std::move(orders);
}

// Stays invisible to Symbols() until RefreshSymbols runs.
void FakePlatform::SetBrokerSymbols(std::vector<PlatformSymbolInfo> symbols) {
    std::lock_guard lock(m_mutex);
    m_brokerSymbols = std::move(symbols);
}

// Changes the broker's list and the visible map together, without announcing a refresh;
// PublishSymbolsRefreshed does that separately.
void FakePlatform::SetSymbols(std::vector<PlatformSymbolInfo> symbols) {
    auto map = std::make_shared<SymbolMap>();
    for (const auto& info : symbols) map->insert_or_assign(info.Symbol.ToString(), info);
    std::lock_guard lock(m_mutex);
    m_brokerSymbols = std::move(symbols);
    m_symbols = std::move(map);
}

// Installs a new blocker and returns it for the caller to release. It replaces an earlier one for
// later calls, while calls already held wait on the old one. After release it stays installed and
// lets calls pass.
std::shared_ptr<OperationBlocker> FakePlatform::Block(FakePlatformOperation operation) {
    auto blocker = std::make_shared<OperationBlocker>();
    std::lock_guard lock(m_mutex);
    m_blockers[operation] = blocker;
    return blocker;
}

std::size_t FakePlatform::CallCount(FakePlatformOperation operation) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_callCounts.find(operation);
    return it == m_callCounts.end() ? 0 : it->second;
}

std::vector<OrderSubmitRequest> FakePlatform::PreflightRequests() const {
    std::lock_guard lock(m_mutex);
    return m_preflightRequests;
}

std::vector<OrderSubmitRequest> FakePlatform::PlaceOrderRequests() const {
    std::lock_guard lock(m_mutex);
    return m_placeRequests;
}

std::vector<ModifyOrderTpSlRequest> FakePlatform::ModifyRequests() const {
    std::lock_guard lock(m_mutex);
    return m_modifyRequests;
}

std::vector<CloseOrderRequest> FakePlatform::CloseRequests() const {
    std::lock_guard lock(m_mutex);
    return m_closeRequests;
}

std::vector<ProfitQuery> FakePlatform::ProfitQueries() const {
    std::lock_guard lock(m_mutex);
    return m_profitQueries;
}

std::vector<Vorerev::Core::Symbol> FakePlatform::QuoteSubscriptionRequests() const {
    std::lock_guard lock(m_mutex);
    return m_quoteSubscriptionRequests;
}

// One entry per live subscription, so a symbol subscribed twice is listed twice. Guarded by the
// observer lock, not m_mutex.
std::vector<Vorerev::Core::Symbol> FakePlatform::ActiveQuoteSubscriptions() const {
    std::lock_guard lock(m_quoteObservers->Mutex);
    std::vector<Vorerev::Core::Symbol> symbols;
    for (const auto& entry : m_quoteObservers->Entries) symbols.push_back(entry.Symbol);
    return symbols;
}

std::size_t FakePlatform::DisposeCount() const {
    std::lock_guard lock(m_mutex);
    return m_disposeCount;
}

bool FakePlatform::IsDisposed() const {
    std::lock_guard lock(m_mutex);
    return m_disposed;
}

} // namespace Norv::Testing
