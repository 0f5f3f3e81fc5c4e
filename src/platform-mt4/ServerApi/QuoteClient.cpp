/*
 * Keeps a logged-in link to the trade server, mirrors its account, symbols and quotes, and raises
 * events. Connect starts a reader thread and performs the handshake; later each awaited request
 * waits in Pending under its id until the reader delivers the reply. Pushes update the mirror on
 * the reader thread, but handlers run on an event thread fed by Post, so a handler may make
 * blocking requests. LinkMutex guards the socket, pending table and failure cause, StateMutex the
 * mirror, EventMutex the queue; ConnectMutex serialises Connect and Disconnect.
 */
#include "QuoteClientImpl.h"

#include "WireRecords.h"

#include "VorerevAPI/MT4Server/ProfitMath.h"
#include "VorerevAPI/MT4Server/ServerException.h"
#include "VorerevAPI/MT4Server/ServerTimeoutException.h"

#include "Norv/Base/NullLogger.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <cmath>
#include <limits>

namespace VorerevAPI::MT4Server {

using Norv::Base::Decimal;
using Norv::Base::TimeSpan;
using Json = Protocol::Json;

namespace {

std::shared_ptr<Norv::Base::ITimeProvider> DefaultClock() {
    // Created on first use and shared by the clients that are given no time provider.
    static auto clock = std::make_shared<Norv::Base::SystemTimeProvider>();
    return clock;
}

ServerException NotConnected() { return ServerException("Not connected.", ServerErrorCode::NotConnected); }

// Tolerates an incomplete error object: a missing or mistyped code or message leaves the default
// Common or "Server error.". A code outside the enum's list is kept as it is, and ToString shows
// it as "Unknown".
ServerException FromError(const Json& error) {
    int code = static_cast<int>(ServerErrorCode::Common);
    std::string message = "Server error.";
    if (error.is_object()) {
        if (auto it = error.find("code"); it != error.end() && it->is_number_integer()) {
            code = it->get<int>();
        }
        if (auto it = error.find("message"); it != error.end() && it->is_string()) {
            message = it->get<std::string>();
        }
    }
    return ServerException(message, static_cast<ServerErrorCode>(code));
}

} // namespace

// ---- Impl ----

QuoteClient::Impl::Impl(QuoteClient& owner, int login, std::string password, std::string host, int port,
                        std::shared_ptr<Norv::Base::ITimeProvider> time, std::shared_ptr<Norv::Base::ILogger> logger)
    : Owner(owner), Login(login), Password(std::move(password)), HostName(std::move(host)), PortNumber(port),
      Time(time ? std::move(time) : DefaultClock()), Log(logger ? std::move(logger) : Norv::Base::NullLogger()) {}

QuoteClient::Impl::~Impl() = default;

// Queues work for the event thread, which is started by the first item. A client that receives no
// pushes therefore never has that thread.
void QuoteClient::Impl::Post(std::function<void()> work) {
    {
        std::lock_guard guard(EventMutex);
        // After the destructor has set this, new work is dropped, so the event thread cannot be
        // started again.
        if (StopEvents) {
            return;
        }
        EventQueue.push_back(std::move(work));
        if (!EventThread.joinable()) {
            EventThread = std::thread([this] { Norv::Base::SetThreadSignalStack(); EventLoop(); });
        }
    }
    // Notified after the lock is released, so the woken thread does not block on it at once.
    EventChanged.notify_one();
}

void QuoteClient::Impl::EventLoop() {
    std::unique_lock lock(EventMutex);
    for (;;) {
        EventChanged.wait(lock, [&] { return StopEvents || !EventQueue.empty(); });
        // The wait ends with an empty queue only when StopEvents is set. Work queued before the
        // stop is still run before the thread ends.
        if (EventQueue.empty()) {
            return;
        }
        auto work = std::move(EventQueue.front());
        EventQueue.pop_front();
        // The lock is released while a handler runs; otherwise a handler that posts would
        // deadlock, and the reader would stall on its next push.
        lock.unlock();
        try {
            work();
        } catch (const std::exception& ex) {
            Log->LogWarning("An event handler of the trade-server client failed: {Error}", std::string(ex.what()));
        } catch (...) {
            Log->LogWarning("An event handler of the trade-server client failed.");
        }
        lock.lock();
    }
}

// Opens the link, logs in and loads the session state. Any failure after the reader has started
// stops that reader and drops the socket before the exception goes on, so a later Connect can
// start afresh.
void QuoteClient::Impl::Connect() {
    std::lock_guard connectGuard(ConnectMutex);
    if (IsConnected.load()) {
        throw ServerException("Already connected.", ServerErrorCode::InvalidRequest);
    }
    // A link that died on its own still has its reader to collect.
    std::thread oldReader;
    {
        std::lock_guard guard(LinkMutex);
        // Moved out because assigning a new thread to a member that is still joinable would
        // terminate the process.
        oldReader = std::move(Reader);
        Socket.reset();
    }
    // Joined without LinkMutex, which the old reader needs while it finishes.
    if (oldReader.joinable()) {
        oldReader.join();
    }

    const int connectMs = ConnectTimeoutMs.load();
    const auto started = Time->GetTimestamp();
    // Greeting, login and authentication share one time budget with the connect itself. With 5000
    // ms and 1200 ms already used, the greeting may take 3800 ms; an overrun gives zero, not a
    // negative wait.
    auto remaining = [&] {
        const auto left = TimeSpan::FromMilliseconds(connectMs) - Time->GetElapsedTime(started);
        return left < TimeSpan::Zero() ? TimeSpan::Zero() : left;
    };

    auto socket = std::shared_ptr<FrameSocket>(
        FrameSocket::Connect(HostName, PortNumber, std::chrono::milliseconds(connectMs)));
    auto hello = std::make_shared<Reply>();
    {
        // The link state is reset before the reader starts and under the same lock, so the new
        // reader finds the new Hello and no failure left over from an earlier link.
        std::lock_guard guard(LinkMutex);
        Socket = socket;
        Hello = hello;
        UserDisconnect = false;
        LinkFailure = nullptr;
        // Starts the silence measurement now, before the first frame, so the time of an earlier
        // link is not counted.
        LastReceived = Time->GetTimestamp();
        // The thread holds a shared pointer to Impl, so the object cannot be freed while the
        // reader is still using it.
        Reader = std::thread([self = shared_from_this(), socket] { Norv::Base::SetThreadSignalStack(); self->ReaderLoop(socket); });
    }

    // Shutdown comes first because it makes the reader's blocked recv return; only then can the
    // join finish. The join is outside LinkMutex, which the reader takes on its way out.
    auto abandon = [&] {
        socket->Shutdown();
        std::thread reader;
        {
            std::lock_guard guard(LinkMutex);
            UserDisconnect = true;
            reader = std::move(Reader);
            Socket.reset();
        }
        if (reader.joinable()) {
            reader.join();
        }
    };

    try {
        // False means nothing came in time. If the link failed instead, the stored exception is
        // thrown by Wait below.
        if (!hello->WaitFor(*Time, remaining())) {
            throw ServerTimeoutException("Connection timed out waiting for the server greeting.");
        }
        const Json greeting = hello->Wait();
        if (Protocol::ReadString(greeting, "protocol") != Protocol::Name) {
            throw ServerException("The server does not speak this protocol.", ServerErrorCode::UnsupportedVersion);
        }
        if (Protocol::ReadInt(greeting, "version") != Protocol::Version) {
            throw ServerException("Unsupported protocol version " +
                                      std::to_string(Protocol::ReadInt(greeting, "version")) + ".",
                                  ServerErrorCode::UnsupportedVersion);
        }
        const std::string nonce = Protocol::ReadString(greeting, "nonce");

        // Recomputed for each request, so a slow login reply leaves less time for authentication.
        auto ms = [&] { return static_cast<int>(remaining().Ticks() / TimeSpan::TicksPerMillisecond); };
        // The login check is switched off for both handshake requests, because IsConnected becomes
        // true only after the session is loaded.
        const Json salted = Request("login", Json{{"version", Protocol::Version}, {"login", Login}}, ms(), false);
        const auto salt = Protocol::FromHex(Protocol::ReadString(salted, "salt"));
        if (!salt) {
            throw ServerException("Protocol error: bad salt.", ServerErrorCode::ProtocolError);
        }
        auto key = Protocol::DeriveKey(*salt, Password);
        const std::string proof = Protocol::ComputeProof(key, Login, nonce);
        std::fill(key.begin(), key.end(), std::uint8_t{0});
        const Json session = Request("auth", Json{{"proof", proof}}, ms(), false);

        // Both lists are parsed into locals first, so a malformed entry throws without touching
        // the mirrored state.
        std::vector<SymbolInfo> symbols;
        for (const auto& entry : Protocol::Member(session, "symbols")) {
            symbols.push_back(Wire::ReadSymbol(entry));
        }
        std::vector<ConGroupSec> group;
        for (const auto& entry : Protocol::Member(session, "group")) {
            group.push_back(Wire::ReadGroupSec(entry));
        }
        {
            std::lock_guard guard(StateMutex);
            SymbolList = std::move(symbols);
            Group = std::move(group);
            // Quotes of an earlier session are dropped, so GetQuote cannot answer with them after
            // a reconnect.
            Quotes.clear();
            // Must be set before ApplyAccount, which copies Mode from the current state because it
            // does not read it from the account message.
            AccountState.Mode = Protocol::ReadInt(session, "mode");
        }
        ApplyAccount(Protocol::Member(session, "account"));
    } catch (...) {
        abandon();
        throw;
    }

    // Set only once the mirror is filled, so a caller that passes RequireConnected finds symbols
    // and account loaded.
    IsConnected = true;
    // The timer holds only a weak pointer. A strong one would form a cycle, as Impl owns the
    // timer, and a tick after Impl is gone simply does nothing.
    std::weak_ptr<Impl> weak = weak_from_this();
    auto timer = Time->CreateTimer(
        [weak] {
            if (auto self = weak.lock()) {
                self->KeepAliveTick();
            }
        },
        Protocol::KeepAliveInterval, Protocol::KeepAliveInterval);
    // Stored under LinkMutex because Disconnect and LinkLost move the timer out under the same
    // lock.
    std::lock_guard guard(LinkMutex);
    KeepAlive = std::move(timer);
}

// Ends the link and waits for the reader, so it must not be called on the reader thread. Calling
// it without a link is harmless: there is no socket to close and no thread to join.
void QuoteClient::Impl::Disconnect() {
    std::lock_guard connectGuard(ConnectMutex);
    std::shared_ptr<FrameSocket> socket;
    std::thread reader;
    std::unique_ptr<Norv::Base::ITimer> keepAlive;
    {
        std::lock_guard guard(LinkMutex);
        // Set before the socket is shut down, so the reader sees a deliberate end and LinkLost
        // raises no OnDisconnect.
        UserDisconnect = true;
        socket = Socket;
        reader = std::move(Reader);
        keepAlive = std::move(KeepAlive);
    }
    // Disposed after LinkMutex is released, since a running tick takes that lock too.
    if (keepAlive) {
        keepAlive->Dispose();
    }
    // The exchange lets just one of Disconnect and LinkLost see true, so the end of a session is
    // handled once even if both run together.
    const bool wasConnected = IsConnected.exchange(false);
    if (socket) {
        if (wasConnected) {
            try {
                // Sent without an entry in Pending: nobody waits for the answer, and the socket is
                // shut down right after.
                socket->Send(Json{{"type", "request"}, {"id", 0}, {"op", "logout"}});
            } catch (const std::exception&) {
                // The link may already be gone; closing is all that is left to do.
            }
        }
        socket->Shutdown();
    }
    if (reader.joinable()) {
        reader.join();
    }
    {
        std::lock_guard guard(LinkMutex);
        Socket.reset();
    }
    FailPending(std::make_exception_ptr(NotConnected()));
}

void QuoteClient::Impl::RequireConnected() const {
    if (!IsConnected.load()) {
        throw NotConnected();
    }
}

// Blocks the calling thread until the reply arrives. It must not run on the reader thread, which
// would then be waiting for a reply that only it can deliver.
Json QuoteClient::Impl::Request(const std::string& op, Json arguments, int timeoutMs, bool requireLogin) {
    return Await(Send(op, std::move(arguments), timeoutMs, requireLogin));
}

// Returns once the frame is written. The result must go to Await, which removes the entry from
// Pending; this split lets a caller have several requests under way at once.
QuoteClient::Impl::Sent QuoteClient::Impl::Send(const std::string& op, Json arguments, int timeoutMs,
                                                bool requireLogin) {
    if (requireLogin) {
        RequireConnected();
    }
    auto reply = std::make_shared<Reply>();
    std::shared_ptr<FrameSocket> socket;
    int id = 0;
    {
        std::lock_guard guard(LinkMutex);
        if (!Socket) {
            throw NotConnected();
        }
        // Checked under the same lock that registers the request. The reader records LinkFailure
        // before FailPending empties the table, so a request either sees the failure here or is in
        // the table to be failed.
        if (LinkFailure) {
            std::rethrow_exception(LinkFailure);
        }
        // The copy keeps the socket object alive during the send below, even if Disconnect resets
        // the member meanwhile.
        socket = Socket;
        id = ++NextId;
        // Registered before the frame is written, because the reply may arrive before Send returns
        // and would otherwise find no entry.
        Pending[id] = reply;
    }
    // These three names are reserved: an argument of the same name is overwritten. The order kind
    // therefore travels as "orderType", not "type".
    arguments["type"] = "request";
    arguments["id"] = id;
    arguments["op"] = op;
    try {
        socket->Send(arguments);
    } catch (...) {
        // No one will await this id, so its entry is removed. The recorded link failure is
        // preferred to the send error, since it names the original cause.
        std::lock_guard guard(LinkMutex);
        Pending.erase(id);
        if (LinkFailure) {
            std::rethrow_exception(LinkFailure);
        }
        throw;
    }
    return Sent{id, std::move(reply), op, timeoutMs};
}

Json QuoteClient::Impl::Await(const Sent& sent) {
    // A negative timeout counts as zero.
    const bool answered = sent.Answer->WaitFor(*Time, TimeSpan::FromMilliseconds(std::max(sent.TimeoutMs, 0)));
    {
        std::lock_guard guard(LinkMutex);
        // Removed whether or not an answer came. A reply that arrives after the timeout finds no
        // entry in Handle and is dropped.
        Pending.erase(sent.Id);
    }
    if (!answered) {
        throw ServerTimeoutException("No reply to '" + sent.Op + "' within " + std::to_string(sent.TimeoutMs) +
                                     " ms.");
    }
    // Throws instead if the link failed while waiting, with the exception that FailPending stored.
    const Json message = sent.Answer->Wait();
    const auto ok = message.find("ok");
    if (ok == message.end() || !ok->is_boolean()) {
        throw ServerException("Protocol error: reply without status.", ServerErrorCode::ProtocolError);
    }
    if (!ok->get<bool>()) {
        auto error = message.find("error");
        throw FromError(error == message.end() ? Json() : *error);
    }
    auto result = message.find("result");
    // A successful reply without a result yields JSON null; GetQuote reads that as "no quote".
    return result == message.end() ? Json() : *result;
}

// Runs on the reader thread for the life of one link. An empty optional from Receive is an orderly
// close; an exception, including one from a malformed message in Handle, also ends the link.
void QuoteClient::Impl::ReaderLoop(std::shared_ptr<FrameSocket> socket) {
    std::string why = "The server closed the connection.";
    ServerErrorCode code = ServerErrorCode::NotConnected;
    try {
        while (auto message = socket->Receive()) {
            // Any frame counts as a sign of life, so a steady flow of quotes keeps the link alive
            // as well as a ping reply does.
            LastReceived = Time->GetTimestamp();
            Handle(*message);
        }
    } catch (const ServerException& ex) {
        why = ex.Message();
        // Only a protocol error keeps its code; every other cause is reported as NotConnected.
        code = ex.Code() == ServerErrorCode::ProtocolError ? ex.Code() : ServerErrorCode::NotConnected;
    } catch (const std::exception& ex) {
        why = ex.what();
    }
    {
        // Recorded before the socket closes, so a request failing on the closed socket reports this cause.
        std::lock_guard guard(LinkMutex);
        if (!LinkFailure) {
            LinkFailure = std::make_exception_ptr(ServerException("Connection lost: " + why, code));
        }
    }
    // After a malformed message the peer may still be connected, so the socket is shut down here
    // to make later sends fail.
    socket->Shutdown();
    LinkLost(why, code);
}

// Ends the session from the reader's side: stops the timer, wakes every waiting request with the
// cause and, for an unexpected loss, queues OnDisconnect.
void QuoteClient::Impl::LinkLost(const std::string& why, ServerErrorCode code) {
    bool raise = false;
    std::unique_ptr<Norv::Base::ITimer> keepAlive;
    std::exception_ptr failure;
    {
        std::lock_guard guard(LinkMutex);
        if (!LinkFailure) {
            LinkFailure = std::make_exception_ptr(ServerException("Connection lost: " + why, code));
        }
        failure = LinkFailure;
        raise = !UserDisconnect;
        // Moved out under the lock, so only one of LinkLost and Disconnect gets the timer to
        // dispose.
        keepAlive = std::move(KeepAlive);
    }
    const bool wasConnected = IsConnected.exchange(false);
    if (keepAlive) {
        keepAlive->Dispose();
    }
    // Called after the lock above is released, because FailPending takes LinkMutex itself.
    FailPending(failure);
    // No event is raised for a deliberate disconnect or for a failure during the handshake, which
    // Connect reports by throwing.
    if (raise && wasConnected) {
        Log->LogInformation("Trade-server link of login {Login} lost: {Reason}", Login, why);
        Post([this] { Owner.OnDisconnect.Raise(Owner, DisconnectEventArgs{}); });
    }
}

void QuoteClient::Impl::FailPending(const std::exception_ptr& failure) {
    std::map<int, std::shared_ptr<Reply>> pending;
    std::shared_ptr<Reply> hello;
    {
        std::lock_guard guard(LinkMutex);
        // The table is emptied in one step and the replies are completed outside the lock, so
        // woken callers can take LinkMutex in Await without waiting for the whole loop.
        pending.swap(Pending);
        hello = Hello;
    }
    for (auto& [id, reply] : pending) {
        reply->TrySetException(failure);
    }
    // Wakes a Connect that is still waiting for the greeting, so it fails at once and not only at
    // its timeout.
    if (hello) {
        hello->TrySetException(failure);
    }
}

void QuoteClient::Impl::KeepAliveTick() {
    std::shared_ptr<FrameSocket> socket;
    int id = 0;
    {
        std::lock_guard guard(LinkMutex);
        socket = Socket;
        // The ping's id is not put in Pending, so Handle drops the reply; its arrival alone
        // refreshes LastReceived.
        id = ++NextId;
    }
    // Covers a tick that was already under way when the link ended.
    if (!socket || !IsConnected.load()) {
        return;
    }
    if (Time->GetElapsedTime(LastReceived.load()) >= Protocol::DeadLinkAfter) {
        // Nothing heard for too long: the reader ends and reports the loss.
        socket->Shutdown();
        return;
    }
    try {
        socket->Send(Json{{"type", "request"}, {"id", id}, {"op", "ping"}});
    } catch (const std::exception&) {
        // The failure is not reported here: shutting down makes the reader end, and LinkLost then
        // handles it in one place.
        socket->Shutdown();
    }
}

// The whole account is read into a local first, so a missing or mistyped member throws and leaves
// the previous state intact, and readers never see a half-updated one.
void QuoteClient::Impl::ApplyAccount(const Json& account) {
    Account next;
    next.Name = Protocol::ReadString(account, "name");
    next.Currency = Protocol::ReadString(account, "currency");
    next.Leverage = Protocol::ReadInt(account, "leverage");
    const Json& allowed = Protocol::Member(account, "tradeAllowed");
    if (!allowed.is_boolean()) {
        throw ServerException("Protocol error: tradeAllowed must be a boolean.", ServerErrorCode::ProtocolError);
    }
    next.TradeAllowed = allowed.get<bool>();
    next.Balance = Protocol::ReadDouble(Protocol::Member(account, "balance"));
    next.Credit = Protocol::ReadDouble(Protocol::Member(account, "credit"));
    next.Profit = Protocol::ReadDouble(Protocol::Member(account, "profit"));
    next.Equity = Protocol::ReadDouble(Protocol::Member(account, "equity"));
    next.Margin = Protocol::ReadDouble(Protocol::Member(account, "margin"));
    next.FreeMargin = Protocol::ReadDouble(Protocol::Member(account, "freeMargin"));
    std::lock_guard guard(StateMutex);
    // Kept from the login answer, since this message is not read for a mode.
    next.Mode = AccountState.Mode;
    AccountState = std::move(next);
}

// Dispatches one message on the reader thread. It must not wait for a reply, and a missing or
// mistyped member that throws here ends the link as a protocol error.
void QuoteClient::Impl::Handle(const Json& message) {
    const std::string type = Protocol::ReadString(message, "type");
    if (type == "reply") {
        const int id = Protocol::ReadInt(message, "id");
        std::shared_ptr<Reply> reply;
        {
            std::lock_guard guard(LinkMutex);
            // An unknown id is normal: the request may have timed out, or it was a ping, logout or
            // unsubscribe that nobody awaits.
            if (auto it = Pending.find(id); it != Pending.end()) {
                reply = it->second;
            }
        }
        if (reply) {
            reply->TrySetResult(message);
        }
    } else if (type == "hello") {
        std::shared_ptr<Reply> hello;
        {
            std::lock_guard guard(LinkMutex);
            hello = Hello;
        }
        if (hello) {
            hello->TrySetResult(message);
        }
    } else if (type == "quote") {
        QuoteEventArgs args{Protocol::ReadString(message, "symbol"), Protocol::ReadDouble(Protocol::Member(message, "bid")),
                            Protocol::ReadDouble(Protocol::Member(message, "ask")),
                            Protocol::ReadTime(Protocol::Member(message, "time"))};
        {
            std::lock_guard guard(StateMutex);
            // The mirror is updated before the event is queued, so a handler that reads it sees
            // this tick or a later one. The receipt time comes from the local clock and is what
            // GetQuote compares, not the server's quote time.
            Quotes[args.Symbol] = MirroredQuote{Quote{args.Symbol, args.Bid, args.Ask, args.Time}, Time->GetTimestamp()};
        }
        Post([this, args = std::move(args)] {
            if (Owner.OnQuote.Raise(Owner, args) > 0) {
                Log->LogWarning("An OnQuote handler failed for {Symbol}.", args.Symbol);
            }
        });
    } else if (type == "account") {
        ApplyAccount(Protocol::Member(message, "account"));
    } else if (type == "order") {
        OrderUpdateEventArgs args;
        args.Action = static_cast<UpdateAction>(Protocol::ReadInt(message, "action"));
        // The order is optional: when absent or null, args.Order keeps its default.
        if (auto order = message.find("order"); order != message.end() && !order->is_null()) {
            args.Order = Wire::ReadOrder(*order);
        }
        Post([this, args = std::move(args)] {
            if (Owner.OnOrderUpdate.Raise(Owner, args) > 0) {
                Log->LogWarning("An OnOrderUpdate handler failed.");
            }
        });
    } else if (type == "progress") {
        OrderProgressEventArgs args;
        args.RequestId = Protocol::ReadInt(message, "requestId");
        args.Type = static_cast<ProgressType>(Protocol::ReadInt(message, "progress"));
        if (auto order = message.find("order"); order != message.end() && !order->is_null()) {
            args.Order = Wire::ReadOrder(*order);
        }
        if (auto error = message.find("error"); error != message.end() && !error->is_null()) {
            // The server's error is wrapped, not thrown, because it belongs to the order request
            // and must not end the link.
            args.Exception = std::make_exception_ptr(FromError(*error));
        }
        Post([this, args = std::move(args)] {
            // The sinks are copied when the event is delivered and called without ProgressMutex,
            // so a sink may add or remove sinks without deadlock.
            std::vector<std::function<void(const OrderProgressEventArgs&)>> sinks;
            {
                std::lock_guard guard(ProgressMutex);
                for (const auto& [id, sink] : ProgressSinks) {
                    sinks.push_back(sink);
                }
            }
            for (const auto& sink : sinks) {
                sink(args);
            }
        });
    }
    // Other message types are ignored, so a newer server can add pushes.
}

// The returned id is the only handle for removing the sink, so the caller has to keep it.
std::uint64_t QuoteClient::Impl::AddProgressSink(std::function<void(const OrderProgressEventArgs&)> sink) {
    std::lock_guard guard(ProgressMutex);
    const auto id = ++NextSink;
    ProgressSinks[id] = std::move(sink);
    return id;
}

void QuoteClient::Impl::RemoveProgressSink(std::uint64_t id) {
    std::lock_guard guard(ProgressMutex);
    ProgressSinks.erase(id);
}

// ---- QuoteClient ----

QuoteClient::QuoteClient(int login, std::string password, std::string host)
    : QuoteClient(login, std::move(password), std::move(host), DefaultPort) {}

// The two null pointers make Impl fall back to the shared system clock and the null logger.
QuoteClient::QuoteClient(int login, std::string password, std::string host, int port)
    : QuoteClient(login, std::move(password), std::move(host), port, nullptr, nullptr) {}

QuoteClient::QuoteClient(int login, std::string password, std::string host, int port,
                         std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                         std::shared_ptr<Norv::Base::ILogger> logger)
    : m_impl(std::make_shared<Impl>(*this, login, std::move(password), std::move(host), port, std::move(timeProvider),
                                    std::move(logger))) {}

QuoteClient::~QuoteClient() {
    try {
        // Disconnect comes first because it joins the reader, the source of pushes. Only then is
        // the event thread stopped, after it has run what was already queued.
        m_impl->Disconnect();
    } catch (...) {
        // Nothing useful can be done with a failure while tearing down.
    }
    std::thread events;
    {
        std::lock_guard guard(m_impl->EventMutex);
        m_impl->StopEvents = true;
        // Taken under EventMutex, since Post may be creating the thread under the same lock.
        events = std::move(m_impl->EventThread);
    }
    m_impl->EventChanged.notify_all();
    if (events.joinable()) {
        // True when the client is destroyed from one of its own handlers. A thread cannot join
        // itself, so it is detached.
        if (events.get_id() == std::this_thread::get_id()) {
            events.detach();
        } else {
            events.join();
        }
    }
}

int QuoteClient::ConnectTimeout() const noexcept { return m_impl->ConnectTimeoutMs.load(); }
// Takes effect at the next Connect, which reads the value once. Zero is accepted, negative values
// throw.
void QuoteClient::SetConnectTimeout(int milliseconds) {
    if (milliseconds < 0) {
        throw Norv::Base::ArgumentOutOfRangeException("milliseconds");
    }
    m_impl->ConnectTimeoutMs = milliseconds;
}
int QuoteClient::Timeout() const noexcept { return m_impl->TimeoutMs.load(); }
// Applies to requests started afterwards; one already waiting keeps the value it was sent with.
void QuoteClient::SetTimeout(int milliseconds) {
    if (milliseconds < 0) {
        throw Norv::Base::ArgumentOutOfRangeException("milliseconds");
    }
    m_impl->TimeoutMs = milliseconds;
}

void QuoteClient::Connect() { m_impl->Connect(); }
void QuoteClient::Disconnect() { m_impl->Disconnect(); }
bool QuoteClient::Connected() const noexcept { return m_impl->IsConnected.load(); }
int QuoteClient::User() const noexcept { return m_impl->Login; }
const std::string& QuoteClient::Host() const noexcept { return m_impl->HostName; }
int QuoteClient::Port() const noexcept { return m_impl->PortNumber; }

// Each getter takes the lock and returns a copy. Two calls are separate reads, so an account
// update between them can give a balance and an equity from different messages.
#define NORV_ACCOUNT_GETTER(Type, Name, Member)          \
    Type QuoteClient::Name() const {                     \
        std::lock_guard guard(m_impl->StateMutex);       \
        return m_impl->AccountState.Member;              \
    }
NORV_ACCOUNT_GETTER(double, AccountBalance, Balance)
NORV_ACCOUNT_GETTER(double, AccountCredit, Credit)
NORV_ACCOUNT_GETTER(double, AccountProfit, Profit)
NORV_ACCOUNT_GETTER(double, AccountEquity, Equity)
NORV_ACCOUNT_GETTER(double, AccountMargin, Margin)
NORV_ACCOUNT_GETTER(double, AccountFreeMargin, FreeMargin)
NORV_ACCOUNT_GETTER(int, AccountLeverage, Leverage)
NORV_ACCOUNT_GETTER(std::string, AccountName, Name)
NORV_ACCOUNT_GETTER(int, AccountMode, Mode)
NORV_ACCOUNT_GETTER(std::string, AccountCurrency, Currency)
NORV_ACCOUNT_GETTER(bool, IsTradeAllowed, TradeAllowed)
#undef NORV_ACCOUNT_GETTER

std::vector<SymbolInfo> QuoteClient::SymbolsInfo() const {
    // A copy is returned, so a reconnect that replaces the list cannot change what the caller
    // holds.
    std::lock_guard guard(m_impl->StateMutex);
    return m_impl->SymbolList;
}

std::vector<std::string> QuoteClient::Symbols() const {
    std::lock_guard guard(m_impl->StateMutex);
    std::vector<std::string> names;
    for (const auto& info : m_impl->SymbolList) {
        names.push_back(info.Name);
    }
    return names;
}

// The name must match exactly, including case. The list is replaced only by a successful login, so
// lookups still work after the link is lost, while before the first login every name is unknown.
SymbolInfo QuoteClient::GetSymbolInfo(std::string_view name) const {
    std::lock_guard guard(m_impl->StateMutex);
    for (const auto& info : m_impl->SymbolList) {
        if (info.Name == name) {
            return info;
        }
    }
    throw ServerException("Unknown symbol '" + std::string(name) + "'.", ServerErrorCode::UnknownSymbol);
}

std::vector<ConGroupSec> QuoteClient::GroupSecurities() const {
    std::lock_guard guard(m_impl->StateMutex);
    return m_impl->Group;
}

ConGroupSec QuoteClient::GetGroupSecurity(int securityIndex) const {
    std::lock_guard guard(m_impl->StateMutex);
    // The index is the zero-based position in the list received at login: with 3 entries 0 to 2
    // are valid. The sign is tested first because the cast would turn -1 into a huge number.
    if (securityIndex < 0 || static_cast<std::size_t>(securityIndex) >= m_impl->Group.size()) {
        throw ServerException("Security index " + std::to_string(securityIndex) + " is outside the group's " +
                                  std::to_string(m_impl->Group.size()) + " entries.",
                              ServerErrorCode::InvalidRequest);
    }
    return m_impl->Group[static_cast<std::size_t>(securityIndex)];
}

void QuoteClient::Subscribe(const std::vector<std::string>& symbols) {
    m_impl->Request("subscribe", Json{{"symbols", symbols}}, Timeout());
}

// Uses the caller's time limit instead of the general request timeout, so a probe can be shorter.
void QuoteClient::Ping(int timeoutMs) { m_impl->Request("ping", Json::object(), timeoutMs); }

void QuoteClient::Unsubscribe(const std::vector<std::string>& symbols) {
    // Sent in order behind every request before it, but its answer is not awaited: nobody acts
    // on it, and a link that has stopped answering must not hold whoever ends a subscription
    // (a strategy's detach, a closing screen) for the request time-out.
    m_impl->RequireConnected();
    std::shared_ptr<FrameSocket> socket;
    int id = 0;
    {
        std::lock_guard guard(m_impl->LinkMutex);
        if (!m_impl->Socket) {
            throw NotConnected();
        }
        socket = m_impl->Socket;
        // The id is used up but not registered in Pending, so the server's reply is dropped by
        // Handle.
        id = ++m_impl->NextId;
    }
    socket->Send(Json{{"type", "request"}, {"id", id}, {"op", "unsubscribe"}, {"symbols", symbols}});
}

// Answers from the mirror if the last quote is recent enough, otherwise asks the server. With
// maxAgeMs 500, a quote received 300 ms ago is returned at once and one of 700 ms costs a request
// of up to waitMs.
std::optional<Quote> QuoteClient::GetQuote(std::string_view symbol, int waitMs, int maxAgeMs) {
    m_impl->RequireConnected();
    {
        std::lock_guard guard(m_impl->StateMutex);
        if (auto it = m_impl->Quotes.find(symbol); it != m_impl->Quotes.end() &&
            m_impl->Time->GetElapsedTime(it->second.ReceivedAt) <= TimeSpan::FromMilliseconds(maxAgeMs)) {
            return it->second.Value;
        }
    }
    const Json result = m_impl->Request("quote", Json{{"symbol", std::string(symbol)}}, waitMs);
    // The server answered but has no quote, which differs from a timeout or an error; those throw.
    if (result.is_null()) {
        return std::nullopt;
    }
    Quote quote{Protocol::ReadString(result, "symbol"), Protocol::ReadDouble(Protocol::Member(result, "bid")),
                Protocol::ReadDouble(Protocol::Member(result, "ask")), Protocol::ReadTime(Protocol::Member(result, "time"))};
    std::lock_guard guard(m_impl->StateMutex);
    // Stored under the name in the reply, so later pushes for that symbol update the same entry.
    m_impl->Quotes[quote.Symbol] = Impl::MirroredQuote{quote, m_impl->Time->GetTimestamp()};
    return quote;
}

std::vector<Order> QuoteClient::GetOpenedOrders() {
    const Json result = m_impl->Request("orders", Json::object(), Timeout());
    std::vector<Order> orders;
    // Iterating over JSON null yields nothing, so a reply without a result gives an empty list.
    for (const auto& entry : result) {
        orders.push_back(Wire::ReadOrder(entry));
    }
    return orders;
}

std::vector<Order> QuoteClient::GetClosedOrder(int ticket) {
    const Json result = m_impl->Request("history", Json{{"ticket", ticket}}, Timeout());
    std::vector<Order> orders;
    for (const auto& entry : result) {
        orders.push_back(Wire::ReadOrder(entry));
    }
    return orders;
}

namespace {

// DoubleText throws on NaN or infinity, so an unusable volume or price fails here, before a
// request is sent.
Json MarginArguments(std::string_view symbol, double lots, Op type, double price) {
    return Json{{"symbol", std::string(symbol)}, {"lots", Protocol::DoubleText(lots)},
                {"orderType", static_cast<int>(type)}, {"price", Protocol::DoubleText(price)}};
}

bool ReadSession(const Json& result) {
    if (!result.is_boolean()) {
        throw ServerException("Protocol error: session answer must be a boolean.", ServerErrorCode::ProtocolError);
    }
    return result.get<bool>();
}

} // namespace

bool QuoteClient::IsTradeSession(std::string_view symbol) {
    return ReadSession(m_impl->Request("session", Json{{"symbol", std::string(symbol)}}, Timeout()));
}

double QuoteClient::RequiredMargin(std::string_view symbol, double lots, Op type, double price) {
    return Protocol::ReadDouble(m_impl->Request("margin", MarginArguments(symbol, lots, type, price), Timeout()));
}

// Sends both questions before waiting for either, so they cost about one round trip instead of
// two. Failures are stored per question and not thrown, so one answer remains usable when the
// other fails.
QuoteClient::SessionAndMargin QuoteClient::ProbeSessionAndMargin(std::string_view symbol, double lots, Op type,
                                                                 std::optional<double> price) {
    SessionAndMargin answers;
    std::optional<Impl::Sent> session;
    std::optional<Impl::Sent> margin;
    try {
        session = m_impl->Send("session", Json{{"symbol", std::string(symbol)}}, Timeout());
    } catch (...) {
        answers.SessionFailure = std::current_exception();
    }
    // Without a price no margin request is sent, and both the margin and its failure keep their
    // defaults.
    if (price) {
        try {
            margin = m_impl->Send("margin", MarginArguments(symbol, lots, type, *price), Timeout());
        } catch (...) {
            answers.MarginFailure = std::current_exception();
        }
    }
    // Both are awaited whatever the first answer was, so neither stays in the pending table.
    if (session) {
        try {
            answers.InSession = ReadSession(m_impl->Await(*session));
        } catch (...) {
            answers.SessionFailure = std::current_exception();
        }
    }
    // This wait gets its own full timeout, which starts after the first wait has ended. A reply
    // that arrived meanwhile is already stored and returned at once.
    if (margin) {
        try {
            answers.Margin = Protocol::ReadDouble(m_impl->Await(*margin));
        } catch (...) {
            answers.MarginFailure = std::current_exception();
        }
    }
    return answers;
}

double QuoteClient::CalculateOrderProfit(std::string_view symbol, double openPrice, double closePrice, double lots,
                                         bool buy) const {
    // Fetched before StateMutex is taken below, because GetSymbolInfo locks the same mutex.
    const SymbolInfo info = GetSymbolInfo(symbol);
    // The first positive size wins: the symbol's own, then that of its extended record, then 1. A
    // zero size would make every profit zero.
    const double contract = info.ContractSize > 0 ? info.ContractSize
                            : (info.Ex && info.Ex->ContractSize > 0) ? info.Ex->ContractSize
                                                                     : 1.0;
    const Decimal raw = ProfitMath::Raw(Decimal::FromDouble(openPrice), Decimal::FromDouble(closePrice),
                                        Decimal::FromDouble(lots), Decimal::FromDouble(contract), buy);
    // Held during the conversion because the lookup reads both SymbolList and Quotes. The lookup
    // must therefore not call public methods that take this lock.
    std::lock_guard guard(m_impl->StateMutex);
    const auto converted = ProfitMath::ToAccount(
        raw, info.ProfitCurrency, m_impl->AccountState.Currency, [&](std::string_view name) -> std::optional<Decimal> {
            const bool listed = std::any_of(m_impl->SymbolList.begin(), m_impl->SymbolList.end(),
                                            [&](const SymbolInfo& s) { return s.Name == name; });
            // Tells ToAccount that no such pair exists, so it tries the inverse or leaves the
            // amount unconverted. A listed pair without a quote gives a default Decimal instead,
            // which stands for a missing price.
            if (!listed) {
                return std::nullopt;
            }
            auto it = m_impl->Quotes.find(name);
            return it == m_impl->Quotes.end() ? Decimal() : Decimal::FromDouble(it->second.Value.Bid);
        });
    if (!converted) {
        // NaN marks a profit that needs a conversion price not yet received, so callers have to
        // test for it before adding results up.
        return std::numeric_limits<double>::quiet_NaN();
    }
    return ProfitMath::Cents(*converted).ToDouble();
}

} // namespace VorerevAPI::MT4Server
