/*
 * Holds the private working state of a quote client: the link to the server, a mirror of what the
 * server reports, and the delivery of events. Requests go out under an integer id, and their
 * replies are held in a pending table until the waiting caller collects them. A reader thread runs
 * on the socket while a separate thread works through queued callbacks. Each group of fields sits
 * beside its own mutex, so link, state, events and progress sinks can be locked independently.
 */
#pragma once

#include "VorerevAPI/MT4Server/FrameSocket.h"
#include "VorerevAPI/MT4Server/OrderProgressEventArgs.h"
#include "VorerevAPI/MT4Server/QuoteClient.h"
#include "VorerevAPI/MT4Server/ServerErrorCode.h"

#include "Norv/Base/Completion.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace VorerevAPI::MT4Server {

// Inheriting enable_shared_from_this lets a member obtain a shared_ptr to this object. That works
// only once a shared_ptr already owns it, so it cannot be used from the constructor.
struct QuoteClient::Impl : std::enable_shared_from_this<QuoteClient::Impl> {
    using Json = Protocol::Json;
    using Reply = Norv::Base::Completion<Json>;

    struct Account {
        int Mode = 0;
        std::string Name;
        std::string Currency;
        int Leverage = 0;
        bool TradeAllowed = false;
        double Balance = 0, Credit = 0, Profit = 0, Equity = 0, Margin = 0, FreeMargin = 0;
    };
    struct MirroredQuote {
        Quote Value;
        std::int64_t ReceivedAt = 0;
    };

    Impl(QuoteClient& owner, int login, std::string password, std::string host, int port,
         std::shared_ptr<Norv::Base::ITimeProvider> time, std::shared_ptr<Norv::Base::ILogger> logger);
    ~Impl();

    void Connect();
    void Disconnect();
    // Sends one request and waits for its reply's result; throws the server's refusal.
    Json Request(const std::string& op, Json arguments, int timeoutMs, bool requireLogin = true);
    // Request in its two halves, so that several requests can be on the wire at once. Every
    // request that was sent must be awaited: that also forgets it.
    struct Sent {
        int Id = 0;
        // Shared ownership keeps the reply valid for the waiting caller even after its entry
        // leaves Pending.
        std::shared_ptr<Reply> Answer;
        std::string Op;
        int TimeoutMs = 0;
    };
    Sent Send(const std::string& op, Json arguments, int timeoutMs, bool requireLogin = true);
    Json Await(const Sent& sent);
    void RequireConnected() const;

    // Taking the shared_ptr by value gives the loop its own hold on the socket, which stays alive
    // even if the Socket member is reset or replaced meanwhile.
    void ReaderLoop(std::shared_ptr<FrameSocket> socket);
    void Handle(const Json& message);
    void LinkLost(const std::string& why, ServerErrorCode code);
    void KeepAliveTick();
    void FailPending(const std::exception_ptr& failure);
    void ApplyAccount(const Json& account);
    void Post(std::function<void()> work);
    void EventLoop();

    std::uint64_t AddProgressSink(std::function<void(const OrderProgressEventArgs&)> sink);
    void RemoveProgressSink(std::uint64_t id);

    // A plain reference does not extend the owner's life, so work that keeps this object alive
    // must not touch Owner once the client is gone.
    QuoteClient& Owner;
    const int Login;
    const std::string Password;
    const std::string HostName;
    const int PortNumber;
    std::shared_ptr<Norv::Base::ITimeProvider> Time;
    std::shared_ptr<Norv::Base::ILogger> Log;
    std::atomic<int> ConnectTimeoutMs{15000};
    std::atomic<int> TimeoutMs{15000};

    std::mutex ConnectMutex;  // one Connect/Disconnect at a time
    std::mutex LinkMutex;
    std::shared_ptr<FrameSocket> Socket;
    // A std::thread that is still joinable must be joined or detached before it is destroyed or
    // assigned over, otherwise the process terminates.
    std::thread Reader;
    std::unique_ptr<Norv::Base::ITimer> KeepAlive;
    std::map<int, std::shared_ptr<Reply>> Pending;
    std::shared_ptr<Reply> Hello;
    int NextId = 0;
    bool UserDisconnect = false;
    std::exception_ptr LinkFailure;  // set once the current link died; later requests fail with it
    std::atomic<bool> IsConnected{false};
    std::atomic<std::int64_t> LastReceived{0};

    mutable std::mutex StateMutex;
    Account AccountState;
    std::vector<SymbolInfo> SymbolList;
    std::vector<ConGroupSec> Group;
    // The transparent comparator std::less<> allows lookups by string_view or literal without
    // building a temporary std::string.
    std::map<std::string, MirroredQuote, std::less<>> Quotes;

    std::mutex EventMutex;
    std::condition_variable EventChanged;
    std::deque<std::function<void()>> EventQueue;
    // Not atomic, so change it under EventMutex and then notify EventChanged; otherwise a waiting
    // thread could miss the change and sleep on.
    bool StopEvents = false;
    std::thread EventThread;

    std::mutex ProgressMutex;
    std::uint64_t NextSink = 0;
    // Keyed by number because std::function objects cannot be compared, so a sink can only be
    // found again for removal through its id.
    std::map<std::uint64_t, std::function<void(const OrderProgressEventArgs&)>> ProgressSinks;
};

} // namespace VorerevAPI::MT4Server
