#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/EventId.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"
#include "Norv/Vorerev/Platforms/Mt4/QuoteFanout.h"

#include "VorerevAPI/MT4Server/OrderClient.h"
#include "VorerevAPI/MT4Server/QuoteClient.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerTime.h"
#include "VorerevAPI/MT4Server/ServerTimeoutException.h"

#include <atomic>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Norv::Vorerev::Platforms::Mt4 {

namespace MT = VorerevAPI::MT4Server;

namespace AdapterEvents {
inline const Base::EventId SymbolInfoSkipped{2100, "LogMt4SymbolInfoSkipped"};
inline const Base::EventId SymbolGroupParamsUnavailable{2101, "LogMt4SymbolGroupParamsUnavailable"};
inline const Base::EventId TradeSessionProbeUnavailable{2102, "LogMt4TradeSessionProbeUnavailable"};
inline const Base::EventId MarginPreflightUnavailable{2103, "LogMt4MarginPreflightUnavailable"};
inline const Base::EventId OrderPreflightRejected{2104, "LogMt4OrderPreflightRejected"};
inline const Base::EventId AccountUpdateEmitted{2105, "LogAccountUpdateEmitted"};
inline const Base::EventId OrderSendTimeoutReconciled{2106, "LogMt4OrderSendTimeoutReconciled"};
} // namespace AdapterEvents

// One published pair of clients. The order client is built on the quote client, so it goes first.
struct AdapterConnection {
    std::unique_ptr<MT::QuoteClient> Quote;
    std::unique_ptr<MT::OrderClient> Order;
    std::uint64_t QuoteHandler = 0;
    std::uint64_t UpdateHandler = 0;
    std::uint64_t DisconnectHandler = 0;
    std::uint64_t ProgressHandler = 0;
    // Cleared when the handlers are detached, so an event already on its way is dropped.
    std::shared_ptr<std::atomic<bool>> Attached = std::make_shared<std::atomic<bool>>(true);

    ~AdapterConnection() { Order.reset(); }
};

// A blocking library call running on a thread of its own. The waiter may give up; the call goes
// on and keeps its connection alive until it returns.
template<class T>
struct WorkerCall {
    std::mutex Mutex;
    std::condition_variable_any Done;
    bool Finished = false;
    std::optional<T> Value;
    std::exception_ptr Error;

    T Take() {
        std::lock_guard lock(Mutex);
        if (Error) {
            std::rethrow_exception(Error);
        }
        return std::move(*Value);
    }
};

// Runs work on a thread that may outlive the caller's wait: a parked one when one is free, else
// a new one. A few threads park after their work for the next call (a send costs a wake-up, not
// a new thread); the rest end. The work must catch what it throws.
void RunOnSpareThread(std::function<void()> work);

template<class T, class Body>
std::shared_ptr<WorkerCall<T>> StartWorker(Body body) {
    auto call = std::make_shared<WorkerCall<T>>();
    RunOnSpareThread([call, body = std::move(body)]() mutable {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(body());
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(call->Mutex);
            call->Value = std::move(value);
            call->Error = error;
            call->Finished = true;
        }
        call->Done.notify_all();
    });
    return call;
}

// True when the call finished within the timeout on the clock; false when the time ran out;
// OperationCanceledException when the token stopped the wait first.
template<class T>
bool WaitForWorker(const Base::ITimeProvider& clock, WorkerCall<T>& call, Base::TimeSpan timeout,
                   std::stop_token token) {
    std::unique_lock lock(call.Mutex);
    return clock.WaitUntil(lock, call.Done, timeout, std::move(token), [&call] { return call.Finished; });
}

// A read of the broker, run beside the caller and waited for on the program's clock for as long
// as the library itself would wait (its own wait runs on real time): a link that answers nothing
// holds the caller for that long on the clock every other wait of the program uses. The time-out
// throws the library's ServerTimeoutException; the read may still finish, unseen.
template<class T, class Body>
T AwaitRead(const Base::ITimeProvider& clock, Body body, int timeoutMs, std::stop_token token) {
    auto call = StartWorker<T>(std::move(body));
    if (!WaitForWorker(clock, *call, Base::TimeSpan::FromMilliseconds(std::max(timeoutMs, 0)), std::move(token))) {
        throw MT::ServerTimeoutException("No answer to the read within " + std::to_string(timeoutMs) + " ms.");
    }
    return call->Take();
}

// The failure's text; "" for a failure that is not a std::exception.
std::string ExceptionText(const std::exception_ptr& error);
Base::Decimal ToDecimal(double value);
// Library times are UTC; the result carries offset zero.
Base::Instant ToDateTimeOffset(const Base::Instant& time) noexcept;
// Invariant integer text: ASCII blanks around it and a sign allowed. FormatException for anything
// else, OverflowException beyond 32 bits.
std::int32_t ParseInvariantInt32(std::string_view text);


// How far the broker's clock runs ahead of the program's (behind: negative), from the times the
// broker stamps on what it reports as it happens: an order opened or closed just now (its reply
// or its notice), else a quote. The order stamps win: they are the times later compared with a
// send's. Each stamp reaches us late by its latency, never early, so the largest of the recent
// readings is the best one; a stamp more than an hour off is not of now, and is not taken. Two
// quotes in a row further behind than the allowance are not late ones: the broker's clock was set
// back, and the readings of its old time go, of either kind (a largest old one would make every
// order opened since look older than the send it came from). An order's notice may come long
// after its stamp, so orders never show a step.
class BrokerClockEstimate {
public:
    void NoteOrderStamp(Base::Instant stamped, Base::Instant receivedAt) {
        Note(m_fromOrders, m_fromQuotes, stamped, receivedAt, false);
    }
    void NoteQuoteStamp(Base::Instant stamped, Base::Instant receivedAt) {
        Note(m_fromQuotes, m_fromOrders, stamped, receivedAt, true);
    }
    std::optional<Base::TimeSpan> Ahead() const {
        std::lock_guard lock(m_mutex);
        const auto& readings = m_fromOrders.empty() ? m_fromQuotes : m_fromOrders;
        if (readings.empty()) return std::nullopt;
        return *std::max_element(readings.begin(), readings.end());
    }
    // The least its quotes said it ran ahead over BrokerClockMemory (orders' stamps may be read
    // long after they were taken, so they say nothing of this); none before a quote.
    std::optional<Base::TimeSpan> LeastAhead() const {
        std::lock_guard lock(m_mutex);
        if (m_leastBySpan.empty()) return std::nullopt;
        return std::min_element(m_leastBySpan.begin(), m_leastBySpan.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; })
            ->second;
    }

private:
    static constexpr std::size_t Readings = 16;
    // The least reading of each span of this length is kept, so a quote flood keeps a few dozen.
    static constexpr Base::TimeSpan LeastSpan = Base::TimeSpan::FromSeconds(10);

    void NoteLeast(Base::TimeSpan ahead, Base::Instant receivedAt) {
        const auto span = Base::Instant::FromUtcTicks(receivedAt.UtcTicks() - receivedAt.UtcTicks() % LeastSpan.Ticks());
        if (m_leastBySpan.empty() || m_leastBySpan.back().first < span) {
            m_leastBySpan.emplace_back(span, ahead);
        } else if (m_leastBySpan.back().first == span) {
            m_leastBySpan.back().second = std::min(m_leastBySpan.back().second, ahead);
        }
        while (!m_leastBySpan.empty() && receivedAt - m_leastBySpan.front().first > Abstractions::BrokerClockMemory) {
            m_leastBySpan.pop_front();
        }
    }

    void Note(std::deque<Base::TimeSpan>& into, std::deque<Base::TimeSpan>& other, Base::Instant stamped,
              Base::Instant receivedAt, bool mayShowAStep) {
        if (stamped.UtcTicks() == 0) return;
        const auto ahead = stamped - receivedAt;
        if (ahead > Base::TimeSpan::FromHours(1) || ahead < -Base::TimeSpan::FromHours(1)) return;
        std::lock_guard lock(m_mutex);
        if (mayShowAStep && !into.empty()) {
            const auto floor = *std::max_element(into.begin(), into.end()) - Abstractions::BrokerClockAllowance;
            if (ahead < floor && into.back() < floor) {
                const auto oldTime = [&](Base::TimeSpan reading) {
                    return reading > ahead + Abstractions::BrokerClockAllowance;
                };
                std::erase_if(into, oldTime);
                std::erase_if(other, oldTime);
            }
        }
        if (into.size() >= Readings) into.pop_front();
        into.push_back(ahead);
        if (mayShowAStep) NoteLeast(ahead, receivedAt);
    }

    mutable std::mutex m_mutex;
    std::deque<Base::TimeSpan> m_fromOrders;
    std::deque<Base::TimeSpan> m_fromQuotes;
    std::deque<std::pair<Base::Instant, Base::TimeSpan>> m_leastBySpan;  // (span's start, least reading)
};

class Mt4ApiAdapter::Impl : public std::enable_shared_from_this<Mt4ApiAdapter::Impl> {
public:
    using CachedQuote = Mt4ApiAdapter::CachedQuote;
    using ReconciledOrder = Mt4ApiAdapter::ReconciledOrder;

    Impl(std::shared_ptr<Base::ITimeProvider> clock, std::shared_ptr<Base::ILogger> logger,
         std::vector<BrokerSearchResult> knownBrokers, std::shared_ptr<ITcpConnector> connector);

    // Connection (connection part)
    void Connect(std::string_view server, std::string_view login, const std::optional<std::string>& password,
                 Base::TimeSpan connectTimeout, std::stop_token token);
    void Disconnect(std::stop_token token);
    void Dispose();
    bool IsConnectionAlive(Base::TimeSpan maxQuoteSilence, std::stop_token token);
    bool ProbeLink(const std::shared_ptr<AdapterConnection>& connection, std::stop_token token);
    void PublishSyntheticDisconnect(std::string_view reason);
    std::string ResolveConnectServer(std::string_view server);
    std::optional<std::string> PickFastestAddress(const std::vector<std::string>& addresses, Base::TimeSpan timeout);
    std::shared_ptr<AdapterConnection> RequireQuoteClient() const;
    std::shared_ptr<AdapterConnection> RequireOrderClient() const;
    std::shared_ptr<AdapterConnection> CurrentConnection() const;

    // Quotes
    Base::Subscription SubscribeQuotes(std::string_view symbol, std::function<void(const Mt4QuoteFrame&)> handler);
    void HandleQuote(MT::QuoteClient* sender, const MT::QuoteEventArgs& args);
    void StoreCachedQuote(const std::string& symbol, double bid, double ask);
    std::optional<CachedQuote> TryReadCachedQuote(std::string_view symbol, bool requireFresh) const;
    std::pair<double, double> ResolveQuoteSnapshot(MT::QuoteClient& client, const std::string& symbol,
                                                   bool noStaleFallback);
    void ClearQuoteCache();

    // Account and order events
    Abstractions::BrokerAccountInfo QueryAccount(const Core::AccountId& accountId, std::stop_token token);
    std::vector<Abstractions::PlatformOrderSnapshot> QueryOpenOrders(std::stop_token token);
    std::optional<Abstractions::CloseOrderResult> QueryClosedOrder(const Core::OrderId& orderId, std::stop_token token);
    Abstractions::BrokerAccountInfo SnapshotAccountInfo(MT::QuoteClient& client) const;
    void EmitAccountUpdateIfDue(MT::QuoteClient& client, bool forced);
    void ForceEmitAccountUpdate(MT::QuoteClient* sender);
    void HandleOrderUpdate(MT::QuoteClient& sender, const MT::OrderUpdateEventArgs& args);
    void HandleOrderProgress(const MT::OrderProgressEventArgs& args);
    void HandleDisconnect(const MT::DisconnectEventArgs& args);
    // True when this change was published already (the broker reports some changes twice).
    bool IsRepeatedChange(const MT::Order& order, Abstractions::OrderEventKind kind);
    // A close of this ticket is about to be asked for while the position holds these lots.
    void NoteClosing(int ticket, double positionLots);
    // True for the progress report of a close that took only part of the position.
    bool IsPartOfPosition(const MT::Order& closedPart);
    void PublishMt4OrderEvent(const MT::Order& order, Abstractions::OrderEventKind kind,
                              std::optional<Abstractions::OrderCloseReason> reason,
                              std::optional<std::string> message);

    // Symbols and preflight
    std::vector<Abstractions::PlatformSymbolInfo> GetSymbols(std::stop_token token);
    std::optional<MT::ConGroupSec> TryGetSymbolGroupParams(MT::QuoteClient& client, const std::string& symbol) const;
    bool TryProbeTradeSession(MT::QuoteClient& client, const std::string& symbol);
    // A session probe that failed: logged, and the market counts as open.
    bool AssumeInSession(const std::exception_ptr& failure, const std::string& symbol);
    Mt4OrderPreflightResult PreflightOrder(const Mt4OrderSubmitRequest& request, std::stop_token token);
    Mt4OrderPreflightResult PreflightOrderCore(const std::shared_ptr<AdapterConnection>& connection,
                                               const Mt4OrderSubmitRequest& request, std::stop_token token);
    std::optional<Base::Decimal> CalculateOrderProfit(std::string_view symbol, const Base::Decimal& openPrice,
                                                      const Base::Decimal& closePrice, const Base::Decimal& volume,
                                                      Abstractions::OrderSide side);

    // Orders
    Mt4OrderSubmitResult OrderSend(const Mt4OrderSubmitRequest& request, Base::TimeSpan timeout, std::stop_token token);
    std::optional<ReconciledOrder> TryReconcileTimedOutOrder(const std::shared_ptr<AdapterConnection>& connection,
                                                             const Mt4OrderSubmitRequest& request, int code,
                                                             double volume, Base::Instant sentAt,
                                                             std::stop_token token);
    Abstractions::ModifyOrderTpSlResult ModifyOrderTpSl(const Abstractions::ModifyOrderTpSlRequest& request,
                                                        Base::TimeSpan timeout, std::stop_token token);
    Abstractions::CloseOrderResult CloseOrder(const Abstractions::CloseOrderRequest& request, Base::TimeSpan timeout,
                                              std::stop_token token);

    Base::ObservableHub<Mt4Notification>& Hub() noexcept { return m_hub; }
    std::optional<Base::TimeSpan> BrokerClockAhead() const { return m_brokerClock.Ahead(); }

private:
    void AttachQuoteHandlers(AdapterConnection& connection);
    void AttachProgressHandler(AdapterConnection& connection);
    static void DetachHandlers(AdapterConnection& connection);
    void Publish(std::shared_ptr<AdapterConnection> fresh);
    void ResubscribeQuotes(AdapterConnection& connection, int timeoutMs);
    std::int64_t Timestamp() const;

    std::shared_ptr<Base::ITimeProvider> m_clock;
    std::shared_ptr<Base::ILogger> m_logger;
    std::vector<BrokerSearchResult> m_knownBrokers;
    std::shared_ptr<ITcpConnector> m_connector;
    Base::ObservableHub<Mt4Notification> m_hub;

    // The client gate: guards only the published connection.
    mutable std::mutex m_gate;
    std::shared_ptr<AdapterConnection> m_connection;

    std::shared_ptr<QuoteFanout> m_fanout = std::make_shared<QuoteFanout>();
    mutable std::mutex m_cacheMutex;
    std::unordered_map<std::string, CachedQuote, Base::CaseInsensitiveHash, Base::CaseInsensitiveEqual> m_quoteCache;

    std::atomic<std::int64_t> m_lastAccountUpdate{0};
    std::atomic<std::int64_t> m_lastQuote{0};
    std::atomic<std::int64_t> m_connectedAt{0};
    std::mutex m_recentMutex;
    std::deque<std::pair<std::string, std::int64_t>> m_recentEvents;
    // Per ticket, the position's lots at each close asked for whose progress has not come yet,
    // oldest first: a close's progress can arrive after the next close of the ticket began.
    std::unordered_map<int, std::deque<double>> m_closingLots;
    std::atomic<bool> m_disposed{false};
    BrokerClockEstimate m_brokerClock;
};

} // namespace Norv::Vorerev::Platforms::Mt4
