#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Platform.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace Norv::Vorerev::Platforms::Mt4 {

namespace PlatformEvents {
inline const Base::EventId ConnectRequested{2000, "LogMt4ConnectRequested"};
inline const Base::EventId ConnectCompleted{2001, "LogMt4ConnectCompleted"};
inline const Base::EventId SymbolsRefreshed{2002, "LogMt4SymbolsRefreshed"};
inline const Base::EventId SymbolsRefreshReturnedEmpty{2003, "LogMt4SymbolsRefreshReturnedEmpty"};
inline const Base::EventId AccessNodeSelected{2004, "LogMt4AccessNodeSelected"};
inline const Base::EventId AccessNodeProbeFallback{2005, "LogMt4AccessNodeProbeFallback"};
inline const Base::EventId AccessNodeConnectFailed{2006, "LogMt4AccessNodeConnectFailed"};
inline const Base::EventId WatchdogTrippedZombie{2007, "LogMt4WatchdogTrippedZombie"};
inline const Base::EventId WatchdogFaulted{2008, "LogMt4WatchdogFaulted"};
} // namespace PlatformEvents

// The adapter's notifications waiting for one pump. A pump that is replaced hands its unread
// items to the next one, so a restart neither loses nor repeats a notification.
struct NotificationQueue {
    std::mutex Mutex;
    std::condition_variable_any Signal;
    std::deque<Mt4Notification> Items;
    bool Closed = false;     // handed over or stopped: the reader ends at its next read
    bool Completed = false;  // the adapter completed its stream: the reader ends once empty
    std::exception_ptr Error;
};

// A background thread and whether its body has returned.
struct Worker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
};

class Mt4Platform::Impl : public std::enable_shared_from_this<Mt4Platform::Impl> {
public:
    using State = Abstractions::PlatformConnectionState;

    Impl(std::shared_ptr<IMt4Api> adapter, std::shared_ptr<Credentials::ICredentialVault> vault,
         Mt4PlatformOptions options, Mt4AccountOptions account, std::shared_ptr<Base::ITimeProvider> clock,
         std::shared_ptr<Base::ILogger> logger, std::shared_ptr<ITcpConnector> connector);
    ~Impl();

    // Lifecycle
    void AttachNotifications();
    State CurrentState() const;
    std::optional<std::string> ConnectedAddress() const;
    std::optional<Base::TimeSpan> LastNetworkRtt() const;
    void Connect(std::stop_token token);
    void ConnectCore(std::stop_token token);
    std::vector<Mt4ConnectCandidate> ResolveConnectCandidates(std::stop_token token);
    void Disconnect(std::stop_token token);
    void Dispose();
    void SetState(State next);
    void ClearConnection();
    void ThrowIfDisposed() const;
    void EnsureConnected() const;
    std::string NotConnectedText() const;
    void ValidateAccountOptions() const;
    std::string Id() const { return m_account.AccountId.ToString(); }
    const Mt4AccountOptions& Account() const noexcept { return m_account; }

    // Pump, watchdog, reconnect
    void StartNotificationPump();
    void StopNotificationPump();
    void StartWatchdog();
    void StopWatchdog();
    void TriggerReconnect();
    void StopReconnectLoop();
    void PumpNotifications(std::shared_ptr<NotificationQueue> queue, std::stop_token token);
    void HandleNotification(const Mt4Notification& notification);
    void WatchdogLoop(std::stop_token token);
    void ReconnectLoop(std::shared_ptr<std::stop_source> source);
    void PublishOrderEvent(const Abstractions::OrderEvent& event);
    void Forward(const Mt4Notification& notification);
    void ForwardEnd(std::exception_ptr error);

    // Operations and symbols
    int RefreshSymbolsAfterReconnect(const std::string& reason, std::stop_token token);
    int StoreAvailableSymbols(const std::vector<Abstractions::PlatformSymbolInfo>& symbols, const std::string& reason);
    void RefreshSymbols(std::stop_token token);
    Mt4OrderSubmitRequest Translate(const Abstractions::OrderSubmitRequest& request) const;
    Base::TimeSpan OrderTimeout() const;
    Abstractions::BrokerOrderPreflightResult PreflightOrder(const Abstractions::OrderSubmitRequest& request,
                                                            std::stop_token token);
    Abstractions::BrokerOrderSubmitResult PlaceOrder(const Abstractions::OrderSubmitRequest& request,
                                                     std::stop_token token);
    Abstractions::ModifyOrderTpSlResult ModifyOrderTpSl(const Abstractions::ModifyOrderTpSlRequest& request,
                                                        std::stop_token token);
    Abstractions::CloseOrderResult CloseOrder(const Abstractions::CloseOrderRequest& request, std::stop_token token);
    Abstractions::BrokerAccountInfo QueryAccount(std::stop_token token);
    std::vector<Abstractions::PlatformOrderSnapshot> QueryOpenOrders(std::stop_token token);
    std::optional<Abstractions::CloseOrderResult> QueryClosedOrder(const Core::OrderId& orderId, std::stop_token token);
    Base::Subscription SubscribeQuotes(const Core::Symbol& symbol,
                                       std::shared_ptr<Base::IObserver<Abstractions::QuoteTick>> observer);
    std::shared_ptr<const SymbolMap> Symbols() const;
    std::optional<Base::Decimal> CalculateOrderProfit(const Core::Symbol& symbol, Abstractions::OrderSide side,
                                                      const Base::Decimal& volume, const Base::Decimal& openPrice,
                                                      const Base::Decimal& currentPrice) const;

    Base::ObservableHub<State>& StateHub() noexcept { return m_stateHub; }
    Base::ObservableHub<Abstractions::PlatformEvent>& EventHub() noexcept { return m_eventHub; }
    Base::ObservableHub<Abstractions::Unit>& SymbolsHub() noexcept { return m_symbolsHub; }

private:
    // Starts body on a thread of its own unless the object is shutting down (then returns an
    // empty worker and body never runs).
    Worker Spawn(std::function<void()> body);
    // Keeps a worker to be joined at Dispose; joins the ones already done. Caller holds m_taskMutex.
    void RetireLocked(Worker worker);
    static void Join(Worker& worker);
    void JoinAll();

    std::shared_ptr<IMt4Api> m_adapter;
    std::shared_ptr<Credentials::ICredentialVault> m_vault;
    Mt4PlatformOptions m_options;
    Mt4AccountOptions m_account;
    std::shared_ptr<Base::ITimeProvider> m_clock;
    std::shared_ptr<Base::ILogger> m_logger;
    std::shared_ptr<ITcpConnector> m_connector;

    Base::ObservableHub<State> m_stateHub;
    Base::ObservableHub<Abstractions::PlatformEvent> m_eventHub;
    Base::ObservableHub<Abstractions::Unit> m_symbolsHub;

    // The platform gate: state, round-trip time and connected address.
    mutable std::mutex m_gate;
    State m_state = State::Disconnected;
    std::optional<std::int64_t> m_rttMs;
    std::optional<std::string> m_connectedAddress;

    mutable std::mutex m_symbolsMutex;
    std::shared_ptr<const SymbolMap> m_symbols;

    std::atomic<bool> m_disposed{false};
    std::atomic<bool> m_reconnectRunning{false};

    // Token sources and threads of the three background activities.
    std::mutex m_taskMutex;
    bool m_spawnClosed = false;
    std::shared_ptr<std::stop_source> m_pumpSource;
    std::shared_ptr<std::stop_source> m_watchdogSource;
    std::shared_ptr<std::stop_source> m_reconnectSource;
    Worker m_reconnectWorker;
    std::vector<Worker> m_workers;

    // One subscription to the adapter for the object's whole life, feeding the current pump.
    std::mutex m_forwardMutex;
    std::shared_ptr<NotificationQueue> m_currentQueue;
    bool m_notificationsEnded = false;
    Base::Subscription m_notificationSubscription;
};

} // namespace Norv::Vorerev::Platforms::Mt4
