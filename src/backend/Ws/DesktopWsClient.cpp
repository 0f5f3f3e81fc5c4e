/*
 * Keeps an authenticated WebSocket session alive. StartAsync refreshes the tokens if needed and
 * makes the first connection; ConnectOnceAsync performs the handshake and starts a receive and a
 * send loop. RunReconnectLoopAsync then waits for drops and connects again with back-off until the
 * session stops, needs a login or is locked. Outgoing envelopes pass through the outbox, and
 * replies find their callers through the pending map by id. State, tokens and timestamps share one
 * mutex, and SetState wakes the reconnect loop. StopAsync must come between two successful starts,
 * and DisposeAsync must finish before destruction.
 */
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"

#include "Http/ThreadPoster.h"
#include "Norv/Base/Cancellation.h"
#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Http/ClockDelay.h"
#include "Norv/Vorerev/Auth/JsonReadException.h"
#include "Norv/Vorerev/Auth/Ws/ConnectionAcceptedPayload.h"
#include "Norv/Vorerev/Auth/Ws/HelloPayload.h"
#include "Norv/Vorerev/Auth/Ws/NoOpDiagnosticReporter.h"
#include "Norv/Vorerev/Auth/Ws/PingPayload.h"
#include "Norv/Vorerev/Auth/Ws/PongPayload.h"
#include "Norv/Vorerev/Auth/Ws/ReconnectBackoff.h"
#include "Norv/Vorerev/Auth/Ws/WebSocketException.h"
#include "Norv/Vorerev/Auth/Ws/WsHandshakeException.h"
#include "Norv/Vorerev/Auth/Ws/WsMessageKinds.h"
#include "Norv/Vorerev/Auth/Ws/WsTransportException.h"
#include "Norv/Vorerev/Auth/Ws/WsUnauthorizedException.h"
#include "Ws/Detail/AsyncGate.h"
#include "Ws/Detail/AsyncResult.h"
#include "Ws/Detail/AsyncSignal.h"
#include "Ws/Detail/LinkedStop.h"

#include <QUuid>


#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Auth::Ws {

using Norv::Base::EventId;
using Norv::Base::TimeSpan;
using State::ConnectionState;

namespace {

const EventId ReceiveLoopFailure{6001, "LogReceiveLoopFailure"};
const EventId SendLoopFailure{6002, "LogSendLoopFailure"};
const EventId CloseReceived{6003, "LogClose"};
const EventId ReconnectAttemptFailed{6004, "LogReconnectAttemptFailed"};
const EventId HeartbeatTimeout{6005, "LogHeartbeatTimeout"};
const EventId MessageHandlerFailure{6006, "LogMessageHandlerFailure"};

// The messages of a failure and its inner chain, outermost first.
std::vector<std::string> MessageChain(std::exception_ptr failure) {
    std::vector<std::string> messages;
    // Each pass rethrows one link to reach its type. A library exception leads on to its inner
    // one, a plain std::exception ends the chain, and a foreign type ends it without adding a
    // message.
    while (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Norv::Base::Exception& error) {
            messages.push_back(error.Message());
            failure = error.InnerException();
        } catch (const std::exception& error) {
            messages.emplace_back(error.what());
            failure = nullptr;
        } catch (...) {
            failure = nullptr;
        }
    }
    return messages;
}

bool ContainsUnauthorized(std::string message) {
    std::transform(message.begin(), message.end(), message.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return message.find("unauthorized") != std::string::npos;
}

// The code of a refresh failure that only a new sign-in can mend; none for anything else.
std::optional<std::string> RequiresLoginCode(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Http::AuthSessionException& error) {
        if (error.RequiresLogin()) {
            // A login failure without a code gives an empty string, which the caller must tell
            // apart from no value: the latter means the failure is of another kind.
            return error.ErrorCode().value_or("");
        }
    } catch (...) {
    }
    return std::nullopt;
}

// In these states the reconnect loop returns instead of trying again.
bool EndsTheSession(ConnectionState state) {
    return state == ConnectionState::Disconnected || state == ConnectionState::LoginRequired ||
           state == ConnectionState::Locked;
}

std::string MessageOf(const std::exception_ptr& failure) {
    // The chain is empty for a null pointer or a thrown type outside std::exception, hence the
    // fallback text.
    const auto chain = MessageChain(failure);
    return chain.empty() ? std::string("Unknown failure.") : chain.front();
}

// Closes with the idle code within the close limit, else drops the connection.
QCoro::Task<void> CloseIdleConnectionAsync(std::shared_ptr<IWebSocketTransport> transport,
                                           std::shared_ptr<Norv::Base::ITimeProvider> clock) {
    // The limit has a stop token of its own, not the connection's, so the close attempt isn't cut
    // short when the connection is cancelled.
    Detail::DeadlineStop limit(*clock, DesktopWsClient::CloseLimit, std::stop_token());
    bool abort = false;
    try {
        co_await transport->CloseAsync(4011, "client.idle-timeout", limit.Token());
    } catch (...) {
        abort = true;
    }
    if (abort) {
        transport->Abort();
    }
}

} // namespace

struct DesktopWsClient::Pending {
    // The result is shared by the waiting request, its timer and its cancellation callback,
    // whichever of them finishes last.
    std::shared_ptr<Detail::AsyncResult<Envelope>> Result = std::make_shared<Detail::AsyncResult<Envelope>>();
    std::string ExpectedType;
};

// Held through a shared pointer so that timers and resumed requests can still lock the map after
// the client has been destroyed.
struct DesktopWsClient::PendingRequests {
    std::mutex Mutex;
    std::unordered_map<std::string, std::shared_ptr<Pending>> Map;
};

DesktopWsClient::DesktopWsClient(std::shared_ptr<IWebSocketTransportFactory> transportFactory,
                                 std::shared_ptr<IDesktopWsRuntimeConfig> runtimeConfig,
                                 std::shared_ptr<const AuthOptions> authOptions,
                                 std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                                 std::shared_ptr<Norv::Base::ILogger> logger, std::optional<int> outboxCapacity,
                                 std::shared_ptr<IDiagnosticReporter> diagnosticReporter,
                                 std::shared_ptr<Http::ITokenRefresher> tokenRefresher)
    : m_transportFactory(std::move(transportFactory)),
      m_runtimeConfig(std::move(runtimeConfig)),
      m_options(std::move(authOptions)),
      m_clock(std::move(timeProvider)),
      m_logger(std::move(logger)),
      m_reporter(std::move(diagnosticReporter)),
      m_refresher(std::move(tokenRefresher)),
      m_lifecycle(std::make_unique<Detail::AsyncGate>()),
      m_poster(std::make_shared<Http::Detail::ThreadPoster>()),
      m_newId(&DesktopWsClient::NewMessageId),
      m_jitter(&ReconnectBackoff::SharedUniform),
      m_stateSignal(std::make_unique<Detail::AsyncSignal>()),
      m_pending(std::make_shared<PendingRequests>()) {
    if (!m_transportFactory) {
        throw Norv::Base::ArgumentNullException("transportFactory");
    }
    if (!m_runtimeConfig) {
        throw Norv::Base::ArgumentNullException("runtimeConfig");
    }
    if (!m_options) {
        throw Norv::Base::ArgumentNullException("authOptions");
    }
    if (!m_clock) {
        throw Norv::Base::ArgumentNullException("timeProvider");
    }
    if (!m_reporter) {
        m_reporter = std::make_shared<NoOpDiagnosticReporter>();
    }
    // Built after the checks because the default capacity is read from the options; a capacity
    // passed by the caller takes precedence.
    m_outbox = std::make_unique<InMemoryOutbox>(outboxCapacity.value_or(m_options->OutboxCapacity));
}

DesktopWsClient::~DesktopWsClient() {
    // The loops are gone once DisposeAsync has completed; waking them here would only let them
    // run on a client that no longer exists.
    StopHeartbeatWatchdog();
    m_poster->Close();
    // Callers still waiting for a reply are woken with an error rather than left suspended.
    FailPendingRequests(std::make_exception_ptr(Norv::Base::ObjectDisposedException("DesktopWsClient")));
}

ConnectionState DesktopWsClient::CurrentState() const {
    std::lock_guard guard(m_stateMutex);
    return m_state;
}

std::size_t DesktopWsClient::PendingRequestCount() const {
    std::lock_guard guard(m_pending->Mutex);
    return m_pending->Map.size();
}

std::string DesktopWsClient::NewMessageId() {
    // The Id128 form has 32 hex digits without dashes. The first 26 are kept, so an id is 30
    // characters long with its prefix.
    const QByteArray hex = QUuid::createUuid().toByteArray(QUuid::Id128).toLower();
    return "msg_" + hex.left(26).toStdString();
}

// Looks for the refusal in the text of the failure chain. Both marks must stand in the same
// message: "expected 101, got 401" and "401 Unauthorized" match, while a bare "401" doesn't.
bool DesktopWsClient::IsUnauthorizedHandshakeFailure(std::exception_ptr failure) {
    for (const auto& message : MessageChain(std::move(failure))) {
        if (message.find("401") != std::string::npos &&
            (message.find("101") != std::string::npos || ContainsUnauthorized(message))) {
            return true;
        }
    }
    return false;
}

// Recognises two shapes of the same outcome: a session exception that carries the flag, and an API
// exception with one of two refresh codes. Anything else counts as a failure that may be retried.
bool DesktopWsClient::IsLoginRequiredFailure(std::exception_ptr failure) {
    if (!failure) {
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const Http::AuthSessionException& error) {
        return error.RequiresLogin();
    } catch (const Http::AuthApiException& error) {
        return error.ErrorCode() == "auth.refresh-invalid" || error.ErrorCode() == "auth.refresh-expired";
    } catch (...) {
        return false;
    }
}

std::string DesktopWsClient::CloseStatusText(int code) {
    switch (code) {
    case 1000: return "NormalClosure";
    case 1001: return "EndpointUnavailable";
    case 1002: return "ProtocolError";
    case 1003: return "InvalidMessageType";
    case 1005: return "Empty";
    case 1007: return "InvalidPayloadData";
    case 1008: return "PolicyViolation";
    case 1009: return "MessageTooBig";
    case 1010: return "MandatoryExtension";
    case 1011: return "InternalServerError";
    // Codes without a name here appear as digits, so 4001 becomes "ws.close.4001" in a state
    // reason, while 1000 becomes "ws.close.NormalClosure".
    default: return std::to_string(code);
    }
}

Envelope DesktopWsClient::BuildEnvelopeFromJson(std::string_view type, JsonValue payload) {
    Envelope envelope;
    envelope.Payload = std::move(payload);
    // The id is what DispatchEnvelope matches a reply against, so a request must register this
    // same value in the pending map.
    envelope.Id = m_newId();
    envelope.Type = std::string(type);
    envelope.Version = 1;
    envelope.SentAt = m_clock->GetUtcNow();
    return envelope;
}

void DesktopWsClient::SetState(ConnectionState state, std::string reason) {
    {
        std::lock_guard guard(m_stateMutex);
        // A repeated state is ignored together with its reason, so when both loops report the same
        // drop, the first reason stands and one event is raised.
        if (m_state == state) {
            return;
        }
        const Norv::Base::Instant now = m_clock->GetUtcNow();
        // Entering Connecting normally starts the time towards the lock afresh; the check below
        // withholds this after a short-lived connection.
        bool restartsLockClock = state == ConnectionState::Connecting;
        if (m_state == ConnectionState::Online) {
            // Judged on leaving Online. If StableConnectionAfter were 30 seconds, a connection
            // that lasted 5 would count as unstable and the earlier m_reconnectingSince would be
            // kept.
            m_lastConnectionStable = now - m_onlineSince >= StableConnectionAfter;
            // A connection that dropped at once did not end the reconnecting: the time towards
            // the lock runs on from when it began.
            restartsLockClock = restartsLockClock && m_lastConnectionStable;
        }
        m_state = state;
        if (state == ConnectionState::Online) {
            m_onlineSince = now;
        }
        if (restartsLockClock) {
            m_reconnectingSince = now;
        }
    }
    // The signal and the event come after the mutex is released, because the woken loop and the
    // handlers may read the state at once. The signal is what ends WaitForConnectionDropAsync.
    m_stateSignal->Notify();
    m_stateChanged.Raise(WsConnectionStateChangedEventArgs{state, std::move(reason)});
}

// The attempt number counts from zero for the first reconnect. The runtime limits are read on each
// call, so a changed configuration takes effect at the next delay.
TimeSpan DesktopWsClient::ComputeBackoff(int attempt) const {
    return ReconnectBackoff::Compute(attempt, m_runtimeConfig->ReconnectMinDelay(), m_runtimeConfig->ReconnectMaxDelay(),
                                     m_jitter ? m_jitter() : ReconnectBackoff::SharedUniform());
}

// Both loops call this when they end, and ConnectOnceAsync calls it for a socket that closed
// early. It must therefore bear repeated calls for the same transport, which SetState makes
// harmless by ignoring an unchanged state.
void DesktopWsClient::HandleConnectionDropped(const std::shared_ptr<IWebSocketTransport>& transport) {
    const std::optional<int> status = transport ? transport->CloseStatus() : std::nullopt;
    if (status) {
        const std::string reason = "ws.close." + CloseStatusText(*status);
        switch (*status) {
        case 4012:
            // The final state is set before the cancellation, so the reconnect loop finds a state
            // that ends the session when it wakes, not one that invites another attempt.
            SetState(ConnectionState::Disconnected, reason);
            CancelConnection();
            return;
        case 4001:
        case 4014:
        case 4015:
            SetState(ConnectionState::LoginRequired, reason);
            CancelConnection();
            return;
        case 4002:
            SetState(ConnectionState::Locked, reason);
            CancelConnection();
            return;
        default:
            break;
        }
    }
    // An ordinary drop changes the state only from Online. During a handshake or after a final
    // state it must not overwrite what is already there.
    if (CurrentState() == ConnectionState::Online) {
        SetState(ConnectionState::Connecting, status ? "ws.close." + CloseStatusText(*status) : "ws.connection-lost");
    }
}

void DesktopWsClient::CancelConnection() {
    if (m_connection) {
        m_connection->Cancel();
    }
}

void DesktopWsClient::StartHeartbeatWatchdog() {
    // A leftover timer is disposed first, so two watchdogs don't check the same connection.
    StopHeartbeatWatchdog();
    // The clock's timer fires on its own thread; the check runs on ours.
    m_watchdog = m_clock->CreateTimer(
        [poster = m_poster, this] { poster->Post([this] { CheckHeartbeat(); }); }, WatchdogPeriod, WatchdogPeriod);
}

void DesktopWsClient::StopHeartbeatWatchdog() {
    // The member is emptied by the move before the timer is disposed, so a further call finds
    // nothing to do.
    if (auto watchdog = std::move(m_watchdog)) {
        watchdog->Dispose();
    }
}

void DesktopWsClient::CheckHeartbeat() {
    Norv::Base::Instant lastPing;
    {
        std::lock_guard guard(m_stateMutex);
        // Between connections there is no ping to expect, so the check applies to an online
        // session alone.
        if (m_state != ConnectionState::Online) {
            return;
        }
        lastPing = m_lastPing;
    }
    // At least one missed interval is allowed, plus one for the ping now due. With a 30 second
    // interval and a setting of 2, the limit is 30 * 3 = 90 seconds; a setting of 0 is raised to 1
    // and gives 60.
    const TimeSpan limit =
        m_runtimeConfig->HeartbeatInterval() * static_cast<std::int64_t>(std::max(m_runtimeConfig->MissedPongCloseAfter(), 1) + 1);
    const TimeSpan elapsed = m_clock->GetUtcNow() - lastPing;
    if (elapsed < limit) {
        return;
    }
    if (m_logger) {
        m_logger->LogWarning(HeartbeatTimeout, "WS heartbeat timeout: {Elapsed} since last PING. Closing 4011.", elapsed);
    }
    if (m_transport) {
        // Not awaited, so the watchdog isn't held up. The coroutine takes its own shared pointers
        // to the transport and the clock, which keep them alive until the close ends.
        CloseIdleConnectionAsync(m_transport, m_clock);
    }
}

void DesktopWsClient::DispatchEnvelope(const Envelope& envelope) {
    // An envelope without an id answers no request; it is still handed to the subscribers.
    if (envelope.Id) {
        std::shared_ptr<Pending> pending;
        {
            std::lock_guard guard(m_pending->Mutex);
            if (const auto it = m_pending->Map.find(*envelope.Id); it != m_pending->Map.end()) {
                pending = it->second;
                // Taking the entry out under the lock decides the race against time-out and
                // cancellation: whoever removes it completes the request, and the others find
                // nothing.
                m_pending->Map.erase(it);
            }
        }
        if (pending) {
            // Completed after the lock is released, so code that runs as a result can use the map
            // again. The subscribers below see the reply too.
            pending->Result->TrySetValue(envelope);
        }
    }
    RaiseServerMessage(envelope);
}

void DesktopWsClient::RaiseServerMessage(const Envelope& envelope) {
    const WsServerMessageEventArgs args{envelope};
    for (const auto& handler : m_serverMessageReceived.Handlers()) {
        try {
            (*handler)(args);
        } catch (...) {
            // One failing subscriber must not take the session down for the others.
            if (m_logger) {
                m_logger->LogWarning(MessageHandlerFailure, std::current_exception(),
                                     "WS message handler failed for {Type}; reading goes on.", envelope.Type);
            }
        }
    }
}

void DesktopWsClient::FailPendingRequests(std::exception_ptr failure) {
    // The ids are copied first and then taken one by one, so the lock is not held while a request
    // is completed. An entry answered in the meantime is skipped, and one added after the copy is
    // not touched.
    std::vector<std::string> ids;
    {
        std::lock_guard guard(m_pending->Mutex);
        for (const auto& [id, pending] : m_pending->Map) {
            ids.push_back(id);
        }
    }
    for (const auto& id : ids) {
        std::shared_ptr<Pending> pending;
        {
            std::lock_guard guard(m_pending->Mutex);
            if (const auto it = m_pending->Map.find(id); it != m_pending->Map.end()) {
                pending = it->second;
                m_pending->Map.erase(it);
            }
        }
        if (pending) {
            pending->Result->TrySetException(failure);
        }
    }
}

void DesktopWsClient::EnqueuePong(const Envelope& ping) {
    const auto payload = EnvelopeSerializer::PayloadAs<PingPayload>(ping.Payload);
    // The sequence number is echoed, so a ping with 7 gets a pong with 7; without a payload the
    // pong carries none. The pong goes through the outbox like other envelopes, which leaves
    // writing to the send loop.
    PongPayload pong{m_clock->GetUtcNow(), payload ? payload->Seq : std::nullopt};
    m_outbox->Write(BuildEnvelope(WsMessageKinds::Pong, pong));
}

void DesktopWsClient::Report(std::string code, std::string level, std::optional<std::string> detail) {
    // Not awaited: the session never depends on a report being delivered.
    try {
        m_reporter->ReportAsync(std::move(code), std::move(level), std::move(detail), {});
    } catch (...) {
    }
}

void DesktopWsClient::DisposeTransport() {
    // Emptying the member first makes a second call do nothing. A failing Dispose is swallowed
    // because the socket is being given up anyway.
    if (auto transport = std::move(m_transport)) {
        try {
            transport->Dispose();
        } catch (...) {
        }
    }
}

void DesktopWsClient::Send(Envelope envelope) {
    if (m_disposed) {
        throw Norv::Base::ObjectDisposedException("DesktopWsClient");
    }
    // The connection state isn't checked: an envelope written between two connections waits for
    // the next send loop, unless a stop clears the outbox first.
    m_outbox->Write(std::move(envelope));
}

// Returns the tokens to connect with, refreshing them when they are close to expiry. No value
// means that there are none or that a new login is needed; other refresh failures are thrown so
// the caller can retry.
QCoro::Task<std::optional<Identity::TokenSet>> DesktopWsClient::EnsureFreshTokenAsync(std::stop_token token) {
    std::optional<Identity::TokenSet> kept;
    {
        std::lock_guard guard(m_stateMutex);
        kept = m_tokens;
    }
    // With a margin of 60 seconds, a token valid for 61 more is used as it is, and one with
    // exactly 60 left is refreshed. Without a refresher the kept set is returned even if expired.
    if (!kept || !m_refresher || kept->AccessExpiresAt - m_clock->GetUtcNow() > TokenRefreshMargin) {
        co_return kept;
    }
    std::optional<Identity::TokenSet> refreshed;
    std::exception_ptr failure;
    try {
        refreshed = co_await m_refresher->RefreshAsync(token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A network error, for example, must not send the user to the login, so it goes on to the
        // caller as an exception.
        if (!IsLoginRequiredFailure(failure)) {
            std::rethrow_exception(failure);
        }
        if (m_logger) {
            std::string code;
            try {
                std::rethrow_exception(failure);
            } catch (const Http::AuthApiException& error) {
                code = error.ErrorCode().value_or("");
            } catch (...) {
            }
            m_logger->LogInformation(
                "WS proactive token refresh failed with RequiresLogin ({Code}); escalating to LoginRequired.", code);
        }
        co_return std::nullopt;
    }
    {
        // Stored for later attempts too; otherwise the next reconnect would start again from the
        // old set. The lock isn't held across the refresh itself.
        std::lock_guard guard(m_stateMutex);
        m_tokens = refreshed;
    }
    co_return refreshed;
}

// Gives a refused connection one more chance with renewed tokens. True means connected, false
// means the session needs a login, and an exception means that the attempt failed for some other
// reason.
QCoro::Task<bool> DesktopWsClient::TryRefreshAndReconnectAsync(std::string rejectedAccessToken,
                                                              std::stop_token token) {
    auto tokens = co_await EnsureFreshTokenAsync(token);
    if (!tokens) {
        co_return false;
    }
    bool current = false;
    {
        std::lock_guard guard(m_stateMutex);
        // The set just obtained normally equals the stored one. If another path has replaced the
        // stored tokens meanwhile, the forced refresh is skipped.
        current = m_tokens && *m_tokens == *tokens;
    }
    if (current) {
        if (!m_refresher) {
            co_return false;
        }
        // The refresher is told which token was refused, so a set the server has just turned
        // down is rotated even when the local clock still thinks it valid.
        std::optional<Identity::TokenSet> refreshed;
        std::exception_ptr failure;
        try {
            refreshed = co_await m_refresher->RefreshRejectedAsync(rejectedAccessToken, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Only a session exception is turned into false here. An API exception with a refresh
            // code is rethrown, and the reconnect loop recognises it through
            // IsLoginRequiredFailure.
            const auto code = RequiresLoginCode(failure);
            if (!code) {
                std::rethrow_exception(failure);
            }
            if (m_logger) {
                m_logger->LogInformation(
                    "WS reactive token refresh failed with RequiresLogin ({Code}); escalating to LoginRequired.", *code);
            }
            co_return false;
        }
        {
            std::lock_guard guard(m_stateMutex);
            m_tokens = refreshed;
        }
        tokens = refreshed;
    }
    Norv::Base::ThrowIfCancellationRequested(token);
    // The refused attempt's socket goes before the next one is made.
    DisposeTransport();
    std::exception_ptr refused;
    try {
        co_await ConnectOnceAsync(*tokens, token);
    } catch (const WsUnauthorizedException&) {
        // A second refusal right after a refresh is final. Other connection failures aren't caught
        // here and reach the caller.
        refused = std::current_exception();
    }
    if (refused) {
        if (m_logger) {
            m_logger->LogWarning(Norv::Base::EventId{}, refused,
                                 "WS handshake 401 persists after token refresh; treating as session lost.");
        }
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> DesktopWsClient::WaitForConnectionDropAsync(std::stop_token token) {
    // The signal reports state changes in general, so the state is checked again after each wake.
    // If the connection is already down, the method returns without waiting.
    while (!token.stop_requested() && CurrentState() == ConnectionState::Online) {
        bool stopped = false;
        try {
            co_await m_stateSignal->WaitAsync(token);
        } catch (const Norv::Base::OperationCanceledException&) {
            stopped = true;
        }
        if (stopped) {
            co_return;
        }
    }
}

bool DesktopWsClient::LastConnectionWasStable() const {
    std::lock_guard guard(m_stateMutex);
    return m_lastConnectionStable;
}

void DesktopWsClient::LogAttemptFailed(int attempt, std::exception_ptr failure) {
    if (m_logger) {
        m_logger->LogInformation(ReconnectAttemptFailed, std::move(failure), "WS reconnect attempt {Attempt} failed.",
                                 attempt);
    }
}

void DesktopWsClient::ReportStorm(int attempt, const std::exception_ptr& failure) {
    // Reports from the threshold on: with a threshold of 5, attempts 1 to 4 are only logged, while
    // 5, 6 and later ones are reported as well.
    if (attempt >= m_options->ReconnectStormThreshold) {
        Report("ws.reconnect-storm", "warning", "attempt=" + std::to_string(attempt) + " ex=" + Norv::Base::ExceptionName(failure));
    }
}

void DesktopWsClient::EndForWantOfTokens() {
    SetState(ConnectionState::LoginRequired, "ws.handshake.401.refresh_failed");
    Report("ws.handshake-failed", "error", std::string("ws.handshake.401.refresh_failed"));
}

QCoro::Task<void> DesktopWsClient::RunReconnectLoopAsync(std::stop_token token) {
    // Counts attempts since the last stable connection, and sets both the back-off and the storm
    // reports.
    int attempt = 0;
    // The loop waits on a connection it made (or the start's): its end decides the count.
    bool connectionUp = true;
    while (!token.stop_requested()) {
        co_await WaitForConnectionDropAsync(token);
        // Checked after the wait because a final close code also ends it; in that case no new
        // connection may follow.
        if (token.stop_requested() || EndsTheSession(CurrentState())) {
            co_return;
        }
        // The flag is read and cleared in one step, so a connection is judged once and a failed
        // attempt isn't mistaken for a dropped one. An unstable connection keeps the count: if it
        // was made by attempt 3, its drop is logged under 3 and the next attempt is 4.
        if (std::exchange(connectionUp, false)) {
            if (LastConnectionWasStable()) {
                attempt = 0;
            } else if (attempt > 0) {
                const auto dropped = std::make_exception_ptr(
                    WsTransportException("WebSocket connection dropped right after its handshake."));
                LogAttemptFailed(attempt, dropped);
                ReportStorm(attempt, dropped);
            }
        }
        // The old loops must have ended before ConnectOnceAsync puts new ones in the same members.
        // Requests still waiting on the old connection fail here.
        co_await StopActiveConnectionAsync("ws.reconnect-cycle");
        if (token.stop_requested()) {
            co_return;
        }
        Norv::Base::Instant since;
        {
            std::lock_guard guard(m_stateMutex);
            since = m_reconnectingSince;
        }
        // Checked before the delay, so the time spent in back-off counts towards the lock but
        // doesn't interrupt it. A stable connection restarts this clock in SetState; a brief one
        // doesn't.
        if (m_clock->GetUtcNow() - since >= m_options->LockAfterReconnecting) {
            SetState(ConnectionState::Locked, "ws.reconnect-threshold");
            co_return;
        }
        // The delay uses the count before it is raised: the first reconnect passes 0 to the
        // back-off and is logged as attempt 1.
        const TimeSpan delay = ComputeBackoff(attempt);
        ++attempt;
        bool stopped = false;
        try {
            co_await Http::DelayAsync(*m_clock, delay, token);
        } catch (const Norv::Base::OperationCanceledException&) {
            stopped = true;
        }
        if (stopped || token.stop_requested()) {
            co_return;
        }
        bool haveTokens = false;
        {
            std::lock_guard guard(m_stateMutex);
            haveTokens = m_tokens && !m_tokens->AccessToken.empty();
        }
        if (!haveTokens) {
            SetState(ConnectionState::LoginRequired, "ws.no-tokens");
            co_return;
        }

        // One attempt.
        bool noUsableTokens = false;
        bool connected = false;
        bool unauthorized = false;
        std::string usedAccessToken;
        std::exception_ptr failure;
        try {
            const auto fresh = co_await EnsureFreshTokenAsync(token);
            // A refresh runs to its reply even when the session stops meanwhile; then no
            // connection follows.
            Norv::Base::ThrowIfCancellationRequested(token);
            if (!fresh) {
                noUsableTokens = true;
            } else {
                // Kept from before the connect so that a refusal can be tied to the exact token
                // that was sent.
                usedAccessToken = fresh->AccessToken;
                co_await ConnectOnceAsync(*fresh, token);
                connected = true;
            }
        } catch (const WsUnauthorizedException&) {
            unauthorized = true;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        // A stop takes precedence over the outcome: a failure caused by cancellation is neither
        // logged nor turned into a state.
        if (token.stop_requested()) {
            co_return;
        }
        if (noUsableTokens) {
            EndForWantOfTokens();
            co_return;
        }
        if (connected) {
            connectionUp = true;
            continue;
        }
        LogAttemptFailed(attempt, failure);
        // Failures other than a 401 go back to the top of the loop, where the wait returns at once
        // because the state isn't Online and the next back-off begins.
        if (!unauthorized) {
            ReportStorm(attempt, failure);
            continue;
        }

        // The server refused the upgrade: one more refresh and one more connection.
        bool reconnected = false;
        std::exception_ptr second;
        try {
            reconnected = co_await TryRefreshAndReconnectAsync(usedAccessToken, token);
        } catch (...) {
            second = std::current_exception();
        }
        if (token.stop_requested()) {
            co_return;
        }
        if (reconnected) {
            connectionUp = true;
            continue;
        }
        // False without an exception means that no usable tokens could be had or that the renewed
        // ones were refused as well.
        if (!second) {
            EndForWantOfTokens();
            co_return;
        }
        LogAttemptFailed(attempt, second);
        if (IsLoginRequiredFailure(second)) {
            EndForWantOfTokens();
            co_return;
        }
        ReportStorm(attempt, second);
    }
}

// Completes when the session is online. The first connection isn't retried: its failure goes to
// the caller, and the reconnect loop starts only after a success.
QCoro::Task<void> DesktopWsClient::StartAsync(Identity::TokenSet tokens, std::stop_token token) {
    // A set without an access token is no set: the upgrade could only be refused.
    if (tokens.AccessToken.empty()) {
        throw Norv::Base::ArgumentNullException("tokens");
    }
    if (m_disposed) {
        throw Norv::Base::ObjectDisposedException("DesktopWsClient");
    }
    // The exchange tests and claims in one step, so of two concurrent starts one gets through.
    if (m_started.exchange(1) == 1) {
        throw Norv::Base::InvalidOperationException("DesktopWsClient.StartAsync called twice without StopAsync.");
    }
    {
        std::lock_guard guard(m_stateMutex);
        m_tokens = tokens;
        m_reconnectingSince = m_clock->GetUtcNow();
    }
    // The lifetime is linked to the caller's token, and StopInternalAsync can cancel it too. The
    // reconnect loop and the connections run under it, so this token must stay valid beyond the
    // start.
    m_lifetime = std::make_shared<Detail::LinkedStop>(token);
    const std::stop_token lifetime = m_lifetime->Token();
    SetState(ConnectionState::Connecting, "ws.start");

    std::exception_ptr failure;
    try {
        const auto fresh = co_await EnsureFreshTokenAsync(lifetime);
        if (!fresh) {
            m_started.store(0);
            SetState(ConnectionState::LoginRequired, "ws.handshake.401.refresh_failed");
            // Thrown inside the try block, so it passes through the common failure path below and
            // is reported like a failed handshake.
            throw WsUnauthorizedException(
                "WebSocket access token expired and refresh failed; user must re-authenticate.");
        }
        Norv::Base::ThrowIfCancellationRequested(lifetime);
        co_await ConnectOnceAsync(*fresh, lifetime);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Released so that the caller may start again without calling StopAsync first.
        m_started.store(0);
        DisposeTransport();
        Report("ws.handshake-failed", "error", MessageOf(failure));
        std::rethrow_exception(failure);
    }
    m_reconnectLoop.emplace(RunReconnectLoopAsync(lifetime));
    StartHeartbeatWatchdog();
}

// Makes one connection: upgrade, CONNECTION_ACCEPTED, DESKTOP_HELLO, HELLO_ACK, then the loops. A
// failure at any step is thrown and leaves m_transport set, so the caller has to dispose of it
// before or while trying again.
QCoro::Task<void> DesktopWsClient::ConnectOnceAsync(Identity::TokenSet tokens, std::stop_token token) {
    // A stop source for this connection alone, below the session's. A final close code can cancel
    // it without cancelling the session token.
    m_connection = std::make_shared<Detail::LinkedStop>(token);
    const std::stop_token connection = m_connection->Token();
    auto transport = m_transportFactory->Create();
    m_transport = transport;
    transport->SetRequestHeader("Authorization", "Bearer " + tokens.AccessToken);
    transport->SetRequestHeader("X-Device-Subject-Id", tokens.DeviceSubjectId);
    transport->SetRequestHeader("X-Session-Subject-Id", tokens.SessionSubjectId);
    transport->SetRequestHeader("X-App-Version", m_options->AppVersion);

    // A server that accepts the upgrade and stays silent must not hang the start: the connect
    // and the first message have a deadline of their own.
    std::optional<Envelope> accepted;
    {
        Detail::DeadlineStop deadline(*m_clock, ConnectDeadline, connection);
        std::exception_ptr failure;
        try {
            try {
                co_await transport->ConnectAsync(m_runtimeConfig->WsBaseUri(), deadline.Token());
            } catch (const WebSocketException&) {
                const auto error = std::current_exception();
                // A refused token gets its own exception type because the reconnect loop answers
                // it with a refresh, while a transport error just waits for the next attempt.
                if (IsUnauthorizedHandshakeFailure(error)) {
                    throw WsUnauthorizedException("WebSocket upgrade was rejected with 401 Unauthorized.", error);
                }
                throw WsTransportException("WebSocket connect failed.", error);
            }
            accepted = co_await ReceiveOneAsync(transport, deadline.Token());
        } catch (const Norv::Base::OperationCanceledException&) {
            // A cancellation has several sources. If the caller's token stopped, it is passed on
            // as it is; otherwise the deadline or the connection's own stop ended the wait, and
            // that is a handshake failure.
            if (token.stop_requested()) {
                throw;
            }
            failure = std::make_exception_ptr(WsHandshakeException(
                deadline.Expired() ? "Handshake exceeded the connect deadline." : "Handshake was cancelled."));
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    if (!accepted) {
        throw WsHandshakeException("Socket closed before CONNECTION_ACCEPTED.");
    }
    if (accepted->Type != WsMessageKinds::ConnectionAccepted) {
        throw WsHandshakeException("Expected CONNECTION_ACCEPTED, got '" + accepted->Type.value_or("") + "'.");
    }
    const auto acceptedPayload = EnvelopeSerializer::PayloadAs<ConnectionAcceptedPayload>(accepted->Payload);
    if (!acceptedPayload) {
        throw WsHandshakeException("CONNECTION_ACCEPTED missing payload.");
    }
    // The server's value has a floor of one second: 250 becomes 1000 ms, while 5000 is kept.
    const TimeSpan helloDeadline = TimeSpan::FromMilliseconds(std::max<std::int64_t>(1000, acceptedPayload->HelloDeadlineMs));
    {
        std::lock_guard guard(m_stateMutex);
        // Starts the heartbeat clock before the first ping. Without it the watchdog would measure
        // a new connection against the time of the previous one.
        m_lastPing = m_clock->GetUtcNow();
    }

    std::optional<Envelope> ack;
    {
        Detail::DeadlineStop deadline(*m_clock, helloDeadline, connection);
        bool expired = false;
        try {
            HelloPayload hello{m_options->AppVersion, std::make_shared<const std::vector<std::string>>(
                                                          std::vector<std::string>{"events.v1"})};
            co_await SendEnvelopeAsync(transport, BuildEnvelope(WsMessageKinds::DesktopHello, hello), deadline.Token());
            // Sending the hello and waiting for its answer share one deadline, so a slow send
            // leaves less time for the reply.
            ack = co_await ReceiveOneAsync(transport, deadline.Token());
        } catch (const Norv::Base::OperationCanceledException&) {
            if (token.stop_requested()) {
                throw;
            }
            expired = true;
        }
        if (expired) {
            throw WsHandshakeException("Handshake exceeded helloDeadlineMs.");
        }
    }
    if (!ack) {
        throw WsHandshakeException("Socket closed before HELLO_ACK.");
    }
    if (ack->Type != WsMessageKinds::HelloAck) {
        throw WsHandshakeException("Expected HELLO_ACK, got '" + ack->Type.value_or("") + "'.");
    }

    // Subscribers see both handshake messages in order, but not until the whole handshake has
    // succeeded. At this point the state isn't Online yet.
    RaiseServerMessage(*accepted);
    RaiseServerMessage(*ack);
    // A QCoro task starts running when it is created, so the receive loop may already read
    // messages, or even end, before the next line is reached.
    m_receiveLoop.emplace(RunReceiveLoopAsync(transport, connection));
    m_sendLoop.emplace(RunSendLoopAsync(transport, connection));
    SetState(ConnectionState::Online, "ws.online");
    // A close that came with the acknowledgement ends the receive loop before it ever waits,
    // while the state is not yet Online, so its drop changed nothing: handle it now.
    if (!transport->IsOpen()) {
        HandleConnectionDropped(transport);
    }
}

// Collects frames until a whole message is there and parses it. No value means that the peer
// closed; transport errors, oversized messages and unreadable JSON are thrown, and cancellation
// passes through unchanged.
QCoro::Task<std::optional<Envelope>> DesktopWsClient::ReceiveOneAsync(std::shared_ptr<IWebSocketTransport> transport,
                                                                      std::stop_token token) {
    QByteArray message;
    for (;;) {
        WebSocketReceiveResult frame;
        std::exception_ptr failure;
        try {
            frame = co_await transport->ReceiveAsync(ReceiveBufferBytes, token);
        } catch (const WebSocketException&) {
            failure = std::current_exception();
        }
        if (failure) {
            throw WsTransportException("WebSocket receive failed.", failure);
        }
        if (frame.MessageType == WebSocketMessageType::Close) {
            if (m_logger) {
                const auto status = transport->CloseStatus();
                m_logger->LogInformation(CloseReceived, "WS close received: status={CloseStatus} description={Description}.",
                                         status ? CloseStatusText(*status) : std::string("(null)"),
                                         transport->CloseStatusDescription().value_or("(null)"));
            }
            co_return std::nullopt;
        }
        // A message that never ends must not be able to fill memory.
        if (message.size() + frame.Data.size() > MaxMessageBytes) {
            try {
                co_await transport->CloseOutputAsync(1009, "MessageTooBig", {});
            } catch (...) {
            }
            throw WsTransportException("WebSocket message exceeded " + std::to_string(MaxMessageBytes) + " bytes.");
        }
        message += frame.Data;
        if (frame.EndOfMessage) {
            break;
        }
    }
    // The failure is kept for after the handler because C++ doesn't allow co_await inside a catch
    // block, and the close below has to be awaited.
    std::exception_ptr unreadable;
    try {
        co_return EnvelopeSerializer::Deserialize(message);
    } catch (const JsonReadException&) {
        unreadable = std::current_exception();
    }
    // Malformed or far too deeply nested: the peer breaks the protocol, and is told so before
    // the connection ends (the reconnect loop then waits its back-off).
    message = QByteArray();
    try {
        co_await transport->CloseOutputAsync(1007, "InvalidPayloadData", {});
    } catch (...) {
    }
    throw WsHandshakeException("Could not parse envelope JSON.", unreadable);
}

QCoro::Task<void> DesktopWsClient::SendEnvelopeAsync(std::shared_ptr<IWebSocketTransport> transport, Envelope envelope,
                                                     std::stop_token token) {
    // An envelope goes out as one text frame that is also the end of its message.
    co_await transport->SendAsync(EnvelopeSerializer::Serialize(envelope), WebSocketMessageType::Text, true,
                                  std::move(token));
}

QCoro::Task<void> DesktopWsClient::RunReceiveLoopAsync(std::shared_ptr<IWebSocketTransport> transport,
                                                       std::stop_token token) {
    try {
        while (!token.stop_requested() && transport->IsOpen()) {
            const auto envelope = co_await ReceiveOneAsync(transport, token);
            if (!envelope) {
                break;
            }
            // Dispatched before the ping check, so subscribers see pings as well. Handler failures
            // are caught inside, and don't end the loop.
            DispatchEnvelope(*envelope);
            if (envelope->Type == WsMessageKinds::Ping) {
                {
                    std::lock_guard guard(m_stateMutex);
                    // This is the time CheckHeartbeat measures from; other messages don't renew
                    // it.
                    m_lastPing = m_clock->GetUtcNow();
                }
                EnqueuePong(*envelope);
            }
        }
    } catch (const Norv::Base::OperationCanceledException&) {
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(ReceiveLoopFailure, std::current_exception(), "WS receive loop terminated by exception.");
        }
    }
    // Reached on a close, an error and a cancellation alike. The close status on the transport
    // decides whether the session ends or reconnects.
    HandleConnectionDropped(transport);
}

QCoro::Task<void> DesktopWsClient::RunSendLoopAsync(std::shared_ptr<IWebSocketTransport> transport,
                                                    std::stop_token token) {
    try {
        for (;;) {
            auto envelope = co_await m_outbox->ReadAsync(token);
            // An empty read ends the loop, as does a stop or a closed socket that is noticed only
            // after the wait for an envelope.
            if (!envelope || token.stop_requested() || !transport->IsOpen()) {
                break;
            }
            co_await SendEnvelopeAsync(transport, std::move(*envelope), token);
        }
    } catch (const Norv::Base::OperationCanceledException&) {
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(SendLoopFailure, std::current_exception(), "WS send loop terminated by exception.");
        }
    }
    // A failed send can be the first sign of a broken connection, so this loop reports the drop
    // too and doesn't rely on the receive loop.
    HandleConnectionDropped(transport);
}

// Sends a request and waits for the envelope with the same id. It ends with the reply, a time-out,
// the caller's cancellation or a stopped connection, and the entry in the pending map decides
// which of them counts.
QCoro::Task<Envelope> DesktopWsClient::RequestJsonAsync(std::string type, JsonValue payload,
                                                        std::string expectedResponseType, TimeSpan timeout,
                                                        std::stop_token token) {
    if (Norv::Base::IsBlank(type)) {
        throw Norv::Base::ArgumentException("The value cannot be an empty string or composed entirely of whitespace.",
                                            "type");
    }
    if (payload.is_null()) {
        throw Norv::Base::ArgumentNullException("payload");
    }
    if (Norv::Base::IsBlank(expectedResponseType)) {
        throw Norv::Base::ArgumentException("The value cannot be an empty string or composed entirely of whitespace.",
                                            "expectedResponseType");
    }
    if (m_disposed) {
        throw Norv::Base::ObjectDisposedException("DesktopWsClient");
    }
    if (timeout <= TimeSpan::Zero()) {
        throw Norv::Base::ArgumentOutOfRangeException("timeout", "Request timeout must be positive.");
    }
    Envelope request = BuildEnvelopeFromJson(type, std::move(payload));
    const std::string id = request.Id.value_or("");
    auto pending = std::make_shared<Pending>();
    pending->ExpectedType = expectedResponseType;
    {
        std::lock_guard guard(m_pending->Mutex);
        // Registered before the envelope is written; a quick reply would otherwise find no entry
        // and reach only the subscribers.
        if (!m_pending->Map.emplace(id, pending).second) {
            throw Norv::Base::InvalidOperationException("Duplicate WS request id '" + id + "'.");
        }
    }
    // Whoever takes the entry out of the map completes the request: the reply, the time-out or
    // the caller's cancellation.
    // After the wait only locals are used: the client may be gone by the time a failed
    // request resumes.
    auto take = [requests = m_pending, id, pending]() {
        std::lock_guard guard(requests->Mutex);
        const auto it = requests->Map.find(id);
        // The pointer is compared as well as the id, so a late timer can't remove an entry that
        // belongs to another request.
        if (it == requests->Map.end() || it->second != pending) {
            return false;
        }
        requests->Map.erase(it);
        return true;
    };
    auto timer = m_clock->CreateTimer(
        [take, pending, expectedResponseType] {
            if (take()) {
                pending->Result->TrySetException(std::make_exception_ptr(
                    Norv::Base::TimeoutException("Timed out waiting for WS response '" + expectedResponseType + "'.")));
            }
        },
        timeout, Norv::Base::InfiniteTimeSpan);
    // If the token is already stopped, the callback runs while it is being constructed, and the
    // wait below then ends with the cancellation.
    std::stop_callback<std::function<void()>> cancel(token, std::function<void()>([take, pending] {
        if (take()) {
            pending->Result->TrySetException(std::make_exception_ptr(Norv::Base::OperationCanceledException()));
        }
    }));

    std::exception_ptr failure;
    std::optional<Envelope> reply;
    try {
        // Inside the try block so that a failing write also passes through the cleanup of the map
        // entry and the timer.
        m_outbox->Write(std::move(request));
        reply = co_await *pending->Result;
    } catch (...) {
        failure = std::current_exception();
    }
    // After a reply this finds nothing. It matters when the write itself failed and the entry is
    // still in the map.
    take();
    timer->Dispose();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // The id alone matched the reply to the request. A reply of another type still completes the
    // wait, and is turned into an error here.
    if (reply->Type != expectedResponseType) {
        throw WsTransportException("Expected WS response '" + expectedResponseType + "' for request '" + type +
                                   "', got '" + reply->Type.value_or("") + "'.");
    }
    co_return std::move(*reply);
}

QCoro::Task<void> DesktopWsClient::StopAsync(std::stop_token token) {
    if (m_disposed) {
        throw Norv::Base::ObjectDisposedException("DesktopWsClient");
    }
    // Stops take turns at the gate, so a second one finds the members already emptied and goes
    // through quickly. A cancelled wait throws before the gate is held, so nothing has to be
    // released.
    co_await m_lifecycle->AcquireAsync(token);
    std::exception_ptr failure;
    try {
        co_await StopInternalAsync("stop");
    } catch (...) {
        failure = std::current_exception();
    }
    m_lifecycle->Release();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> DesktopWsClient::StopInternalAsync(std::string reason) {
    m_started.store(0);
    StopHeartbeatWatchdog();
    auto lifetime = std::move(m_lifetime);
    m_lifetime.reset();
    if (lifetime) {
        // Cancelled before the connection is torn down, so that the reconnect loop doesn't answer
        // the drop with a new attempt.
        lifetime->Cancel();
    }
    co_await StopActiveConnectionAsync(reason);
    if (m_reconnectLoop) {
        // Moved out of the member before the wait, so the member is already free while this call
        // waits for the loop to end.
        auto loop = std::move(*m_reconnectLoop);
        m_reconnectLoop.reset();
        try {
            co_await loop;
        } catch (...) {
        }
    }
    lifetime.reset();
    // What was queued belongs to the session that ends here (a sign-out stops it too): it must
    // not go out on the next start, perhaps under another user's tokens. Requests whose
    // envelope goes with it fail now rather than at their time-out.
    m_outbox->Clear();
    FailPendingRequests(std::make_exception_ptr(
        WsTransportException("WebSocket connection stopped before pending requests completed: " + reason + ".")));
    // Set last, after the loops have ended, so that a drop they report on their way out can't
    // replace the final state.
    SetState(ConnectionState::Disconnected, reason);
}

QCoro::Task<void> DesktopWsClient::StopActiveConnectionAsync(std::string reason) {
    // Requests fail at the start, so their callers don't have to wait for the close and for the
    // loops to end.
    FailPendingRequests(std::make_exception_ptr(
        WsTransportException("WebSocket connection stopped before pending requests completed: " + reason + ".")));
    // A stop and a reconnect cycle may tear down together; each keeps the socket it closes.
    if (auto transport = m_transport; transport && transport->IsOpen()) {
        try {
            Detail::DeadlineStop limit(*m_clock, CloseLimit, std::stop_token());
            // The close frame goes out before the cancellation, with a limit of its own. A peer
            // that doesn't respond can hold up the teardown for CloseLimit at most at this step.
            co_await transport->CloseOutputAsync(1000, reason, limit.Token());
        } catch (...) {
        }
    }
    auto connection = std::move(m_connection);
    m_connection.reset();
    if (connection) {
        // Wakes loops that are waiting on the socket or the outbox; without it the waits below
        // might not end.
        connection->Cancel();
    }
    if (m_receiveLoop) {
        auto loop = std::move(*m_receiveLoop);
        m_receiveLoop.reset();
        try {
            co_await loop;
        } catch (...) {
        }
    }
    if (m_sendLoop) {
        auto loop = std::move(*m_sendLoop);
        m_sendLoop.reset();
        try {
            co_await loop;
        } catch (...) {
        }
    }
    // Comes after both loops have finished, since they still use the transport until then.
    DisposeTransport();
}

QCoro::Task<void> DesktopWsClient::DisposeAsync() {
    if (m_disposed) {
        co_return;
    }
    // Set before the first wait, so that Send, StartAsync and RequestJsonAsync are refused while
    // the teardown is still running.
    m_disposed = true;
    try {
        co_await StopInternalAsync("dispose");
    } catch (...) {
    }
    // The outbox goes last, when no send loop reads from it any more.
    m_outbox->Dispose();
}

} // namespace Norv::Vorerev::Auth::Ws
