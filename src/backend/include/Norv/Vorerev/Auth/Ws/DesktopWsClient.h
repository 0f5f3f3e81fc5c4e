#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"
#include "Norv/Vorerev/Auth/Http/ITokenRefresher.h"
#include "Norv/Vorerev/Auth/Ws/ConnectionState.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsRuntimeConfig.h"
#include "Norv/Vorerev/Auth/Ws/IDiagnosticReporter.h"
#include "Norv/Vorerev/Auth/Ws/IWebSocketTransportFactory.h"
#include "Norv/Vorerev/Auth/Ws/InMemoryOutbox.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace Norv::Vorerev::Auth::Http::Detail {
class ThreadPoster;
}

namespace Norv::Vorerev::Auth::Ws {

namespace Detail {
class AsyncGate;
class AsyncSignal;
template<class T>
class AsyncResult;
struct LinkedStop;
} // namespace Detail

// The live-session client. Bound to the thread that made it: its loops are coroutines on that
// thread's event loop, and start, stop and requests are called there; clock timers and
// cancellations from other threads are handed over to it. Event handlers run synchronously on
// that thread; each message handler runs in its own guard, so a failing one is logged and
// reading goes on. A message larger than MaxMessageBytes closes the connection with 1009.
// A drop that does not end the session is followed by reconnect attempts after growing,
// jittered waits, with tokens refreshed when they are about to expire or are refused; after
// reconnecting for LockAfterReconnecting the session locks. A connection that ends within
// StableConnectionAfter of its handshake counts as a failed attempt: it neither resets the
// back-off nor restarts the time towards the lock, so a server that accepts and drops at once
// is not reconnected to every second for good. A stop empties the outbox, so nothing queued
// under one sign-in goes out on the next.
// Complete DisposeAsync before destroying it.
class DesktopWsClient final : public IDesktopWsClient {
public:
    static constexpr qsizetype ReceiveBufferBytes = 16384;
    static constexpr qsizetype MaxMessageBytes = 1024 * 1024;
    // Bounds the connect and the wait for CONNECTION_ACCEPTED; the hello deadline follows it.
    static constexpr Norv::Base::TimeSpan ConnectDeadline = Norv::Base::TimeSpan::FromSeconds(15);
    static constexpr Norv::Base::TimeSpan WatchdogPeriod = Norv::Base::TimeSpan::FromSeconds(5);
    static constexpr Norv::Base::TimeSpan CloseLimit = Norv::Base::TimeSpan::FromSeconds(2);
    static constexpr Norv::Base::TimeSpan TokenRefreshMargin = Norv::Base::TimeSpan::FromSeconds(60);
    // How long a connection must stay online to count as a successful reconnection. Well past
    // the first back-off waits, well short of the heartbeat's allowed silence (45 s).
    static constexpr Norv::Base::TimeSpan StableConnectionAfter = Norv::Base::TimeSpan::FromSeconds(10);

    // The first four are required (ArgumentNullException naming "transportFactory",
    // "runtimeConfig", "authOptions", "timeProvider", in that order).
    DesktopWsClient(std::shared_ptr<IWebSocketTransportFactory> transportFactory,
                    std::shared_ptr<IDesktopWsRuntimeConfig> runtimeConfig,
                    std::shared_ptr<const AuthOptions> authOptions,
                    std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                    std::shared_ptr<Norv::Base::ILogger> logger = nullptr,
                    std::optional<int> outboxCapacity = std::nullopt,
                    std::shared_ptr<IDiagnosticReporter> diagnosticReporter = nullptr,
                    std::shared_ptr<Http::ITokenRefresher> tokenRefresher = nullptr);
    ~DesktopWsClient() override;
    DesktopWsClient(const DesktopWsClient&) = delete;
    DesktopWsClient& operator=(const DesktopWsClient&) = delete;

    WsEvent<WsServerMessageEventArgs>& ServerMessageReceived() override { return m_serverMessageReceived; }
    WsEvent<WsConnectionStateChangedEventArgs>& StateChanged() override { return m_stateChanged; }
    State::ConnectionState CurrentState() const;

    QCoro::Task<void> StartAsync(Identity::TokenSet tokens, std::stop_token token) override;
    QCoro::Task<void> StopAsync(std::stop_token token) override;
    QCoro::Task<Envelope> RequestJsonAsync(std::string type, JsonValue payload, std::string expectedResponseType,
                                           Norv::Base::TimeSpan timeout, std::stop_token token) override;
    void Send(Envelope envelope) override;
    QCoro::Task<void> DisposeAsync() override;

    InMemoryOutbox& Outbox() noexcept { return *m_outbox; }
    std::size_t PendingRequestCount() const;

    // "msg_" and the first 26 of 32 lower-case hexadecimal digits of a fresh random identifier.
    static std::string NewMessageId();
    // Some message of the failure or its inner chain names 401 together with 101 or "unauthorized".
    static bool IsUnauthorizedHandshakeFailure(std::exception_ptr failure);
    static bool IsLoginRequiredFailure(std::exception_ptr failure);
    // The standard name of a close code where it has one ("NormalClosure"), else its number.
    static std::string CloseStatusText(int code);

    // Where message ids come from; NewMessageId unless a test replaces it.
    void SetMessageIdSource(std::function<std::string()> source) { m_newId = std::move(source); }

    // The wait before the reconnect attempt that follows `attempt` earlier waits, with the
    // reconnect delays of the runtime configuration as read now.
    Norv::Base::TimeSpan ComputeBackoff(int attempt) const;
    // Where the back-off jitter (uniform in [0, 1)) comes from; the process-wide generator
    // unless a test replaces it.
    void SetJitterSource(std::function<double()> source) { m_jitter = std::move(source); }

private:
    struct Pending;
    struct PendingRequests;

    template<class T>
    Envelope BuildEnvelope(std::string_view type, const T& payload) {
        return BuildEnvelopeFromJson(type, EnvelopeSerializer::PayloadFromObject(payload));
    }
    Envelope BuildEnvelopeFromJson(std::string_view type, JsonValue payload);

    void SetState(State::ConnectionState state, std::string reason);
    void HandleConnectionDropped(const std::shared_ptr<IWebSocketTransport>& transport);
    void CancelConnection();
    void StartHeartbeatWatchdog();
    void StopHeartbeatWatchdog();
    void CheckHeartbeat();
    void DispatchEnvelope(const Envelope& envelope);
    void RaiseServerMessage(const Envelope& envelope);
    void FailPendingRequests(std::exception_ptr failure);
    void EnqueuePong(const Envelope& ping);
    void Report(std::string code, std::string level, std::optional<std::string> detail);
    void DisposeTransport();

    QCoro::Task<std::optional<Identity::TokenSet>> EnsureFreshTokenAsync(std::stop_token token);
    // After the server refused `rejectedAccessToken` on the upgrade.
    QCoro::Task<bool> TryRefreshAndReconnectAsync(std::string rejectedAccessToken, std::stop_token token);
    QCoro::Task<void> WaitForConnectionDropAsync(std::stop_token token);
    QCoro::Task<void> RunReconnectLoopAsync(std::stop_token token);
    bool LastConnectionWasStable() const;
    void LogAttemptFailed(int attempt, std::exception_ptr failure);
    void ReportStorm(int attempt, const std::exception_ptr& failure);
    void EndForWantOfTokens();
    QCoro::Task<void> ConnectOnceAsync(Identity::TokenSet tokens, std::stop_token token);
    QCoro::Task<std::optional<Envelope>> ReceiveOneAsync(std::shared_ptr<IWebSocketTransport> transport,
                                                         std::stop_token token);
    QCoro::Task<void> SendEnvelopeAsync(std::shared_ptr<IWebSocketTransport> transport, Envelope envelope,
                                        std::stop_token token);
    QCoro::Task<void> RunReceiveLoopAsync(std::shared_ptr<IWebSocketTransport> transport, std::stop_token token);
    QCoro::Task<void> RunSendLoopAsync(std::shared_ptr<IWebSocketTransport> transport, std::stop_token token);
    QCoro::Task<void> StopInternalAsync(std::string reason);
    QCoro::Task<void> StopActiveConnectionAsync(std::string reason);

    std::shared_ptr<IWebSocketTransportFactory> m_transportFactory;
    std::shared_ptr<IDesktopWsRuntimeConfig> m_runtimeConfig;
    std::shared_ptr<const AuthOptions> m_options;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<IDiagnosticReporter> m_reporter;
    std::shared_ptr<Http::ITokenRefresher> m_refresher;
    std::unique_ptr<InMemoryOutbox> m_outbox;
    std::unique_ptr<Detail::AsyncGate> m_lifecycle;
    std::shared_ptr<Http::Detail::ThreadPoster> m_poster;
    std::function<std::string()> m_newId;
    std::function<double()> m_jitter;
    // Woken on every state change, so the reconnect loop learns of a drop without polling.
    std::unique_ptr<Detail::AsyncSignal> m_stateSignal;

    mutable std::mutex m_stateMutex;
    State::ConnectionState m_state = State::ConnectionState::Disconnected;
    Norv::Base::Instant m_reconnectingSince;
    Norv::Base::Instant m_onlineSince;
    // Whether the last connection to leave Online had stayed up for StableConnectionAfter.
    bool m_lastConnectionStable = false;
    Norv::Base::Instant m_lastPing;
    std::optional<Identity::TokenSet> m_tokens;

    std::atomic<int> m_started{0};
    bool m_disposed = false;
    std::shared_ptr<Detail::LinkedStop> m_lifetime;
    std::shared_ptr<Detail::LinkedStop> m_connection;
    std::shared_ptr<IWebSocketTransport> m_transport;
    std::optional<QCoro::Task<void>> m_receiveLoop;
    std::optional<QCoro::Task<void>> m_sendLoop;
    std::optional<QCoro::Task<void>> m_reconnectLoop;
    std::unique_ptr<Norv::Base::ITimer> m_watchdog;

    // Shared with the requests' time-out and cancellation callbacks.
    std::shared_ptr<PendingRequests> m_pending;

    WsEvent<WsServerMessageEventArgs> m_serverMessageReceived;
    WsEvent<WsConnectionStateChangedEventArgs> m_stateChanged;
};

} // namespace Norv::Vorerev::Auth::Ws
