#include "Norv/TradeServerSim/TradeServer.h"

#include "VorerevAPI/MT4Server/FrameSocket.h"
#include "VorerevAPI/MT4Server/Op.h"
#include "VorerevAPI/MT4Server/ProfitMath.h"
#include "VorerevAPI/MT4Server/ProgressType.h"
#include "VorerevAPI/MT4Server/ServerErrorCode.h"
#include "VorerevAPI/MT4Server/ServerException.h"
#include "VorerevAPI/MT4Server/UpdateAction.h"

#include "Norv/Base/NullLogger.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/Text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace Norv::TradeServerSim {

using Base::Decimal;
using Base::Instant;
using Base::TimeSpan;
using VorerevAPI::MT4Server::FrameSocket;
using VorerevAPI::MT4Server::Op;
using VorerevAPI::MT4Server::ProfitMath;
using VorerevAPI::MT4Server::ProgressType;
using VorerevAPI::MT4Server::ServerErrorCode;
using VorerevAPI::MT4Server::UpdateAction;
using Json = VorerevAPI::MT4Server::Protocol::Json;
namespace Protocol = VorerevAPI::MT4Server::Protocol;

namespace {

constexpr std::size_t MaxQueuedFrames = 10000;

// An expected refusal of a request: becomes an error reply.
struct Refusal {
    ServerErrorCode Code;
    std::string Message;
};

int Hundredths(const Decimal& lots) { return static_cast<int>((lots * Decimal(100)).ToInt64()); }

bool IsWhole(const Decimal& value) { return Decimal::Truncate(value) == value; }

} // namespace

struct OrderRec {
    int Ticket = 0;
    int Login = 0;
    Op Type = Op::Buy;
    std::string Symbol;
    Decimal Lots, OpenPrice, ClosePrice, StopLoss, TakeProfit, Swap, Commission, Profit;
    Instant OpenTime, CloseTime, Expiration;
    std::string Comment;
    int Magic = 0;
};

struct SymbolRec {
    SymbolConfig Config;
    Decimal Point;
    Decimal Bid, Ask;
    Instant Time;
    bool ForcedClosed = false;
};

struct AccountRec {
    AccountConfig Config;
    Decimal Balance, Credit;
    const GroupConfig* Group = nullptr;
};

// One accepted socket with its reader and writer threads.
struct Connection {
    std::shared_ptr<FrameSocket> Socket;
    bool IsControl = false;
    std::thread Reader, Writer;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<std::string> Out;
    bool Closing = false;
    std::atomic<bool> ReaderDone{false};
    std::atomic<bool> WriterDone{false};
    // Session state, guarded by the server's mutex.
    std::string Nonce;
    int PendingLogin = 0;
    std::vector<std::uint8_t> Salt;
    bool Authed = false;
    int Login = 0;
    int Mode = 0;
    std::set<std::string, std::less<>> Subscriptions;

    // The threads hold the connection; when the last holder is one of them, it may not join itself.
    ~Connection() {
        if (Reader.joinable()) Reader.detach();
        if (Writer.joinable()) Writer.detach();
    }

    void Enqueue(std::string frame) {
        {
            std::lock_guard guard(Mutex);
            if (Closing) {
                return;
            }
            if (Out.size() >= MaxQueuedFrames) {
                // A peer that stopped reading is cut off rather than buffered without bound.
                Closing = true;
                Socket->Shutdown();
            } else {
                Out.push_back(std::move(frame));
            }
        }
        Changed.notify_one();
    }
    // Queued frames still go out; then the writer ends the link.
    void Close() {
        {
            std::lock_guard guard(Mutex);
            Closing = true;
        }
        Changed.notify_one();
    }
    void WriterLoop() {
        std::unique_lock lock(Mutex);
        for (;;) {
            Changed.wait(lock, [&] { return Closing || !Out.empty(); });
            if (Out.empty()) {
                break;
            }
            std::string frame = std::move(Out.front());
            Out.pop_front();
            lock.unlock();
            try {
                Socket->SendRaw(frame);
            } catch (const std::exception&) {
                lock.lock();
                Closing = true;
                break;
            }
            lock.lock();
        }
        lock.unlock();
        Socket->Shutdown();
        WriterDone = true;
    }
};

struct TradeServer::Impl : std::enable_shared_from_this<TradeServer::Impl> {
    Impl(ServerConfig config, std::shared_ptr<Base::ITimeProvider> time, std::shared_ptr<Base::ILogger> logger)
        : Config(std::move(config)), Time(std::move(time)), Log(std::move(logger)), Random(Config.Quotes.Seed),
          NextTicket(Config.FirstTicket) {
        for (const auto& symbol : Config.Symbols) {
            SymbolRec rec;
            rec.Config = symbol;
            rec.Point = symbol.EffectivePoint();
            rec.Bid = symbol.InitialBid + rec.Point * Decimal(Config.Quotes.PriceOffsetPoints);
            rec.Ask = rec.Bid + rec.Point * Decimal(symbol.SpreadPoints);
            rec.Time = Time->GetUtcNow();
            Symbols.emplace(symbol.Name, std::move(rec));
        }
        for (const auto& account : Config.Accounts) {
            AccountRec rec;
            rec.Config = account;
            rec.Balance = account.Balance;
            rec.Credit = account.Credit;
            for (const auto& group : Config.Groups) {
                if (group.Name == account.Group) {
                    rec.Group = &group;
                }
            }
            Accounts.emplace(account.Login, std::move(rec));
        }
        LastRolloverDay = DayNumber(Time->GetUtcNow());
        LoadBook();
    }

    // ---- the book on disk ----

    // A book written by an earlier run of this server: balances, open orders and the next ticket.
    void LoadBook() {
        if (Config.StateFile.empty() || !std::filesystem::exists(Config.StateFile)) {
            return;
        }
        std::ifstream file(Config.StateFile, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (!file) {
            throw Base::IOException("Cannot read the trade server's state file '" + Config.StateFile + "'.");
        }
        try {
            const Json root = Protocol::ParseBody(text.str());
            NextTicket = std::max(NextTicket, Protocol::ReadInt(root, "nextTicket"));
            for (const auto& entry : Protocol::Member(root, "accounts")) {
                auto it = Accounts.find(Protocol::ReadInt(entry, "login"));
                if (it == Accounts.end()) {
                    continue;  // an account no longer configured keeps nothing
                }
                it->second.Balance = Protocol::ReadDecimal(Protocol::Member(entry, "balance"));
                it->second.Credit = Protocol::ReadDecimal(Protocol::Member(entry, "credit"));
            }
            const auto readOrder = [&](const Json& entry) {
                OrderRec order;
                order.Ticket = Protocol::ReadInt(entry, "ticket");
                order.Login = Protocol::ReadInt(entry, "login");
                const auto type = VorerevAPI::MT4Server::OpFromCode(Protocol::ReadInt(entry, "type"));
                order.Symbol = Protocol::ReadString(entry, "symbol");
                if (!type || !Accounts.contains(order.Login) || !Symbols.contains(order.Symbol)) {
                    throw Base::FormatException("order " + std::to_string(order.Ticket) +
                                                " names an unknown type, account or symbol");
                }
                order.Type = *type;
                order.Lots = Protocol::ReadDecimal(Protocol::Member(entry, "lots"));
                order.OpenPrice = Protocol::ReadDecimal(Protocol::Member(entry, "openPrice"));
                order.OpenTime = Protocol::ReadTime(Protocol::Member(entry, "openTime"));
                order.StopLoss = Protocol::ReadDecimal(Protocol::Member(entry, "sl"));
                order.TakeProfit = Protocol::ReadDecimal(Protocol::Member(entry, "tp"));
                order.Swap = Protocol::ReadDecimal(Protocol::Member(entry, "swap"));
                order.Commission = Protocol::ReadDecimal(Protocol::Member(entry, "commission"));
                order.Comment = Protocol::ReadString(entry, "comment");
                order.Magic = Protocol::ReadInt(entry, "magic");
                order.Expiration = Protocol::ReadTime(Protocol::Member(entry, "expiration"));
                NextTicket = std::max(NextTicket, order.Ticket + 1);
                return order;
            };
            for (const auto& entry : Protocol::Member(root, "orders")) {
                OrderRec order = readOrder(entry);
                if (!VorerevAPI::MT4Server::IsPending(order.Type)) {
                    const auto& symbol = Symbols.at(order.Symbol);
                    order.Profit = ProfitOf(order, order.Lots, VorerevAPI::MT4Server::IsBuy(order.Type) ? symbol.Bid : symbol.Ask);
                }
                Orders[order.Ticket] = std::move(order);
            }
            // The account history, as a real server keeps it across its restarts (a file written
            // before there was one has none).
            if (root.contains("closed")) {
                for (const auto& entry : Protocol::Member(root, "closed")) {
                    OrderRec part = readOrder(entry);
                    part.ClosePrice = Protocol::ReadDecimal(Protocol::Member(entry, "closePrice"));
                    part.CloseTime = Protocol::ReadTime(Protocol::Member(entry, "closeTime"));
                    part.Profit = Protocol::ReadDecimal(Protocol::Member(entry, "profit"));
                    Closed.push_back(std::move(part));
                }
            }
        } catch (const Base::FormatException& ex) {
            throw Base::FormatException("Trade server state file '" + Config.StateFile + "': " + ex.what());
        } catch (const std::exception& ex) {
            throw Base::FormatException("Trade server state file '" + Config.StateFile + "' is malformed: " + ex.what());
        }
    }

    // Call with Mutex held after every change of the book. Written whole to a temporary file that then
    // replaces the old one, so a server killed at any moment leaves one complete book or the other.
    void SaveBook() {
        if (Config.StateFile.empty()) {
            return;
        }
        Json accounts = Json::array();
        for (const auto& [login, account] : Accounts) {
            accounts.push_back(Json{{"login", login}, {"balance", account.Balance.ToString()},
                                    {"credit", account.Credit.ToString()}});
        }
        Json orders = Json::array();
        for (const auto& [ticket, order] : Orders) {
            Json entry = OrderJson(order);
            entry["login"] = order.Login;
            orders.push_back(std::move(entry));
        }
        Json closed = Json::array();
        for (const auto& part : Closed) {
            Json entry = OrderJson(part);
            entry["login"] = part.Login;
            closed.push_back(std::move(entry));
        }
        const Json root{{"nextTicket", NextTicket},
                        {"accounts", std::move(accounts)},
                        {"orders", std::move(orders)},
                        {"closed", std::move(closed)}};
        const std::string temporary = Config.StateFile + ".tmp";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file << root.dump(2);
            file.close();
            if (!file) {
                Log->LogError("Trade server cannot write its state file {Path}.", temporary);
                return;
            }
        }
        std::error_code error;
        std::filesystem::rename(temporary, Config.StateFile, error);
        if (error) {
            Log->LogError("Trade server cannot replace its state file {Path}: {Reason}", Config.StateFile, error.message());
        }
    }

    static std::int64_t DayNumber(const Instant& at) { return at.UtcTicks() / TimeSpan::TicksPerDay; }

    // ---- sockets ----

    int Listen(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            throw Base::IOException("Cannot create a socket.");
        }
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 64) != 0) {
            ::close(fd);
            throw Base::IOException("Cannot listen on 127.0.0.1:" + std::to_string(port) + ".");
        }
        return fd;
    }

    static int BoundPort(int fd) {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    void Start() {
        std::lock_guard guard(Mutex);
        if (Running) {
            throw Base::InvalidOperationException("The trade server is already running.");
        }
        ListenFd = Listen(Config.Port);
        PortNumber = BoundPort(ListenFd);
        if (Config.ControlPort >= 0) {
            ControlFd = Listen(Config.ControlPort);
            ControlPortNumber = BoundPort(ControlFd);
        }
        if (::pipe2(WakePipe, O_CLOEXEC) != 0) {
            throw Base::IOException("Cannot create a pipe.");
        }
        Running = true;
        AcceptThread = std::thread([this] { AcceptLoop(); });
        if (Config.Quotes.Interval > TimeSpan::Zero()) {
            std::weak_ptr<Impl> weak = weak_from_this();
            FeedTimer = Time->CreateTimer(
                [weak] {
                    if (auto self = weak.lock()) {
                        self->StepQuotes();
                    }
                },
                Config.Quotes.Interval, Config.Quotes.Interval);
        }
    }

    void Stop() {
        std::unique_ptr<Base::ITimer> feed;
        std::vector<std::unique_ptr<Base::ITimer>> timers;
        std::vector<std::shared_ptr<Connection>> connections;
        {
            std::lock_guard guard(Mutex);
            if (!Running) {
                return;
            }
            Running = false;
            feed = std::move(FeedTimer);
            timers.swap(Timers);
        }
        if (feed) {
            feed->Dispose();
        }
        for (auto& timer : timers) {
            timer->Dispose();
        }
        const char wake = 'x';
        [[maybe_unused]] auto written = ::write(WakePipe[1], &wake, 1);
        if (AcceptThread.joinable()) {
            AcceptThread.join();
        }
        // Taken only now: a connection accepted while stopping must be joined too.
        {
            std::lock_guard guard(Mutex);
            connections = Connections;
        }
        for (auto& connection : connections) {
            connection->Close();
            connection->Socket->Shutdown();
        }
        for (auto& connection : connections) {
            if (connection->Reader.joinable()) connection->Reader.join();
            if (connection->Writer.joinable()) connection->Writer.join();
        }
        std::lock_guard guard(Mutex);
        Connections.clear();
        ::close(ListenFd);
        if (ControlFd >= 0) {
            ::close(ControlFd);
        }
        ::close(WakePipe[0]);
        ::close(WakePipe[1]);
        ListenFd = ControlFd = -1;
    }

    void AcceptLoop() {
        for (;;) {
            pollfd fds[3] = {{WakePipe[0], POLLIN, 0}, {ListenFd, POLLIN, 0}, {ControlFd, POLLIN, 0}};
            const int count = ControlFd >= 0 ? 3 : 2;
            if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds[0].revents != 0) {
                return;
            }
            for (int i = 1; i < count; ++i) {
                if ((fds[i].revents & POLLIN) == 0) {
                    continue;
                }
                const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    Accept(fd, i == 2);
                }
            }
        }
    }

    void Accept(int fd, bool control) {
        // A reply often follows a progress frame at once; held back for the first one's
        // acknowledgement, it would reach the client only when its delayed ACK fires (40 ms).
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        auto connection = std::make_shared<Connection>();
        connection->Socket = std::make_shared<FrameSocket>(fd);
        connection->IsControl = control;
        std::lock_guard guard(Mutex);
        // Collect connections that have finished.
        std::erase_if(Connections, [](const std::shared_ptr<Connection>& c) {
            if (c->ReaderDone && c->WriterDone) {
                c->Reader.join();
                c->Writer.join();
                return true;
            }
            return false;
        });
        ++Accepted;
        Connections.push_back(connection);
        connection->Writer = std::thread([connection] { connection->WriterLoop(); });
        if (!control) {
            connection->Nonce = Protocol::ToHex(Protocol::RandomBytes(32));
            Send(*connection, Json{{"type", "hello"}, {"protocol", std::string(Protocol::Name)},
                                   {"version", Protocol::Version}, {"nonce", connection->Nonce}});
        }
        connection->Reader = std::thread([self = shared_from_this(), connection] { self->ReaderLoop(connection); });
    }

    void ReaderLoop(const std::shared_ptr<Connection>& connection) {
        try {
            while (auto message = connection->Socket->Receive()) {
                if (!HandleFrame(connection, *message)) {
                    break;
                }
            }
        } catch (const std::exception& ex) {
            Log->LogDebug("Trade server closes a connection: {Reason}", std::string(ex.what()));
        }
        {
            std::lock_guard guard(Mutex);
            connection->Authed = false;
            connection->Subscriptions.clear();
        }
        connection->Close();
        {
            std::lock_guard guard(Mutex);
            connection->ReaderDone = true;
        }
        ConnectionsChanged.notify_all();
    }

    // ---- output (call with Mutex held) ----

    void Send(Connection& connection, const Json& message) {
        if (Silent || (connection.Authed && BlackHoles.contains(connection.Login))) {
            return;
        }
        connection.Enqueue(Protocol::EncodeFrame(message));
    }

    void Reply(Connection& connection, int id, Json result) {
        Send(connection, Json{{"type", "reply"}, {"id", id}, {"ok", true}, {"result", std::move(result)}});
    }

    void ReplyError(Connection& connection, int id, const Refusal& refusal) {
        Send(connection, Json{{"type", "reply"}, {"id", id}, {"ok", false},
                              {"error", {{"code", static_cast<int>(refusal.Code)}, {"message", refusal.Message}}}});
    }

    template<class F>
    void ForLogin(int login, F&& f) {
        for (auto& connection : Connections) {
            if (!connection->IsControl && connection->Authed && connection->Login == login) {
                f(*connection);
            }
        }
    }

    void PushAccount(AccountRec& account) {
        const Json message{{"type", "account"}, {"account", AccountJson(account)}};
        ForLogin(account.Config.Login, [&](Connection& c) { Send(c, message); });
    }

    void PushOrder(const OrderRec& order, UpdateAction action) {
        const Json message{{"type", "order"}, {"action", static_cast<int>(action)}, {"order", OrderJson(order)}};
        ForLogin(order.Login, [&](Connection& c) {
            Send(c, message);
            if (DuplicateEvents) {
                Send(c, message);
            }
        });
    }

    // ---- records ----

    Json OrderJson(const OrderRec& order) const {
        return Json{{"ticket", order.Ticket},
                    {"type", static_cast<int>(order.Type)},
                    {"symbol", order.Symbol},
                    {"lots", order.Lots.ToString()},
                    {"openPrice", order.OpenPrice.ToString()},
                    {"openTime", Protocol::TimeValue(order.OpenTime)},
                    {"closePrice", order.ClosePrice.ToString()},
                    {"closeTime", Protocol::TimeValue(order.CloseTime)},
                    {"sl", order.StopLoss.ToString()},
                    {"tp", order.TakeProfit.ToString()},
                    {"swap", order.Swap.ToString()},
                    {"commission", order.Commission.ToString()},
                    {"profit", order.Profit.ToString()},
                    {"comment", order.Comment},
                    {"magic", order.Magic},
                    {"expiration", Protocol::TimeValue(order.Expiration)}};
    }

    Json SymbolJson(const SymbolRec& symbol) const {
        const auto& c = symbol.Config;
        Json info{{"name", c.Name},
                  {"marginCurrency", c.MarginCurrency},
                  {"profitCurrency", c.ProfitCurrency},
                  {"point", symbol.Point.ToString()},
                  {"contractSize", c.ContractSize.ToString()},
                  {"stopsLevel", c.StopsLevel},
                  {"digits", c.Digits},
                  {"freezeLevel", c.FreezeLevel}};
        info.update(c.InfoOverrides);
        if (c.HasEx) {
            Json ex{{"name", c.Name},
                    {"digits", c.Digits},
                    {"point", symbol.Point.ToString()},
                    {"contractSize", c.ContractSize.ToString()},
                    {"marginFigure", c.MarginFigure.ToString()},
                    {"tradeMode", c.TradeMode},
                    {"stopsLevel", c.StopsLevel},
                    {"freezeLevel", c.FreezeLevel},
                    {"securityIndex", c.SecurityIndex}};
            ex.update(c.ExOverrides);
            info["ex"] = std::move(ex);
        }
        return info;
    }

    struct Figures {
        Decimal Profit, Equity, Margin, FreeMargin;
    };

    Figures FiguresOf(const AccountRec& account) const {
        Figures f;
        for (const auto& [ticket, order] : Orders) {
            if (order.Login != account.Config.Login || VorerevAPI::MT4Server::IsPending(order.Type)) {
                continue;
            }
            f.Profit += order.Profit + order.Swap + order.Commission;
            f.Margin += MarginFor(account, order.Symbol, order.Lots, order.OpenPrice).value_or(Decimal());
        }
        f.Equity = account.Balance + account.Credit + f.Profit;
        f.FreeMargin = f.Equity - f.Margin;
        return f;
    }

    Json AccountJson(const AccountRec& account) const {
        const Figures f = FiguresOf(account);
        return Json{{"login", account.Config.Login},
                    {"name", account.Config.Name},
                    {"currency", account.Config.Currency},
                    {"leverage", account.Config.Leverage},
                    {"tradeAllowed", account.Config.TradeAllowed},
                    {"balance", account.Balance.ToString()},
                    {"credit", account.Credit.ToString()},
                    {"profit", f.Profit.ToString()},
                    {"equity", f.Equity.ToString()},
                    {"margin", f.Margin.ToString()},
                    {"freeMargin", f.FreeMargin.ToString()}};
    }

    // ---- market rules ----

    ProfitMath::BidLookup BidOf() const {
        return [this](std::string_view name) -> std::optional<Decimal> {
            auto it = Symbols.find(std::string(name));
            if (it == Symbols.end()) {
                return std::nullopt;
            }
            return it->second.Bid;
        };
    }

    std::optional<Decimal> MarginFor(const AccountRec& account, const std::string& name, const Decimal& lots,
                                     const Decimal& price) const {
        auto it = Symbols.find(name);
        if (it == Symbols.end()) {
            return std::nullopt;
        }
        const auto& c = it->second.Config;
        Decimal inMarginCurrency;
        if (c.MarginFigure > Decimal()) {
            inMarginCurrency = lots * c.MarginFigure;
        } else {
            const bool quoted = c.MarginCurrency.empty() || Base::EqualsIgnoreCase(c.MarginCurrency, c.ProfitCurrency);
            inMarginCurrency = lots * c.ContractSize * (quoted ? price : Decimal(1)) / Decimal(account.Config.Leverage);
        }
        const std::string& currency = c.MarginCurrency.empty() ? c.ProfitCurrency : c.MarginCurrency;
        auto converted = ProfitMath::ToAccount(inMarginCurrency, currency, account.Config.Currency, BidOf());
        return ProfitMath::Cents(converted.value_or(inMarginCurrency));
    }

    Decimal ProfitOf(const OrderRec& order, const Decimal& lots, const Decimal& closePrice) const {
        const auto& symbol = Symbols.at(order.Symbol);
        const auto& account = Accounts.at(order.Login);
        const Decimal raw = ProfitMath::Raw(order.OpenPrice, closePrice, lots, symbol.Config.ContractSize,
                                            VorerevAPI::MT4Server::IsBuy(order.Type));
        return ProfitMath::Cents(
            ProfitMath::ToAccount(raw, symbol.Config.ProfitCurrency, account.Config.Currency, BidOf()).value_or(raw));
    }

    bool IsOpen(const SymbolRec& symbol) const {
        if (AllClosed || symbol.ForcedClosed) {
            return false;
        }
        if (symbol.Config.Sessions.empty()) {
            return true;
        }
        const Instant now = Time->GetUtcNow();
        const TimeSpan time = now.TimeOfDay();
        for (const auto& window : symbol.Config.Sessions) {
            if (window.Day == now.DayOfWeek() && time >= window.From && time < window.To) {
                return true;
            }
        }
        return false;
    }

    // Whether the next request of op loses its answer; its value says whether the link goes too.
    std::optional<bool> TakeLostReply(const std::string& op) {
        auto it = LostReplies.find(op);
        if (it == LostReplies.end() || it->second.empty()) {
            return std::nullopt;
        }
        const bool dropLink = it->second.front();
        it->second.pop_front();
        return dropLink;
    }

    // A trade request carried out whose reply and progress never leave; the pushes of the book's
    // change still go out. Called with Mutex held.
    void CarryOutUnanswered(Connection& c, const std::string& op, const Json& message, bool dropLink) {
        try {
            if (op == "send") {
                ExecuteSend(c.Login, c.Mode, message);
            } else if (op == "close") {
                ExecuteClose(c.Login, c.Mode, message);
            } else {
                ExecuteModify(c.Login, c.Mode, message);
            }
        } catch (const Refusal&) {
            // Its answer is lost all the same.
        }
        Log->LogDebug("Trade server carried out a {Op} of account {Login} and lost its reply.", op, c.Login);
        if (dropLink) {
            c.Socket->Shutdown();
        }
    }

    std::optional<Refusal> TakeScripted(const std::string& op) {
        auto it = Rejects.find(op);
        if (it == Rejects.end() || it->second.empty()) {
            return std::nullopt;
        }
        Refusal refusal = it->second.front();
        it->second.pop_front();
        return refusal;
    }

    bool Draw(double probability) {
        if (probability <= 0) {
            return false;
        }
        return std::uniform_real_distribution<double>(0.0, 1.0)(Random) < probability;
    }

    SymbolRec& RequireSymbol(const std::string& name) {
        auto it = Symbols.find(name);
        if (it == Symbols.end()) {
            throw Refusal{ServerErrorCode::UnknownSymbol, "Unknown symbol."};
        }
        return it->second;
    }

    void CheckTradable(const AccountRec& account, const SymbolRec& symbol, int mode, bool closing) {
        if (mode == 1) {
            throw Refusal{ServerErrorCode::TradeDisabled, "Trade is disabled for an investor login."};
        }
        if (!account.Config.TradeAllowed) {
            throw Refusal{ServerErrorCode::TradeDisabled, "Trade is disabled."};
        }
        if (account.Group) {
            const auto index = static_cast<std::size_t>(symbol.Config.SecurityIndex);
            if (index < account.Group->Securities.size()) {
                const auto& sec = account.Group->Securities[index];
                if (sec.Show == 0 || sec.Trade == 0) {
                    throw Refusal{ServerErrorCode::TradeDisabled, "Trade is disabled for this symbol."};
                }
            }
        }
        if (!IsOpen(symbol)) {
            throw Refusal{ServerErrorCode::MarketClosed, "Market is closed"};
        }
        if (symbol.Config.TradeMode == 0 || (!closing && symbol.Config.TradeMode == 1)) {
            throw Refusal{ServerErrorCode::TradeDisabled, "Trade is disabled for this symbol."};
        }
    }

    void CheckVolume(const AccountRec& account, const SymbolRec& symbol, const Decimal& lots) {
        const Decimal hundredths = lots * Decimal(100);
        if (lots <= Decimal() || !IsWhole(hundredths)) {
            throw Refusal{ServerErrorCode::InvalidVolume, "Invalid volume."};
        }
        if (account.Group) {
            const auto index = static_cast<std::size_t>(symbol.Config.SecurityIndex);
            if (index < account.Group->Securities.size()) {
                const auto& sec = account.Group->Securities[index];
                const int h = Hundredths(lots);
                if (h < sec.LotMin || h > sec.LotMax || (sec.LotStep > 0 && h % sec.LotStep != 0)) {
                    throw Refusal{ServerErrorCode::InvalidVolume, "Invalid volume."};
                }
            }
        }
    }

    // Stops relative to the price the position would close at.
    void CheckStops(const SymbolRec& symbol, bool buy, const Decimal& reference, const Decimal& sl, const Decimal& tp) {
        const Decimal distance = symbol.Point * Decimal(symbol.Config.StopsLevel);
        const bool badSl = sl > Decimal() && (buy ? sl > reference - distance : sl < reference + distance);
        const bool badTp = tp > Decimal() && (buy ? tp < reference + distance : tp > reference - distance);
        if (badSl || badTp) {
            throw Refusal{ServerErrorCode::InvalidStops, "Invalid stops."};
        }
    }

    Decimal Round(const SymbolRec& symbol, const Decimal& price) const {
        return Decimal::Round(price, symbol.Config.Digits, Base::MidpointRounding::AwayFromZero);
    }

    Decimal Filled(const SymbolRec& symbol, bool buy, const Decimal& requested, int allowedSlippage, bool opening) {
        if (Draw(Config.Execution.RequoteProbability)) {
            throw Refusal{ServerErrorCode::Requote, "Requote"};
        }
        const bool payAsk = opening == buy;
        const Decimal slip = symbol.Point * Decimal(Config.Execution.SlippagePoints);
        const Decimal market = payAsk ? symbol.Ask + slip : symbol.Bid - slip;
        if (Decimal::Abs(market - requested) > symbol.Point * Decimal(std::max(allowedSlippage, 0))) {
            throw Refusal{ServerErrorCode::Requote, "Requote"};
        }
        return market;
    }

    OrderRec ExecuteSend(int login, int mode, const Json& request) {
        auto& account = Accounts.at(login);
        const std::string name = Protocol::ReadString(request, "symbol");
        auto& symbol = RequireSymbol(name);
        const auto op = VorerevAPI::MT4Server::OpFromCode(Protocol::ReadInt(request, "orderType"));
        if (!op) {
            throw Refusal{ServerErrorCode::InvalidRequest, "Invalid order type."};
        }
        const bool buy = VorerevAPI::MT4Server::IsBuy(*op);
        CheckTradable(account, symbol, mode, false);
        if ((symbol.Config.TradeMode == 3 && !buy) || (symbol.Config.TradeMode == 4 && buy)) {
            throw Refusal{ServerErrorCode::TradeDisabled, buy ? "Short only." : "Long only."};
        }
        const Decimal lots = Protocol::ReadDecimal(Protocol::Member(request, "lots"));
        CheckVolume(account, symbol, lots);
        if (Draw(Config.Execution.RejectProbability)) {
            throw Refusal{ServerErrorCode::Common, Config.Execution.RejectText};
        }
        const Decimal requested = Round(symbol, Protocol::ReadDecimal(Protocol::Member(request, "price")));
        const Decimal sl = Round(symbol, Protocol::ReadDecimal(Protocol::Member(request, "sl")));
        const Decimal tp = Round(symbol, Protocol::ReadDecimal(Protocol::Member(request, "tp")));
        const Decimal distance = symbol.Point * Decimal(symbol.Config.StopsLevel);

        OrderRec order;
        order.Login = login;
        order.Type = *op;
        order.Symbol = name;
        order.Lots = lots;
        order.StopLoss = sl;
        order.TakeProfit = tp;
        order.Comment = Protocol::ReadString(request, "comment");
        order.Magic = Protocol::ReadInt(request, "magic");
        order.Expiration = Protocol::ReadTime(Protocol::Member(request, "expiration"));
        order.OpenTime = Stamp();
        if (VorerevAPI::MT4Server::IsPending(*op)) {
            bool valid = false;
            switch (*op) {
            case Op::BuyLimit: valid = requested <= symbol.Ask - distance; break;
            case Op::SellLimit: valid = requested >= symbol.Bid + distance; break;
            case Op::BuyStop: valid = requested >= symbol.Ask + distance; break;
            case Op::SellStop: valid = requested <= symbol.Bid - distance; break;
            default: break;
            }
            if (!valid || requested <= Decimal()) {
                throw Refusal{ServerErrorCode::InvalidPrice, "Invalid price."};
            }
            CheckStops(symbol, buy, requested, sl, tp);
            order.OpenPrice = requested;
        } else {
            order.OpenPrice = Filled(symbol, buy, requested, Protocol::ReadInt(request, "slippage"), true);
            CheckStops(symbol, buy, buy ? symbol.Bid : symbol.Ask, sl, tp);
            const Decimal needed = MarginFor(account, name, lots, order.OpenPrice).value_or(Decimal());
            if (FiguresOf(account).FreeMargin - needed < Decimal()) {
                throw Refusal{ServerErrorCode::NotEnoughMoney, "Not enough money."};
            }
            order.Commission = -ProfitMath::Cents(symbol.Config.CommissionPerLot * lots);
            order.Profit = ProfitOf(order, lots, buy ? symbol.Bid : symbol.Ask);
        }
        order.Ticket = NextTicket++;
        Orders.emplace(order.Ticket, order);
        SaveBook();
        PushOrder(order, VorerevAPI::MT4Server::IsPending(*op) ? UpdateAction::PendingOpen : UpdateAction::PositionOpen);
        PushAccount(account);
        return order;
    }

    // Closes lots of a position at price; returns the closed part. The ticket stays open with the rest.
    OrderRec ClosePart(int ticket, const Decimal& lots, const Decimal& price, const std::string& tag) {
        OrderRec& order = Orders.at(ticket);
        auto& account = Accounts.at(order.Login);
        OrderRec part = order;
        const bool full = lots >= order.Lots;
        part.Lots = full ? order.Lots : lots;
        part.Swap = full ? order.Swap : ProfitMath::Cents(order.Swap * lots / order.Lots);
        part.Commission = full ? order.Commission : ProfitMath::Cents(order.Commission * lots / order.Lots);
        part.Profit = ProfitOf(order, part.Lots, price);
        part.ClosePrice = price;
        part.CloseTime = Stamp();
        if (!tag.empty()) {
            part.Comment = order.Comment.empty() ? tag : order.Comment + " " + tag;
        }
        account.Balance += part.Profit + part.Swap + part.Commission;
        Closed.push_back(part);
        if (full) {
            Orders.erase(ticket);
            SaveBook();
            PushOrder(part, UpdateAction::PositionClose);
        } else {
            order.Lots -= part.Lots;
            order.Swap -= part.Swap;
            order.Commission -= part.Commission;
            const auto& symbol = Symbols.at(order.Symbol);
            order.Profit = ProfitOf(order, order.Lots, VorerevAPI::MT4Server::IsBuy(order.Type) ? symbol.Bid : symbol.Ask);
            SaveBook();
            PushOrder(order, UpdateAction::PositionModify);
        }
        PushAccount(account);
        return part;
    }

    // The time the server writes on an order: its host's clock, off by the offset it was given.
    Instant Stamp() const { return Time->GetUtcNow() + ClockOffset; }

    OrderRec& RequireOrder(int login, int ticket) {
        auto it = Orders.find(ticket);
        if (it == Orders.end() || it->second.Login != login) {
            throw Refusal{ServerErrorCode::OrderNotFound, "Invalid ticket."};
        }
        return it->second;
    }

    OrderRec ExecuteClose(int login, int mode, const Json& request) {
        const int ticket = Protocol::ReadInt(request, "ticket");
        OrderRec& order = RequireOrder(login, ticket);
        if (order.Symbol != Protocol::ReadString(request, "symbol")) {
            throw Refusal{ServerErrorCode::InvalidRequest, "The symbol does not match the order."};
        }
        if (VorerevAPI::MT4Server::IsPending(order.Type)) {
            throw Refusal{ServerErrorCode::InvalidRequest, "A pending order cannot be closed."};
        }
        auto& symbol = Symbols.at(order.Symbol);
        CheckTradable(Accounts.at(login), symbol, mode, true);
        Decimal lots = Protocol::ReadDecimal(Protocol::Member(request, "lots"));
        if (lots <= Decimal() || lots > order.Lots || !IsWhole(lots * Decimal(100))) {
            throw Refusal{ServerErrorCode::InvalidVolume, "Invalid volume."};
        }
        const bool buy = VorerevAPI::MT4Server::IsBuy(order.Type);
        const Decimal price = Filled(symbol, buy, Round(symbol, Protocol::ReadDecimal(Protocol::Member(request, "price"))),
                                     Protocol::ReadInt(request, "slippage"), false);
        if (PartialCloseCount > 0) {
            --PartialCloseCount;
            const Decimal part = Decimal::Truncate(lots * PartialCloseFraction * Decimal(100)) / Decimal(100);
            lots = std::max(part, Decimal::Parse("0.01"));
            // The closes of the rest that follow are refused, as by a broker whose trade context
            // stays busy after a part fill. Queued here, after the part, since a refusal queued
            // beforehand would meet this close first.
            for (int i = 0; i < RefusalsAfterPartialClose; ++i) {
                Rejects["close"].push_back(Refusal{ServerErrorCode::Common, "Trade context busy"});
            }
            RefusalsAfterPartialClose = 0;
        }
        return ClosePart(ticket, lots, price, "");
    }

    OrderRec ExecuteModify(int login, int mode, const Json& request) {
        OrderRec& order = RequireOrder(login, Protocol::ReadInt(request, "ticket"));
        auto& symbol = Symbols.at(order.Symbol);
        if (mode == 1) {
            throw Refusal{ServerErrorCode::TradeDisabled, "Trade is disabled for an investor login."};
        }
        if (!IsOpen(symbol)) {
            throw Refusal{ServerErrorCode::MarketClosed, "Market is closed"};
        }
        const bool buy = VorerevAPI::MT4Server::IsBuy(order.Type);
        const Decimal sl = Round(symbol, Protocol::ReadDecimal(Protocol::Member(request, "sl")));
        const Decimal tp = Round(symbol, Protocol::ReadDecimal(Protocol::Member(request, "tp")));
        Decimal price = order.OpenPrice;
        if (VorerevAPI::MT4Server::IsPending(order.Type)) {
            price = Round(symbol, Protocol::ReadDecimal(Protocol::Member(request, "price")));
            CheckStops(symbol, buy, price, sl, tp);
            order.OpenPrice = price;
            order.Expiration = Protocol::ReadTime(Protocol::Member(request, "expiration"));
        } else {
            CheckStops(symbol, buy, buy ? symbol.Bid : symbol.Ask, sl, tp);
        }
        order.StopLoss = sl;
        order.TakeProfit = tp;
        SaveBook();
        PushOrder(order, VorerevAPI::MT4Server::IsPending(order.Type) ? UpdateAction::PendingModify
                                                                        : UpdateAction::PositionModify);
        return order;
    }

    // ---- price changes ----

    void OnPrices(const std::vector<std::string>& changed) {
        const Instant now = Time->GetUtcNow();
        // Daily swap at the UTC date change.
        bool bookChanged = false;
        const auto day = DayNumber(now);
        if (day != LastRolloverDay) {
            LastRolloverDay = day;
            bookChanged = !Orders.empty();
            for (auto& [ticket, order] : Orders) {
                if (!VorerevAPI::MT4Server::IsPending(order.Type)) {
                    const auto& c = Symbols.at(order.Symbol).Config;
                    order.Swap += ProfitMath::Cents((VorerevAPI::MT4Server::IsBuy(order.Type) ? c.SwapLong : c.SwapShort) * order.Lots);
                }
            }
        }
        std::vector<int> tickets;
        for (const auto& [ticket, order] : Orders) {
            tickets.push_back(ticket);
        }
        for (int ticket : tickets) {
            auto it = Orders.find(ticket);
            if (it == Orders.end()) {
                continue;
            }
            OrderRec& order = it->second;
            const auto& symbol = Symbols.at(order.Symbol);
            const bool buy = VorerevAPI::MT4Server::IsBuy(order.Type);
            if (VorerevAPI::MT4Server::IsPending(order.Type)) {
                if (order.Expiration.UtcTicks() != 0 && now >= order.Expiration) {
                    OrderRec gone = order;
                    gone.Comment = gone.Comment.empty() ? "[expiration]" : gone.Comment + " [expiration]";
                    gone.CloseTime = now + ClockOffset;
                    Orders.erase(it);
                    bookChanged = true;
                    PushOrder(gone, UpdateAction::PendingDelete);
                    continue;
                }
                bool hit = false;
                switch (order.Type) {
                case Op::BuyLimit: hit = symbol.Ask <= order.OpenPrice; break;
                case Op::SellLimit: hit = symbol.Bid >= order.OpenPrice; break;
                case Op::BuyStop: hit = symbol.Ask >= order.OpenPrice; break;
                case Op::SellStop: hit = symbol.Bid <= order.OpenPrice; break;
                default: break;
                }
                if (hit) {
                    order.Type = buy ? Op::Buy : Op::Sell;
                    order.OpenTime = now + ClockOffset;
                    order.Commission = -ProfitMath::Cents(symbol.Config.CommissionPerLot * order.Lots);
                    order.Profit = ProfitOf(order, order.Lots, buy ? symbol.Bid : symbol.Ask);
                    bookChanged = true;
                    PushOrder(order, UpdateAction::PendingFill);
                }
                continue;
            }
            const Decimal closeAt = buy ? symbol.Bid : symbol.Ask;
            order.Profit = ProfitOf(order, order.Lots, closeAt);
            const bool slHit = order.StopLoss > Decimal() && (buy ? closeAt <= order.StopLoss : closeAt >= order.StopLoss);
            const bool tpHit = order.TakeProfit > Decimal() && (buy ? closeAt >= order.TakeProfit : closeAt <= order.TakeProfit);
            if (slHit) {
                ClosePart(ticket, order.Lots, closeAt, "[sl]");
            } else if (tpHit) {
                ClosePart(ticket, order.Lots, closeAt, "[tp]");
            }
        }
        if (bookChanged) {
            SaveBook();
        }
        for (auto& [login, account] : Accounts) {
            StopOut(account);
            PushAccount(account);
        }
        if (!Zombie) {
            for (const auto& name : changed) {
                const auto& symbol = Symbols.at(name);
                const Json message{{"type", "quote"}, {"symbol", name}, {"bid", symbol.Bid.ToString()},
                                   {"ask", symbol.Ask.ToString()}, {"time", Protocol::TimeValue(symbol.Time)}};
                for (auto& connection : Connections) {
                    if (connection->Authed && connection->Subscriptions.contains(name)) {
                        Send(*connection, message);
                    }
                }
            }
        }
    }

    void StopOut(AccountRec& account) {
        const Decimal level = account.Group ? account.Group->StopOutLevel : Decimal(50);
        for (;;) {
            const Figures f = FiguresOf(account);
            if (f.Margin <= Decimal() || f.Equity * Decimal(100) / f.Margin > level) {
                return;
            }
            const OrderRec* worst = nullptr;
            for (const auto& [ticket, order] : Orders) {
                if (order.Login == account.Config.Login && !VorerevAPI::MT4Server::IsPending(order.Type) &&
                    (!worst || order.Profit < worst->Profit)) {
                    worst = &order;
                }
            }
            if (!worst) {
                return;
            }
            const auto& symbol = Symbols.at(worst->Symbol);
            ClosePart(worst->Ticket, worst->Lots, VorerevAPI::MT4Server::IsBuy(worst->Type) ? symbol.Bid : symbol.Ask,
                      "[so]");
        }
    }

    void StepQuotes() {
        std::lock_guard guard(Mutex);
        if (!Running) {
            return;
        }
        std::vector<std::string> changed;
        const Instant now = Time->GetUtcNow();
        for (auto& [name, symbol] : Symbols) {
            const int limit = std::max(symbol.Config.VolatilityPoints, 0);
            const int steps = std::uniform_int_distribution<int>(-limit, limit)(Random);
            Decimal bid = symbol.Bid + symbol.Point * Decimal(steps);
            if (bid <= Decimal()) {
                bid = symbol.Point;
            }
            symbol.Bid = bid;
            symbol.Ask = bid + symbol.Point * Decimal(symbol.Config.SpreadPoints);
            symbol.Time = now + ClockOffset;
            changed.push_back(name);
        }
        OnPrices(changed);
    }

    // ---- requests ----

    // Returns false when the connection is to be closed.
    bool HandleFrame(const std::shared_ptr<Connection>& connection, const Json& message) {
        if (connection->IsControl) {
            Json reply;
            try {
                reply = Json{{"type", "reply"}, {"ok", true}, {"result", Control(message)}};
            } catch (const std::exception& ex) {
                reply = Json{{"type", "reply"}, {"ok", false},
                             {"error", {{"code", static_cast<int>(ServerErrorCode::InvalidRequest)}, {"message", ex.what()}}}};
            }
            if (auto id = message.find("id"); id != message.end()) {
                reply["id"] = *id;
            }
            connection->Enqueue(Protocol::EncodeFrame(reply));
            return true;
        }
        if (Protocol::ReadString(message, "type") != "request") {
            return true;  // clients send only requests; anything else is ignored
        }
        const int id = Protocol::ReadInt(message, "id");
        const std::string op = Protocol::ReadString(message, "op");
        std::lock_guard guard(Mutex);
        Connection& c = *connection;
        if (!c.Authed) {
            return HandleLogin(c, id, op, message);
        }
        if (BlackHoles.contains(c.Login)) {
            return true;  // lost on the way, as on a half-open link
        }
        if (op == "ping") {
            Reply(c, id, nullptr);
            return true;
        }
        if (op == "logout") {
            return false;
        }
        bool scripted = false;
        try {
            if (auto refusal = TakeScripted(op)) {
                scripted = true;
                throw *refusal;
            }
            if (auto dropLink = TakeLostReply(op)) {
                CarryOutUnanswered(c, op, message, *dropLink);
                return true;
            }
            if (op == "close" && !HeldCloses.empty()) {
                HoldClose(connection, id, message, HeldCloses.front());
                HeldCloses.pop_front();
                return true;
            }
            if (op == "subscribe" || op == "unsubscribe") {
                for (const auto& entry : Protocol::Member(message, "symbols")) {
                    if (!entry.is_string()) {
                        throw Refusal{ServerErrorCode::InvalidRequest, "Symbols must be text."};
                    }
                    const std::string name = entry.get<std::string>();
                    RequireSymbol(name);
                    if (op == "subscribe") {
                        c.Subscriptions.insert(name);
                    } else {
                        c.Subscriptions.erase(name);
                    }
                }
                Reply(c, id, nullptr);
            } else if (op == "quote") {
                auto it = Symbols.find(Protocol::ReadString(message, "symbol"));
                if (it == Symbols.end() || Zombie) {
                    Reply(c, id, nullptr);
                } else {
                    Reply(c, id, Json{{"symbol", it->first}, {"bid", it->second.Bid.ToString()},
                                      {"ask", it->second.Ask.ToString()}, {"time", Protocol::TimeValue(it->second.Time)}});
                }
            } else if (op == "orders") {
                Json list = Json::array();
                for (const auto& [ticket, order] : Orders) {
                    if (order.Login == c.Login) {
                        list.push_back(OrderJson(order));
                    }
                }
                Reply(c, id, std::move(list));
            } else if (op == "history") {
                // The account's record of one closed order: one entry per part closed, oldest first.
                const int ticket = Protocol::ReadInt(message, "ticket");
                Json list = Json::array();
                for (const auto& order : Closed) {
                    if (order.Login == c.Login && order.Ticket == ticket) {
                        list.push_back(OrderJson(order));
                    }
                }
                Reply(c, id, std::move(list));
            } else if (op == "session") {
                Reply(c, id, IsOpen(RequireSymbol(Protocol::ReadString(message, "symbol"))));
            } else if (op == "margin") {
                auto& symbol = RequireSymbol(Protocol::ReadString(message, "symbol"));
                if (!IsOpen(symbol)) {
                    throw Refusal{ServerErrorCode::MarketClosed, "Market is closed"};
                }
                const Decimal lots = Protocol::ReadDecimal(Protocol::Member(message, "lots"));
                const Decimal price = Protocol::ReadDecimal(Protocol::Member(message, "price"));
                Reply(c, id, MarginFor(Accounts.at(c.Login), symbol.Config.Name, lots, price)->ToString());
            } else if (op == "send") {
                HandleSend(connection, id, message);
            } else if (op == "close" || op == "modify") {
                const OrderRec result = op == "close" ? ExecuteClose(c.Login, c.Mode, message)
                                                      : ExecuteModify(c.Login, c.Mode, message);
                Send(c, Progress(id, op == "close" ? ProgressType::Closed : ProgressType::Modified, &result, nullptr));
                Reply(c, id, OrderJson(result));
            } else {
                throw Refusal{ServerErrorCode::InvalidRequest, "Unknown request '" + op + "'."};
            }
        } catch (const Refusal& refusal) {
            // A send reports its own progress unless the refusal came from the script.
            if (op != "send" || scripted) {
                ReportTrade(c, id, op, message, refusal);
            }
            ReplyError(c, id, refusal);
        } catch (const VorerevAPI::MT4Server::ServerException& ex) {
            // Malformed arguments of a known request: refused, the link stays.
            ReplyError(c, id, Refusal{ServerErrorCode::InvalidRequest, ex.Message()});
        }
        return true;
    }

    Json Progress(int requestId, ProgressType type, const OrderRec* order, const Refusal* error) const {
        Json message{{"type", "progress"}, {"requestId", requestId}, {"progress", static_cast<int>(type)}};
        if (order) {
            message["order"] = OrderJson(*order);
        }
        if (error) {
            message["error"] = Json{{"code", static_cast<int>(error->Code)}, {"message", error->Message}};
        }
        return message;
    }

    bool WantsProgress(const std::string& op, const Json& message) const {
        if (op == "close" || op == "modify") {
            return true;
        }
        auto flags = message.find("flags");
        return op == "send" && flags != message.end() && flags->is_number_integer() &&
               (flags->get<int>() & Protocol::SendFlagReportProgress) != 0;
    }

    // The progress push of a refused trade request; carries the order when the request named one.
    void ReportTrade(Connection& c, int id, const std::string& op, const Json& message, const Refusal& refusal) {
        if (!WantsProgress(op, message)) {
            return;
        }
        const OrderRec* order = nullptr;
        if (auto ticket = message.find("ticket"); ticket != message.end() && ticket->is_number_integer()) {
            auto it = Orders.find(ticket->get<int>());
            if (it != Orders.end() && it->second.Login == c.Login) {
                order = &it->second;
            }
        }
        Send(c, Progress(id, ProgressType::Rejected, order, &refusal));
    }

    // A close carried out and answered only after the delay, as a slow dealer's. Called with Mutex held.
    void HoldClose(const std::shared_ptr<Connection>& connection, int id, const Json& message, TimeSpan delay) {
        std::weak_ptr<Impl> weak = weak_from_this();
        Timers.push_back(Time->CreateTimer(
            [weak, connection, id, message] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                std::lock_guard guard(self->Mutex);
                if (!self->Running) {
                    return;
                }
                Connection& c = *connection;
                try {
                    const OrderRec result = self->ExecuteClose(c.Login, c.Mode, message);
                    self->Send(c, self->Progress(id, ProgressType::Closed, &result, nullptr));
                    self->Reply(c, id, self->OrderJson(result));
                } catch (const Refusal& refusal) {
                    self->ReportTrade(c, id, "close", message, refusal);
                    self->ReplyError(c, id, refusal);
                }
            },
            delay, TimeSpan::Zero()));
        Log->LogDebug("Trade server holds a close of account {Login} for {Delay}.", connection->Login, delay.ToString());
    }

    void HandleSend(const std::shared_ptr<Connection>& connection, int id, const Json& message) {
        const bool progress = WantsProgress("send", message);
        const int login = connection->Login;
        const int mode = connection->Mode;
        auto execute = [this, connection, id, message, progress, login, mode]() -> std::optional<Json> {
            // Runs with Mutex held. Returns the reply to send.
            try {
                const OrderRec order = ExecuteSend(login, mode, message);
                if (progress) {
                    Send(*connection, Progress(id, ProgressType::Opened, &order, nullptr));
                }
                return Json{{"type", "reply"}, {"id", id}, {"ok", true}, {"result", OrderJson(order)}};
            } catch (const Refusal& refusal) {
                if (progress) {
                    Send(*connection, Progress(id, ProgressType::Rejected, nullptr, &refusal));
                }
                return Json{{"type", "reply"}, {"id", id}, {"ok", false},
                            {"error", {{"code", static_cast<int>(refusal.Code)}, {"message", refusal.Message}}}};
            }
        };
        const TimeSpan executeDelay = Config.Execution.Latency + ExecuteDelay;
        const TimeSpan replyDelay = ReplyDelay;
        if (executeDelay <= TimeSpan::Zero() && replyDelay <= TimeSpan::Zero()) {
            if (auto reply = execute()) {
                Send(*connection, *reply);
            }
            return;
        }
        std::weak_ptr<Impl> weak = weak_from_this();
        auto deliver = [weak, connection](Json reply) {
            if (auto self = weak.lock()) {
                std::lock_guard guard(self->Mutex);
                if (self->Running) {
                    self->Send(*connection, reply);
                }
            }
        };
        auto afterExecution = [weak, execute, deliver, replyDelay] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            std::optional<Json> reply;
            {
                std::lock_guard guard(self->Mutex);
                if (!self->Running) {
                    return;
                }
                --self->PendingSends;
                reply = execute();
                if (replyDelay > TimeSpan::Zero()) {
                    self->Timers.push_back(self->Time->CreateTimer([deliver, r = *reply] { deliver(r); }, replyDelay,
                                                                   TimeSpan::Zero()));
                    return;
                }
            }
            deliver(*reply);
        };
        if (executeDelay <= TimeSpan::Zero()) {
            // Executed now, answered later.
            auto reply = execute();
            Timers.push_back(Time->CreateTimer([deliver, r = *reply] { deliver(r); }, replyDelay, TimeSpan::Zero()));
            return;
        }
        ++PendingSends;
        Timers.push_back(Time->CreateTimer(afterExecution, executeDelay, TimeSpan::Zero()));
        Log->LogDebug("Trade server holds a send of account {Login} for {Delay}.", login, executeDelay.ToString());
    }

    bool HandleLogin(Connection& c, int id, const std::string& op, const Json& message) {
        if (op == "login") {
            if (Protocol::ReadInt(message, "version") != Protocol::Version) {
                ReplyError(c, id, Refusal{ServerErrorCode::UnsupportedVersion, "Unsupported protocol version."});
                return false;
            }
            c.PendingLogin = Protocol::ReadInt(message, "login");
            auto it = Accounts.find(c.PendingLogin);
            // An unknown login gets a random salt, so the answer does not tell which logins exist.
            c.Salt = it != Accounts.end() ? *Protocol::FromHex(it->second.Config.Salt) : Protocol::RandomBytes(16);
            Reply(c, id, Json{{"salt", Protocol::ToHex(c.Salt)}});
            return true;
        }
        if (op == "auth" && c.PendingLogin != 0) {
            const std::string proof = Protocol::ReadString(message, "proof");
            auto it = Accounts.find(c.PendingLogin);
            int mode = -1;
            if (it != Accounts.end()) {
                const auto& account = it->second.Config;
                auto expected = [&](const std::string& keyHex) {
                    return Protocol::ComputeProof(*Protocol::FromHex(keyHex), c.PendingLogin, c.Nonce);
                };
                if (Protocol::ProofsEqual(proof, expected(account.PasswordKey))) {
                    mode = 0;
                } else if (!account.InvestorKey.empty() && Protocol::ProofsEqual(proof, expected(account.InvestorKey))) {
                    mode = 1;
                }
            }
            if (mode < 0) {
                Log->LogInformation("Trade server refused a login for account {Login}.", c.PendingLogin);
                ReplyError(c, id, Refusal{ServerErrorCode::InvalidAccount, "Invalid account."});
                return false;
            }
            Json symbols = Json::array();
            for (const auto& [name, symbol] : Symbols) {
                symbols.push_back(SymbolJson(symbol));
            }
            Json group = Json::array();
            if (it->second.Group) {
                for (const auto& sec : it->second.Group->Securities) {
                    group.push_back(Json{{"show", sec.Show}, {"trade", sec.Trade}, {"lotMin", sec.LotMin},
                                         {"lotMax", sec.LotMax}, {"lotStep", sec.LotStep}});
                }
            }
            // Answered before the session counts as logged in: a black-holed login still gets this one.
            Reply(c, id, Json{{"mode", mode}, {"account", AccountJson(it->second)}, {"symbols", std::move(symbols)},
                              {"group", std::move(group)}});
            c.Authed = true;
            c.Login = c.PendingLogin;
            c.Mode = mode;
            return true;
        }
        ReplyError(c, id, Refusal{ServerErrorCode::ProtocolError, "Log in first."});
        return false;
    }

    // ---- control ----

    Json Control(const Json& command) {
        const std::string op = Protocol::ReadString(command, "op");
        auto flag = [&] {
            const Json& on = Protocol::Member(command, "on");
            if (!on.is_boolean()) {
                throw Base::ArgumentException("'on' must be true or false", "on");
            }
            return on.get<bool>();
        };
        if (op == "drop") {
            std::optional<int> login;
            if (command.contains("login")) {
                login = Protocol::ReadInt(command, "login");
            }
            DropConnections(login);
        } else if (op == "zombie") {
            std::lock_guard guard(Mutex);
            Zombie = flag();
        } else if (op == "silent") {
            std::lock_guard guard(Mutex);
            Silent = flag();
        } else if (op == "blackhole") {
            SetBlackHole(Protocol::ReadInt(command, "login"), flag());
        } else if (op == "reject") {
            const int count = command.contains("count") ? Protocol::ReadInt(command, "count") : 1;
            RejectNext(Protocol::ReadString(command, "target"), Protocol::ReadString(command, "text"), count);
        } else if (op == "marketClosed") {
            std::optional<std::string> symbol;
            if (command.contains("symbol")) {
                symbol = Protocol::ReadString(command, "symbol");
            }
            SetMarketClosed(symbol, flag());
        } else if (op == "delaySends") {
            std::lock_guard guard(Mutex);
            ExecuteDelay = TimeSpan::FromMilliseconds(Protocol::ReadInt(command, "executeMs"));
            ReplyDelay = TimeSpan::FromMilliseconds(Protocol::ReadInt(command, "replyMs"));
        } else if (op == "loseReplies") {
            const int count = command.contains("count") ? Protocol::ReadInt(command, "count") : 1;
            const bool drop = command.contains("drop") && Protocol::Member(command, "drop").is_boolean() &&
                              Protocol::Member(command, "drop").get<bool>();
            LoseReplies(Protocol::ReadString(command, "target"), count, drop);
        } else if (op == "holdCloses") {
            const int count = command.contains("count") ? Protocol::ReadInt(command, "count") : 1;
            std::lock_guard guard(Mutex);
            for (int i = 0; i < count; ++i) {
                HeldCloses.push_back(TimeSpan::FromMilliseconds(Protocol::ReadInt(command, "ms")));
            }
        } else if (op == "partialClose") {
            const int count = command.contains("count") ? Protocol::ReadInt(command, "count") : 1;
            const int refusals = command.contains("thenRefuse") ? Protocol::ReadInt(command, "thenRefuse") : 0;
            PartialCloses(Protocol::ReadDecimal(Protocol::Member(command, "fraction")), count, refusals);
        } else if (op == "duplicateEvents") {
            std::lock_guard guard(Mutex);
            DuplicateEvents = flag();
        } else if (op == "setQuote") {
            SetQuote(Protocol::ReadString(command, "symbol"), Protocol::ReadDecimal(Protocol::Member(command, "bid")),
                     Protocol::ReadDecimal(Protocol::Member(command, "ask")));
        } else if (op == "clockOffset") {
            std::lock_guard guard(Mutex);
            ClockOffset = CheckedClockOffset(TimeSpan::FromSeconds(Protocol::ReadInt(command, "seconds")));
        } else if (op == "closed") {
            std::lock_guard guard(Mutex);
            return ClosedJson(Protocol::ReadInt(command, "login"));
        } else if (op == "step") {
            StepQuotes();
        } else if (op == "placeOrder") {
            return PlaceOrderByHand(command);
        } else if (op == "status") {
            std::lock_guard guard(Mutex);
            return Json{{"connections", LiveConnections()}, {"accepted", Accepted}, {"nextTicket", NextTicket},
                        {"pendingSends", PendingSends},
                        {"blackholes", Json(std::vector<int>(BlackHoles.begin(), BlackHoles.end()))}};
        } else {
            throw Base::ArgumentException("Unknown control command '" + op + "'.", "op");
        }
        return nullptr;
    }

    // ---- orders placed by hand ----

    // A market order of the account as its owner would place it from a terminal of their own: in
    // the same book, pushed to the account's clients like any other, answered by no client's send.
    Json PlaceOrderByHand(const Json& command) {
        const int login = Protocol::ReadInt(command, "login");
        const std::string side = Protocol::ReadString(command, "side");
        if (side != "buy" && side != "sell") {
            throw Base::ArgumentException("'side' must be \"buy\" or \"sell\"", "side");
        }
        const bool buy = side == "buy";
        std::lock_guard guard(Mutex);
        if (!Accounts.contains(login)) {
            throw Base::ArgumentException("Unknown login.", "login");
        }
        const std::string name = Protocol::ReadString(command, "symbol");
        try {
            const auto& symbol = RequireSymbol(name);
            const Json request{{"symbol", name},
                               {"orderType", static_cast<int>(buy ? Op::Buy : Op::Sell)},
                               {"lots", Protocol::Member(command, "lots")},
                               {"price", (buy ? symbol.Ask : symbol.Bid).ToString()},
                               {"slippage", Config.Execution.SlippagePoints},
                               {"sl", "0"},
                               {"tp", "0"},
                               {"comment", command.contains("comment") ? Protocol::ReadString(command, "comment") : ""},
                               {"magic", 0},
                               {"expiration", 0}};
            const OrderRec order = ExecuteSend(login, 0, request);
            return Json{{"ticket", order.Ticket}};
        } catch (const Refusal& refusal) {
            throw Base::InvalidOperationException(refusal.Message);
        }
    }

    // Up to a minute either way: a broker's clock that drifts, not one set to another day.
    static TimeSpan CheckedClockOffset(TimeSpan offset) {
        if (offset < TimeSpan::FromSeconds(-60) || offset > TimeSpan::FromSeconds(60)) {
            throw Base::ArgumentException("A clock offset is at most 60 seconds either way.", "seconds");
        }
        return offset;
    }

    // The closes of the account's orders so far, one record per part closed, oldest first.
    Json ClosedJson(int login) const {
        Json list = Json::array();
        for (const auto& order : Closed) {
            if (order.Login == login) {
                list.push_back(OrderJson(order));
            }
        }
        return list;
    }

    void DropConnections(std::optional<int> login) {
        std::lock_guard guard(Mutex);
        for (auto& connection : Connections) {
            if (!connection->IsControl && (!login || (connection->Authed && connection->Login == *login))) {
                connection->Socket->Shutdown();
            }
        }
    }

    void LoseReplies(const std::string& op, int count, bool dropLink) {
        if (op != "send" && op != "close" && op != "modify") {
            throw Base::ArgumentException("Only send, close and modify can lose their replies.", "target");
        }
        std::lock_guard guard(Mutex);
        for (int i = 0; i < count; ++i) {
            LostReplies[op].push_back(dropLink);
        }
    }

    void SetBlackHole(int login, bool on) {
        std::lock_guard guard(Mutex);
        if (on) {
            BlackHoles.insert(login);
        } else {
            BlackHoles.erase(login);
        }
    }

    void RejectNext(const std::string& op, const std::string& text, int count) {
        std::lock_guard guard(Mutex);
        const bool closed = Base::StartsWithIgnoreCase(text, "Market is closed") ||
                            Base::ToLowerAscii(text).find("market is closed") != std::string::npos;
        for (int i = 0; i < count; ++i) {
            Rejects[op].push_back(Refusal{closed ? ServerErrorCode::MarketClosed : ServerErrorCode::Common, text});
        }
    }

    std::size_t ClearRejects() {
        std::lock_guard guard(Mutex);
        std::size_t queued = 0;
        for (const auto& [op, refusals] : Rejects) queued += refusals.size();
        for (const auto& [op, lost] : LostReplies) queued += lost.size();
        queued += HeldCloses.size() + static_cast<std::size_t>(PartialCloseCount);
        Rejects.clear();
        LostReplies.clear();
        HeldCloses.clear();
        PartialCloseCount = 0;
        RefusalsAfterPartialClose = 0;
        return queued;
    }

    void PartialCloses(const Decimal& fraction, int count, int refusalsAfter) {
        if (fraction <= Decimal() || fraction >= Decimal(1)) {
            throw Base::ArgumentException("'fraction' must lie between 0 and 1", "fraction");
        }
        if (count < 0) {
            throw Base::ArgumentException("'count' must not be negative", "count");
        }
        if (refusalsAfter < 0) {
            throw Base::ArgumentException("'thenRefuse' must not be negative", "thenRefuse");
        }
        std::lock_guard guard(Mutex);
        PartialCloseFraction = fraction;
        PartialCloseCount = count;
        RefusalsAfterPartialClose = refusalsAfter;
    }

    void SetMarketClosed(const std::optional<std::string>& symbol, bool closed) {
        std::lock_guard guard(Mutex);
        if (!symbol) {
            AllClosed = closed;
            return;
        }
        auto it = Symbols.find(*symbol);
        if (it == Symbols.end()) {
            throw Base::ArgumentException("Unknown symbol '" + *symbol + "'.", "symbol");
        }
        it->second.ForcedClosed = closed;
    }

    void SetQuote(const std::string& name, const Decimal& bid, const Decimal& ask) {
        std::lock_guard guard(Mutex);
        auto it = Symbols.find(name);
        if (it == Symbols.end()) {
            throw Base::ArgumentException("Unknown symbol '" + name + "'.", "symbol");
        }
        if (bid <= Decimal() || ask < bid) {
            throw Base::ArgumentException("A quote needs 0 < bid <= ask.", "bid");
        }
        it->second.Bid = bid;
        it->second.Ask = ask;
        it->second.Time = Stamp();
        OnPrices({name});
    }

    std::size_t LiveConnections() const {
        std::size_t count = 0;
        for (const auto& connection : Connections) {
            if (!connection->IsControl && !connection->ReaderDone) {
                ++count;
            }
        }
        return count;
    }

    ServerConfig Config;
    std::shared_ptr<Base::ITimeProvider> Time;
    std::shared_ptr<Base::ILogger> Log;

    mutable std::mutex Mutex;
    std::condition_variable ConnectionsChanged;  // a client connection's reader ended
    bool Running = false;
    int ListenFd = -1, ControlFd = -1;
    int WakePipe[2] = {-1, -1};
    int PortNumber = 0, ControlPortNumber = -1;
    std::thread AcceptThread;
    std::vector<std::shared_ptr<Connection>> Connections;
    std::size_t Accepted = 0;
    std::unique_ptr<Base::ITimer> FeedTimer;
    std::vector<std::unique_ptr<Base::ITimer>> Timers;

    std::mt19937_64 Random;
    std::map<std::string, SymbolRec, std::less<>> Symbols;
    std::map<int, AccountRec> Accounts;
    std::map<int, OrderRec> Orders;
    int NextTicket;
    std::int64_t LastRolloverDay = 0;

    bool Zombie = false;
    bool Silent = false;
    std::set<int> BlackHoles;  // logins whose sessions get no frame after the login's answer
    bool AllClosed = false;
    TimeSpan ExecuteDelay, ReplyDelay;
    std::size_t PendingSends = 0;  // sends taken in and not carried out yet
    std::map<std::string, std::deque<Refusal>> Rejects;
    std::map<std::string, std::deque<bool>> LostReplies;  // by op: whether the link drops as well
    std::deque<TimeSpan> HeldCloses;  // the next closes' delays
    Decimal PartialCloseFraction;
    int PartialCloseCount = 0;
    int RefusalsAfterPartialClose = 0;  // closes refused after the next part fill
    bool DuplicateEvents = false;
    TimeSpan ClockOffset;         // added to every open and close time the server stamps
    std::vector<OrderRec> Closed;  // every close and part close since the process started
};

TradeServer::TradeServer(ServerConfig config, std::shared_ptr<Base::ITimeProvider> timeProvider,
                         std::shared_ptr<Base::ILogger> logger)
    : m_impl(std::make_shared<Impl>(std::move(config),
                                    timeProvider ? std::move(timeProvider) : std::make_shared<Base::SystemTimeProvider>(),
                                    logger ? std::move(logger) : Base::NullLogger())) {}

TradeServer::~TradeServer() { m_impl->Stop(); }

void TradeServer::Start() { m_impl->Start(); }
void TradeServer::Stop() { m_impl->Stop(); }
int TradeServer::Port() const {
    std::lock_guard guard(m_impl->Mutex);
    return m_impl->PortNumber;
}
int TradeServer::ControlPort() const {
    std::lock_guard guard(m_impl->Mutex);
    return m_impl->ControlPortNumber;
}
void TradeServer::DropConnections(std::optional<int> login) { m_impl->DropConnections(login); }
void TradeServer::SetZombie(bool on) {
    std::lock_guard guard(m_impl->Mutex);
    m_impl->Zombie = on;
}
void TradeServer::SetSilent(bool on) {
    std::lock_guard guard(m_impl->Mutex);
    m_impl->Silent = on;
}
void TradeServer::SetBlackHole(int login, bool on) { m_impl->SetBlackHole(login, on); }
void TradeServer::RejectNext(const std::string& op, const std::string& text, int count) {
    m_impl->RejectNext(op, text, count);
}
std::size_t TradeServer::ClearRejects() { return m_impl->ClearRejects(); }
void TradeServer::SetMarketClosed(std::optional<std::string> symbol, bool closed) {
    m_impl->SetMarketClosed(symbol, closed);
}
void TradeServer::DelaySends(TimeSpan executeDelay, TimeSpan replyDelay) {
    std::lock_guard guard(m_impl->Mutex);
    m_impl->ExecuteDelay = executeDelay;
    m_impl->ReplyDelay = replyDelay;
}
std::size_t TradeServer::PendingSends() const {
    std::lock_guard guard(m_impl->Mutex);
    return m_impl->PendingSends;
}
void TradeServer::HoldCloses(TimeSpan delay, int count) {
    std::lock_guard guard(m_impl->Mutex);
    for (int i = 0; i < count; ++i) {
        m_impl->HeldCloses.push_back(delay);
    }
}
void TradeServer::LoseReplies(const std::string& op, int count, bool dropLink) {
    m_impl->LoseReplies(op, count, dropLink);
}
void TradeServer::PartialCloses(const Decimal& fraction, int count, int refusalsAfter) {
    m_impl->PartialCloses(fraction, count, refusalsAfter);
}
void TradeServer::SetDuplicateEvents(bool on) {
    std::lock_guard guard(m_impl->Mutex);
    m_impl->DuplicateEvents = on;
}
void TradeServer::SetQuote(const std::string& symbol, const Decimal& bid, const Decimal& ask) {
    m_impl->SetQuote(symbol, bid, ask);
}
void TradeServer::StepQuotes() { m_impl->StepQuotes(); }
void TradeServer::SetBalance(int login, const Decimal& balance) {
    std::lock_guard guard(m_impl->Mutex);
    auto& account = m_impl->Accounts.at(login);
    account.Balance = balance;
    m_impl->SaveBook();
    m_impl->PushAccount(account);
}
std::size_t TradeServer::ConnectionCount() const {
    std::lock_guard guard(m_impl->Mutex);
    return m_impl->LiveConnections();
}
bool TradeServer::WaitForConnectionCount(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_impl->Mutex);
    return m_impl->ConnectionsChanged.wait_for(lock, limit, [&] { return m_impl->LiveConnections() == count; });
}
std::size_t TradeServer::AcceptedCount() const {
    std::lock_guard guard(m_impl->Mutex);
    return m_impl->Accepted;
}
Json TradeServer::AccountSnapshot(int login) const {
    std::lock_guard guard(m_impl->Mutex);
    return m_impl->AccountJson(m_impl->Accounts.at(login));
}
Json TradeServer::OpenOrdersSnapshot(int login) const {
    std::lock_guard guard(m_impl->Mutex);
    Json list = Json::array();
    for (const auto& [ticket, order] : m_impl->Orders) {
        if (order.Login == login) {
            list.push_back(m_impl->OrderJson(order));
        }
    }
    return list;
}
Json TradeServer::ClosedOrdersSnapshot(int login) const {
    std::lock_guard guard(m_impl->Mutex);
    return m_impl->ClosedJson(login);
}
void TradeServer::SetClockOffset(TimeSpan offset) {
    std::lock_guard guard(m_impl->Mutex);
    m_impl->ClockOffset = Impl::CheckedClockOffset(offset);
}
Json TradeServer::Control(const Json& command) { return m_impl->Control(command); }

} // namespace Norv::TradeServerSim
