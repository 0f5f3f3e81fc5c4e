// A fault storm: one hedging instance with automatic entry and close and no limit on its sets trades
// across two simulated trade servers while faults chosen from a seed hit either server, the user,
// the program's own process and its ledger. Whatever happened, once the faults have cleared and the
// program has settled, every position a server holds is one the ledger knows, in the state the
// ledger says, and every position the ledger holds open is at its server; every closed ticket's
// figures are the server's. While the faults go on, every few steps, what a user sees holds as well: an order open at
// a server is open or in flight in the ledger within a bound, and an order the ledger holds open
// belongs to an instance its row shows hedging or needing attention, with that leg's account listed
// and a close for it on offer.
//
// The faults are a stream drawn from the seed and placed by step number; a step moves the manual
// clock by half a second. The same seed therefore replays the same faults at the same steps; what the
// program makes of them depends on its threads, which is the point.
//
// NORV_STORM_SEED       the seed (default: the day's number, so CI sees a new storm every day)
// NORV_STORM_MINUTES    run the long storm for this many minutes of real time (without it, it is skipped)
// NORV_STORM_STEPS      a step count for either storm instead of the default
// NORV_STORM_FAULTS     "all", or a comma list of fault names; default: the kinds the program survives today
// NORV_STORM_STRICT     "1": every check fails the storm, as in the long storm; "0": only those the
//                       program passes today, as in the short one (default: by the storm's length)
// NORV_STORM_LENIENT    a comma list of checks counted without failing (screens, pausedRows,
//                       closeOffered, figures, leftHeld, naked)
#include "E2eBooks.h"
#include "E2eLedgerFaults.h"
#include "E2eResumeGate.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapper.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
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
    DelayPastSettle,
    LoseCloseReply,
    HoldClosePastTimeout,
    ClockOffset,
    PartialClose,
    DuplicateEvents,
    MarketClosed,
    StopLossHit,
    BrokerRestart,
    UserPause,
    UserStop,
    ForceClose,
    ProgramRestart,
    RestartWhileSendHeld,
    LedgerLocked,
    LedgerFull,
    PartialThenRefusedStop,
};

struct FaultKind {
    Fault Kind;
    const char* Name;
    bool OnAServer;   // aimed at one of the two servers
    int MinSteps;     // how long it lasts; 0 for a single act
    int MaxSteps;
    bool SurvivedToday;  // in the storm CI runs by default
};

// Delays stay under the platform's order time-out (5 s), go past it, or go past the settle window
// too (30 to 120 s). The last column is the storm CI runs: the kinds the program comes through
// today; switch a kind on here once the program survives it. The figures the on kinds still get
// wrong (a part fill's before a Stop) are counted by the short storm, not failed on. The ledger's
// kinds are held briefly: while another connection holds its write lock, each write of the
// program waits out its busy time-out (5 s of real time) before it is refused, so a step under the
// lock costs seconds of the run.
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
        {Fault::DelayPastSettle, "delayPastSettle", true, 10, 60, true},
        {Fault::LoseCloseReply, "loseCloseReply", true, 0, 0, true},
        {Fault::HoldClosePastTimeout, "holdClosePastTimeout", true, 0, 0, true},
        {Fault::ClockOffset, "clockOffset", true, 60, 400, true},
        {Fault::PartialClose, "partialClose", true, 0, 0, true},
        {Fault::DuplicateEvents, "duplicateEvents", true, 10, 100, true},
        {Fault::MarketClosed, "marketClosed", true, 10, 80, true},
        {Fault::StopLossHit, "stopLossHit", true, 0, 0, true},
        {Fault::BrokerRestart, "brokerRestart", true, 0, 0, true},
        {Fault::UserPause, "userPause", false, 4, 60, true},
        {Fault::UserStop, "userStop", false, 0, 0, true},
        {Fault::ForceClose, "forceClose", false, 0, 0, true},
        {Fault::ProgramRestart, "programRestart", false, 0, 0, true},
        {Fault::RestartWhileSendHeld, "restartWhileSendHeld", true, 60, 160, true},
        {Fault::LedgerLocked, "ledgerLocked", false, 2, 12, true},
        {Fault::LedgerFull, "ledgerFull", false, 10, 60, true},
        {Fault::PartialThenRefusedStop, "partialThenRefusedStop", true, 20, 120, true},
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
    if (move.Figure != 0) text << " (" << move.Figure << ")";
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
        case Fault::DelayPastSettle: move.Figure = Draw(30000, 120000); break;  // ms, past the settle window
        case Fault::RestartWhileSendHeld: move.Figure = Draw(30000, 60000); break;  // ms the send is held
        case Fault::LoseCloseReply: move.Figure = Draw(1, 2); break;          // closes; odd: the link goes too
        case Fault::HoldClosePastTimeout: move.Figure = Draw(6000, 12000); break;  // ms
        case Fault::ClockOffset: move.Figure = Draw(-60, 60); break;            // s, the server's clock off the host's
        case Fault::PartialThenRefusedStop: move.Figure = Draw(1, 3); break;   // closes of the rest refused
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

// Which checks fail the storm. The short storm CI runs fails on those the program comes through
// today and counts the others in its summary; the long storm fails on every one.
struct Strictness {
    bool Screens = true;     // a ledger-open order's row shows it hedging or needing attention
    bool PausedRows = true;  // the same for a paused instance's row
    bool CloseOffered = true;  // such a row offers a close for the leg (Stop or End)
    bool Figures = true;     // no known closed figure differs from the server's, none is unknown
    bool LeftHeld = true;    // no instance left running, paused or closing without a leg open to show for it
    bool Naked = true;       // a leg open without its hedge is closed or hedged by the program within its bound
    bool RestartsUnderLinkFaults = true;  // a program restart is drawn while a link fault is on (always in the long storm)
    bool MetEveryKind = false;            // every kind met an order in flight (a storm of 30 minutes or more)
    bool AimAtOrders = false;             // a single act waits a few steps for an order in flight (the long storm)
    // How long a step waits, in real time, for the program to be quiet while a fault is on. The
    // program's clock is the storm's: on a machine busy with other tests a short wait lets that
    // clock run ahead of the program's own threads, and a bound on the clock then measures the load.
    std::chrono::milliseconds FaultStepWait{20};
};

class Storm {
public:
    Storm(std::uint64_t seed, std::vector<Fault> kinds, Strictness strict)
        : m_seed(seed), m_strict(strict), m_kinds(kinds), m_moves(seed, std::move(kinds)),
          m_fullFolder(std::find(m_kinds.begin(), m_kinds.end(), Fault::LedgerFull) != m_kinds.end()
                           ? std::make_unique<FullDataFolder>()
                           : nullptr),
          m_rig(RigOptions{TimeSpan::Zero(), true, true, false}) {
        m_next = m_moves.Empty() ? std::nullopt : std::optional<Move>(m_moves.Next());
    }
    // A command still waiting on a broker waits on the clock: keep it moving until the desk is done.
    ~Storm() {
        for (int i = 0; i < 2000 && !m_desk.Idle(); ++i) {
            m_rig.Clock->Advance(Step);
            m_rig.WaitUntil([&] { return m_desk.Idle(); }, std::chrono::milliseconds(20));
        }
        // The program's shut-down waits for its loop, which may wait on the clock (a storm that
        // failed leaves its faults on): the clock keeps moving until the rig is gone.
        m_ticking = std::jthread([clock = m_rig.Clock](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any paced;
            std::unique_lock lock(mutex);
            while (!paced.wait_for(lock, stop, std::chrono::milliseconds(20), [] { return false; })) {
                clock->Advance(Step);
                if (stop.stop_requested()) break;
            }
        });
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
            while (m_next && m_next->At <= step && !HeldForAnOrder(*m_next)) {
                Apply(*m_next);
                m_next = m_moves.Next();
            }
            KeepTrading();
            Market();
            Advance();
            if (step % WatchEvery == 0 && !Watch()) return false;
            if (step > 0 && step % checkpointEvery == 0 && !Checkpoint()) return false;
        }
        return Checkpoint() && LeftAtTheEnd();
    }

    std::string Summary() {
        std::ostringstream text;
        std::size_t sets = 0;
        std::map<std::string, int> setsBy, instancesBy;
        if (!m_restarting && m_rig.App) {
            for (const auto& instance : m_rig.App->Instances->ListRecent(100000)) {
                ++instancesBy[instance.Status];
                for (const auto& set : m_rig.App->Sets->ListByInstance(instance.Id)) {
                    ++sets;
                    ++setsBy[set.Status];
                }
            }
        }
        const auto counts = [](const std::map<std::string, int>& by) {
            std::string list;
            for (const auto& [status, count] : by) list += (list.empty() ? "" : ", ") + status + " " + std::to_string(count);
            return list;
        };
        text << "seed " << m_seed << ": " << m_step + 1 << " steps, " << m_applied << " faults applied, " << m_instances
             << " instances started (" << counts(instancesBy) << "), " << sets << " sets (" << counts(setsBy) << "), "
             << m_programRestarts << " program restarts, " << m_brokerRestarts << " broker restarts, " << m_attended
             << " attended by the user to settle, " << m_booked << " booked closed by a restart's read, " << m_checks
             << " checks, " << m_watches << " watches";
        text << "\n  met an order in flight, per kind (applied/met):";
        for (const auto kind : m_kinds) {
            const auto& tally = m_met[kind];
            text << " " << KindOf(kind).Name << " " << tally.first << "/" << tally.second;
        }
        text << "\n  figures: " << m_figures.ToString();
        if (m_fullFolder) text << "\n  writes the full data folder refused: " << m_fullFolder->Refused();
        text << "\n  longest naked " << m_longestNaked.first / 2.0 << " s (" << m_longestNaked.second
             << "), longest left to the user " << m_longestLeft.first / 2.0 << " s (" << m_longestLeft.second
             << "), longest survivor unprotected after a refused stop change " << m_longestUnprotected.first / 2.0
             << " s (" << m_longestUnprotected.second << ")";
        text << "\n  seen by the watch but not failing this storm: " << m_lenient.size();
        for (std::size_t i = 0; i < m_lenient.size() && i < 40; ++i) text << "\n    " << m_lenient[i];
        return text.str();
    }
    // Every kind met an order in flight at least once; the kinds that never did, or nothing.
    std::optional<std::string> KindsNeverMet() {
        std::string never;
        for (const auto kind : m_kinds) {
            if (m_met[kind].second == 0) never += std::string(never.empty() ? "" : ", ") + KindOf(kind).Name;
        }
        return never.empty() ? std::nullopt : std::optional<std::string>(never);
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
    static int Slot(Fault kind) {
        return kind == Fault::DelayPastTimeout || kind == Fault::DelayPastSettle || kind == Fault::RestartWhileSendHeld
                   ? static_cast<int>(Fault::DelaySend)
                   : static_cast<int>(kind);
    }
    bool Active(Fault kind, int server) const { return m_active.contains({Slot(kind), server}); }
    bool LinkFaulted(int server) const {
        return Active(Fault::Silent, server) || Active(Fault::BlackHole, server) || Active(Fault::Zombie, server);
    }
    bool AnyFault() const { return !m_active.empty(); }
    bool LedgerRefuses() const { return Active(Fault::LedgerLocked, -1) || Active(Fault::LedgerFull, -1); }

    // Applies the move; a move that did nothing (a restart under way, no position to put a stop on)
    // is noted and not counted.
    void Apply(const Move& move) {
        const int s = move.Server;
        // What was in flight when it struck: a single act meets what waits now, a lasting fault
        // what waits at any step while it is on (see Watch), a queued one the next requests of its kind.
        const bool metNow = !m_restarting && InFlight(MeetsAt(move));
        bool applied = true;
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
        case Fault::DelayPastTimeout:
        case Fault::DelayPastSettle: Broker(s).Server->DelaySends(TimeSpan::FromMilliseconds(move.Figure), TimeSpan::Zero()); break;
        case Fault::LoseCloseReply: Broker(s).Server->LoseReplies("close", move.Figure, move.Figure % 2 == 1); break;
        case Fault::HoldClosePastTimeout: Broker(s).Server->HoldCloses(TimeSpan::FromMilliseconds(move.Figure), 1); break;
        case Fault::ClockOffset:
            Broker(s).Server->SetClockOffset(TimeSpan::FromSeconds(move.Figure));
            m_clockOffset[s] = move.Figure;
            break;
        case Fault::PartialClose: Broker(s).Server->PartialCloses(D("0.5"), 1); break;
        case Fault::DuplicateEvents: Broker(s).Server->SetDuplicateEvents(true); break;
        case Fault::MarketClosed: Broker(s).Server->SetMarketClosed(std::string(Symbol), true); break;
        case Fault::StopLossHit: applied = StopLossHit(s); break;
        case Fault::BrokerRestart:
            Broker(s).Restart();
            ++m_brokerRestarts;
            // A new process knows none of the faults the old one had.
            std::erase_if(m_active, [&](const auto& entry) { return entry.first.second == s; });
            EndClockOffset(s);
            break;
        case Fault::UserPause: applied = User("pause", [](Engine::StrategyHost& host) { host.Pause(); }); break;
        case Fault::UserStop: applied = User("stop", [](Engine::StrategyHost& host) { host.Stop(Engine::StopReason::UserStop); }); break;
        case Fault::ForceClose:
            applied = User("force-close", [this](Engine::StrategyHost& host) {
                const auto result = host.ForceCloseManual();
                if (!result.Submitted) Note("force-close refused: " + result.ToString());
            });
            break;
        case Fault::RestartWhileSendHeld:
            // Sends wait at the server past the time-out; once the program calls one never opened
            // while the server still holds it, the program restarts (see Watch).
            Broker(s).Server->DelaySends(TimeSpan::FromMilliseconds(move.Figure), TimeSpan::Zero());
            m_restartArmed = ArmedRestart{s, move.At + move.Steps, m_rig.Clock->GetUtcNow()};
            break;
        case Fault::LedgerLocked:
            try {
                m_ledgerLock = std::make_unique<LedgerWriteLock>(m_rig.Files().Ledger);
            } catch (const std::exception& ex) {
                Note(std::string("the ledger's write lock was not taken: ") + ex.what());
                applied = false;
            }
            break;
        case Fault::LedgerFull: m_fullFolder->SetFull(true); break;
        case Fault::PartialThenRefusedStop:
            // The next close fills in part, the closes of the rest are refused, and once the part is
            // filled the user presses Stop (see FollowPartialClose).
            Broker(s).Server->PartialCloses(D("0.5"), 1, move.Figure);
            m_partialThenStop = PartialThenStop{s, m_step + move.Steps, Broker(s).ClosedOrders().size(), -1};
            break;
        case Fault::ProgramRestart:
            if (m_restarting || (!m_strict.RestartsUnderLinkFaults && (LinkFaulted(0) || LinkFaulted(1)))) {
                Note(m_restarting ? "program restart skipped: one is under way" : "program restart skipped: a link fault is on");
                applied = false;
            } else {
                RestartProgram();
            }
            break;
        }
        m_timeline.push_back(Describe(move) + (m_step > move.At ? " at step " + std::to_string(m_step) : std::string()) +
                             (applied ? "" : " (did nothing)"));
        if (!applied) return;
        ++m_applied;
        auto& tally = m_met[move.Kind];
        ++tally.first;
        // A lasting fault or a queued one is judged over its window by the watch.
        const int window = move.Steps > 0 ? move.Steps : Queued(move.Kind) ? QueuedWindowSteps : 0;
        if (move.Kind == Fault::PartialThenRefusedStop) return;  // met at its part fill (FollowPartialClose)
        if (move.Kind == Fault::RestartWhileSendHeld) {
            // met when its restart comes (RestartIfSendHeld)
        } else if (move.Kind == Fault::LedgerFull) {
            // A full folder refuses only writes that grow a file: it met an order in flight once
            // it refused a write while one was.
            m_watched.push_back({move.Kind, s, m_step + window, m_fullFolder->Refused()});
        } else if (metNow) {
            ++tally.second;
        } else if (window > 0) {
            m_watched.push_back({move.Kind, s, m_step + window});
        }
        if (move.Steps > 0) {
            auto& until = m_active[{Slot(move.Kind), s}];
            until = std::max(until, m_step + move.Steps);  // from when it came: a move aimed at an order comes late
        }
    }

    // The armed restart: a leg of that server's account sent after it was armed and called never
    // opened (or unknown) while the server still holds the send, not yet carried out.
    struct ArmedRestart {
        int Server;
        int Until;
        Instant Since;
    };
    void RestartIfSendHeld() {
        if (!m_restartArmed) return;
        if (m_step > m_restartArmed->Until) {
            Note("the armed restart met no send called never opened");
            m_restartArmed.reset();
            return;
        }
        const int s = m_restartArmed->Server;
        const auto info = m_rig.App->Host->CurrentInstanceInfo();
        if (!info) return;
        bool calledNeverOpened = false;
        for (const auto& order : m_rig.App->Orders->ListByInstance(info->InstanceId)) {
            if (order.AccountId.ToString() == AccountName(s) && !order.PlatformOrderId && order.CreatedAt >= m_restartArmed->Since &&
                (order.Status == "OpenFailed" || order.Status == "Unknown")) {
                calledNeverOpened = true;
            }
        }
        if (!calledNeverOpened) return;
        for (const auto& [ticket, order] : Broker(s).OpenOrders()) {
            if (VorerevAPI::MT4Server::Protocol::ReadTime(order.at("openTime")) >= m_restartArmed->Since) return;  // carried out already
        }
        m_timeline.push_back("step " + std::to_string(m_step) + ": program restart while " + (s == 0 ? "A" : "B") +
                             " still holds a send called never opened");
        ++m_met[Fault::RestartWhileSendHeld].second;
        m_restartArmed.reset();
        RestartProgram();
    }

    // The composite: once its server has filled a close in part (its closes of the rest are
    // refused from then), the user waits PartialStopSteps and presses Stop, whose close of the rest
    // may meet the last refusals. What the ledger then books for the ticket, over its parts, is
    // judged by the figure comparison at the next settle.
    struct PartialThenStop {
        int Server;
        int Until;
        std::size_t ClosedBefore;  // the server's closes of the account when it was armed
        int StopAt;                // the step of the user's Stop, once the part is filled
    };
    static constexpr int PartialStopSteps = 4;  // 2 s
    void FollowPartialClose() {
        if (!m_partialThenStop) return;
        auto& armed = *m_partialThenStop;
        const char* server = armed.Server == 0 ? "A" : "B";
        if (armed.StopAt < 0) {
            if (Broker(armed.Server).ClosedOrders().size() > armed.ClosedBefore) {
                armed.StopAt = m_step + PartialStopSteps;
                ++m_met[Fault::PartialThenRefusedStop].second;
                m_timeline.push_back("step " + std::to_string(m_step) + ": " + server +
                                     " filled a close in part; the closes of the rest are refused");
            } else if (m_step > armed.Until) {
                Broker(armed.Server).Server->PartialCloses(D("0.5"), 0);
                Note(std::string("the part fill armed on ") + server + " met no close");
                m_partialThenStop.reset();
            }
            return;
        }
        if (m_step < armed.StopAt) return;
        m_timeline.push_back("step " + std::to_string(m_step) + ": the user stops after the part fill on " + server);
        User("stop", [](Engine::StrategyHost& host) { host.Stop(Engine::StopReason::UserStop); });
        m_partialThenStop.reset();
    }

    // A single act due with no order in flight waits up to AimSteps for one, so that over a long
    // storm every kind meets orders in flight. The user's own acts and a stop-loss run through
    // wait longer: an order is in flight only while a fault holds it, and a stop-loss needs a
    // position besides. So does a full folder, which meets an order only by refusing its write.
    static constexpr int AimSteps = 20;
    static constexpr int AimLongSteps = 240;  // 2 min
    // The ledger's refusals are aimed too: an order in flight is what they are to meet, and the
    // program sends nothing new while its ledger refuses to record it.
    bool HeldForAnOrder(const Move& move) {
        const bool ledger = move.Kind == Fault::LedgerLocked || move.Kind == Fault::LedgerFull;
        if (!m_strict.AimAtOrders || m_restarting || (move.Steps > 0 && !ledger) || Queued(move.Kind)) return false;
        const bool aimedLong = move.Kind == Fault::StopLossHit || move.Kind == Fault::UserStop ||
                               move.Kind == Fault::ForceClose || move.Kind == Fault::LedgerFull;
        if (m_step - move.At >= (aimedLong ? AimLongSteps : AimSteps)) return false;
        if (!InFlight(MeetsAt(move))) return true;
        return move.Kind == Fault::StopLossHit && (LinkFaulted(move.Server) || StopLossTargets(move.Server).empty());
    }
    // The server whose orders in flight a move meets (-1: either). A stop-loss run through at one
    // server meets what the program has under way at either: a leg stopped out while its hedge's
    // send or close waits at the other server is the race it is there to show.
    static int MeetsAt(const Move& move) { return move.Kind == Fault::StopLossHit ? -1 : move.Server; }

    // Kinds that wait at the server for the next request they fit.
    static bool Queued(Fault kind) {
        return kind == Fault::RejectSend || kind == Fault::RejectClose || kind == Fault::PartialClose ||
               kind == Fault::LoseCloseReply || kind == Fault::HoldClosePastTimeout;
    }
    static constexpr int QueuedWindowSteps = 20;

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
        case Fault::DelayPastTimeout:
        case Fault::DelayPastSettle: Broker(s).Server->DelaySends(TimeSpan::Zero(), TimeSpan::Zero()); break;
        case Fault::ClockOffset:
            Broker(s).Server->SetClockOffset(TimeSpan::Zero());
            EndClockOffset(s);
            break;
        case Fault::DuplicateEvents: Broker(s).Server->SetDuplicateEvents(false); break;
        case Fault::MarketClosed: Broker(s).Server->SetMarketClosed(std::string(Symbol), false); break;
        case Fault::UserPause: User("resume", [](Engine::StrategyHost& host) { host.Resume(); }); break;
        case Fault::LedgerLocked: m_ledgerLock.reset(); break;
        case Fault::LedgerFull: m_fullFolder->SetFull(false); break;
        default: break;
        }
    }

    void ClearAll() {
        if (m_partialThenStop) {
            // Its part fill never came: the close it waits for is no longer wanted.
            Broker(m_partialThenStop->Server).Server->PartialCloses(D("0.5"), 0);
            m_timeline.push_back("step " + std::to_string(m_step) + ": partialThenRefusedStop cleared to settle");
            m_partialThenStop.reset();
        }
        // Refusals, lost replies, held closes and part fills queued at a server and not met yet are
        // a fault still on.
        for (int s = 0; s < 2; ++s) {
            if (const auto queued = Broker(s).Server->ClearRejects()) {
                m_timeline.push_back("step " + std::to_string(m_step) + ": " + std::to_string(queued) +
                                     " queued request faults on " + (s == 0 ? "A" : "B") + " cleared to settle");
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
    bool User(const std::string& what, std::function<void(Engine::StrategyHost&)> command) {
        if (m_restarting) {
            Note(what + " skipped: the program is restarting");
            return false;
        }
        auto host = m_rig.App->Host;
        m_desk.Post([this, host, what, command = std::move(command)] {
            try {
                command(*host);
            } catch (const std::exception& ex) {
                Note(what + " refused: " + ex.what());
            }
        });
        return true;
    }

    // The user puts a stop-loss at the terminal on a position the running instance shows as open, and
    // the market runs through it. (An instance parked after a restart is left alone: it waits for the user.)
    // The positions of server s a stop-loss may go on: open at the server and shown open by the
    // running instance, those with a request of the program's under way first (a close held or
    // retried: the stop-loss then races it).
    std::vector<std::string> StopLossTargets(int s) {
        std::vector<std::string> moving, opened;
        const auto book = Broker(s).OpenOrders();
        for (const auto& order : LedgerOrders(true)) {
            if (!order.PlatformOrderId || order.AccountId.ToString() != AccountName(s) || !book.contains(*order.PlatformOrderId)) continue;
            if (Moving(order)) {
                moving.push_back(*order.PlatformOrderId);
            } else if (order.Status == "Opened") {
                opened.push_back(*order.PlatformOrderId);
            }
        }
        moving.insert(moving.end(), opened.begin(), opened.end());
        return moving;
    }

    bool StopLossHit(int s) {
        if (m_restarting || LinkFaulted(s)) {
            Note("no stop-loss placed");
            return false;
        }
        const auto targets = StopLossTargets(s);
        const auto book = Broker(s).OpenOrders();
        const auto target = std::find_if(targets.begin(), targets.end(), [&](const auto& ticket) { return book.contains(ticket); });
        if (target == targets.end()) {
            Note("no stop-loss placed");
            return false;
        }
        const auto& order = book.at(*target);
        const bool buy = order.at("type").get<int>() == 0;
        const Decimal price = D(order.at("openPrice").get<std::string>());
        auto platform = Account(s).Platform;
        Abs::ModifyOrderTpSlRequest stop;
        stop.OrderId = OrderId(*target);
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
        return true;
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
    // the storm keeps trading. As at the screens, Start waits until the host runs nothing: an ended
    // status comes a moment before the strategy's loop has let go, and a start then is refused.
    void KeepTrading() {
        if (m_restarting || !m_desk.Idle()) return;
        const auto status = m_rig.App->Status();
        const bool ended = !status || *status == Status::Finished || *status == Status::Failed ||
                           *status == Status::Interrupted || *status == Status::Cancelled;
        if (!ended || m_rig.App->Host->IsRunning() || m_rig.App->A->Platform->State() != State::Connected ||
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
        // The program's own resume gate takes each live instance up in turn until one runs; the
        // others stay parked for the user.
        ResumeGate gate(app);
        for (const auto& row : app.Instances->ListActive()) {
            if (IsParked(row.Id)) continue;
            const auto booked = app.Log->Containing("booked Closed").size();
            const auto outcome = gate.Resume(row.Id);
            m_booked += static_cast<int>(app.Log->Containing("booked Closed").size() - booked);
            if (outcome == Norv::Vorerev::App::Services::InstanceResumeOutcome::Reattached) {
                Note("restart: " + row.Id + " reattached");
                return;
            }
            {
                std::lock_guard lock(m_notesMutex);
                m_parked.insert(row.Id);
            }
            const auto dialogs = gate.Dialogs->Requests();
            Note("restart: " + row.Id + " parked, " + Norv::Vorerev::App::Services::ToString(outcome) +
                 (dialogs.empty() ? std::string() : " (" + dialogs.back().Body.toStdString() + ")"));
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
    bool Quiet() { return QuietHeldBy().empty(); }
    // What keeps the program from being quiet, or nothing.
    std::string QuietHeldBy() {
        if (m_restarting) return "the program restarting";
        if (!m_desk.Idle()) return "the desk busy";
        const auto status = m_rig.App->Status();
        if (status == Status::Opening || status == Status::Closing || status == Status::Stopping ||
            status == Status::Initializing) {
            return "status " + Engine::ToString(*status);
        }
        for (int s = 0; s < 2; ++s) {
            if (!LinkFaulted(s) && Account(s).Platform->State() != State::Connected) {
                return std::string("link ") + (s == 0 ? "A " : "B ") + Abs::ToString(Account(s).Platform->State());
            }
        }
        return {};
    }

    void Advance() {
        m_rig.WaitUntil([&] { return Quiet(); }, AnyFault() ? m_strict.FaultStepWait : std::chrono::milliseconds(200));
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

    // Links up, quotes arriving from both, no command or order under way and no send held at a
    // server, for SettleQuietSteps of the clock. A send held past the settle window is carried out
    // at its own time although its delay was cleared; once it is, and once a link that failed
    // delivers again, the program has this long to have the order in a row: a read that met the
    // failed link waits out its time-out (15 s) before the account is read again.
    // Quotes flow when each account has passed one on within the last few steps: a loaded
    // machine delivers a step's quote a step or two late, which is no dead feed.
    static constexpr int QuoteLagSteps = 5;
    // The bound: the order time-out (5 s) and the settle's reads of an unconfirmed send (15 s).
    static constexpr int SettleQuietSteps = 40;

    // True once the program has been settled for SettleQuietSteps; `heldBy` names the condition that held
    // this step back (empty when none did).
    bool Settled(int& quietSteps, std::uint64_t (&quotes)[2], int (&sinceQuote)[2], std::string& heldBy) {
        heldBy = QuietHeldBy();
        if (heldBy.empty()) {
            for (int s = 0; s < 2; ++s) {
                if (Account(s).Platform->State() != State::Connected) {
                    heldBy = std::string("link ") + (s == 0 ? "A " : "B ") + Abs::ToString(Account(s).Platform->State());
                }
            }
        }
        for (int s = 0; s < 2 && heldBy.empty(); ++s) {
            if (const auto held = Broker(s).Server->PendingSends()) {
                heldBy = std::string("sends held at ") + (s == 0 ? "A: " : "B: ") + std::to_string(held);
            }
        }
        bool settled = heldBy.empty();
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
            if (settled && sinceQuote[s] >= QuoteLagSteps) {
                settled = false;
                heldBy = std::string("no quote from ") + (s == 0 ? "A" : "B") + " for " + std::to_string(sinceQuote[s]) + " steps";
            }
        }
        if (settled) {
            // An ended instance's orders wait for nothing any more; the invariant judges them.
            for (const auto& order : LedgerOrders(true)) {
                if (IsInFlight(order.Status)) {
                    settled = false;
                    heldBy = "order " + order.Id + " " + order.Status;
                    break;
                }
            }
        }
        quietSteps = settled ? quietSteps + 1 : 0;
        return quietSteps >= SettleQuietSteps;
    }

    // A leg whose close was given up leaves its instance needing attention, and so does a send whose
    // outcome could not be looked up while its link was down, or a leg of such a set found open at
    // its broker afterwards (the set waits for the user). With the
    // faults gone the user takes it up: a force close of the running instance (a stop when that is
    // refused), which looks the send up first; or, for an instance no longer run (its stop could not
    // close the leg, or a restart parked it), its row's End, which closes its open legs at their
    // brokers. As a person does, the user first waits a minute of the program's clock after the
    // notice, then takes one action (Force Close, Stop when that was refused, or one row's End),
    // and waits again before the next. True while such a leg still waits for the user.
    static constexpr int UserWaitSteps = 120;  // 60 s of the clock
    static constexpr int AttendAttempts = 4;

    struct UserAtDesk {
        int NoticedAt = -1;  // the settle step the user first saw a leg waiting for them
        int LastAttempt = -1;
        int Attempts = 0;
    };

    bool AttendToParked(int step, UserAtDesk& user) {
        if (m_restarting) return false;
        const auto info = m_rig.App->Host->CurrentInstanceInfo();
        bool runningWaits = false;
        // Rows no engine drives show needing attention, with open legs or none: the user ends them.
        std::vector<std::string> toEnd;
        for (const auto& instance : m_rig.App->Instances->ListRecent(100000)) {
            if (instance.Lifecycle == "Ended") continue;
            const bool running = info && info->InstanceId == instance.Id;
            if (!running) {
                toEnd.push_back(instance.Id);
                continue;
            }
            for (const auto& order : m_rig.App->Orders->ListByInstance(instance.Id)) {
                if (!Engine::IsOpenOrderStatus(order.Status)) continue;
                // A set handed to the user holds its instance (in Closing, say) until the user closes
                // it: a send looked up too late, or a leg adopted after the set was handed over.
                const auto set = m_rig.App->Sets->GetById(order.ExecutionSetId);
                if (order.Status == "CloseFailed" || (set && set->Status == "ManualIntervention")) runningWaits = true;
            }
        }
        if (!runningWaits && toEnd.empty()) {
            user.NoticedAt = -1;
            return false;
        }
        if (user.NoticedAt < 0) user.NoticedAt = step;
        if (user.Attempts >= AttendAttempts) return false;  // given up: the invariant judges what is left
        const bool linksUp = Account(0).Platform->State() == State::Connected && Account(1).Platform->State() == State::Connected;
        const int since = std::max(user.NoticedAt, user.LastAttempt);
        if (!m_desk.Idle() || !linksUp || step - since < UserWaitSteps) return true;
        user.LastAttempt = step;
        ++user.Attempts;
        ++m_attended;
        if (runningWaits) {
            auto host = m_rig.App->Host;
            if (m_forceCloseRefused.exchange(false)) {
                m_desk.Post([this, host] {
                    try {
                        host->Stop(Engine::StopReason::UserStop);
                        Note("settle: stopped the instance needing attention");
                    } catch (const std::exception& ex) {
                        Note(std::string("settle: the user's stop refused: ") + ex.what());
                    }
                });
                return true;
            }
            m_desk.Post([this, host] {
                try {
                    const auto result = host->ForceCloseManual();
                    if (result.Submitted) {
                        Note("settle: force-closed the instance needing attention");
                        return;
                    }
                    Note("settle: force-close refused (" + result.ToString() + "), the user stops it next");
                } catch (const std::exception& ex) {
                    Note(std::string("settle: the user's force close refused: ") + ex.what());
                }
                m_forceCloseRefused = true;
            });
            return true;
        }
        // The row's End, one row at a time: the guarded close of its open legs.
        m_desk.Post([this, id = toEnd.front()] {
            try {
                EndGuard guard(*m_rig.App);
                Note("settle: ended " + id + ": " + Norv::Vorerev::App::Services::ToString(guard.End(id)));
            } catch (const std::exception& ex) {
                Note("settle: the End of " + id + " failed: " + ex.what());
            }
        });
        return true;
    }

    // Five minutes of the clock, and as long again: a stop waits out the late window of a send
    // called never opened (the user's desk stays busy with it meanwhile).
    static constexpr int SettleSteps = 600 + static_cast<int>(Engine::LateExecutionWindow.Ticks() / Step.Ticks());

    bool Settle() {
        ClearAll();
        int quietSteps = 0;
        std::uint64_t quotes[2] = {0, 0};
        int sinceQuote[2] = {QuoteLagSteps, QuoteLagSteps};
        UserAtDesk user;
        // Per step, what held the settle back, so a failure to settle names its cause.
        std::vector<std::string> heldBy;
        std::map<std::string, int> heldCounts;
        const auto held = [&](int i, std::string reason) {
            heldBy.push_back("settle step " + std::to_string(i) + ": " + reason);
            // Counted by the reason's kind: the text up to its first figure or name.
            const auto cut = reason.find_first_of("0123456789#");
            ++heldCounts[reason.substr(0, cut)];
        };
        for (int i = 0; i < SettleSteps; ++i) {
            KeepTrading();
            if (!m_restarting) m_rig.Flat();
            const bool attending = AttendToParked(i, user);
            Advance();
            if (m_restarting) {
                held(i, "the program restarting");
            } else if (!m_desk.Idle()) {
                held(i, "the desk busy");
            } else {
                std::string reason;
                const bool settled = Settled(quietSteps, quotes, sinceQuote, reason);
                if (settled && !attending) return true;
                if (settled) quietSteps = 0;
                if (attending) reason += std::string(reason.empty() ? "" : "; ") + "a leg waits for the user";
                if (!reason.empty()) held(i, reason);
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
                << "; user attempts " << user.Attempts << "/" << AttendAttempts;
            why << "\n  held back, by kind:";
            for (const auto& [reason, count] : heldCounts) why << " [" << reason << "] " << count;
            why << "\n  the last steps:";
            for (std::size_t i = heldBy.size() > 30 ? heldBy.size() - 30 : 0; i < heldBy.size(); ++i) why << "\n    " << heldBy[i];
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
        return Figures();
    }

    // ---- what a user sees, while the storm goes on ----

    static const char* AccountName(int s) { return s == 0 ? AccountA : AccountB; }

    // A request of the program's waiting at a server, as the ledger holds it.
    static bool Moving(const Repos::OrderRecord& order) { return IsInFlight(order.Status) || order.Status == "ModifyTpSlPending"; }
    // Whether the ledger holds an order of that server's account (either, for -1) in flight now.
    bool InFlight(int server) {
        for (int s = 0; s < 2; ++s) {
            if (server >= 0 && s != server) continue;
            const auto open = m_rig.App->Orders->ListOpenByAccount(AccountId(AccountName(s)));
            if (std::any_of(open.begin(), open.end(), Moving)) return true;
        }
        return false;
    }
    // How far a server's open times may run behind the program's clock: an order stamped while its
    // clock ran behind keeps that stamp once the clock is back, as long as the program remembers it.
    TimeSpan ClockSlack(int s) const {
        int behind = m_clockOffset[s] < 0 ? -m_clockOffset[s] : 0;
        for (const auto& [seconds, until] : m_pastSlack[s]) {
            if (until >= m_step) behind = std::max(behind, seconds);
        }
        return TimeSpan::FromSeconds(behind);
    }
    void EndClockOffset(int s) {
        if (m_clockOffset[s] < 0) {
            m_pastSlack[s].emplace_back(-m_clockOffset[s], m_step + ClockMemorySteps);
        }
        m_clockOffset[s] = 0;
    }
    static constexpr int ClockMemorySteps = 720;  // the program's six minutes

    // The watch looks every few steps. A server order the ledger holds neither open nor in flight,
    // or a ledger-open ticket its server does not hold, breaks the invariant once it has lasted
    // BookBoundSteps while that server's link was up and the ledger took writes: the order time-out (5 s) and the reads that
    // settle an unknown send or a close after it (a reconnect's book read, the next reconcile),
    // with room for a loaded machine. A ledger-open order whose row shows anything but hedging or
    // needing attention does once that lasted ScreenBoundSteps, the time a change of status takes to
    // reach its row. Time a program restart takes is not counted.
    static constexpr int WatchEvery = 2;
    static constexpr int BookBoundSteps = 60;    // 30 s of the clock
    static constexpr int ScreenBoundSteps = 10;  // 5 s

    struct Lasting {
        int From = 0;     // the step it was first seen
        int Counted = 0;  // the steps counted against its bound
    };
    // Counts `add` steps against the disagreement; true once it is past the bound.
    bool Over(std::map<std::string, Lasting>& seen, std::set<std::string>& now, const std::string& key, int add, int bound) {
        auto [entry, fresh] = seen.try_emplace(key, Lasting{m_step, 0});
        now.insert(key);
        if (!fresh) entry->second.Counted += add;
        return entry->second.Counted > bound;
    }
    // A check this storm does not fail on is noted once per disagreement, for the summary.
    // With the faults applied last before it, to tell which one it followed.
    void Lenient(const std::string& key, const std::string& what) {
        if (!m_lenientKeys.insert(key).second) return;
        std::string after;
        int shown = 0;
        for (auto it = m_timeline.rbegin(); it != m_timeline.rend() && shown < 4; ++it) {
            if (it->find("settle") != std::string::npos || it->find(" ends") != std::string::npos) continue;
            after = *it + (after.empty() ? "" : "; ") + after;
            ++shown;
        }
        m_lenient.push_back("step " + std::to_string(m_step) + ": " + what + "\n      after: " + after);
    }

    bool Watch() {
        if (m_restarting) {
            m_lastWatch = m_step;
            return true;
        }
        ++m_watches;
        RestartIfSendHeld();
        if (m_restarting) return true;
        FollowPartialClose();
        const int elapsed = m_step - m_lastWatch;
        m_lastWatch = m_step;
        std::vector<Repos::OrderRecord> open[2];
        bool moving[2];
        for (int s = 0; s < 2; ++s) {
            open[s] = m_rig.App->Orders->ListOpenByAccount(AccountId(AccountName(s)));
            moving[s] = std::any_of(open[s].begin(), open[s].end(), Moving);
        }
        std::erase_if(m_watched, [&](const Watched& fault) {
            bool met = fault.Server < 0 ? moving[0] || moving[1] : moving[fault.Server];
            if (fault.RefusedAt >= 0) met = met && m_fullFolder->Refused() > fault.RefusedAt;
            if (met) ++m_met[fault.Kind].second;
            return met || m_step >= fault.Until;
        });

        std::set<std::string> now;
        const auto info = m_rig.App->Host->CurrentInstanceInfo();
        const auto heldForUser = [&](const std::string& id) { return !info || info->InstanceId != id || IsParked(id); };
        for (int s = 0; s < 2; ++s) {
            // The ledger's refusals hold its books back as a link down does: what the program
            // learns meanwhile cannot be written.
            const bool up = !LinkFaulted(s) && Account(s).Platform->State() == State::Connected && !LedgerRefuses();
            for (const auto& stray : StraysNow(AccountName(s), Broker(s), open[s], ClockSlack(s), heldForUser)) {
                if (!Over(m_strays, now, stray.Key, up ? elapsed : 0, BookBoundSteps)) continue;
                const auto& since = m_strays[stray.Key];
                Breach("at step " + std::to_string(m_step) + ", for " + std::to_string(since.Counted) +
                       " steps with the link up since step " + std::to_string(since.From) + " (bound " +
                       std::to_string(BookBoundSteps) + "): " + stray.What);
                return false;
            }
        }
        std::erase_if(m_strays, [&](const auto& entry) { return !now.contains(entry.first); });

        now.clear();
        std::map<std::pair<std::string, std::string>, std::optional<Misshown>> shown;  // (instance, account) -> wrong
        for (int s = 0; s < 2; ++s) {
            for (const auto& order : open[s]) {
                if (!Engine::IsOpenOrderStatus(order.Status)) continue;
                const auto key = std::make_pair(order.StrategyInstanceId, std::string(AccountName(s)));
                if (!shown.contains(key)) shown[key] = ShownWrong(order.StrategyInstanceId, AccountName(s));
                const auto& wrong = shown[key];
                if (!wrong) continue;
                const bool strict = wrong->NoClose ? m_strict.CloseOffered : wrong->Paused ? m_strict.PausedRows : m_strict.Screens;
                // Time under a check this storm only counts is not held against one it fails on.
                const std::string id = "screen " + order.Id + (strict ? "" : " (counted)");
                if (!Over(m_screens, now, id, elapsed, ScreenBoundSteps)) continue;
                std::ostringstream what;
                what << "for " << m_screens[id].Counted << " steps since step " << m_screens[id].From << " (bound "
                     << ScreenBoundSteps << ") the ledger holds an order " << order.Status << " while " << wrong->What
                     << "\n  ledger row: " << order;
                if (!strict) {
                    Lenient(id, what.str());
                    continue;
                }
                Breach("at step " + std::to_string(m_step) + ", " + what.str());
                return false;
            }
        }
        std::erase_if(m_screens, [&](const auto& entry) { return !now.contains(entry.first); });
        return Exposure(open, elapsed, heldForUser);
    }

    // A set with one leg open at its broker and the other not is naked, unless the program gave the
    // survivor its stop-loss and take-profit at the broker; a set handed to the user (in manual
    // intervention, or its instance no longer run) is left to the user instead. Naked time counts
    // while both links are up and is bounded by NakedBoundSteps: an open's time-out and its
    // compensation, or a close's attempts (three, each up to the 5 s time-out and a back-off), with
    // room. Time left to the user is bounded by LeftBoundSteps: the user takes it up at the next
    // settle at the latest (a checkpoint's steps and the settle's own). A survivor whose stop change
    // the broker refused is only reported, never retried nor closed for it: it waits for the close
    // rule or its own stop, so its time is printed apart and bounds nothing.
    static constexpr int NakedBoundSteps = 120;  // 60 s
    static constexpr int LeftBoundSteps = 900;   // 450 s

    bool Exposure(const std::vector<Repos::OrderRecord> (&open)[2], int elapsed,
                  const std::function<bool(const std::string&)>& heldForUser) {
        struct SetLegs {
            bool AtBroker[2] = {false, false};
            bool Protected = false;
            bool Held = false;
        };
        std::map<std::string, SetLegs> sets;
        for (int s = 0; s < 2; ++s) {
            const auto book = Broker(s).OpenOrders();
            for (const auto& order : open[s]) {
                if (order.Role != "A" && order.Role != "B") continue;
                auto& legs = sets[order.ExecutionSetId];
                legs.Held = legs.Held || heldForUser(order.StrategyInstanceId);
                const auto atBroker = order.PlatformOrderId ? book.find(*order.PlatformOrderId) : book.end();
                if (atBroker == book.end()) continue;
                legs.AtBroker[s] = true;
                legs.Protected = legs.Protected || D(atBroker->second.at("sl").get<std::string>()) != Decimal() ||
                                 D(atBroker->second.at("tp").get<std::string>()) != Decimal();
            }
        }
        const bool linksUp = !LinkFaulted(0) && !LinkFaulted(1) && Account(0).Platform->State() == State::Connected &&
                             Account(1).Platform->State() == State::Connected;
        std::set<std::string> naked, left, unprotected;
        for (const auto& [setId, legs] : sets) {
            const auto set = m_rig.App->Sets->GetById(setId);
            const bool toUser = legs.Held || (set && set->Status == "ManualIntervention");
            if (toUser) {
                Over(m_leftToUser, left, setId, elapsed, LeftBoundSteps);
                continue;
            }
            if (legs.AtBroker[0] == legs.AtBroker[1] || legs.Protected) continue;
            if (StopChangeRefused(setId)) {
                Over(m_unprotected, unprotected, setId, linksUp ? elapsed : 0, NakedBoundSteps);
                const auto& lasting = m_unprotected[setId];
                if (lasting.Counted > m_longestUnprotected.first) m_longestUnprotected = {lasting.Counted, setId};
                continue;
            }
            Over(m_naked, naked, setId, linksUp ? elapsed : 0, NakedBoundSteps);
        }
        std::erase_if(m_naked, [&](const auto& entry) { return !naked.contains(entry.first); });
        std::erase_if(m_unprotected, [&](const auto& entry) { return !unprotected.contains(entry.first); });
        std::erase_if(m_leftToUser, [&](const auto& entry) { return !left.contains(entry.first); });
        for (const auto& [map, longest, bound, strict, what] :
             {std::tuple{&m_naked, &m_longestNaked, NakedBoundSteps, m_strict.Naked, "naked"},
              std::tuple{&m_leftToUser, &m_longestLeft, LeftBoundSteps, m_strict.LeftHeld, "left to the user"}}) {
            for (const auto& [setId, lasting] : *map) {
                if (lasting.Counted > longest->first) *longest = {lasting.Counted, setId};
                if (lasting.Counted <= bound) continue;
                const std::string text = "set " + setId + " " + what + " for " + std::to_string(lasting.Counted) +
                                         " steps since step " + std::to_string(lasting.From) + " (bound " +
                                         std::to_string(bound) + ")";
                if (!strict) {
                    Lenient(std::string(what) + " " + setId, text);
                    continue;
                }
                Breach("at step " + std::to_string(m_step) + ", " + text + SetRows(setId));
                return false;
            }
        }
        return true;
    }

    // The survivor's stop change was refused by its broker: the set's ledger says so.
    bool StopChangeRefused(const std::string& setId) {
        const auto rows = m_rig.App->Events->ListByExecutionSet(setId);
        return std::ranges::any_of(rows, [](const auto& row) { return row.Kind == "order.modify_tpsl_failed"; });
    }

    // A set's ledger rows and its events, for a breach that names the set.
    std::string SetRows(const std::string& setId) {
        std::ostringstream rows;
        if (const auto set = m_rig.App->Sets->GetById(setId)) rows << "\n  set status " << set->Status << ", events:";
        for (const auto& row : m_rig.App->Events->ListByExecutionSet(setId)) rows << " " << row.Kind;
        for (const auto& order : m_rig.App->Orders->ListByExecutionSet(setId)) rows << "\n  " << order;
        return rows.str();
    }

    // What the instance's row shows, by the instance service's own mapping over the facts it reads
    // (the host's running instance and its status, the instance's record and ledger, the legs'
    // links): nothing when it shows hedging or needing attention with the account among its legs
    // and offers a close for the leg (see OffersClose), otherwise what it shows instead.
    struct Misshown {
        std::string What;
        bool Paused = false;     // the row of a paused instance
        bool NoClose = false;    // shown hedging or needing attention, without a close to offer
    };
    std::optional<Misshown> ShownWrong(const std::string& instanceId, const std::string& account) {
        namespace Services = Norv::Vorerev::App::Services;
        using Services::StrategyInstanceState;
        const auto record = m_rig.App->Instances->GetById(instanceId);
        if (!record) return Misshown{"its instance " + instanceId + " is not in the ledger"};
        const auto& host = *m_rig.App->Host;
        const auto info = host.CurrentInstanceInfo();
        const bool attached = host.IsRunning() && info && info->InstanceId == instanceId;
        const auto status = m_rig.App->Status();
        std::optional<Engine::HedgingConfig> config;
        try {
            config = Engine::HedgingConfigJson::DeserializeConfig(record->ConfigSnapshotJson);
        } catch (const std::exception&) {
            config.reset();
        }
        bool manualInterventionOpen = false;
        if (attached) {
            for (const auto& set : m_rig.App->Sets->ListByInstance(instanceId)) {
                if (set.Status != "ManualIntervention") continue;
                for (const auto& order : m_rig.App->Orders->ListByExecutionSet(set.Id)) {
                    if (Engine::IsOpenOrderStatus(order.Status)) manualInterventionOpen = true;
                }
            }
        }
        const bool legsConnected = Account(0).Platform->State() == State::Connected &&
                                   Account(1).Platform->State() == State::Connected;
        // The service's own choice between the engine's status and the ledger's mapping.
        const auto mapping = Services::StrategyInstancesService::StateOf(
            *record, config.has_value(), attached ? status : std::nullopt, legsConnected, manualInterventionOpen, true);
        // A row without its configuration lists the accounts of its orders, this one's among them.
        const auto& legs = config ? config->Accounts : std::nullopt;
        const bool listed = !config || (legs && ((legs->A && legs->A->AccountInstanceId == account) ||
                                                 (legs->B && legs->B->AccountInstanceId == account)));
        const bool shown = mapping.State == StrategyInstanceState::Hedging ||
                           mapping.State == StrategyInstanceState::NeedsAttention;
        const std::string row = "the row of " + instanceId + " (" + record->Status + (attached ? ", run by the host" : "") + ")";
        if (!shown || !listed) {
            return Misshown{row + " shows " + mapping.ToString() + (listed ? "" : ", without the account " + account),
                            mapping.IsPaused};
        }
        if (OffersClose(mapping)) return std::nullopt;
        return Misshown{row + " shows " + mapping.ToString() + " and offers neither Stop nor End", mapping.IsPaused, true};
    }

    // Whether a row with this mapping offers a close of its legs, as the row itself decides it: Stop
    // for an instance the program runs, End (the guarded close) for a parked one or one in manual
    // intervention. The row is built as the instance service fills it, off the UI thread: nothing
    // is bound to it.
    static bool OffersClose(const Norv::Vorerev::App::Services::StrategyInstanceStateMapping& mapping) {
        Norv::Vorerev::App::Services::StrategyInstanceItem row;
        Norv::Vorerev::App::Services::StrategyInstancesService::ApplyMapping(row, row.DetailedStatus(), mapping);
        row.SetIsRuntimeManualIntervention(mapping.IsRuntimeManualIntervention);
        return row.OffersStop() || row.OffersEnd();
    }

    // Every closed ticket's figures against the server's record of its close.
    bool Figures() {
        FigureCheck check;
        const auto orders = LedgerOrders();
        for (int s = 0; s < 2; ++s) CompareFigures(AccountName(s), Broker(s), orders, check);
        m_figures = check;
        std::ostringstream what;
        for (const auto& differing : check.Differing) what << "\n  " << differing;
        if (!m_strict.Figures) {
            // Each ticket once, as it was first seen.
            for (const auto& differing : check.Differing) Lenient(differing.substr(0, differing.find(':')), "a closed figure differs from the server's: " + differing);
            for (const auto& unread : check.Unread) Lenient(unread.substr(0, unread.find(':')), "closed figures the ledger does not know: " + unread);
            return true;
        }
        if (!check.Differing.empty()) {
            Breach("at step " + std::to_string(m_step) + ", a closed figure differs from the server's (" + check.ToString() +
                   "):" + what.str());
            return false;
        }
        // No kind here loses a broker's book: every figure can be read.
        for (std::size_t i = 0; i < check.Unread.size() && i < 5; ++i) what << "\n  " << check.Unread[i];
        if (!check.Unknown.empty()) {
            Breach("at step " + std::to_string(m_step) + ", figures the ledger does not know: " + check.ToString() + what.str());
            return false;
        }
        return true;
    }

    // Settled at the storm's end: an instance neither ended nor the one the program runs is held for
    // the user, and that only when its row shows it needing attention with a leg truly open at its
    // broker (a ledger-open ticket the server holds).
    bool LeftAtTheEnd() {
        const auto info = m_rig.App->Host->CurrentInstanceInfo();
        const bool running = m_rig.App->Host->IsRunning();
        std::set<std::string> atBroker[2];
        for (int s = 0; s < 2; ++s) {
            for (const auto& [ticket, order] : Broker(s).OpenOrders()) atBroker[s].insert(ticket);
        }
        for (const auto& instance : m_rig.App->Instances->ListRecent(100000)) {
            if (instance.Lifecycle == "Ended") continue;
            if (running && info && info->InstanceId == instance.Id) continue;
            bool legOpen = false;
            std::string account;
            for (const auto& order : m_rig.App->Orders->ListByInstance(instance.Id)) {
                if (!Engine::IsOpenOrderStatus(order.Status) || !order.PlatformOrderId) continue;
                const int s = order.AccountId.ToString() == AccountA ? 0 : 1;
                if (atBroker[s].contains(*order.PlatformOrderId)) {
                    legOpen = true;
                    account = AccountName(s);
                }
            }
            const auto wrong = legOpen ? ShownWrong(instance.Id, account) : std::optional<Misshown>(Misshown{"no leg of it is open at a broker"});
            if (!wrong) continue;
            const std::string what = "instance " + instance.Id + " left " + instance.Status + " at the end: " + wrong->What;
            if (!m_strict.LeftHeld) {
                Lenient("left " + instance.Id, what);
                continue;
            }
            Breach(what);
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
                            [&heldForUser](const std::string& id) { return heldForUser.contains(id); },
                            {ClockSlack(0), ClockSlack(1)});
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
    const Strictness m_strict;
    const std::vector<Fault> m_kinds;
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
    std::atomic<bool> m_forceCloseRefused{false};  // the user's last Force Close was refused: Stop next
    int m_applied = 0, m_instances = 0, m_programRestarts = 0, m_brokerRestarts = 0, m_attended = 0, m_checks = 0;
    int m_watches = 0, m_lastWatch = 0;
    int m_clockOffset[2] = {0, 0};  // seconds a server's stamps run off the clock
    std::vector<std::pair<int, int>> m_pastSlack[2];  // (seconds behind, the last step it counts) of ended offsets
    std::map<Fault, std::pair<int, int>> m_met;  // kind -> (applied, met an order in flight)
    struct Watched {
        Fault Kind;
        int Server;
        int Until;  // the last step it may still meet one
        int RefusedAt = -1;  // a full folder: the writes it had refused when it filled
    };
    std::vector<Watched> m_watched;  // applied faults that have not met an order in flight yet
    std::optional<ArmedRestart> m_restartArmed;
    std::optional<PartialThenStop> m_partialThenStop;
    std::map<std::string, Lasting> m_strays, m_screens, m_naked, m_leftToUser, m_unprotected;
    std::pair<int, std::string> m_longestNaked{0, ""}, m_longestLeft{0, ""}, m_longestUnprotected{0, ""};  // steps, the set
    std::vector<std::string> m_lenient;
    std::set<std::string> m_lenientKeys;
    FigureCheck m_figures;
    std::atomic<int> m_booked{0};  // counted on the desk
    // Before the rig: the program's connections to its files go through it.
    std::unique_ptr<FullDataFolder> m_fullFolder;
    std::jthread m_ticking;  // moves the clock while the rig shuts down (~Storm); ends after it
    Rig m_rig;
    std::unique_ptr<LedgerWriteLock> m_ledgerLock;  // let go before the rig's folder goes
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

// The checks the short storm fails on: those the program passes today. The others are counted in
// its summary; the long storm fails on every one. Switch a check on here once the program passes it.
Strictness ShortStormStrictness() {
    Strictness strict;
    // In the optimised build on two cores a set's rows stand Pending in the ledger for a while
    // with the row still showing the instance waiting, before its sends go out (seen on the day's
    // seed 20812, at about one run in three).
    strict.Screens = false;
    // A paused instance's row shows it waiting while its set is hedged.
    strict.PausedRows = false;
    // A part fill's figures are lost when the rest is closed by a row's End or by the close of a
    // late execution, and a close whose reply was lost is booked without its figures.
    strict.Figures = false;
    // A parked instance whose open leg has no ticket is never ended by its End's close-all, so
    // its set stays with the user past the bound (seed 1 with holdClosePastTimeout).
    strict.LeftHeld = false;
    // Over every kind, legs have stayed naked past the bound with both links up: a leg stopped
    // out while its hedge's account was black-holed (seed 909), and one under sends held past
    // the settle window and a closed market (seed 808).
    strict.Naked = false;
    strict.RestartsUnderLinkFaults = false;
    return strict;
}

void RunStorm(std::chrono::seconds budget, int steps, bool longStorm) {
    const auto seed = SeedFromEnvOrDay();
    Strictness strict = longStorm ? Strictness{} : ShortStormStrictness();
    if (const auto wanted = Env("NORV_STORM_STRICT")) strict = *wanted == "0" ? ShortStormStrictness() : Strictness{};
    // Checks named here are counted in the summary instead of failing the run, so a storm can go on
    // past a fault already known to look for the next one.
    if (const auto lenient = Env("NORV_STORM_LENIENT")) {
        const auto named = [&](const char* check) { return ("," + *lenient + ",").find(std::string(",") + check + ",") != std::string::npos; };
        for (const auto& [name, flag] : {std::pair{"screens", &strict.Screens}, std::pair{"pausedRows", &strict.PausedRows},
                                         std::pair{"closeOffered", &strict.CloseOffered}, std::pair{"figures", &strict.Figures},
                                         std::pair{"leftHeld", &strict.LeftHeld}, std::pair{"naked", &strict.Naked}}) {
            if (named(name)) *flag = false;
        }
    }
    // Not checks but the storm itself: the long one always draws restarts under link faults and aims
    // its single acts at orders in flight.
    strict.RestartsUnderLinkFaults = strict.RestartsUnderLinkFaults || longStorm;
    strict.AimAtOrders = longStorm;
    // CI's storm runs beside other tests on two cores; the long one on cores of its own.
    if (!longStorm) strict.FaultStepWait = std::chrono::milliseconds(80);
    // Over every kind for half an hour or more, each kind meets an order in flight.
    strict.MetEveryKind = Env("NORV_STORM_FAULTS") == "all" && budget >= std::chrono::minutes(30);
    std::cout << "[ storm    ] seed " << seed << " (NORV_STORM_SEED), faults "
              << Env("NORV_STORM_FAULTS").value_or("default") << ", strict "
              << (strict.Figures && strict.LeftHeld ? "all" : "today's")
              << (Env("NORV_STORM_LENIENT") ? ", counted only: " + *Env("NORV_STORM_LENIENT") : std::string()) << std::endl;
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    Norv::Testing::RunWithDeadline(
        [&] {
            Storm storm(seed, EnabledFaults(), strict);
            const bool held = storm.Run(steps, budget, 300);
            std::cout << "[ storm    ] " << storm.Summary() << std::endl;
            if (held) {
                EXPECT_GE(storm.Sets(), 1u) << "the storm never traded: " << storm.Summary();
                if (strict.MetEveryKind) {
                    const auto never = storm.KindsNeverMet();
                    EXPECT_FALSE(never) << "kinds that never met an order in flight: " << never.value_or("");
                }
            }
        },
        budget + std::chrono::minutes(10));
}

// CI's storm: about two minutes, the day's seed, the fault kinds the program survives today.
TEST(E2eStormTests, AShortStormLeavesEveryPositionAtTheBrokersKnownToTheLedger) {
    RunStorm(std::chrono::seconds(100), StepsFromEnv(2000), false);
}

// On demand: NORV_STORM_MINUTES=30 NORV_STORM_SEED=<n> [NORV_STORM_FAULTS=all].
TEST(E2eStormTests, ALongStormOnDemand) {
    const auto minutes = Env("NORV_STORM_MINUTES");
    if (!minutes) GTEST_SKIP() << "set NORV_STORM_MINUTES to run the long storm";
    RunStorm(std::chrono::seconds(std::stoi(*minutes) * 60), StepsFromEnv(std::numeric_limits<int>::max()), true);
}

} // namespace
