// A fault storm: one hedging instance with automatic entry and close and no limit on its sets trades
// across two simulated trade servers while faults chosen from a seed hit either server, the user and
// the program's own process. Whatever happened, once the faults have cleared and the program has
// settled, every position a server holds is one the ledger knows, in the state the ledger says, and
// every position the ledger holds open is at its server.
//
// The faults are a stream drawn from the seed and placed by step number; a step moves the manual
// clock by half a second. The same seed therefore replays the same faults at the same steps; what the
// program makes of them depends on its threads, which is the point.
//
// NORV_STORM_SEED       the seed (default: the day's number, so CI sees a new storm every day)
// NORV_STORM_MINUTES    run the long storm for this many minutes of real time (without it, it is skipped)
// NORV_STORM_STEPS      a step count for either storm instead of the default
// NORV_STORM_FAULTS     "all", or a comma list of fault names; default: the kinds the program survives today
#include "E2eBooks.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Engine/Commands/ReattachHedgingRequest.h"
#include "Norv/Vorerev/Engine/Resume/BrokerOpenOrders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

namespace {

using namespace Norv::E2eTesting;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using State = Abs::PlatformConnectionState;
using Status = StrategyInstanceStatus;

constexpr TimeSpan Step = TimeSpan::FromMilliseconds(500);

enum class Fault {
    Drop,
    Silent,
    BlackHole,
    Zombie,
    RejectSend,
    RejectClose,
    DelaySend,
    DelayPastTimeout,
    PartialClose,
    DuplicateEvents,
    MarketClosed,
    StopLossHit,
    BrokerRestart,
    UserPause,
    UserStop,
    ForceClose,
    ProgramRestart,
};

struct FaultKind {
    Fault Kind;
    const char* Name;
    bool OnAServer;   // aimed at one of the two servers
    int MinSteps;     // how long it lasts; 0 for a single act
    int MaxSteps;
    bool SurvivedToday;  // in the storm CI runs by default
};

// Delays stay under the platform's order time-out (5 s) or go well past it. The last column is the
// storm CI runs: the kinds the program comes through today. Each of the others, alone or mixed, has
// left a position the ledger does not hold as the server does (NORV_STORM_FAULTS=all shows which);
// switch a kind on here once the program survives it.
const std::vector<FaultKind>& Kinds() {
    static const std::vector<FaultKind> kinds{
        {Fault::Drop, "drop", true, 0, 0, true},
        {Fault::Silent, "silent", true, 10, 120, true},
        {Fault::BlackHole, "blackhole", true, 10, 120, true},
        {Fault::Zombie, "zombie", true, 10, 150, true},
        {Fault::RejectSend, "rejectSend", true, 0, 0, true},
        {Fault::RejectClose, "rejectClose", true, 0, 0, true},
        {Fault::DelaySend, "delaySend", true, 10, 60, true},
        {Fault::DelayPastTimeout, "delayPastTimeout", true, 10, 60, true},
        {Fault::PartialClose, "partialClose", true, 0, 0, true},
        {Fault::DuplicateEvents, "duplicateEvents", true, 10, 100, true},
        {Fault::MarketClosed, "marketClosed", true, 10, 80, true},
        {Fault::StopLossHit, "stopLossHit", true, 0, 0, true},
        {Fault::BrokerRestart, "brokerRestart", true, 0, 0, true},
        {Fault::UserPause, "userPause", false, 4, 60, true},
        {Fault::UserStop, "userStop", false, 0, 0, true},
        {Fault::ForceClose, "forceClose", false, 0, 0, true},
        {Fault::ProgramRestart, "programRestart", false, 0, 0, true},
    };
    return kinds;
}

const FaultKind& KindOf(Fault fault) {
    for (const auto& kind : Kinds()) {
        if (kind.Kind == fault) return kind;
    }
    throw std::logic_error("unknown fault");
}

std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// The kinds a run uses: the default set, every kind, or the ones named.
std::vector<Fault> EnabledFaults() {
    std::vector<Fault> enabled;
    const auto wanted = Env("NORV_STORM_FAULTS");
    for (const auto& kind : Kinds()) {
        bool on = kind.SurvivedToday;
        if (wanted) {
            on = *wanted == "all" || ("," + *wanted + ",").find("," + std::string(kind.Name) + ",") != std::string::npos;
        }
        if (on) enabled.push_back(kind.Kind);
    }
    return enabled;
}

// One move of the storm: at Step, this fault on this server (0 A, 1 B) for Steps steps, with the
// figures it needs (a count, a delay), all drawn from the seed.
struct Move {
    int At = 0;
    Fault Kind = Fault::Drop;
    int Server = -1;
    int Steps = 0;
    int Figure = 0;
};

std::string Describe(const Move& move) {
    std::ostringstream text;
    text << "step " << move.At << ": " << KindOf(move.Kind).Name;
    if (move.Server >= 0) text << " on " << (move.Server == 0 ? "A" : "B");
    if (move.Steps > 0) text << " for " << move.Steps << " steps";
    if (move.Figure > 0) text << " (" << move.Figure << ")";
    return text.str();
}

// The moves as a stream: the first ones are every enabled kind once in a seeded order, close
// together; after that kinds are drawn at random with wider gaps. The stream does not depend on how
// long the run is, so a longer run with the same seed starts with the same storm.
class MoveStream {
public:
    MoveStream(std::uint64_t seed, std::vector<Fault> kinds) : m_random(seed), m_kinds(std::move(kinds)) {
        m_opening = m_kinds;
        std::shuffle(m_opening.begin(), m_opening.end(), m_random);
    }
    Move Next() {
        Move move;
        const bool opening = m_served < m_opening.size();
        m_step += Draw(opening ? 15 : 20, opening ? 30 : 80);
        move.At = m_step;
        move.Kind = opening ? m_opening[m_served++] : m_kinds[static_cast<std::size_t>(Draw(0, static_cast<int>(m_kinds.size()) - 1))];
        const auto& kind = KindOf(move.Kind);
        move.Server = kind.OnAServer ? Draw(0, 1) : -1;
        move.Steps = kind.MaxSteps > 0 ? Draw(kind.MinSteps, kind.MaxSteps) : 0;
        switch (move.Kind) {
        case Fault::RejectSend:
        case Fault::RejectClose: move.Figure = Draw(1, 3); break;       // requests refused
        case Fault::DelaySend: move.Figure = Draw(500, 3500); break;     // ms, within the time-out
        case Fault::DelayPastTimeout: move.Figure = Draw(6000, 9000); break;  // ms, past it
        default: break;
        }
        return move;
    }
    bool Empty() const { return m_kinds.empty(); }

private:
    int Draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    std::mt19937_64 m_random;
    std::vector<Fault> m_kinds;
    std::vector<Fault> m_opening;
    std::size_t m_served = 0;
    int m_step = 0;
};

// The user at the screens: commands run one after another on a thread of their own, as the UI hands
// them to the engine, so the test can keep the clock moving while a command waits on a broker.
class Desk {
public:
    Desk() : m_worker([this](std::stop_token token) { Run(token); }) {}
    ~Desk() {
        m_worker.request_stop();
        m_changed.notify_all();
    }
    void Post(std::function<void()> command) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(command));
        }
        m_changed.notify_all();
    }
    bool Idle() const {
        std::lock_guard lock(m_mutex);
        return m_queue.empty() && !m_busy;
    }

private:
    void Run(std::stop_token token) {
        for (;;) {
            std::function<void()> command;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return token.stop_requested() || !m_queue.empty(); });
                if (m_queue.empty()) return;
                command = std::move(m_queue.front());
                m_queue.pop_front();
                m_busy = true;
            }
            command();
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    std::jthread m_worker;
};

class Storm {
public:
    Storm(std::uint64_t seed, std::vector<Fault> kinds)
        : m_seed(seed), m_moves(seed, std::move(kinds)),
          m_rig(RigOptions{TimeSpan::Zero(), true, true, false}) {
        m_next = m_moves.Empty() ? std::nullopt : std::optional<Move>(m_moves.Next());
    }
    // A command still waiting on a broker waits on the clock: keep it moving until the desk is done.
    ~Storm() {
        for (int i = 0; i < 2000 && !m_desk.Idle(); ++i) {
            m_rig.Clock->Advance(Step);
            m_rig.WaitUntil([&] { return m_desk.Idle(); }, std::chrono::milliseconds(20));
        }
    }
    Storm(const Storm&) = delete;
    Storm& operator=(const Storm&) = delete;

    // Runs until `steps` storm steps or the real-time budget are used up, settling and checking at
    // every checkpoint and at the end. False once the invariant was broken (the failure is reported).
    bool Run(int steps, std::chrono::seconds budget, int checkpointEvery) {
        const auto until = SteadyClock::now() + budget;
        m_rig.Flat();
        StartInstance();
        if (!Settle()) return false;
        for (int step = 0; step < steps && SteadyClock::now() < until; ++step) {
            m_step = step;
            EndFaults();
            while (m_next && m_next->At <= step) {
                Apply(*m_next);
                m_next = m_moves.Next();
            }
            KeepTrading();
            Market();
            Advance();
            if (step > 0 && step % checkpointEvery == 0 && !Checkpoint()) return false;
        }
        return Checkpoint();
    }

    std::string Summary() {
        std::ostringstream text;
        std::size_t sets = 0, closed = 0;
        if (!m_restarting && m_rig.App) {
            for (const auto& instance : m_rig.App->Instances->ListRecent(100000)) {
                for (const auto& set : m_rig.App->Sets->ListByInstance(instance.Id)) {
                    ++sets;
                    if (set.Status == "Closed") ++closed;
                }
            }
        }
        text << "seed " << m_seed << ": " << m_step + 1 << " steps, " << m_applied << " faults, " << m_instances
             << " instances, " << sets << " sets (" << closed << " closed), " << m_programRestarts
             << " program restarts, " << m_brokerRestarts << " broker restarts, " << m_attended
             << " attended by the user to settle, " << m_booked << " booked closed by a restart's read, " << m_checks
             << " checks";
        return text.str();
    }
    std::size_t Sets() {
        std::size_t sets = 0;
        for (const auto& instance : m_rig.App->Instances->ListRecent(100000)) {
            sets += m_rig.App->Sets->ListByInstance(instance.Id).size();
        }
        return sets;
    }

private:
    SimBroker& Broker(int server) { return server == 0 ? *m_rig.BrokerA : *m_rig.BrokerB; }
    SimAccount& Account(int server) { return server == 0 ? *m_rig.App->A : *m_rig.App->B; }
    int LoginOf(int server) { return Broker(server).Login; }

    void Note(const std::string& text) {
        std::lock_guard lock(m_notesMutex);
        m_notes.push_back("step " + std::to_string(m_step) + ": " + text);
    }

    // ---- faults ----

    // Faults that last share a slot per server: a second one extends the first.
    static int Slot(Fault kind) { return kind == Fault::DelayPastTimeout ? static_cast<int>(Fault::DelaySend) : static_cast<int>(kind); }
    bool Active(Fault kind, int server) const { return m_active.contains({Slot(kind), server}); }
    bool LinkFaulted(int server) const {
        return Active(Fault::Silent, server) || Active(Fault::BlackHole, server) || Active(Fault::Zombie, server);
    }
    bool AnyFault() const { return !m_active.empty(); }

    void Apply(const Move& move) {
        m_timeline.push_back(Describe(move));
        ++m_applied;
        const int s = move.Server;
        switch (move.Kind) {
        case Fault::Drop: Broker(s).Server->DropConnections(LoginOf(s)); break;
        case Fault::Silent: Broker(s).Server->SetSilent(true); break;
        case Fault::BlackHole: Broker(s).Server->SetBlackHole(LoginOf(s), true); break;
        case Fault::Zombie: Broker(s).Server->SetZombie(true); break;
        case Fault::RejectSend: Broker(s).Server->RejectNext("send", "Off quotes", move.Figure); break;
        case Fault::RejectClose: Broker(s).Server->RejectNext("close", "Trade context busy", move.Figure); break;
        case Fault::DelaySend:
            Broker(s).Server->DelaySends(TimeSpan::FromMilliseconds(move.Figure / 2), TimeSpan::FromMilliseconds(move.Figure / 2));
            break;
        case Fault::DelayPastTimeout: Broker(s).Server->DelaySends(TimeSpan::FromMilliseconds(move.Figure), TimeSpan::Zero()); break;
        case Fault::PartialClose: Broker(s).Server->PartialCloses(D("0.5"), 1); break;
        case Fault::DuplicateEvents: Broker(s).Server->SetDuplicateEvents(true); break;
        case Fault::MarketClosed: Broker(s).Server->SetMarketClosed(std::string(Symbol), true); break;
        case Fault::StopLossHit: StopLossHit(s); break;
        case Fault::BrokerRestart:
            Broker(s).Restart();
            ++m_brokerRestarts;
            // A new process knows none of the faults the old one had.
            std::erase_if(m_active, [&](const auto& entry) { return entry.first.second == s; });
            break;
        case Fault::UserPause: User("pause", [](Engine::StrategyHost& host) { host.Pause(); }); break;
        case Fault::UserStop: User("stop", [](Engine::StrategyHost& host) { host.Stop(Engine::StopReason::UserStop); }); break;
        case Fault::ForceClose:
            User("force-close", [this](Engine::StrategyHost& host) {
                const auto result = host.ForceCloseManual();
                if (!result.Submitted) Note("force-close refused: " + result.ToString());
            });
            break;
        case Fault::ProgramRestart:
            if (LinkFaulted(0) || LinkFaulted(1) || m_restarting) {
                Note("program restart skipped: a link fault is on");
            } else {
                RestartProgram();
            }
            break;
        }
        if (move.Steps > 0) {
            auto& until = m_active[{Slot(move.Kind), s}];
            until = std::max(until, move.At + move.Steps);
        }
    }

    void EndFaults() {
        for (auto it = m_active.begin(); it != m_active.end();) {
            if (it->second > m_step) {
                ++it;
                continue;
            }
            const auto kind = static_cast<Fault>(it->first.first);
            const int server = it->first.second;
            it = m_active.erase(it);
            m_timeline.push_back("step " + std::to_string(m_step) + ": " + KindOf(kind).Name + " ends" +
                                 (server >= 0 ? std::string(" on ") + (server == 0 ? "A" : "B") : std::string()));
            Clear(kind, server);
        }
    }

    void Clear(Fault kind, int s) {
        switch (kind) {
        case Fault::Silent: Broker(s).Server->SetSilent(false); break;
        case Fault::BlackHole: Broker(s).Server->SetBlackHole(LoginOf(s), false); break;
        case Fault::Zombie: Broker(s).Server->SetZombie(false); break;
        case Fault::DelaySend:
        case Fault::DelayPastTimeout: Broker(s).Server->DelaySends(TimeSpan::Zero(), TimeSpan::Zero()); break;
        case Fault::DuplicateEvents: Broker(s).Server->SetDuplicateEvents(false); break;
        case Fault::MarketClosed: Broker(s).Server->SetMarketClosed(std::string(Symbol), false); break;
        case Fault::UserPause: User("resume", [](Engine::StrategyHost& host) { host.Resume(); }); break;
        default: break;
        }
    }

    void ClearAll() {
        // Refusals queued at a server and not met yet are a fault still on.
        for (int s = 0; s < 2; ++s) {
            if (const auto queued = Broker(s).Server->ClearRejects()) {
                m_timeline.push_back("step " + std::to_string(m_step) + ": " + std::to_string(queued) +
                                     " refusals still queued on " + (s == 0 ? "A" : "B") + " cleared to settle");
            }
        }
        while (!m_active.empty()) {
            const auto [key, until] = *m_active.begin();
            m_active.erase(m_active.begin());
            m_timeline.push_back("step " + std::to_string(m_step) + ": " + KindOf(static_cast<Fault>(key.first)).Name +
                                 " cleared to settle");
            Clear(static_cast<Fault>(key.first), key.second);
        }
    }

    // A command of the user's on the instance the program runs now.
    void User(const std::string& what, std::function<void(Engine::StrategyHost&)> command) {
        if (m_restarting) {
            Note(what + " skipped: the program is restarting");
            return;
        }
        auto host = m_rig.App->Host;
        m_desk.Post([this, host, what, command = std::move(command)] {
            try {
                command(*host);
            } catch (const std::exception& ex) {
                Note(what + " refused: " + ex.what());
            }
        });
    }

    // The user puts a stop-loss at the terminal on a position the running instance shows as open, and
    // the market runs through it. (An instance parked after a restart is left alone: it waits for the user.)
    void StopLossHit(int s) {
        if (m_restarting || LinkFaulted(s)) {
            Note("no stop-loss placed");
            return;
        }
        std::set<std::string> shown;
        for (const auto& order : LedgerOrders(true)) {
            if (order.PlatformOrderId && order.AccountId.ToString() == (s == 0 ? AccountA : AccountB) &&
                order.Status == "Opened") {
                shown.insert(*order.PlatformOrderId);
            }
        }
        auto open = Broker(s).OpenOrders();
        std::erase_if(open, [&](const auto& entry) { return !shown.contains(entry.first); });
        if (open.empty()) {
            Note("no stop-loss placed");
            return;
        }
        const auto& order = open.rbegin()->second;
        const bool buy = order.at("type").get<int>() == 0;
        const Decimal price = D(order.at("openPrice").get<std::string>());
        auto platform = Account(s).Platform;
        Abs::ModifyOrderTpSlRequest stop;
        stop.OrderId = OrderId(open.rbegin()->first);
        stop.StopLoss = buy ? price - D("2.00") : price + D("2.00");
        stop.RequestedAt = m_rig.Clock->GetUtcNow();
        m_desk.Post([this, platform, stop, s, buy] {
            try {
                if (platform->ModifyOrderTpSl(stop, {}).Status == Abs::ModifyOrderTpSlStatus::Applied) {
                    m_dip[s] = buy ? -1 : 1;
                    return;
                }
                Note("the stop-loss was not applied");
            } catch (const std::exception& ex) {
                Note(std::string("the stop-loss was refused: ") + ex.what());
            }
        });
    }

    // ---- the program ----

    void StartInstance() {
        auto host = m_rig.App->Host;
        auto accounts = m_rig.App->Accounts();
        ++m_instances;
        m_desk.Post([this, host, accounts] {
            Engine::StartHedgingRequest request;
            const auto config = E2eConfig(Engine::ExecutionMode::Infinite);
            request.Config = config;
            request.Accounts = accounts;
            request.TemplateId = TemplateId;
            request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(config);
            request.DisplayName = "Gold across two brokers";
            try {
                Note("started " + host->StartHedging(request));
            } catch (const std::exception& ex) {
                Note(std::string("start refused: ") + ex.what());
            }
        });
    }

    // An instance that ended (stopped by the user or its protections) is followed by a new one, so
    // the storm keeps trading.
    void KeepTrading() {
        if (m_restarting || !m_desk.Idle()) return;
        const auto status = m_rig.App->Status();
        const bool ended = !status || *status == Status::Finished || *status == Status::Failed ||
                           *status == Status::Interrupted || *status == Status::Cancelled;
        if (!ended || m_rig.App->A->Platform->State() != State::Connected ||
            m_rig.App->B->Platform->State() != State::Connected) {
            return;
        }
        StartInstance();
    }

    // The process ends without the orderly shut-down (the host detaches) and starts again on the same
    // files: the live instance is reattached from the ledger, or stays parked when the ledger and
    // the brokers do not match cleanly. Runs on the desk while the test keeps the clock moving.
    void RestartProgram() {
        m_restarting = true;
        ++m_programRestarts;
        m_desk.Post([this] {
            try {
                m_rig.ShutDown();
                try {
                    m_rig.Boot();
                } catch (const std::exception& ex) {
                    // A server under a fault can refuse the start-up's connect, which the program does
                    // not try again by itself: the user connects the account again.
                    Note(std::string("restart: ") + ex.what());
                    ConnectAgain();
                }
                ReattachLive();
            } catch (const std::exception& ex) {
                Note(std::string("restart: ") + ex.what());
            }
            m_restarting = false;
        });
    }

    // The user's Connect on each account left disconnected, every few seconds of the clock, until
    // both are up or the tries run out (ReattachLive then notes the accounts never connected).
    void ConnectAgain() {
        static constexpr int Tries = 30;
        auto& app = *m_rig.App;
        for (int i = 0; i < Tries; ++i) {
            bool up = true;
            for (auto* account : {app.A.get(), app.B.get()}) {
                const auto state = account->Platform->State();
                if (state == State::Connected) continue;
                up = false;
                if (state != State::Disconnected) continue;  // connecting or reconnecting by itself
                try {
                    account->Platform->Connect({});
                } catch (const std::exception&) {
                    // refused again; the next try follows
                }
            }
            if (up) return;
            const auto from = m_rig.Clock->GetUtcNow();
            m_rig.WaitUntil([&] { return m_rig.Clock->GetUtcNow() >= from + TimeSpan::FromSeconds(5); });
        }
    }

    void ReattachLive() {
        auto& app = *m_rig.App;
        // The platforms reconnect on their own; the instance waits for both, as the program does.
        if (!m_rig.WaitUntil([&] {
                return app.A->Platform->State() == State::Connected && app.B->Platform->State() == State::Connected;
            })) {
            Note("restart: the accounts never connected");
            return;
        }
        for (const auto& row : app.Instances->ListActive()) {
            if (m_parked.contains(row.Id)) continue;
            const auto config = Engine::HedgingConfigJson::DeserializeConfig(row.ConfigSnapshotJson);
            const std::vector<Engine::BrokerOpenOrders> brokers{
                {AccountId(AccountA), app.A->Platform->QueryOpenOrders({})},
                {AccountId(AccountB), app.B->Platform->QueryOpenOrders({})}};
            // As the program's resume gate: what the read shows closed is booked so before the verdict.
            for (const auto& closed : Engine::RuntimeStateReconstructor::CloseOrdersGoneAtBroker(
                     app.Orders->ListByInstance(row.Id), brokers, m_rig.Clock->GetUtcNow())) {
                app.Orders->Upsert(closed);
                ++m_booked;
                Note("restart: booked " + closed.Id + " closed, gone from its broker");
            }
            const auto reconstructed = Engine::RuntimeStateReconstructor::Reconstruct(
                app.Sets->ListByInstance(row.Id), app.Orders->ListByInstance(row.Id), brokers,
                config->Execution->IntervalSeconds);
            if (reconstructed.Classification == Engine::RecoveryClassification::Unclean) {
                {
                    std::lock_guard lock(m_notesMutex);
                    m_parked.insert(row.Id);
                }
                Note("restart: " + row.Id + " parked, " + Engine::ToString(reconstructed.Reason));
                continue;
            }
            Engine::ReattachHedgingRequest request;
            request.InstanceId = row.Id;
            request.Config = *config;
            request.Accounts = app.Accounts();
            app.Host->Reattach(request, reconstructed);
            Note("restart: " + row.Id + " reattached, " + Engine::ToString(reconstructed.Classification));
            return;
        }
    }

    // ---- the market and the clock ----

    // Sets open on a crossed band and close on a profitable market; a flat market between them.
    void Market() {
        if (m_restarting) {
            m_rig.BrokerA->Tick();
            m_rig.BrokerB->Tick();
            return;
        }
        const auto status = m_rig.App->Status();
        if (status == Status::WaitingEntry) {
            m_rig.Cross();
        } else if (status == Status::Hedging) {
            m_rig.Profitable();
        } else {
            m_rig.Flat();
        }
        for (int s = 0; s < 2; ++s) {
            const int dip = m_dip[s].exchange(0);
            if (dip == 0) continue;
            const Decimal bid = dip < 0 ? D("1990.00") : D("2010.00");
            Broker(s).Quote(bid, bid + D("0.10"));
        }
    }

    // Nothing of the program's is under way that a clock step could cut short: no command, no
    // order in flight, both links up; links under a fault and anything while a fault is on are
    // given a short while only, since they may wait for the clock itself.
    bool Quiet() {
        if (m_restarting || !m_desk.Idle()) return false;
        const auto status = m_rig.App->Status();
        if (status == Status::Opening || status == Status::Closing || status == Status::Stopping ||
            status == Status::Initializing) {
            return false;
        }
        for (int s = 0; s < 2; ++s) {
            if (!LinkFaulted(s) && Account(s).Platform->State() != State::Connected) return false;
        }
        return true;
    }

    void Advance() {
        m_rig.WaitUntil([&] { return Quiet(); }, AnyFault() ? std::chrono::milliseconds(20) : std::chrono::milliseconds(200));
        m_rig.Clock->Advance(Step);
        m_rig.BrokerA->Tick();
        m_rig.BrokerB->Tick();
    }

    // ---- settling and the invariant ----

    bool IsParked(const std::string& instanceId) {
        std::lock_guard lock(m_notesMutex);
        return m_parked.contains(instanceId);
    }
    // Parked for the user: by a restart, or released by a stop that could not settle every leg (the
    // program no longer runs it, and its row waits for the user or the next start).
    bool IsHeldForUser(const Repos::StrategyInstanceRecord& instance) {
        if (instance.Lifecycle == "Ended") return false;
        if (IsParked(instance.Id)) return true;
        const auto info = m_rig.App->Host->CurrentInstanceInfo();
        return !info || info->InstanceId != instance.Id;
    }

    // Every order of every instance the storm started; with `runningOnly`, of the instances neither
    // ended nor parked for the user.
    std::vector<Repos::OrderRecord> LedgerOrders(bool runningOnly = false) {
        std::vector<Repos::OrderRecord> orders;
        for (const auto& instance : m_rig.App->Instances->ListRecent(100000)) {
            if (runningOnly && (instance.Lifecycle == "Ended" || IsHeldForUser(instance))) continue;
            for (auto& order : m_rig.App->Orders->ListByInstance(instance.Id)) orders.push_back(std::move(order));
        }
        return orders;
    }

    // Links up, quotes arriving from both, no command or order under way, for ten seconds of the
    // clock (delayed executions still queued at a server come due within that).
    // Quotes flow when each account has passed one on within the last few steps: a loaded
    // machine delivers a step's quote a step or two late, which is no dead feed.
    static constexpr int QuoteLagSteps = 5;

    bool Settled(int& quietSteps, std::uint64_t (&quotes)[2], int (&sinceQuote)[2]) {
        bool settled = Quiet() && m_rig.App->A->Platform->State() == State::Connected &&
                       m_rig.App->B->Platform->State() == State::Connected;
        if (settled) {
            // Each step's quotes get a moment to arrive: an optimised build steps faster than a
            // loaded machine passes a quote on, and counting steps alone would call that a dead feed.
            m_rig.WaitUntil([&] { return Account(0).Quotes() > quotes[0] && Account(1).Quotes() > quotes[1]; },
                            std::chrono::milliseconds(200));
        }
        for (int s = 0; s < 2; ++s) {
            const auto seen = Account(s).Quotes();
            sinceQuote[s] = seen > quotes[s] ? 0 : sinceQuote[s] + 1;
            quotes[s] = seen;
            settled = settled && sinceQuote[s] < QuoteLagSteps;
        }
        if (settled) {
            // An ended instance's orders wait for nothing any more; the invariant judges them.
            for (const auto& order : LedgerOrders(true)) {
                if (IsInFlight(order.Status)) {
                    settled = false;
                    break;
                }
            }
        }
        quietSteps = settled ? quietSteps + 1 : 0;
        return quietSteps >= 20;
    }

    // A leg whose close was given up leaves its instance needing attention, and so does a send whose
    // outcome could not be looked up while its link was down, or a leg of such a set found open at
    // its broker afterwards (the set waits for the user). With the
    // faults gone the user takes it up: a force close of the running instance (a stop when that is
    // refused), which looks the send up first; or, for an instance no longer run (its stop could not
    // close the leg, or a restart parked it), a close at the account's own terminal. True while such
    // a leg still waits for the user.
    static constexpr int AttendEverySteps = 10;
    static constexpr int AttendAttempts = 4;

    bool AttendToParked(int step, int& lastAttempt, int& attempts) {
        if (m_restarting) return false;
        const auto info = m_rig.App->Host->CurrentInstanceInfo();
        bool runningWaits = false;
        std::vector<std::pair<int, std::string>> atTerminal;  // (server, ticket)
        for (const auto& instance : m_rig.App->Instances->ListRecent(100000)) {
            if (instance.Lifecycle == "Ended") continue;
            const bool running = info && info->InstanceId == instance.Id;
            for (const auto& order : m_rig.App->Orders->ListByInstance(instance.Id)) {
                // A set handed to the user holds its instance (in Closing, say) until the user closes
                // it: a send looked up too late, or a leg adopted after the set was handed over.
                if (running && order.Status != "Closed" && order.Status != "OpenFailed" && order.Status != "CloseFailed") {
                    const auto set = m_rig.App->Sets->GetById(order.ExecutionSetId);
                    if (set && set->Status == "ManualIntervention") runningWaits = true;
                    continue;
                }
                if (order.Status != "CloseFailed" || !order.PlatformOrderId) continue;
                if (running) {
                    runningWaits = true;
                    continue;
                }
                const int s = order.AccountId.ToString() == AccountA ? 0 : 1;
                if (Broker(s).OpenOrders().contains(*order.PlatformOrderId)) atTerminal.emplace_back(s, *order.PlatformOrderId);
            }
        }
        if (!runningWaits && atTerminal.empty()) return false;
        if (attempts >= AttendAttempts) return false;  // given up: the invariant judges what is left
        const bool linksUp = Account(0).Platform->State() == State::Connected && Account(1).Platform->State() == State::Connected;
        if (!m_desk.Idle() || !linksUp || step - lastAttempt < AttendEverySteps) return true;
        lastAttempt = step;
        ++attempts;
        ++m_attended;
        if (runningWaits) {
            auto host = m_rig.App->Host;
            m_desk.Post([this, host] {
                try {
                    const auto result = host->ForceCloseManual();
                    if (result.Submitted) {
                        Note("settle: force-closed the instance needing attention");
                        return;
                    }
                    Note("settle: force-close refused (" + result.ToString() + "), stopping instead");
                    host->Stop(Engine::StopReason::UserStop);
                } catch (const std::exception& ex) {
                    Note(std::string("settle: the user's close or stop refused: ") + ex.what());
                }
            });
        }
        for (const auto& [s, ticket] : atTerminal) {
            auto platform = Account(s).Platform;
            Abs::CloseOrderRequest close;
            close.OrderId = OrderId(ticket);
            close.Market = true;
            close.RequestedAt = m_rig.Clock->GetUtcNow();
            m_desk.Post([this, platform, close] {
                try {
                    Note("settle: closed " + close.OrderId.ToString() + " at the terminal: " +
                         Abs::ToString(platform->CloseOrder(close, {}).Status));
                } catch (const std::exception& ex) {
                    Note(std::string("settle: the close at the terminal was refused: ") + ex.what());
                }
            });
        }
        return true;
    }

    bool Settle() {
        ClearAll();
        int quietSteps = 0;
        std::uint64_t quotes[2] = {0, 0};
        int sinceQuote[2] = {QuoteLagSteps, QuoteLagSteps};
        int lastAttempt = -AttendEverySteps, attempts = 0;
        for (int i = 0; i < 600; ++i) {
            KeepTrading();
            if (!m_restarting) m_rig.Flat();
            const bool attending = AttendToParked(i, lastAttempt, attempts);
            Advance();
            if (!m_restarting && m_desk.Idle() && Settled(quietSteps, quotes, sinceQuote)) {
                if (!attending) return true;
                quietSteps = 0;
            }
        }
        std::ostringstream why;
        why << "the program never settled: status "
            << (m_restarting ? std::string("restarting")
                             : m_rig.App->Status() ? Engine::ToString(*m_rig.App->Status()) : std::string("none"));
        if (!m_restarting) {
            why << ", A " << Abs::ToString(m_rig.App->A->Platform->State()) << ", B "
                << Abs::ToString(m_rig.App->B->Platform->State());
            // Which of the settle's conditions failed: a feed gone quiet, the desk busy, the user still at it.
            why << "\n  quotes: A " << quotes[0] << " (none for " << sinceQuote[0] << " steps), B " << quotes[1]
                << " (none for " << sinceQuote[1] << " steps); desk " << (m_desk.Idle() ? "idle" : "busy")
                << "; user attempts " << attempts << "/" << AttendAttempts;
            for (const auto& order : LedgerOrders(true)) {
                if (IsInFlight(order.Status)) {
                    why << "\n  still under way: " << order;
                    break;
                }
            }
            // The running instance's last set, row by row: what it waits for.
            if (const auto info = m_rig.App->Host->CurrentInstanceInfo()) {
                const auto sets = m_rig.App->Sets->ListByInstance(info->InstanceId);
                // By number: a set's time is its quote's, which a frozen feed leaves behind the last set's.
                const auto last = std::max_element(sets.begin(), sets.end(), [](const auto& x, const auto& y) {
                    return x.SequenceNo < y.SequenceNo;
                });
                if (last != sets.end()) {
                    why << "\n  last set " << last->Id << " " << last->Status << ":";
                    for (const auto& row : m_rig.App->Events->ListByExecutionSet(last->Id)) why << " " << row.Kind;
                    for (const auto& order : m_rig.App->Orders->ListByInstance(info->InstanceId)) {
                        if (order.ExecutionSetId == last->Id) why << "\n    " << order;
                    }
                }
            }
        }
        Breach(why.str());
        return false;
    }

    bool Checkpoint() {
        m_timeline.push_back("step " + std::to_string(m_step) + ": settle and check");
        if (!Settle()) return false;
        ++m_checks;
        if (const auto breach = Invariant()) {
            Breach(*breach);
            return false;
        }
        return true;
    }

    // The first thing that does not hold, or nothing.
    std::optional<std::string> Invariant() {
        // Parked for the user: by a restart, or released by a stop that could not settle every leg.
        const auto instances = m_rig.App->Instances->ListRecent(100000);
        std::set<std::string> heldForUser;
        for (const auto& instance : instances) {
            if (IsHeldForUser(instance)) heldForUser.insert(instance.Id);
        }
        return BooksDiverge(LedgerOrders(), instances, *m_rig.BrokerA, *m_rig.BrokerB,
                            [&heldForUser](const std::string& id) { return heldForUser.contains(id); });
    }

    void Breach(const std::string& what) {
        std::ostringstream text;
        text << "The storm broke the invariant. Replay with NORV_STORM_SEED=" << m_seed << "\n" << what << "\nfaults:\n";
        for (const auto& line : m_timeline) text << "  " << line << "\n";
        {
            std::lock_guard lock(m_notesMutex);
            text << "what the program answered:\n";
            for (const auto& line : m_notes) text << "  " << line << "\n";
        }
        if (!m_restarting) {
            text << "instances:\n";
            for (const auto& instance : m_rig.App->Instances->ListRecent(100000)) {
                text << "  " << instance.Id << " " << instance.Status << " " << instance.EndReason.value_or("") << "\n";
            }
            const auto trace = m_rig.Trace();
            text << (trace.size() > 6000 ? "...\n" + trace.substr(trace.size() - 6000) : trace);
        }
        ADD_FAILURE() << text.str();
    }

    const std::uint64_t m_seed;
    MoveStream m_moves;
    std::optional<Move> m_next;
    std::atomic<int> m_step{0};  // also read by the desk's notes
    std::map<std::pair<int, int>, int> m_active;  // (slot, server) -> the step it ends at
    std::vector<std::string> m_timeline;
    std::mutex m_notesMutex;
    std::vector<std::string> m_notes;
    std::set<std::string> m_parked;
    std::atomic<int> m_dip[2] = {0, 0};  // a stop-loss placed: the next quote of that server runs through it
    std::atomic<bool> m_restarting{false};
    int m_applied = 0, m_instances = 0, m_programRestarts = 0, m_brokerRestarts = 0, m_attended = 0, m_checks = 0;
    std::atomic<int> m_booked{0};  // counted on the desk
    Rig m_rig;
    Desk m_desk;  // last: its commands use the rig, so it ends first
};

std::uint64_t SeedFromEnvOrDay() {
    if (const auto seed = Env("NORV_STORM_SEED")) return std::stoull(*seed);
    const auto days = std::chrono::duration_cast<std::chrono::days>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<std::uint64_t>(days.count());
}

int StepsFromEnv(int fallback) {
    if (const auto steps = Env("NORV_STORM_STEPS")) return std::stoi(*steps);
    return fallback;
}

void RunStorm(std::chrono::seconds budget, int steps) {
    const auto seed = SeedFromEnvOrDay();
    std::cout << "[ storm    ] seed " << seed << " (NORV_STORM_SEED), faults "
              << Env("NORV_STORM_FAULTS").value_or("default") << std::endl;
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    Norv::Testing::RunWithDeadline(
        [&] {
            Storm storm(seed, EnabledFaults());
            const bool held = storm.Run(steps, budget, 300);
            std::cout << "[ storm    ] " << storm.Summary() << std::endl;
            if (held) {
                EXPECT_GE(storm.Sets(), 1u) << "the storm never traded: " << storm.Summary();
            }
        },
        budget + std::chrono::minutes(10));
}

// CI's storm: about two minutes, the day's seed, the fault kinds the program survives today.
TEST(E2eStormTests, AShortStormLeavesEveryPositionAtTheBrokersKnownToTheLedger) {
    RunStorm(std::chrono::seconds(100), StepsFromEnv(2000));
}

// On demand: NORV_STORM_MINUTES=30 NORV_STORM_SEED=<n> [NORV_STORM_FAULTS=all].
TEST(E2eStormTests, ALongStormOnDemand) {
    const auto minutes = Env("NORV_STORM_MINUTES");
    if (!minutes) GTEST_SKIP() << "set NORV_STORM_MINUTES to run the long storm";
    RunStorm(std::chrono::seconds(std::stoi(*minutes) * 60), StepsFromEnv(std::numeric_limits<int>::max()));
}

} // namespace
