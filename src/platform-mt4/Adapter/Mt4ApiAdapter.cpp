/*
 * Keeps an MT4 session, made of a quote client and an order client, and turns its callbacks into
 * price frames, cached quotes, account snapshots and order notifications. Connect builds an
 * AdapterConnection on the side and puts it into m_connection once the link has answered; the
 * other calls take a shared copy of it under m_gate, so a swap or disconnect does not destroy
 * clients still in use. Quotes go through HandleQuote to m_fanout, while order, account and
 * disconnect news goes to m_hub. Both order callbacks meet in PublishMt4OrderEvent, which drops
 * the second report of one change. The public class forwards to Impl, which must be owned by a
 * shared_ptr because the callbacks hold weak references to it.
 */
#include "AdapterImpl.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/TimedStopSource.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4EndpointSelector.h"

#include "VorerevAPI/MT4Server/ServerException.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Norv::Vorerev::Platforms::Mt4 {

using Base::Decimal;
using Base::Instant;
using Base::TimeSpan;
using Core::PlatformException;

namespace {

// Greatest age, inclusive, at which ResolveQuoteSnapshot takes a cached price without asking the
// server.
const TimeSpan FreshQuoteLimit = TimeSpan::FromSeconds(5);
// Shortest gap between account updates that are triggered by quotes; forced updates ignore it.
const TimeSpan AccountUpdateInterval = TimeSpan::FromMilliseconds(200);
// Shared by the probes of one server's addresses, which run side by side, so ten addresses get the
// same two seconds as two.
const TimeSpan AddressProbeWindow = TimeSpan::FromSeconds(2);
constexpr int QuoteRequestWaitMs = 500;
constexpr int QuoteRequestMaxAgeMs = 500;
// How long a link that carries no quotes gets to answer the watchdog's ping.
const TimeSpan LinkProbeTimeout = TimeSpan::FromSeconds(5);
// Two notifications of one order change arrive close together; the same figures later are a new change.
const TimeSpan DuplicateEventWindow = TimeSpan::FromSeconds(10);
// Bounds the memory of IsRepeatedChange when many orders change within one DuplicateEventWindow;
// the oldest keys go first, even if they have not expired.
constexpr std::size_t RecentEventCapacity = 256;
// Limit per ticket, not for the whole adapter.
constexpr std::size_t MaxClosesAwaitingProgress = 8;

// The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
// return. Unlike std::isspace this does not depend on the locale and has no trouble with negative
// char values.
bool IsAsciiBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Fractions are cut towards zero, so 1500.9 ms becomes 1500. Negative values within the int32
// range pass through unchanged.
int ToTimeoutMilliseconds(TimeSpan timeout) {
    const double ms = std::trunc(timeout.TotalMilliseconds());
    // Written as a negated "in range" test so that NaN, which fails every comparison, also ends in
    // the exception. The test has to come before the cast, because converting an out-of-range
    // double to int is undefined behaviour.
    if (!(ms >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          ms <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        throw Base::OverflowException("Arithmetic operation resulted in an overflow.");
    }
    return static_cast<int>(ms);
}

} // namespace

// ---- shared helpers ----

std::string ExceptionText(const std::exception_ptr& error) {
    // A null pointer and an exception not derived from std::exception both give an empty string,
    // so callers cannot tell these two apart. Rethrowing is the only portable way to look inside
    // an exception_ptr.
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

Decimal ToDecimal(double value) { return Decimal::FromDouble(value); }

Instant ToDateTimeOffset(const Instant& time) noexcept { return time.ToUniversal(); }

// Accepts blanks around the number, one optional sign and decimal digits, whatever the locale. "
// +42 " gives 42; "", "-", "4 2" and "--1" are format errors.
std::int32_t ParseInvariantInt32(std::string_view text) {
    while (!text.empty() && IsAsciiBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        throw Base::FormatException("The input string was not in a correct format.");
    }
    std::int64_t value = 0;
    // After an overflow the loop goes on checking characters but stops adding them up.
    // "99999999999x" is therefore reported as badly formed rather than too large, and the 64-bit
    // value cannot itself overflow however long the text is.
    bool overflow = false;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            throw Base::FormatException("The input string was not in a correct format.");
        }
        if (!overflow) {
            value = value * 10 + (c - '0');
            // One above the maximum is let through here because the sign is applied later:
            // 2147483648 is valid with a minus and is refused by the range check below without
            // one.
            if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) {
                overflow = true;
            }
        }
    }
    if (negative) {
        value = -value;
    }
    if (overflow || value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
        throw Base::OverflowException("Value was either too large or too small for an Int32.");
    }
    return static_cast<std::int32_t>(value);
}

// ---- construction ----

Mt4ApiAdapter::Impl::Impl(std::shared_ptr<Base::ITimeProvider> clock, std::shared_ptr<Base::ILogger> logger,
                          std::vector<BrokerSearchResult> knownBrokers, std::shared_ptr<ITcpConnector> connector)
    : m_clock(std::move(clock)),
      m_logger(logger ? std::move(logger) : Base::NullLogger()),
      m_knownBrokers(std::move(knownBrokers)),
      m_connector(connector ? std::move(connector) : SystemTcpConnector()),
      m_hub(m_logger) {
    // The clock is the one dependency without a default; a null logger or connector is replaced in
    // the initialiser list. m_hub is built from m_logger, so m_logger has to stay declared before
    // it in the class.
    if (!m_clock) {
        throw Base::ArgumentNullException("timeProvider");
    }
}

// m_lastQuote and m_lastAccountUpdate both test for 0, so stamps stored in them must come from
// here and not straight from the clock.
std::int64_t Mt4ApiAdapter::Impl::Timestamp() const {
    // 0 marks "never", so a clock that reads 0 is nudged.
    return std::max<std::int64_t>(m_clock->GetTimestamp(), 1);
}

// ---- connection ----

std::shared_ptr<AdapterConnection> Mt4ApiAdapter::Impl::CurrentConnection() const {
    // The lock covers copying the pointer, not using it. The caller's copy keeps the
    // AdapterConnection alive even if Publish or Disconnect takes it out of m_connection a moment
    // later, though its client may by then be disconnected.
    std::lock_guard lock(m_gate);
    return m_connection;
}

// Callers should keep the returned pointer for as long as they use the client, and hand a copy to
// any worker, rather than store a reference to Quote.
std::shared_ptr<AdapterConnection> Mt4ApiAdapter::Impl::RequireQuoteClient() const {
    auto connection = CurrentConnection();
    if (!connection || !connection->Quote) {
        throw PlatformException("MT4 quote client is not connected.");
    }
    return connection;
}

std::shared_ptr<AdapterConnection> Mt4ApiAdapter::Impl::RequireOrderClient() const {
    auto connection = CurrentConnection();
    if (!connection || !connection->Order) {
        throw PlatformException("MT4 order client is not connected.");
    }
    return connection;
}

// The handlers hold the adapter weakly, so a client that is still delivering events does not keep
// it alive, and an event that comes after its end is ignored. weak_from_this gives an empty
// pointer unless a shared_ptr already owns this object, so the attaching cannot be moved into the
// constructor.
void Mt4ApiAdapter::Impl::AttachQuoteHandlers(AdapterConnection& connection) {
    const std::weak_ptr<Impl> weak = weak_from_this();
    // The lambdas copy the pointer to the flag and do not touch the connection itself. That lets
    // DetachHandlers silence a callback even when the client has already begun to deliver it.
    const auto attached = connection.Attached;
    connection.QuoteHandler = connection.Quote->OnQuote.Add(
        [weak, attached](MT::QuoteClient& sender, const MT::QuoteEventArgs& args) {
            if (!attached->load()) return;
            if (auto self = weak.lock()) self->HandleQuote(&sender, args);
        });
    connection.UpdateHandler = connection.Quote->OnOrderUpdate.Add(
        [weak, attached](MT::QuoteClient& sender, const MT::OrderUpdateEventArgs& args) {
            if (!attached->load()) return;
            if (auto self = weak.lock()) self->HandleOrderUpdate(sender, args);
        });
    connection.DisconnectHandler = connection.Quote->OnDisconnect.Add(
        [weak, attached](MT::QuoteClient&, const MT::DisconnectEventArgs& args) {
            if (!attached->load()) return;
            if (auto self = weak.lock()) self->HandleDisconnect(args);
        });
}

// Separate from AttachQuoteHandlers because the order client is created only after the quote
// client has connected. It shares the same Attached flag, so one store silences all four handlers.
void Mt4ApiAdapter::Impl::AttachProgressHandler(AdapterConnection& connection) {
    const std::weak_ptr<Impl> weak = weak_from_this();
    const auto attached = connection.Attached;
    connection.ProgressHandler = connection.Order->OnOrderProgress.Add(
        [weak, attached](MT::OrderClient&, const MT::OrderProgressEventArgs& args) {
            if (!attached->load()) return;
            if (auto self = weak.lock()) self->HandleOrderProgress(args);
        });
}

void Mt4ApiAdapter::Impl::DetachHandlers(AdapterConnection& connection) {
    // The flag goes down before the removals, so an event raised while they are under way is
    // dropped at the handler's first line. A handler that has already passed that check still runs
    // to its end.
    connection.Attached->store(false);
    if (connection.Quote) {
        connection.Quote->OnQuote.Remove(connection.QuoteHandler);
        connection.Quote->OnOrderUpdate.Remove(connection.UpdateHandler);
        connection.Quote->OnDisconnect.Remove(connection.DisconnectHandler);
    }
    if (connection.Order) {
        connection.Order->OnOrderProgress.Remove(connection.ProgressHandler);
    }
}

// Nothing is visible to other callers until Publish, so a failed attempt leaves an earlier
// connection in m_connection. The arguments are checked before any network work, and the login
// must be a number that fits an int32.
void Mt4ApiAdapter::Impl::Connect(std::string_view server, std::string_view login,
                                  const std::optional<std::string>& password, TimeSpan connectTimeout,
                                  std::stop_token token) {
    if (Base::IsBlank(server)) {
        throw Base::ArgumentException("The value cannot be an empty string or composed entirely of whitespace.",
                                      "server");
    }
    if (Base::IsBlank(login)) {
        throw Base::ArgumentException("The value cannot be an empty string or composed entirely of whitespace.",
                                      "login");
    }
    if (!password) {
        throw Base::ArgumentNullException("plaintextPassword");
    }
    if (password->empty()) {
        throw Base::ArgumentException("The value cannot be an empty string.", "plaintextPassword");
    }
    // Done before the new handlers are attached, so a quote that arrives during the connect is
    // counted and not wiped. While the value is 0, IsConnectionAlive measures from m_connectedAt
    // instead.
    m_lastQuote.store(0);
    const auto loginNumber = ParseInvariantInt32(login);
    // A broker name known from m_knownBrokers becomes one of its addresses here, which may involve
    // probing them for up to AddressProbeWindow. Any other text is parsed as it was given.
    const auto endpoint = Mt4Endpoint::Parse(ResolveConnectServer(server));

    auto connection = std::make_shared<AdapterConnection>();
    connection->Quote = endpoint.HasPort
                            ? std::make_unique<MT::QuoteClient>(loginNumber, *password, endpoint.Host, endpoint.Port)
                            : std::make_unique<MT::QuoteClient>(loginNumber, *password, endpoint.Host);
    const int timeoutMs = ToTimeoutMilliseconds(connectTimeout);
    connection->Quote->SetConnectTimeout(timeoutMs);
    connection->Quote->SetTimeout(timeoutMs);
    // Attached before Connect so that events raised during the login are not missed. From here on,
    // each failure has to go through the catch block, which detaches them again.
    AttachQuoteHandlers(*connection);
    try {
        // The token is looked at once, here; Connect and the calls after it do not receive it.
        Base::ThrowIfCancellationRequested(token);
        connection->Quote->Connect();
        connection->Order = std::make_unique<MT::OrderClient>(*connection->Quote);
        AttachProgressHandler(*connection);
        // Before anyone sees the link: a login that is answered and then nothing else is not a
        // connection, and a link without its subscriptions would look alive and carry no price.
        ResubscribeQuotes(*connection, timeoutMs);
        // Stored before Publish, so a watchdog that picks up the new connection does not measure
        // its silence from the previous connect and probe or reject it too early.
        m_connectedAt.store(Timestamp());
        Publish(connection);
    } catch (...) {
        // Detaching comes first so that dropping the half-open client does not send subscribers a
        // Disconnected notification for a link they never had. An error from Disconnect is
        // swallowed, and the bare throw then passes on the original failure.
        DetachHandlers(*connection);
        try {
            connection->Quote->Disconnect();
        } catch (...) {
        }
        throw;
    }
}

// Only the swap is done under m_gate. Disconnecting the old client may block, and doing that under
// the lock would hold up every call that needs CurrentConnection.
void Mt4ApiAdapter::Impl::Publish(std::shared_ptr<AdapterConnection> fresh) {
    std::shared_ptr<AdapterConnection> previous;
    {
        std::lock_guard lock(m_gate);
        previous = std::exchange(m_connection, std::move(fresh));
    }
    if (!previous) {
        return;
    }
    // A connect over a live connection would otherwise leave the old clients attached and
    // connected, delivering every event twice with nobody able to disconnect them.
    DetachHandlers(*previous);
    // The cached prices came from the old link, perhaps from another server, and must not answer
    // for the new one. On a first connect there is no previous connection and the cache is left
    // alone.
    ClearQuoteCache();
    try {
        previous->Quote->Disconnect();
    } catch (...) {
    }
}

// Does two jobs: it renews the library subscriptions and proves that the server answers. With no
// symbols registered, a ping supplies the proof. With three symbols of which the second is
// refused, the first and third are still renewed and the connect succeeds, while a timeout on any
// of them fails the whole connect.
void Mt4ApiAdapter::Impl::ResubscribeQuotes(AdapterConnection& connection, int timeoutMs) {
    // A new client starts without library subscriptions; the registrations outlive the old one.
    const auto symbols = m_fanout->SubscribedSymbols();
    if (symbols.empty()) {
        connection.Quote->Ping(timeoutMs);  // some answer, or the connect fails
        return;
    }
    for (const auto& symbol : symbols) {
        try {
            connection.Quote->Subscribe({symbol});
        } catch (const MT::ServerTimeoutException&) {
            throw;  // no answer: the link is down, and the reconnect tries again
        } catch (const MT::ServerException& e) {
            // A server error that says the client is not connected is about the link, not the
            // symbol, so it must not be logged and passed over like a refusal.
            if (e.Code() == MT::ServerErrorCode::NotConnected) {
                throw;
            }
            // The server answered with a refusal: the link works, the symbol is its business.
            m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                                 "MT4 quote subscription for {Symbol} could not be renewed after connect.", symbol);
        }
    }
}

// Takes the connection out of m_connection first, so new calls fail at once with "not connected"
// and a second Disconnect finds nothing to close. Handlers are detached before the client goes
// down, so a wanted disconnect does not publish Disconnected.
void Mt4ApiAdapter::Impl::Disconnect(std::stop_token token) {
    std::shared_ptr<AdapterConnection> connection;
    {
        std::lock_guard lock(m_gate);
        connection = std::exchange(m_connection, nullptr);
    }
    if (connection) {
        DetachHandlers(*connection);
        // The blocking call runs on a worker, so the wait for it can watch the token; the wait has
        // no time limit of its own. The worker owns a reference, so the client stays valid even if
        // the caller stops waiting.
        auto call = StartWorker<bool>([connection]() mutable {
            connection->Quote->Disconnect();
            // Together with the reset of the caller's pointer below, this lets the last reference
            // go on the worker. If the client's destructor blocks, it then does not block the
            // caller, unless another call still holds the connection.
            connection.reset();
            return true;
        });
        connection.reset();
        WaitForWorker(*m_clock, *call, Base::InfiniteTimeSpan, token);
        call->Take();
    }
    ClearQuoteCache();
}

void Mt4ApiAdapter::Impl::Dispose() {
    // The exchange lets only the first call through, so an explicit Dispose followed by the
    // destructor disconnects once. A call that comes second returns at once, even if the first is
    // still disconnecting.
    if (m_disposed.exchange(true)) {
        return;
    }
    try {
        Disconnect({});
    } catch (...) {
        // Subscribers get the end of the stream whether or not the disconnect worked; the error
        // reaches the caller afterwards.
        m_hub.Complete();
        throw;
    }
    m_hub.Complete();
}

// Judges by silence first and asks the network last. With maxQuoteSilence of 60 s, a link whose
// last quote is 59 s old is alive and one at 60 s is not, without any ping. If no quote has come
// since the connect, the first 60 s count as alive and after that each call pings.
bool Mt4ApiAdapter::Impl::IsConnectionAlive(TimeSpan maxQuoteSilence, std::stop_token token) {
    const auto connection = CurrentConnection();
    if (!connection || !connection->Quote || !connection->Quote->Connected()) {
        return false;
    }
    const auto last = m_lastQuote.load();
    if (last != 0) {
        return m_clock->GetElapsedTime(last) < maxQuoteSilence;
    }
    if (m_clock->GetElapsedTime(m_connectedAt.load()) < maxQuoteSilence) {
        return true;
    }
    // No quote since the connect: a closed market or a stalled feed still answers a ping, a dead
    // link does not. Without this a link that went quiet right after a reconnect would count as
    // alive for good.
    return ProbeLink(connection, token);
}

// Returns whether the server answered a ping in time. A failed or late ping is a plain false,
// while cancellation is passed on, since it says nothing about the link.
bool Mt4ApiAdapter::Impl::ProbeLink(const std::shared_ptr<AdapterConnection>& connection, std::stop_token token) {
    const int timeoutMs = static_cast<int>(LinkProbeTimeout.TotalMilliseconds());
    // The worker holds its own reference to the connection, because it may still be inside Ping
    // when the wait below has given up.
    auto call = StartWorker<bool>([connection, timeoutMs] {
        connection->Quote->Ping(timeoutMs);
        return true;
    });
    bool answered = false;
    try {
        // The result is taken only if the worker has finished; the short circuit keeps Take from
        // being called after a timeout.
        answered = WaitForWorker(*m_clock, *call, LinkProbeTimeout, std::move(token)) && call->Take();
    } catch (const Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        answered = false;
    }
    if (answered) {
        m_logger->LogDebug("MT4 link of login {Login} has carried no quote since the connect but answers a ping.",
                           connection->Quote->User());
    } else {
        m_logger->LogWarning("MT4 link of login {Login} has carried no quote since the connect and left a ping "
                             "unanswered.",
                             connection->Quote->User());
    }
    return answered;
}

// Lets a caller announce a lost link that the client itself did not report. The prefix tells it
// apart from the text of HandleDisconnect: the reason "silence" arrives as "synthetic:silence".
// The connection itself is not touched.
void Mt4ApiAdapter::Impl::PublishSyntheticDisconnect(std::string_view reason) {
    m_hub.Publish(Disconnected{m_clock->GetUtcNow(), "synthetic:" + std::string(reason)});
}

// Turns what the user entered into something to connect to. Network endpoints are only normalised;
// a name is looked up among the known brokers regardless of case. Each dead end, such as an
// unknown name, no address or an error during the lookup, gives back the text as entered, so
// resolving does not by itself stop a connect.
std::string Mt4ApiAdapter::Impl::ResolveConnectServer(std::string_view server) {
    if (Mt4EndpointSelector::LooksLikeNetworkEndpoint(server)) {
        return Mt4EndpointSelector::NormalizeNetworkEndpointForConnect(server);
    }
    try {
        const auto broker = std::find_if(m_knownBrokers.begin(), m_knownBrokers.end(), [server](const auto& entry) {
            return Base::EqualsIgnoreCase(entry.Server, server);
        });
        if (broker == m_knownBrokers.end() || broker->Server.empty()) {
            return std::string(server);
        }
        std::vector<std::string> addresses;
        // A list that is present wins over the single Address, even when it is empty; in that case
        // the raw name is returned.
        if (broker->Addresses) {
            addresses = *broker->Addresses;
        } else if (!Base::IsBlank(broker->Address)) {
            addresses.push_back(*broker->Address);
        }
        if (addresses.empty()) {
            return std::string(server);
        }
        // With one candidate there is nothing to compare, so it is used without a probe, reachable
        // or not.
        if (addresses.size() == 1) {
            return Mt4EndpointSelector::NormalizeNetworkEndpointForConnect(addresses.front());
        }
        if (auto fastest = PickFastestAddress(addresses, AddressProbeWindow)) {
            return *fastest;
        }
        return Mt4EndpointSelector::PickRandomAddressForConnect(addresses);
    } catch (const Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        m_logger->LogDebug(Base::EventId{}, std::current_exception(),
                           "Unable to resolve MT4 server '{Server}' through broker search; using the raw value.",
                           std::string(server));
        return std::string(server);
    }
}

// Runs one probe thread for each address and returns the first that answers, or nothing if none
// does within the timeout.
std::optional<std::string> Mt4ApiAdapter::Impl::PickFastestAddress(const std::vector<std::string>& addresses,
                                                                   TimeSpan timeout) {
    Base::TimedStopSource deadline(*m_clock, timeout);
    std::mutex mutex;
    std::optional<std::pair<std::string, std::int64_t>> winner;
    {
        // The closing brace of this block joins the threads, as the jthread destructor does. That
        // keeps the captured references to mutex, winner and deadline valid for the probes, and
        // allows winner to be read without the lock afterwards. The function therefore returns
        // when the last probe has ended, not at the first answer, which is why the losers are told
        // to stop.
        std::vector<std::jthread> probes;
        probes.reserve(addresses.size());
        for (const auto& address : addresses) {
            probes.emplace_back([&, address] {
                Norv::Base::SetThreadSignalStack();
                auto result = Mt4EndpointSelector::Probe(address, *m_clock, deadline.Token(), *m_connector);
                if (!result) {
                    return;
                }
                std::lock_guard lock(mutex);
                // Several probes may succeed before the stop reaches them; those that get the lock
                // later must not replace the first result.
                if (!winner) {
                    winner = std::move(result);
                    // The first answer wins; the others are stopped.
                    deadline.RequestStop();
                }
            });
        }
    }
    if (winner) {
        m_logger->LogDebug("MT4 multi-IP probe winner: {Address} in {ElapsedMs}ms (out of {Count} candidates).",
                           winner->first, winner->second, static_cast<std::int64_t>(addresses.size()));
        return winner->first;
    }
    const double ms = timeout.TotalMilliseconds();
    // Clamped before the cast because an oversized double cannot be converted to int32 with a
    // defined result. The usual window of 2 s simply logs 2000.
    const auto saturated = ms >= static_cast<double>(std::numeric_limits<std::int32_t>::max())
                               ? std::numeric_limits<std::int32_t>::max()
                               : static_cast<std::int32_t>(ms);
    m_logger->LogDebug("No MT4 access IP responded within {Timeout}ms; falling back to a random listed address.",
                       saturated);
    return std::nullopt;
}

// ---- quotes ----

Base::Subscription Mt4ApiAdapter::Impl::SubscribeQuotes(std::string_view symbol,
                                                        std::function<void(const Mt4QuoteFrame&)> handler) {
    // Needs a live connection, unlike the handler registration itself, which stays in m_fanout
    // across reconnects and is renewed by ResubscribeQuotes.
    const auto connection = RequireQuoteClient();
    std::string name(symbol);
    // Comes before the registration, so a symbol the server refuses throws here and leaves no
    // handler behind that later connects would try to renew.
    connection->Quote->Subscribe({name});
    auto registration = std::make_shared<Base::Subscription>(m_fanout->Add(name, std::move(handler)));
    return Base::Subscription([weak = weak_from_this(), registration, name] {
        // Must precede the HasSubscribers test, or this handler would count itself and the symbol
        // would stay subscribed. With two handlers on one symbol, disposing the first stops there
        // and disposing the second also unsubscribes at the library.
        registration->Dispose();
        auto self = weak.lock();
        if (!self || self->m_fanout->HasSubscribers(name)) {
            return;
        }
        // The library subscription lives on the current client (renewed after every connect).
        if (auto current = self->CurrentConnection()) {
            // The handler is already gone, so a failed unsubscribe costs at most some unwanted
            // quotes and is not worth an exception while disposing.
            try {
                current->Quote->Unsubscribe({name});
            } catch (...) {
            }
        }
    });
}

// Runs for each incoming quote. Handlers are called before the cache is updated, so one that reads
// the cached quote of its symbol still finds the previous price there.
void Mt4ApiAdapter::Impl::HandleQuote(MT::QuoteClient* sender, const MT::QuoteEventArgs& args) {
    // Any quote counts as a sign of life for IsConnectionAlive, whatever its symbol. The local
    // clock is used, not the broker's stamp in args.Time, which may run ahead or behind.
    m_lastQuote.exchange(Timestamp());
    m_brokerClock.NoteQuoteStamp(ToDateTimeOffset(args.Time), m_clock->GetUtcNow());
    m_fanout->Dispatch(Mt4QuoteFrame{args.Symbol, ToDecimal(args.Bid), ToDecimal(args.Ask), ToDateTimeOffset(args.Time)});
    if (!args.Symbol.empty()) {
        StoreCachedQuote(args.Symbol, args.Bid, args.Ask);
    }
    if (sender != nullptr) {
        EmitAccountUpdateIfDue(*sender, false);
    }
}

void Mt4ApiAdapter::Impl::StoreCachedQuote(const std::string& symbol, double bid, double ask) {
    // Stamped with the time of arrival here, so the freshness check compares readings of one
    // clock.
    const CachedQuote quote{bid, ask, Timestamp()};
    std::lock_guard lock(m_cacheMutex);
    m_quoteCache.insert_or_assign(symbol, quote);
}

// A stale entry is reported as missing but not removed, because ResolveQuoteSnapshot may still
// want it as a last resort. The entry is copied out, so its age is checked without holding the
// lock.
std::optional<Mt4ApiAdapter::CachedQuote> Mt4ApiAdapter::Impl::TryReadCachedQuote(std::string_view symbol,
                                                                                  bool requireFresh) const {
    std::optional<CachedQuote> found;
    {
        std::lock_guard lock(m_cacheMutex);
        const auto it = m_quoteCache.find(symbol);
        if (it == m_quoteCache.end()) {
            return std::nullopt;
        }
        found = it->second;
    }
    if (!requireFresh || m_clock->GetElapsedTime(found->Timestamp) <= FreshQuoteLimit) {
        return found;
    }
    return std::nullopt;
}

// Tries three sources in turn: a cached price up to 5 s old, a request to the server, then the
// cached price at any age. If the last tick is 12 s old and the request times out, that tick is
// returned, or with noStaleFallback the call throws. Use the flag where an old price would do
// harm.
std::pair<double, double> Mt4ApiAdapter::Impl::ResolveQuoteSnapshot(MT::QuoteClient& client,
                                                                    const std::string& symbol, bool noStaleFallback) {
    if (const auto fresh = TryReadCachedQuote(symbol, true)) {
        return {fresh->Bid, fresh->Ask};
    }
    std::optional<MT::Quote> quote;
    try {
        // Only a timeout leads on to the fallback; other errors leave the method. An answer is
        // cached, so further calls for the symbol in the next 5 s need no request.
        quote = client.GetQuote(symbol, QuoteRequestWaitMs, QuoteRequestMaxAgeMs);
    } catch (const MT::ServerTimeoutException&) {
    }
    if (quote) {
        StoreCachedQuote(symbol, quote->Bid, quote->Ask);
        return {quote->Bid, quote->Ask};
    }
    if (!noStaleFallback) {
        if (const auto stale = TryReadCachedQuote(symbol, false)) {
            return {stale->Bid, stale->Ask};
        }
    }
    throw PlatformException("No quote available for " + symbol + ".");
}

void Mt4ApiAdapter::Impl::ClearQuoteCache() {
    std::lock_guard lock(m_cacheMutex);
    m_quoteCache.clear();
}

// ---- account snapshots and order events ----

Abstractions::BrokerAccountInfo Mt4ApiAdapter::Impl::SnapshotAccountInfo(MT::QuoteClient& client) const {
    // A blank currency text marks an account whose currency is not known: BaseCurrencyKnown
    // becomes false, and the amounts carry whatever ResolveCurrency returns for blank text, so
    // check the flag before relying on the currency.
    const auto currencyText = client.AccountCurrency();
    const auto currency = Mt4ApiAdapter::ResolveCurrency(currencyText);
    const double equity = client.AccountEquity();
    const double margin = client.AccountMargin();
    Abstractions::BrokerAccountInfo info;
    info.Balance = Core::Money(ToDecimal(client.AccountBalance()), currency);
    info.Equity = Core::Money(ToDecimal(equity), currency);
    info.Margin = Core::Money(ToDecimal(margin), currency);
    info.FreeMargin = Core::Money(ToDecimal(client.AccountFreeMargin()), currency);
    // A percentage: equity 1500 over margin 300 gives 500. Without open margin there is no ratio,
    // and the guard avoids dividing by zero.
    info.MarginLevel = margin > 0 ? ToDecimal(equity / margin * 100) : Decimal();
    info.Leverage = client.AccountLeverage();
    info.Time = m_clock->GetUtcNow();
    info.Credit = Core::Money(ToDecimal(client.AccountCredit()), currency);
    const auto name = client.AccountName();
    if (!Base::IsBlank(name)) {
        info.AccountName = name;
    }
    info.Profit = Core::Money(ToDecimal(client.AccountProfit()), currency);
    info.IsInvestor = client.AccountMode() == 1;
    // While the currency is unknown the account counts as tradeable and the client is not asked.
    info.Tradeable = Base::IsBlank(currencyText) || client.IsTradeAllowed();
    info.BaseCurrencyKnown = !Base::IsBlank(currencyText);
    return info;
}

Abstractions::BrokerAccountInfo Mt4ApiAdapter::Impl::QueryAccount(const Core::AccountId& accountId,
                                                                  std::stop_token token) {
    Base::ThrowIfCancellationRequested(token);
    const auto connection = RequireQuoteClient();
    auto info = SnapshotAccountInfo(*connection->Quote);
    // The client does not know our AccountId, so it is added here. Snapshots published through
    // EmitAccountUpdateIfDue go out without it.
    info.AccountId = accountId;
    return info;
}

std::vector<Abstractions::PlatformOrderSnapshot> Mt4ApiAdapter::Impl::QueryOpenOrders(std::stop_token token) {
    Base::ThrowIfCancellationRequested(token);
    const auto connection = RequireQuoteClient();
    // The lambda owns a reference to the connection, so the read can finish on a valid client even
    // if the wait ends first or the adapter disconnects meanwhile.
    const auto orders = AwaitRead<std::vector<MT::Order>>(
        *m_clock, [connection] { return connection->Quote->GetOpenedOrders(); }, connection->Quote->Timeout(), token);
    std::vector<Abstractions::PlatformOrderSnapshot> snapshots;
    for (const auto& order : orders) {
        Abstractions::PlatformOrderSnapshot snapshot;
        snapshot.OrderId = Core::OrderId(std::to_string(order.Ticket));
        snapshot.Symbol = Core::Symbol(order.Symbol);
        snapshot.Side = Mt4ApiAdapter::MapOrderSide(static_cast<int>(order.Type));
        snapshot.Type = Mt4ApiAdapter::MapSnapshotOrderType(static_cast<int>(order.Type));
        snapshot.Volume = ToDecimal(order.Lots);
        snapshot.OpenPrice = ToDecimal(order.OpenPrice);
        snapshot.OpenedAt = ToDateTimeOffset(order.OpenTime);
        // Zero stands for "none" in the client's close price and close time. Both are left unset
        // in that case, so that readers do not take 0 for a real price or date.
        if (order.ClosePrice != 0) {
            snapshot.ClosePrice = ToDecimal(order.ClosePrice);
        }
        if (order.CloseTime.UtcTicks() != 0) {
            snapshot.ClosedAt = ToDateTimeOffset(order.CloseTime);
        }
        snapshot.Profit = ToDecimal(order.Profit);
        // OpenedAt and ClosedAt are the broker's stamps, so each snapshot also carries what
        // m_brokerClock has gathered from quotes and order events about the broker's clock.
        snapshot.BrokerClockAhead = m_brokerClock.Ahead();
        snapshot.BrokerClockLeastAhead = m_brokerClock.LeastAhead();
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

// Empty in two cases: the id is not a ticket number, which needs no connection to find out, or the
// server returns no closed order for it. A position closed in steps comes back as several parts:
// 0.10 lots with profit 12 and 0.20 with profit 20 give 0.30 and 32.
std::optional<Abstractions::CloseOrderResult> Mt4ApiAdapter::Impl::QueryClosedOrder(const Core::OrderId& orderId,
                                                                                   std::stop_token token) {
    Base::ThrowIfCancellationRequested(token);
    const auto ticket = Mt4ApiAdapter::TryParseTicket(orderId.Value);
    if (!ticket) {
        return std::nullopt;  // no order of this server's numbering
    }
    const auto connection = RequireQuoteClient();
    const auto parts = AwaitRead<std::vector<MT::Order>>(
        *m_clock, [connection, ticket = *ticket] { return connection->Quote->GetClosedOrder(ticket); },
        connection->Quote->Timeout(), token);
    if (parts.empty()) {
        return std::nullopt;
    }
    // The parts together: what they closed, the last one's price and time, their summed figures.
    Base::Decimal lots, profit, commission, swap;
    for (const auto& part : parts) {
        lots = lots + ToDecimal(part.Lots);
        profit = profit + ToDecimal(part.Profit);
        commission = commission + ToDecimal(part.Commission);
        swap = swap + ToDecimal(part.Swap);
    }
    // Chosen by its place in the list and not by comparing close times, so the order in which
    // GetClosedOrder returns the parts matters.
    const auto& last = parts.back();
    return Abstractions::CloseOrderResult::Closed(lots, ToDecimal(last.ClosePrice), profit,
                                                  ToDateTimeOffset(last.CloseTime), commission, swap);
}

// Limits account updates to one per 200 ms unless forced. Quotes at 10, 100 and 220 ms after the
// start give updates at 10 and 220. A forced update always goes out and also restarts the
// interval.
void Mt4ApiAdapter::Impl::EmitAccountUpdateIfDue(MT::QuoteClient& client, bool forced) {
    const auto now = Timestamp();
    auto last = m_lastAccountUpdate.load();
    if (forced) {
        m_lastAccountUpdate.store(now);
    } else {
        if (last != 0 && m_clock->GetElapsedTime(last, now) < AccountUpdateInterval) {
            return;
        }
        // Two threads may both find the update due. Only the one that still sees the old stamp
        // swaps it; the other leaves, so the snapshot is published once.
        if (!m_lastAccountUpdate.compare_exchange_strong(last, now)) {
            return;
        }
    }
    const auto info = SnapshotAccountInfo(client);
    m_hub.Publish(AccountUpdated{m_clock->GetUtcNow(), info});
    m_logger->LogDebug(AdapterEvents::AccountUpdateEmitted,
                       "MT4 AccountUpdate emitted for login {Login}: balance={Balance:F2} equity={Equity:F2} "
                       "margin={Margin:F2} forced={Forced}.",
                       client.User(), client.AccountBalance(), client.AccountEquity(), client.AccountMargin(), forced);
}

void Mt4ApiAdapter::Impl::ForceEmitAccountUpdate(MT::QuoteClient* sender) {
    // The client that raised the event is preferred, since its figures belong to that event and it
    // may not be the published connection yet during a connect. Without a sender and without a
    // connection nothing is sent.
    if (sender != nullptr) {
        EmitAccountUpdateIfDue(*sender, true);
        return;
    }
    if (const auto connection = CurrentConnection(); connection && connection->Quote) {
        EmitAccountUpdateIfDue(*connection->Quote, true);
    }
}

// Tells whether the same change was already published within the last 10 s, and remembers it if
// not. The order update and the order progress callback can both report one close; the first to
// arrive is published and the other is dropped along with its reason. Calling this records the
// change, so call it once per event.
bool Mt4ApiAdapter::Impl::IsRepeatedChange(const MT::Order& order, Abstractions::OrderEventKind kind) {
    using Abstractions::OrderEventKind;
    if (kind != OrderEventKind::Filled && kind != OrderEventKind::Closed && kind != OrderEventKind::Cancelled) {
        return false;  // a rejection is an answer to one request, not a change of the order
    }
    // The broker's own times are part of the key: a ticket number handed out again after a
    // server restart is another order.
    std::string key = std::to_string(order.Ticket) + '|' + std::to_string(static_cast<int>(kind));
    for (const double figure : {order.Lots, order.OpenPrice, order.ClosePrice, order.Profit, order.Commission,
                                order.Swap}) {
        key += '|' + ToDecimal(figure).ToString();
    }
    key += '|' + std::to_string(order.OpenTime.UtcTicks()) + '|' + std::to_string(order.CloseTime.UtcTicks());
    const auto now = Timestamp();
    std::lock_guard lock(m_recentMutex);
    const auto expired = [&](const auto& entry) {
        return m_clock->GetElapsedTime(entry.second, now) >= DuplicateEventWindow;
    };
    // Entries are appended as they come, so the oldest is at the front and clearing can stop at
    // the first live one. Making room at the capacity limit happens before the append, so the list
    // does not exceed 256.
    while (!m_recentEvents.empty() &&
           (m_recentEvents.size() >= RecentEventCapacity || expired(m_recentEvents.front()))) {
        m_recentEvents.pop_front();
    }
    const bool seen = std::any_of(m_recentEvents.begin(), m_recentEvents.end(),
                                  [&key](const auto& entry) { return entry.first == key; });
    // A repeat does not renew the stored time, so the window runs from the first report.
    if (!seen) {
        m_recentEvents.emplace_back(key, now);
    }
    return seen;
}

void Mt4ApiAdapter::Impl::PublishMt4OrderEvent(const MT::Order& order, Abstractions::OrderEventKind kind,
                                               std::optional<Abstractions::OrderCloseReason> reason,
                                               std::optional<std::string> message) {
    using Abstractions::OrderEventKind;
    // The broker's clock is noted even for a change that turns out to be a repeat. A fill is
    // stamped by its open time, a close by its close time; other kinds give no stamp to learn
    // from.
    if (kind == OrderEventKind::Filled || kind == OrderEventKind::Closed) {
        m_brokerClock.NoteOrderStamp(ToDateTimeOffset(kind == OrderEventKind::Filled ? order.OpenTime : order.CloseTime),
                                     m_clock->GetUtcNow());
    }
    if (IsRepeatedChange(order, kind)) {
        return;
    }
    Abstractions::OrderEvent event;
    event.OrderId = Core::OrderId(std::to_string(order.Ticket));
    event.Kind = kind;
    event.OccurredAt = m_clock->GetUtcNow();
    event.Symbol = Core::Symbol(order.Symbol);
    event.Side = Mt4ApiAdapter::MapOrderSide(static_cast<int>(order.Type));
    event.Volume = ToDecimal(order.Lots);
    if (kind == OrderEventKind::Filled) {
        event.FilledVolume = event.Volume;
    }
    const bool closed = kind == OrderEventKind::Closed;
    // A close carries the price it closed at, and every other kind, including Rejected and
    // Cancelled, the order's open price.
    event.Price = Mt4ApiAdapter::ConvertOptionalPrice(closed ? order.ClosePrice : order.OpenPrice);
    // The money figures and the reason are set only on Closed; a reason passed with another kind
    // is dropped.
    if (closed) {
        event.Profit = ToDecimal(order.Profit);
        event.Commission = ToDecimal(order.Commission);
        event.Swap = ToDecimal(order.Swap);
        event.Reason = reason;
    }
    event.Message = std::move(message);
    // Read out before event is moved into the notification, so both carry the same time.
    const auto at = event.OccurredAt;
    m_hub.Publish(OrderUpdated{at, std::move(event)});
}

// Reports changes the server announces. The forced account update follows even if the event was
// dropped as a repeat, because PublishMt4OrderEvent does not tell its caller.
void Mt4ApiAdapter::Impl::HandleOrderUpdate(MT::QuoteClient& sender, const MT::OrderUpdateEventArgs& args) {
    using Abstractions::OrderEventKind;
    if (!args.Order) {
        return;
    }
    switch (static_cast<int>(args.Action)) {
    case 0:
    case 6:
        PublishMt4OrderEvent(*args.Order, OrderEventKind::Filled, std::nullopt, std::nullopt);
        break;
    case 1:
        // This callback does not state why the order closed, so the reason is taken from the
        // order's comment.
        PublishMt4OrderEvent(*args.Order, OrderEventKind::Closed, Mt4ApiAdapter::ParseCloseReason(args.Order->Comment),
                             std::nullopt);
        break;
    case 4:
        PublishMt4OrderEvent(*args.Order, OrderEventKind::Cancelled, std::nullopt, std::nullopt);
        break;
    default:
        // Returns instead of breaking, so that other actions do not force an account update
        // either.
        return;
    }
    ForceEmitAccountUpdate(&sender);
}

// Remembers how large a position was when its close was asked for, so that IsPartOfPosition can
// tell a partial close from a full one. For a 0.30 position closed by 0.10 the note is 0.30, and
// for the rest 0.20. It has to be in place before the progress callback arrives, or the close
// counts as whole.
void Mt4ApiAdapter::Impl::NoteClosing(int ticket, double positionLots) {
    std::lock_guard lock(m_recentMutex);
    auto& waiting = m_closingLots[ticket];
    // A close whose progress never came leaves its note; an older note holds more lots, so it
    // can only take a later whole close for a part, which the order update still reports.
    if (waiting.size() >= MaxClosesAwaitingProgress) {
        waiting.pop_front();
    }
    waiting.push_back(positionLots);
}

// Uses up one note per call. With the notes 0.30 and 0.20, a close of 0.10 compares with 0.30 and
// is a part; the following close of 0.20 compares with 0.20 and is the whole. Without a note the
// close is taken as whole and gets published.
bool Mt4ApiAdapter::Impl::IsPartOfPosition(const MT::Order& closedPart) {
    std::lock_guard lock(m_recentMutex);
    const auto it = m_closingLots.find(closedPart.Ticket);
    if (it == m_closingLots.end()) {
        return false;
    }
    // The progress frames of one ticket's closes come in the order the closes were asked for.
    const bool part = ToDecimal(closedPart.Lots) < ToDecimal(it->second.front());
    it->second.pop_front();
    // An entry in m_closingLots must not stay empty, because front() above is undefined on an
    // empty queue.
    if (it->second.empty()) {
        m_closingLots.erase(it);
    }
    return part;
}

// Reports the progress of requests made through the order client. Unlike HandleOrderUpdate it does
// not force an account update.
void Mt4ApiAdapter::Impl::HandleOrderProgress(const MT::OrderProgressEventArgs& args) {
    using Abstractions::OrderEventKind;
    // The exception decides before the type does, so a failed request is Rejected whatever its
    // type says. Without an order there is no ticket to report it under, and it is passed over.
    if (args.Exception) {
        if (args.Order) {
            PublishMt4OrderEvent(*args.Order, OrderEventKind::Rejected, std::nullopt, ExceptionText(args.Exception));
        }
        return;
    }
    if (!args.Order) {
        return;
    }
    switch (static_cast<int>(args.Type)) {
    case 0:
    case 9:
    case 11:
        PublishMt4OrderEvent(*args.Order, OrderEventKind::Rejected, std::nullopt, std::nullopt);
        break;
    case 3:
        PublishMt4OrderEvent(*args.Order, OrderEventKind::Filled, std::nullopt, std::nullopt);
        break;
    case 4:
    case 7:
    case 8:
        if (IsPartOfPosition(*args.Order)) {
            break;  // the position stays open; the close's own answer reports the part
        }
        // These closes were asked for through this adapter's order client, so the reason is User
        // and the order's comment is not consulted.
        PublishMt4OrderEvent(*args.Order, OrderEventKind::Closed, Abstractions::OrderCloseReason::User, std::nullopt);
        break;
    case 6:
        PublishMt4OrderEvent(*args.Order, OrderEventKind::Cancelled, std::nullopt, std::nullopt);
        break;
    default:
        break;
    }
}

// Only tells subscribers. The connection stays in m_connection with its handlers until someone
// calls Disconnect or connects anew.
void Mt4ApiAdapter::Impl::HandleDisconnect(const MT::DisconnectEventArgs& args) {
    m_hub.Publish(Disconnected{m_clock->GetUtcNow(), args.ToString()});
}

// ---- public face ----

Mt4ApiAdapter::Mt4ApiAdapter(std::shared_ptr<Base::ITimeProvider> timeProvider, std::shared_ptr<Base::ILogger> logger,
                             std::vector<BrokerSearchResult> knownBrokers, std::shared_ptr<ITcpConnector> connector)
    : m_impl(std::make_shared<Impl>(std::move(timeProvider), std::move(logger), std::move(knownBrokers),
                                    std::move(connector))) {}

// A destructor that lets an exception out ends the process, so a failed disconnect is swallowed
// here. Call Dispose beforehand to see such an error; the destructor's own call then does nothing.
Mt4ApiAdapter::~Mt4ApiAdapter() {
    try {
        m_impl->Dispose();
    } catch (...) {
    }
}

void Mt4ApiAdapter::Connect(std::string_view server, std::string_view login,
                            const std::optional<std::string>& plaintextPassword, TimeSpan connectTimeout,
                            std::stop_token token) {
    m_impl->Connect(server, login, plaintextPassword, connectTimeout, std::move(token));
}
void Mt4ApiAdapter::Disconnect(std::stop_token token) { m_impl->Disconnect(std::move(token)); }
std::vector<Abstractions::PlatformSymbolInfo> Mt4ApiAdapter::GetSymbols(std::stop_token token) {
    return m_impl->GetSymbols(std::move(token));
}
Abstractions::BrokerAccountInfo Mt4ApiAdapter::QueryAccount(const Core::AccountId& accountId, std::stop_token token) {
    return m_impl->QueryAccount(accountId, std::move(token));
}
std::vector<Abstractions::PlatformOrderSnapshot> Mt4ApiAdapter::QueryOpenOrders(std::stop_token token) {
    return m_impl->QueryOpenOrders(std::move(token));
}

std::optional<Abstractions::CloseOrderResult> Mt4ApiAdapter::QueryClosedOrder(const Core::OrderId& orderId,
                                                                               std::stop_token token) {
    return m_impl->QueryClosedOrder(orderId, std::move(token));
}
std::optional<Decimal> Mt4ApiAdapter::CalculateOrderProfit(std::string_view symbol, const Decimal& openPrice,
                                                           const Decimal& closePrice, const Decimal& volume,
                                                           Abstractions::OrderSide side) {
    return m_impl->CalculateOrderProfit(symbol, openPrice, closePrice, volume, side);
}
Mt4OrderPreflightResult Mt4ApiAdapter::PreflightOrder(const Mt4OrderSubmitRequest& request, std::stop_token token) {
    return m_impl->PreflightOrder(request, std::move(token));
}
Mt4OrderSubmitResult Mt4ApiAdapter::OrderSend(const Mt4OrderSubmitRequest& request, TimeSpan timeout,
                                              std::stop_token token) {
    return m_impl->OrderSend(request, timeout, std::move(token));
}
Abstractions::ModifyOrderTpSlResult Mt4ApiAdapter::ModifyOrderTpSl(const Abstractions::ModifyOrderTpSlRequest& request,
                                                                   TimeSpan timeout, std::stop_token token) {
    return m_impl->ModifyOrderTpSl(request, timeout, std::move(token));
}
Abstractions::CloseOrderResult Mt4ApiAdapter::CloseOrder(const Abstractions::CloseOrderRequest& request,
                                                         TimeSpan timeout, std::stop_token token) {
    return m_impl->CloseOrder(request, timeout, std::move(token));
}
// The returned subscription may outlive the adapter: disposing it then removes only the handler
// registration.
Base::Subscription Mt4ApiAdapter::SubscribeQuotes(std::string_view symbol,
                                                  std::function<void(const Mt4QuoteFrame&)> handler) {
    return m_impl->SubscribeQuotes(symbol, std::move(handler));
}
// The hub belongs to m_impl, so the reference must not be used after the adapter is gone. After
// Dispose the stream has completed.
Base::IObservable<Mt4Notification>& Mt4ApiAdapter::Notifications() { return m_impl->Hub(); }
void Mt4ApiAdapter::Dispose() { m_impl->Dispose(); }
bool Mt4ApiAdapter::IsConnectionAlive(TimeSpan maxQuoteSilence, std::stop_token token) {
    return m_impl->IsConnectionAlive(maxQuoteSilence, std::move(token));
}
void Mt4ApiAdapter::PublishSyntheticDisconnect(std::string_view reason) { m_impl->PublishSyntheticDisconnect(reason); }
std::optional<Mt4ApiAdapter::CachedQuote> Mt4ApiAdapter::TryReadCachedQuote(std::string_view symbol,
                                                                            bool requireFresh) const {
    return m_impl->TryReadCachedQuote(symbol, requireFresh);
}
std::string Mt4ApiAdapter::ResolveConnectServer(std::string_view server) { return m_impl->ResolveConnectServer(server); }

} // namespace Norv::Vorerev::Platforms::Mt4
