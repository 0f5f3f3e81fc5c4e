#pragma once

#include "Norv/TradeServerSim/ServerConfig.h"

#include "VorerevAPI/MT4Server/Protocol.h"

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace Norv::TradeServerSim {

// One simulated broker trade server on 127.0.0.1. All its timers (quote feed, execution latency, delayed
// replies) run on the injected clock; socket I/O is real.
class TradeServer {
public:
    explicit TradeServer(ServerConfig config, std::shared_ptr<Base::ITimeProvider> timeProvider = nullptr,
                         std::shared_ptr<Base::ILogger> logger = nullptr);
    ~TradeServer();
    TradeServer(const TradeServer&) = delete;
    TradeServer& operator=(const TradeServer&) = delete;

    void Start();
    void Stop();
    int Port() const;
    int ControlPort() const;  // -1 without a control channel

    // Fault scripting, also reachable through the control channel.
    void DropConnections(std::optional<int> login = std::nullopt);
    void SetZombie(bool on);  // quote pushes stop, the link stays up
    void SetSilent(bool on);  // nothing at all is sent any more
    // Connections and logins of the account are still accepted and answered, but once logged in its
    // sessions get nothing: no reply (keep-alive pings included), no quote, account or order push.
    // Its requests are dropped unread, as on a half-open link. Switchable at any time.
    void SetBlackHole(int login, bool on);
    // The next `count` requests of op ("send", "close", "modify", "margin", "session", "quote", "orders",
    // "subscribe") fail with the text; a text containing "Market is closed" carries the MarketClosed code.
    void RejectNext(const std::string& op, const std::string& text, int count = 1);
    // Forgets what waits for the next requests and has not met one yet: the refusals of RejectNext,
    // the replies LoseReplies is to lose, the closes HoldCloses is to hold and the part fills of
    // PartialCloses (with their refusals after); how many there were.
    std::size_t ClearRejects();
    void SetMarketClosed(std::optional<std::string> symbol, bool closed);
    // Sends are carried out after executeDelay and answered replyDelay after that.
    void DelaySends(Base::TimeSpan executeDelay, Base::TimeSpan replyDelay);
    // Sends taken in under a delay and not carried out yet: a delay put back to zero leaves them
    // held until their own time comes.
    std::size_t PendingSends() const;
    // The next `count` requests of op ("send", "close", "modify") are carried out but never answered (no
    // reply, no progress push; the book's pushes still go out). With dropLink the session's link is cut
    // right after, as a link lost between the execution and its reply.
    void LoseReplies(const std::string& op, int count, bool dropLink = false);
    // The next `count` closes are carried out and answered `delay` after they came, on the server's clock.
    void HoldCloses(Base::TimeSpan delay, int count = 1);
    // The next `count` closes asked for by a client fill only `fraction` of the lots asked for (rounded
    // down to 0.01, at least 0.01); the reply carries the part closed, the ticket keeps the rest. With
    // `refusalsAfter`, the first such part fill queues that many refusals of the closes that follow it
    // ("Trade context busy"), behind any queued already.
    void PartialCloses(const Base::Decimal& fraction, int count, int refusalsAfter = 0);
    // Every order notification is pushed twice, as a server that reports one change on two paths.
    void SetDuplicateEvents(bool on);
    // Open and close times are stamped this far off the host's clock (at most a minute either way;
    // ArgumentException beyond), as a broker whose clock runs ahead or behind.
    void SetClockOffset(Base::TimeSpan offset);
    void SetQuote(const std::string& symbol, const Base::Decimal& bid, const Base::Decimal& ask);
    void StepQuotes();  // one random-walk step of every symbol
    void SetBalance(int login, const Base::Decimal& balance);

    std::size_t ConnectionCount() const;  // live client connections
    // Waits until the live client connections number `count` (a closed one ends on the server's
    // own reader thread, a moment after the client let it go); false after the limit.
    bool WaitForConnectionCount(std::size_t count, std::chrono::milliseconds limit) const;
    std::size_t AcceptedCount() const;    // every accepted connection so far, probes included
    VorerevAPI::MT4Server::Protocol::Json AccountSnapshot(int login) const;
    VorerevAPI::MT4Server::Protocol::Json OpenOrdersSnapshot(int login) const;
    // The account's closes since this process started, one record per part closed (its lots, close
    // price, close time, profit, commission and swap), oldest first. The state file does not keep them.
    VorerevAPI::MT4Server::Protocol::Json ClosedOrdersSnapshot(int login) const;

    // Runs one control command ({"op": ...}); the control channel's frames go through here.
    VorerevAPI::MT4Server::Protocol::Json Control(const VorerevAPI::MT4Server::Protocol::Json& command);

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace Norv::TradeServerSim
