#pragma once

// The whole program as a user runs it, minus the screens: two simulated trade servers on loopback,
// one broker account on each bound through the real vault and the MT4 platform objects, the ledger
// on a database file, and one hedging instance run by the strategy host. Sockets and the servers'
// threads are real; the platforms, the strategy and the host share one manual clock, so the test
// moves time for holding periods, cooldowns and reconnect back-offs by hand.

#include "Norv/TradeServerSim/TradeServer.h"

#include "../engine/HedgingConfigSamples.h"

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Credentials/AesGcmDataProtector.h"
#include "Norv/Vorerev/Credentials/CredentialVault.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEventPublisher.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardSnapshot.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"
#include "Norv/Vorerev/Engine/Resume/RuntimeStateReconstructor.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Platform.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Norv::E2eTesting {

namespace Abs = Vorerev::Platforms::Abstractions;
namespace Mt4 = Vorerev::Platforms::Mt4;
namespace Engine = Vorerev::Engine;
namespace Repos = Vorerev::State::Repositories;
using Base::Decimal;
using Base::Instant;
using Base::TimeSpan;
using Engine::StrategyInstanceStatus;
using SteadyClock = std::chrono::steady_clock;

inline Decimal D(std::string_view text) { return Decimal::Parse(text); }

inline const Instant Start = Instant::FromUtc(2026, 3, 4, 9);  // a Wednesday morning
inline constexpr const char* Symbol = "XAUUSD";
inline constexpr const char* AccountA = "hedge_leg_a";
inline constexpr const char* AccountB = "hedge_leg_b";
inline constexpr const char* TemplateId = "tpl-hedging-default";
// Server B quotes gold this many points above server A: the basis the entry band is set around.
inline constexpr int OffsetPoints = 60;

// Wakes the waiting test whenever something it may be waiting for happened somewhere.
class Pulse {
public:
    void Notify() {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }
    // Checks the condition whenever anything happened, and at least every few milliseconds for
    // changes nobody announces (server books, ledger rows); false after the limit. The condition
    // runs without this object's lock: it reads the program (its status, its ledger), whose
    // threads call Notify while they hold their own locks.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
        const auto deadline = SteadyClock::now() + limit;
        for (;;) {
            if (condition()) return true;
            std::unique_lock lock(m_mutex);
            const auto seen = m_count;
            const auto now = SteadyClock::now();
            if (now >= deadline) break;
            m_changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)),
                                 [&] { return m_count != seen; });
        }
        return condition();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_count = 0;
};

// A port nobody listens on, so a server can go down and come back on the same address.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw Base::IOException("Cannot create a socket.");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw Base::IOException("Cannot bind a loopback port.");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Where a program finds one broker's server and its account there.
struct BrokerEndpoint {
    std::string Name;
    std::string Address;
    int Login = 0;
};

// One broker: a simulated trade server with one account and gold, on a fixed loopback port. It can
// go down and come back with its order book, as a broker's server does; with a state file its process can
// also be restarted and keep the book.
class SimBroker {
public:
    SimBroker(std::string name, int login, std::string password, int offsetPoints, TimeSpan latency,
              std::shared_ptr<Base::ITimeProvider> clock, std::string stateFile = {})
        : Login(login), Password(std::move(password)), m_clock(clock) {
        using namespace TradeServerSim;
        ServerConfig config;
        config.Name = std::move(name);
        config.StateFile = std::move(stateFile);
        config.Port = FreeLoopbackPort();
        config.ControlPort = -1;
        config.Quotes.Interval = TimeSpan::Zero();  // prices move only when the test says so
        config.Quotes.PriceOffsetPoints = offsetPoints;
        config.Execution.Latency = latency;
        GroupConfig group;
        group.Name = "std";
        group.Securities = {VorerevAPI::MT4Server::ConGroupSec{1, 1, 1, 10000, 1}};
        config.Groups.push_back(group);
        SymbolConfig gold;
        gold.Name = Symbol;
        gold.Digits = 2;
        gold.ContractSize = 100;
        gold.MarginCurrency = "USD";
        gold.ProfitCurrency = "USD";
        gold.InitialBid = D("2000.00");
        gold.SpreadPoints = 10;
        config.Symbols.push_back(gold);
        AccountConfig account;
        account.Login = login;
        account.Name = "Hedge " + config.Name;
        account.SetPasswords(Password);
        account.Currency = "USD";
        account.Leverage = 100;
        account.Balance = D("100000.00");
        account.Group = "std";
        config.Accounts.push_back(account);
        Name = config.Name;
        Port = config.Port;
        m_config = config;
        Server = std::make_unique<TradeServer>(std::move(config), std::move(clock), Log);
        Server->Start();
    }
    // The server's process ends and a new one starts on the same port and configuration: what it
    // knows afterwards is what its state file kept, and every fault switched on is gone.
    void Restart() {
        Server->Stop();
        if (m_config.StateFile.empty()) {
            // The broker's history outlives its process: with a state file the server keeps it, as
            // a real one does; without one only this record of it is left.
            std::lock_guard lock(m_mutex);
            for (auto& order : Server->ClosedOrdersSnapshot(Login)) m_closedBefore.push_back(std::move(order));
        }
        Server.reset();
        Server = std::make_unique<TradeServerSim::TradeServer>(m_config, m_clock, Log);
        Server->Start();
        Tick();
    }
    ~SimBroker() { Server->Stop(); }
    SimBroker(const SimBroker&) = delete;
    SimBroker& operator=(const SimBroker&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(Port); }
    BrokerEndpoint Endpoint() const { return {Name, Address(), Login}; }
    void Quote(const Decimal& bid, const Decimal& ask) {
        {
            std::lock_guard lock(m_mutex);
            m_bid = bid;
            m_ask = ask;
        }
        Server->SetQuote(Symbol, bid, ask);
    }
    // The last prices again, stamped now: a market that keeps ticking.
    void Tick() {
        Decimal bid, ask;
        {
            std::lock_guard lock(m_mutex);
            bid = m_bid;
            ask = m_ask;
        }
        if (bid > Decimal()) Server->SetQuote(Symbol, bid, ask);
    }
    // Market orders the server holds open for the account, by ticket.
    std::map<std::string, VorerevAPI::MT4Server::Protocol::Json> OpenOrders() const {
        std::map<std::string, VorerevAPI::MT4Server::Protocol::Json> open;
        for (const auto& order : Server->OpenOrdersSnapshot(Login)) {
            const int type = order.at("type").get<int>();
            if (type == 0 || type == 1) open.emplace(std::to_string(order.at("ticket").get<long long>()), order);
        }
        return open;
    }

    // Every close and part close of the account the server carried out, over its restarts, oldest first.
    std::vector<VorerevAPI::MT4Server::Protocol::Json> ClosedOrders() const {
        std::vector<VorerevAPI::MT4Server::Protocol::Json> closed;
        {
            std::lock_guard lock(m_mutex);
            closed = m_closedBefore;
        }
        for (auto& order : Server->ClosedOrdersSnapshot(Login)) closed.push_back(std::move(order));
        return closed;
    }

    // Sends and closes the server has held back so far (see DelaySends and HoldCloses).
    std::size_t HeldSends() const { return Log->Containing("holds a send").size(); }
    std::size_t HeldCloses() const { return Log->Containing("holds a close").size(); }

    const int Login;
    const std::string Password;
    // What the server logs, for the test to see what it did with a request.
    const std::shared_ptr<Testing::CapturingLogger> Log =
        std::make_shared<Testing::CapturingLogger>("TradeServer", Base::LogLevel::Debug);
    std::string Name;
    int Port = 0;
    std::unique_ptr<TradeServerSim::TradeServer> Server;

private:
    std::shared_ptr<Base::ITimeProvider> m_clock;
    TradeServerSim::ServerConfig m_config;
    mutable std::mutex m_mutex;
    Decimal m_bid, m_ask;
    std::vector<VorerevAPI::MT4Server::Protocol::Json> m_closedBefore;  // by the processes before this one
};

// One broker account as the program binds it: a platform object over the real adapter, its
// password read from the vault. Order events are stamped on arrival with the steady clock.
class SimAccount {
public:
    struct Fill {
        std::string Ticket;
        SteadyClock::time_point At;
    };

    SimAccount(const std::string& id, const BrokerEndpoint& broker, std::shared_ptr<Vorerev::Credentials::ICredentialVault> vault,
               std::shared_ptr<Base::ManualTimeProvider> clock, Base::ILoggerFactory& loggers, Pulse& pulse,
               Mt4::Mt4PlatformOptions options = {})
        : m_pulse(pulse) {
        Mt4::Mt4AccountOptions account;
        account.AccountId = Vorerev::Core::AccountId(id);
        account.Server = broker.Name;
        account.ServerAddress = broker.Address;
        account.Login = std::to_string(broker.Login);
        Platform = std::make_shared<Mt4::Mt4Platform>(
            std::make_shared<Mt4::Mt4ApiAdapter>(clock, loggers.CreateLogger("Mt4ApiAdapter." + id)), std::move(vault),
            std::move(options), account, clock, loggers.CreateLogger("Mt4Platform." + id));
        m_events = Platform->Events().Subscribe([this](const Abs::PlatformEvent& e) { OnEvent(e); });
        m_states = Platform->ConnectionStates().Subscribe([this](const Abs::PlatformConnectionState&) { m_pulse.Notify(); });
    }
    // The platform's threads may still be delivering to this object; stop them first.
    ~SimAccount() { Platform->Dispose(); }
    SimAccount(const SimAccount&) = delete;
    SimAccount& operator=(const SimAccount&) = delete;

    std::vector<Fill> Fills() const {
        std::lock_guard lock(m_mutex);
        return m_fills;
    }
    // Whether the last quote the platform handed to its subscribers has these prices. The
    // platform publishes a quote just before it gives it to the strategy, on the same thread.
    bool LastQuoteIs(const Decimal& bid, const Decimal& ask) const {
        std::lock_guard lock(m_mutex);
        return m_lastQuote && m_lastQuote->Bid == bid && m_lastQuote->Ask == ask;
    }
    // Quotes the platform has passed on so far.
    std::uint64_t Quotes() const {
        std::lock_guard lock(m_mutex);
        return m_quotes;
    }

    std::shared_ptr<Mt4::Mt4Platform> Platform;

private:
    void OnEvent(const Abs::PlatformEvent& e) {
        const auto now = SteadyClock::now();
        if (const auto* order = e.As<Abs::PlatformEvent::Order>(); order && order->Event.Kind == Abs::OrderEventKind::Filled) {
            std::lock_guard lock(m_mutex);
            m_fills.push_back({order->Event.OrderId.ToString(), now});
        } else if (const auto* quote = e.As<Abs::PlatformEvent::Quote>()) {
            std::lock_guard lock(m_mutex);
            m_lastQuote = quote->Tick;
            ++m_quotes;
        }
        m_pulse.Notify();
    }

    Pulse& m_pulse;
    mutable std::mutex m_mutex;
    std::vector<Fill> m_fills;
    std::optional<Abs::QuoteTick> m_lastQuote;
    std::uint64_t m_quotes = 0;
    Base::Subscription m_events;
    Base::Subscription m_states;
};

// Lifecycle events as the screens would receive them.
class RecordingPublisher final : public Engine::IStrategyEventPublisher {
public:
    explicit RecordingPublisher(Pulse& pulse) : m_pulse(pulse) {}
    void Publish(const Engine::StrategyLifecycleEvent& evt) override {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(evt);
        }
        m_pulse.Notify();
    }
    // One per quote pair the strategy evaluated for entry.
    void Publish(const Engine::Deciders::EntryGuardSnapshot& snapshot) override {
        {
            std::lock_guard lock(m_mutex);
            ++m_guards;
            m_lastGuards = snapshot;
        }
        m_pulse.Notify();
    }
    std::vector<Engine::StrategyLifecycleEvent> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::size_t GuardSnapshots() const {
        std::lock_guard lock(m_mutex);
        return m_guards;
    }
    // The guards of the last evaluation that did not pass, for a failure message.
    std::string LastGuardsNotPassed() const {
        std::lock_guard lock(m_mutex);
        std::string text;
        if (!m_lastGuards || !m_lastGuards->Evaluations) return text;
        for (const auto& guard : *m_lastGuards->Evaluations) {
            if (guard.State == Engine::Deciders::EntryGuardState::Pass) continue;
            text += " " + guard.GuardId + "=" + guard.CurrentValueText + " (" + guard.ThresholdText + ")";
        }
        return text;
    }

private:
    Pulse& m_pulse;
    mutable std::mutex m_mutex;
    std::vector<Engine::StrategyLifecycleEvent> m_events;
    std::size_t m_guards = 0;
    std::optional<Engine::Deciders::EntryGuardSnapshot> m_lastGuards;
};

// Gold on A and B, 0.10 lots each, entry in either direction from 30 points of basis, automatic
// close of both legs after two seconds and 10 of profit, a survivor gets 150 points of take-profit
// and 60 of stop-loss, leg C off. The band starts below the servers' offset, so the offset opening
// up crosses it.
inline Engine::HedgingConfig E2eConfig(Engine::ExecutionMode mode = Engine::ExecutionMode::Single, int sets = 1) {
    using namespace Engine;
    // The engine tests' sample, on this suite's two servers and one symbol, closing after 2 s.
    HedgingConfig config = Engine::Testing::SampleConfig();
    config.Accounts = AccountsConfig{
        LegAccountConfig{AccountA, Symbol, D("0.10")},
        LegAccountConfig{AccountB, Symbol, D("0.10")},
        OptionalLegAccountConfig{false, "account_c", Symbol, D("0.10")},
    };
    config.Instrument = InstrumentConfig{Symbol, D("0.01"), 2};
    config.Execution = ExecutionConfig{
        mode, mode == ExecutionMode::FixedCount ? std::optional<std::int32_t>(sets) : std::nullopt, 10};
    config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 2, true, 10};
    config.MarketProtection->BasisJump->Enabled = false;
    return config;
}

// One run of the program over files that outlive it: the vault, its key and the ledger.
struct ProcessFiles {
    std::string Vault, VaultKey, Ledger;
};

// The program: vault, ledger, the two accounts and the host. Dispose is what a process exit
// leaves behind: the host detaches (never stops) a running instance.
class Program {
public:
    Program(const ProcessFiles& files, const BrokerEndpoint& a, const BrokerEndpoint& b,
            std::shared_ptr<Base::ManualTimeProvider> clock, Pulse& pulse, const Mt4::Mt4PlatformOptions& platformOptions = {})
        : Clock(std::move(clock)),
          Log(std::make_shared<Testing::CapturingLogger>("E2e", Base::LogLevel::Information)),
          Loggers(std::make_shared<Base::LoggerFactory>()),
          Publisher(std::make_shared<RecordingPublisher>(pulse)) {
        Loggers->AddSink(Log);
        Vault = std::make_shared<Vorerev::Credentials::CredentialVault>(
            files.Vault, std::make_shared<Vorerev::Credentials::AesGcmDataProtector>(files.VaultKey), Clock,
            Loggers->CreateLogger("Vault"));
        Vorerev::State::StateDbEnvironment environment;
        environment.Clock = Clock;
        Db = std::make_shared<Vorerev::State::StateDb>(Vorerev::State::StateOptions{}, files.Ledger,
                                                       Loggers->CreateLogger("StateDb"), std::move(environment));
        Instances = std::make_shared<Repos::StrategyInstancesRepository>(Db);
        Events = std::make_shared<Repos::StrategyEventsRepository>(Db);
        Sets = std::make_shared<Repos::ExecutionSetsRepository>(Db);
        Orders = std::make_shared<Repos::OrdersRepository>(Db);
        A = std::make_unique<SimAccount>(AccountA, a, Vault, Clock, *Loggers, pulse, platformOptions);
        B = std::make_unique<SimAccount>(AccountB, b, Vault, Clock, *Loggers, pulse, platformOptions);
        Host = std::make_shared<Engine::StrategyHost>(Instances, Events, Sets, Orders, Publisher, Clock, Loggers,
                                                      Engine::DefaultStrategyFactory(), KeptWrites);
    }
    ~Program() { Dispose(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Dispose() {
        if (!Host) return;
        Host->Dispose();
        Host.reset();
        A.reset();
        B.reset();
        Db->Dispose();
        Vault->Dispose();
    }

    void Connect() {
        A->Platform->Connect({});
        B->Platform->Connect({});
    }
    Engine::PlatformAccountList Accounts() const {
        return std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(
            std::vector<std::shared_ptr<Abs::IPlatformApi>>{A->Platform, B->Platform});
    }
    std::optional<StrategyInstanceStatus> Status() const { return Host->CurrentStatus(); }
    // The entry skips the ledger holds; they belong to no set, so no set's list shows them.
    std::int64_t StoredEntrySkips() const {
        std::int64_t count = 0;
        Db->Execute(Vorerev::State::StateOperation([&](Sqlite::Connection& connection, std::stop_token token) {
            count = connection.ExecuteScalarInt64("SELECT COUNT(*) FROM strategy_events WHERE kind = 'entry.skip'",
                                                  std::move(token))
                        .value_or(0);
        }));
        return count;
    }

    std::shared_ptr<Base::ManualTimeProvider> Clock;
    std::shared_ptr<Testing::CapturingLogger> Log;
    std::shared_ptr<Base::LoggerFactory> Loggers;
    std::shared_ptr<RecordingPublisher> Publisher;
    std::shared_ptr<Vorerev::Credentials::CredentialVault> Vault;
    std::shared_ptr<Vorerev::State::StateDb> Db;
    std::shared_ptr<Repos::StrategyInstancesRepository> Instances;
    std::shared_ptr<Repos::StrategyEventsRepository> Events;
    std::shared_ptr<Repos::ExecutionSetsRepository> Sets;
    std::shared_ptr<Repos::OrdersRepository> Orders;
    std::unique_ptr<SimAccount> A;
    std::unique_ptr<SimAccount> B;
    // What the program's own container holds beside the host: this run's kept ledger writes.
    std::shared_ptr<Engine::LedgerWriteKeeper> KeptWrites = std::make_shared<Engine::LedgerWriteKeeper>();
    std::shared_ptr<Engine::StrategyHost> Host;
};

// How the brokers of a rig run.
struct RigOptions {
    // The servers' own execution delay; above zero their timers run on real time.
    TimeSpan Latency = TimeSpan::Zero();
    // The servers' timers (delayed sends and replies) run on the program's manual clock, so moving it
    // also carries out what a server holds back.
    bool ServersOnProgramClock = false;
    // Each server keeps its book in a state file in the rig's folder, so SimBroker::Restart keeps it.
    bool KeepBooks = false;
    // Flat and Cross wait until the program has one server's quote before they quote the other
    // (see Flat); off, both servers are quoted at once and the program sees them in either order.
    bool OrderedMarketMoves = true;
    // The connect's request time-outs; the library waits them out on real time, so a login that
    // answers nothing costs this much of the test's time at every reconnect attempt.
    TimeSpan ConnectTimeout = Mt4::Mt4PlatformOptions{}.ConnectTimeout;
};

// Two brokers, the program over files in a fresh folder, and the market the test makes.
class Rig {
public:
    static constexpr std::chrono::milliseconds Patience{60000};

    explicit Rig(TimeSpan latency = TimeSpan::Zero()) : Rig(RigOptions{latency}) {}
    explicit Rig(const RigOptions& options)
        : Clock(std::make_shared<Base::ManualTimeProvider>(Start)),
          m_orderedMoves(options.OrderedMarketMoves),
          m_platformOptions{.ConnectTimeout = options.ConnectTimeout},
          m_serverClock(options.Latency > TimeSpan::Zero() ? std::shared_ptr<Base::ITimeProvider>(
                                                                 std::make_shared<Base::SystemTimeProvider>())
                        : options.ServersOnProgramClock ? std::shared_ptr<Base::ITimeProvider>(Clock)
                                                        : std::make_shared<Base::ManualTimeProvider>(Start)),
          m_folder("norv-e2e"),
          m_files{(m_folder / "vault.db").string(), (m_folder / "vault.key").string(), (m_folder / "state.db").string()},
          BrokerA(std::make_unique<SimBroker>("Sim-Broker-A", 5001, "pw-A-7c1f", 0, options.Latency, m_serverClock,
                                              options.KeepBooks ? (m_folder / "book-a.json").string() : std::string())),
          BrokerB(std::make_unique<SimBroker>("Sim-Broker-B", 6001, "pw-B-93d2", OffsetPoints, options.Latency,
                                              m_serverClock,
                                              options.KeepBooks ? (m_folder / "book-b.json").string() : std::string())) {
        Boot(true);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Starts the program; the first run also stores the passwords and the ledger's reference rows.
    void Boot(bool firstRun = false) {
        App = std::make_unique<Program>(m_files, BrokerA->Endpoint(), BrokerB->Endpoint(), Clock, m_pulse,
                                        m_platformOptions);
        if (firstRun) {
            App->Vault->Set(std::string("broker.") + AccountA + ".password", BrokerA->Password);
            App->Vault->Set(std::string("broker.") + AccountB + ".password", BrokerB->Password);
            Seed();
        }
        App->Connect();
    }
    // The process ends: what it leaves is the files and the servers' books.
    void ShutDown() { App.reset(); }
    // An instance another run of the program started on these files, for the books check.
    void Track(const std::string& instanceId) { m_instanceIds.push_back(instanceId); }
    // The files a run of the program works on.
    const ProcessFiles& Files() const { return m_files; }

    std::string StartInstance(const Engine::HedgingConfig& config) {
        Engine::StartHedgingRequest request;
        request.Config = config;
        request.Accounts = App->Accounts();
        request.TemplateId = TemplateId;
        request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(config);
        request.DisplayName = "Gold across two brokers";
        const auto id = App->Host->StartHedging(request);
        m_instanceIds.push_back(id);
        return id;
    }

    // ---- the market ----
    // Two servers' quotes reach the program on two connections, in either order, so a move of
    // both can show the strategy a mix of one server's new price and the other's old one. A move
    // therefore quotes one server and waits until its quote has reached the program before it
    // quotes the other, in the order that keeps every mix outside the entry band.
    //
    // The servers agree: no basis either way. B comes down first: A's crossing price with B's
    // flat one is no basis either, while B's crossing price with A's flat one is 40 points.
    void Flat() {
        QuoteAndWait(*BrokerB, &Program::B, D("2000.00"), D("2000.10"));
        QuoteAndWait(*BrokerA, &Program::A, D("2000.00"), D("2000.10"));
    }
    // Both servers from the price they share to the flat market's, in turns of 20 points each:
    // one server's jump alone, from a price far from it, would show a basis far across the band.
    void WalkToFlat(const Decimal& fromBid) {
        const Decimal flat = D("2000.00");
        const Decimal step = D("0.20");
        Decimal bid = fromBid;
        while (bid != flat) {
            bid = Decimal::Abs(flat - bid) <= step ? flat : (bid < flat ? bid + step : bid - step);
            QuoteAndWait(*BrokerB, &Program::B, bid, bid + D("0.10"));
            QuoteAndWait(*BrokerA, &Program::A, bid, bid + D("0.10"));
        }
    }
    // B's price runs OffsetPoints above A's: buying A at 2000.00 and selling B at 2000.50 is 50
    // points of basis, inside the band. A moves first, for the reason Flat gives. Returns the
    // moment of the quote that crosses it.
    SteadyClock::time_point Cross() {
        QuoteAndWait(*BrokerA, &Program::A, D("1999.90"), D("2000.00"));
        const auto at = SteadyClock::now();
        BrokerB->Quote(D("2000.50"), D("2000.60"));
        return at;
    }
    // The same from a waiting strategy with nothing queued: the flat market and A's move are
    // evaluated first, so the time returned is that of B's quote alone. Each quote is evaluated
    // once the strategy has seen both sides (see KnowsBothSides).
    SteadyClock::time_point CrossWhenIdle() {
        const auto evaluated = [&](std::size_t count) {
            return WaitUntil([&] { return App->Publisher->GuardSnapshots() >= count; });
        };
        const auto before = App->Publisher->GuardSnapshots();
        Flat();
        EXPECT_TRUE(evaluated(before + 2)) << Trace();
        BrokerA->Quote(D("1999.90"), D("2000.00"));
        EXPECT_TRUE(evaluated(before + 3)) << Trace();
        const auto at = SteadyClock::now();
        BrokerB->Quote(D("2000.50"), D("2000.60"));
        return at;
    }
    // A is marked at 2001.00 (+10 on the bought leg), B at 2000.50 (0 on the sold leg).
    void Profitable() {
        BrokerA->Quote(D("2001.00"), D("2001.10"));
        BrokerB->Quote(D("2000.40"), D("2000.50"));
    }

    // Quotes from both servers until the strategy has evaluated a pair.
    bool KnowsBothSides() {
        Flat();
        return WaitUntil([&] { return App->Publisher->GuardSnapshots() > 0; });
    }

    // Quotes one server and waits until the program has its quote, while a running instance
    // takes quotes and the account is connected; otherwise nothing is delivered to wait for.
    void QuoteAndWait(SimBroker& broker, std::unique_ptr<SimAccount> Program::*account, const Decimal& bid,
                      const Decimal& ask) {
        broker.Quote(bid, ask);
        if (!m_orderedMoves || !App || !TakesQuotes(App->Status())) return;
        const SimAccount& delivered = *((*App).*account);
        WaitUntil([&] {
            return delivered.LastQuoteIs(bid, ask) ||
                   delivered.Platform->State() != Abs::PlatformConnectionState::Connected;
        });
    }
    static bool TakesQuotes(std::optional<StrategyInstanceStatus> status) {
        return status && *status >= StrategyInstanceStatus::WaitingEntry && *status <= StrategyInstanceStatus::Stopping;
    }

    // ---- waiting ----
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = Patience) {
        return m_pulse.WaitUntil(condition, limit);
    }
    bool WaitStatus(StrategyInstanceStatus status) {
        return WaitUntil([&] { return App->Status() == status; });
    }
    // Moves the clock in steps, the market ticking at every step, until the condition holds.
    bool Drive(const std::function<bool()>& condition, TimeSpan step = TimeSpan::FromMilliseconds(500),
               int maxSteps = 200) {
        for (int i = 0; i < maxSteps; ++i) {
            if (condition()) return true;
            Clock->Advance(step);
            BrokerA->Tick();
            BrokerB->Tick();
            if (m_pulse.WaitUntil(condition, std::chrono::milliseconds(20))) return true;
        }
        return condition();
    }
    bool DriveToStatus(StrategyInstanceStatus status, int maxSteps = 200) {
        return Drive([&] { return App->Status() == status; }, TimeSpan::FromMilliseconds(500), maxSteps);
    }

    // ---- the ledger and the books ----
    std::optional<Repos::OrderRecord> Order(const std::string& id) { return App->Orders->GetById(id); }
    std::optional<Repos::ExecutionSetRecord> Set(const std::string& id) { return App->Sets->GetById(id); }
    std::string InstanceStatus(const std::string& id) { return App->Instances->GetById(id).value().Status; }
    bool BothBooksHoldOne() { return BrokerA->OpenOrders().size() == 1 && BrokerB->OpenOrders().size() == 1; }
    bool BothBooksFlat() { return BrokerA->OpenOrders().empty() && BrokerB->OpenOrders().empty(); }
    // An instance started on the flat quotes and its first set opened on the crossing ones: true
    // once it hedges with one order on each book. id is the instance's from its start on.
    bool StartAndOpenOneSet(std::string& id, const Engine::HedgingConfig& config) {
        Flat();
        id = StartInstance(config);
        if (!WaitStatus(StrategyInstanceStatus::WaitingEntry)) return false;
        Flat();
        Cross();
        return WaitStatus(StrategyInstanceStatus::Hedging) && WaitUntil([&] { return BothBooksHoldOne(); });
    }

    // Every order a server holds open is known to the ledger as not closed, and every order the
    // ledger holds open is open on its server.
    void ExpectBooksAgree() {
        if (!App) Boot();
        std::map<std::string, std::set<std::string>> known;  // account -> tickets the ledger knows as held
        for (const auto& id : m_instanceIds) {
            for (const auto& order : App->Orders->ListByInstance(id)) {
                if (order.PlatformOrderId && Engine::IsOpenOrderStatus(order.Status)) {
                    known[order.AccountId.ToString()].insert(*order.PlatformOrderId);
                }
            }
        }
        for (const auto& [account, broker] : {std::pair<const char*, SimBroker*>{AccountA, BrokerA.get()},
                                               std::pair<const char*, SimBroker*>{AccountB, BrokerB.get()}}) {
            SCOPED_TRACE(account);
            const auto open = broker->OpenOrders();
            for (const auto& [ticket, order] : open) {
                EXPECT_TRUE(known[account].count(ticket)) << "open on the server, unknown to the ledger: " << order.dump();
            }
            for (const auto& order : App->Orders->ListOpenByAccount(Vorerev::Core::AccountId(account))) {
                EXPECT_TRUE(order.PlatformOrderId && open.count(*order.PlatformOrderId))
                    << "open in the ledger, not on the server: " << order;
            }
        }
    }

    // The status changes the host and the strategy announced, in order.
    std::vector<Engine::StrategyLifecycleEvent::StatusChanged> Transitions() const {
        std::vector<Engine::StrategyLifecycleEvent::StatusChanged> changes;
        for (const auto& e : App->Publisher->Events()) {
            if (const auto* change = std::get_if<Engine::StrategyLifecycleEvent::StatusChanged>(&e.Get())) {
                changes.push_back(*change);
            }
        }
        return changes;
    }
    // Waits until the instance has entered the status since `mark` changes were announced. A
    // status the program passes through by itself can be gone again before a check of the
    // current one sees it.
    bool WaitEntered(StrategyInstanceStatus status, std::size_t mark) {
        return WaitUntil([&] {
            const auto changes = Transitions();
            return std::any_of(changes.begin() + static_cast<std::ptrdiff_t>(std::min(mark, changes.size())),
                               changes.end(), [&](const auto& change) { return change.To == status; });
        });
    }
    // The clock's time of the last change into the status.
    std::optional<Instant> LastEntered(StrategyInstanceStatus status) const {
        std::optional<Instant> at;
        for (const auto& change : Transitions()) {
            if (change.To == status) at = change.At;
        }
        return at;
    }
    std::vector<std::string> SetKinds(const std::string& setId) {
        std::vector<std::string> kinds;
        for (const auto& row : App->Events->ListByExecutionSet(setId)) kinds.push_back(row.Kind);
        return kinds;
    }
    // The ticket the ledger holds for a leg.
    std::string Ticket(const std::string& orderId) { return Order(orderId).value().PlatformOrderId.value_or(""); }

    // What went on, for a failure message: the status, warnings and errors of the log.
    std::string Trace() const {
        std::string text = "status ";
        const auto status = App ? App->Status() : std::nullopt;
        text += status ? Engine::ToString(*status) : std::string("none");
        if (!App) return text;
        text += "; " + std::to_string(App->Publisher->GuardSnapshots()) + " entry evaluations, the last one's guards not passed:" +
                App->Publisher->LastGuardsNotPassed();
        // Warnings and errors, and every broker command of the strategy: a preflight refused
        // without a warning otherwise leaves no trace of why nothing opened.
        for (const auto& entry : App->Log->Entries()) {
            if (entry.Level >= Base::LogLevel::Warning || entry.Category == "CommandExecutor") {
                text += "\n  [" + entry.Category + "] " + entry.Message;
            }
        }
        return text;
    }

private:
    void Seed() {
        Repos::StrategyTemplateRecord tpl;
        tpl.Id = TemplateId;
        tpl.TypeCode = std::string(Engine::StrategyHost::TypeCode);
        tpl.DisplayName = "Hedge";
        tpl.Version = 3;
        tpl.DefaultConfigJson = "{}";
        tpl.Enabled = true;
        tpl.CreatedAt = Start;
        tpl.UpdatedAt = Start;
        Repos::StrategyTemplatesRepository(App->Db).Upsert(tpl);
        for (const auto& [id, broker] : {std::pair<const char*, SimBroker*>{AccountA, BrokerA.get()},
                                         std::pair<const char*, SimBroker*>{AccountB, BrokerB.get()}}) {
            Repos::BrokerAccountRecord account;
            account.Id = id;
            account.DisplayName = id;
            account.CompanyName = "Sim Brokers Ltd";
            account.Platform = "mt4";
            account.Server = broker->Name;
            account.Login = std::to_string(broker->Login);
            account.Enabled = true;
            account.CreatedAt = Start;
            account.UpdatedAt = Start;
            account.ServerAddressesJson = "[\"" + broker->Address() + "\"]";
            Repos::BrokerAccountsRepository(App->Db).Insert(account);
        }
    }

    Pulse m_pulse;

public:
    std::shared_ptr<Base::ManualTimeProvider> Clock;

private:
    bool m_orderedMoves = true;
    Mt4::Mt4PlatformOptions m_platformOptions;
    std::shared_ptr<Base::ITimeProvider> m_serverClock;
    Testing::TempDir m_folder;
    ProcessFiles m_files;
    std::vector<std::string> m_instanceIds;

public:
    std::unique_ptr<SimBroker> BrokerA;
    std::unique_ptr<SimBroker> BrokerB;
    // Declared last so it goes first: the program ends before the servers and the folder.
    std::unique_ptr<Program> App;
};

} // namespace Norv::E2eTesting
