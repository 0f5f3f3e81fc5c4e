#pragma once

#include "../HedgingConfigSamples.h"
#include "../LedgerSeed.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/Recorder.h"
#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEventPublisher.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"
#include "Norv/Vorerev/Engine/Host/StrategyFactory.h"
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Norv::Vorerev::Engine::Testing {

namespace Abs = Norv::Vorerev::Platforms::Abstractions;
namespace Repos = Norv::Vorerev::State::Repositories;

// Everything the host announces, collected from whichever thread publishes it.
class LifecycleRecorder final : public IStrategyEventPublisher {
public:
    void Publish(const StrategyLifecycleEvent& evt) override { m_events.Add(evt); }
    void Publish(const Deciders::EntryGuardSnapshot&) override {}

    std::vector<StrategyLifecycleEvent> Events() const { return m_events.Items(); }
    template<class Case>
    std::vector<Case> Of() const {
        std::vector<Case> found;
        for (const auto& e : Events()) {
            if (const auto* c = std::get_if<Case>(&e.Get())) found.push_back(*c);
        }
        return found;
    }
    // The statuses the instance moved into, in order.
    std::vector<StrategyInstanceStatus> Statuses() const {
        std::vector<StrategyInstanceStatus> statuses;
        for (const auto& changed : Of<StrategyLifecycleEvent::StatusChanged>()) statuses.push_back(changed.To);
        return statuses;
    }
    // "Started", "Stopped <reason>" and "Detached", in order; status changes and leg notices left out.
    std::vector<std::string> Announcements() const {
        std::vector<std::string> names;
        for (const auto& e : Events()) {
            std::visit(
                [&](const auto& c) {
                    using C = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<C, StrategyLifecycleEvent::Stopped>) {
                        names.push_back("Stopped " + ToString(c.Reason));
                    } else if constexpr (!std::is_same_v<C, StrategyLifecycleEvent::StatusChanged> &&
                                         !std::is_same_v<C, StrategyLifecycleEvent::LegStored>) {
                        names.push_back(std::string(C::CaseName));
                    }
                },
                e.Get());
        }
        return names;
    }

private:
    Norv::Testing::Recorder<StrategyLifecycleEvent> m_events;
};

// One stored ledger row, as the database holds it.
struct LedgerRow {
    std::int64_t Seq = 0;
    std::string Kind;
    std::string Level;
    std::optional<std::string> Payload;
    std::optional<std::string> ExecutionSetId;
    std::optional<std::string> OrderId;
};

// A strategy host over real repositories and the default strategy construction (the hedging
// strategy), trading with a SimulatedBroker on two accounts; time moves only by hand. The ledger
// lives in the database at the given path (in memory by default). A test that restarts passes a
// file, ends the first run with DisposeHost and CloseLedger, and begins the next with OpenLedger
// and MakeHost over the same file; the broker and the clock live on across the restart. (The
// file's folder must exist before this constructor runs: keep its TempDir in a base class listed
// before this one.)
//
// The loop is driven as a user and the broker would: quotes, fills and connection changes come
// from the broker, commands through the host. Settle waits until the loop has handled an input
// and waits again; every wait ends when the loop ends, and the test body runs under RunBody's
// deadline so a hang fails instead of blocking.
class HostScenarioFixture : public ::testing::Test {
protected:
    static constexpr const char* AccountA = "hedge_leg_a";
    static constexpr const char* AccountB = "hedge_leg_b";
    static constexpr const char* TemplateId = "tpl-hedging-default";

    static Norv::Base::Instant T0() { return Norv::Base::Instant::FromUtc(2026, 3, 2, 9); }

    explicit HostScenarioFixture(std::string databasePath = ":memory:") : m_databasePath(std::move(databasePath)) {
        OpenLedger();
        SeedTemplate(m_db, TemplateId, T0());
        SeedAccounts(m_db, {AccountA, AccountB, "account_c"}, T0());
        m_config = SampleConfig();
        // Close after two seconds of holding and 10 of profit, so a cycle takes a few ticks.
        m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 2, true, D("10")};
        for (const auto& account : {m_accountA, m_accountB}) {
            m_broker.AddAccount(account)->SetSymbols({SampleSymbolInfo("XAUUSD"), SampleSymbolInfo("XAUUSD.m")});
        }
        MakeHost();
    }
    ~HostScenarioFixture() override {
        m_broker.StopQuoting();
        DisposeHost();
        CloseLedger();
    }

    // Runs a test body with a bound on real time, generous enough for ThreadSanitizer.
    static void RunBody(const std::function<void()>& body) {
        Norv::Testing::RunWithDeadline(body, std::chrono::seconds(120));
    }


    // ---- Ledger and host

    void OpenLedger() {
        State::StateDbEnvironment environment;
        environment.Clock = m_clock;
        m_db = std::make_shared<State::StateDb>(State::StateOptions{}, m_databasePath, nullptr, std::move(environment));
        m_instances = std::make_shared<Repos::StrategyInstancesRepository>(m_db);
        m_events = std::make_shared<Repos::StrategyEventsRepository>(m_db);
        m_sets = std::make_shared<Repos::ExecutionSetsRepository>(m_db);
        m_orders = std::make_shared<Repos::OrdersRepository>(m_db);
    }
    void CloseLedger() {
        if (m_db) m_db->Dispose();
    }

    // A new host over the ledger, building instances with the default construction; each built
    // instance is kept so the test can read its strategy's state.
    void MakeHost() {
        auto build = DefaultStrategyFactory();
        m_host = std::make_shared<StrategyHost>(
            m_instances, m_events, m_sets, m_orders, m_publisher, m_clock, m_loggers,
            [this, build](const StrategyBuildContext& context) {
                auto hosted = build(context);
                auto ended = std::make_shared<std::stop_source>();
                auto watch = hosted->Strategy().StatusChanges().Subscribe(
                    [](const StrategyInstanceStatus&) {}, {}, [ended] { ended->request_stop(); });
                std::lock_guard lock(m_builtMutex);
                m_built.push_back(Built{{hosted, ended}, std::move(watch)});
                return hosted;
            });
    }
    // Disposes the host (which detaches a running instance) and lets go of the built instances.
    void DisposeHost() {
        if (m_host) m_host->Dispose();
        std::vector<Built> built;
        {
            std::lock_guard lock(m_builtMutex);
            built.swap(m_built);
        }
        for (auto& b : built) b.Watch.Dispose();
        m_host.reset();
    }

    StartHedgingRequest Request() const {
        StartHedgingRequest request;
        request.Config = m_config;
        request.Accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(
            std::vector<std::shared_ptr<Abs::IPlatformApi>>{m_broker.Platform(m_accountA), m_broker.Platform(m_accountB)});
        request.TemplateId = TemplateId;
        request.ConfigSnapshotJson = "{}";
        request.DisplayName = "Gold hedge";
        return request;
    }
    // Starts an instance of m_config through the host and waits until it waits for an entry.
    std::string Start() {
        m_instanceId = m_host->StartHedging(Request());
        Until([&] { return Status() == StrategyInstanceStatus::WaitingEntry; });
        return m_instanceId;
    }
    // The host's view of the status; Configuring before the loop has taken a step.
    StrategyInstanceStatus Status() const {
        return m_host->CurrentStatus().value_or(StrategyInstanceStatus::Configuring);
    }
    // The latest built instance's strategy state.
    std::shared_ptr<const HedgingRuntimeState> RuntimeState() {
        auto* hedging = dynamic_cast<Hedging::HedgingStrategy*>(&Latest().Hosted->Strategy());
        if (hedging == nullptr) throw Norv::Base::InvalidOperationException("not a hedging instance");
        return hedging->RuntimeState();
    }
    bool LoopEnded() { return Latest().Ended->stop_requested(); }
    // Lifecycle commands written and not yet read by the latest instance's loop.
    std::size_t QueuedCommands() { return Latest().Hosted->Strategy().QueuedLifecycleCommands(); }
    std::string SetId(int number) const { return m_instanceId + "-set-" + std::to_string(number); }
    std::string OrderOf(int set, const char* role) const { return SetId(set) + "-" + role; }

    // Runs a blocking host call on another thread while the clock ticks in 250 ms steps, as long
    // as the call needs the loop's timer (a parked manual request, a wind-down); returns once the
    // call has returned, passing its failure on.
    void WhileTicking(const std::function<void()>& call) {
        std::atomic<bool> done{false};
        std::exception_ptr failure;
        std::thread caller([&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            done.store(true);
        });
        for (int i = 0; i < 400 && !done.load() && !LoopEnded(); ++i) {
            Step();
        }
        caller.join();  // a call still waiting on an ended loop is answered by the host
        if (failure) std::rethrow_exception(failure);
    }
    StopOutcome StopThroughHost(StopReason reason) {
        StopOutcome outcome = StopOutcome::Ended;
        WhileTicking([&] { outcome = m_host->Stop(reason); });
        return outcome;
    }
    ManualCloseResult ForceCloseThroughHost() {
        ManualCloseResult result;
        WhileTicking([&] { result = m_host->ForceCloseManual(); });
        return result;
    }

    // ---- Driving the loop

    // Gives the loop an input and returns once it has handled it and waits again, or has ended.
    void Settle(const std::function<void()>& input) {
        const auto token = Latest().Ended->get_token();
        try {
            m_clock->WaitForWaiters(1, token);
            const auto started = m_clock->WaitsStarted();
            input();
            m_clock->WaitForWaitsStarted(started + 1, token);
        } catch (const Norv::Base::OperationCanceledException&) {
        }
    }
    // Returns once the loop waits (or has ended), so what it does is not seen half-done.
    void Idle() {
        try {
            m_clock->WaitForWaiters(1, Latest().Ended->get_token());
        } catch (const Norv::Base::OperationCanceledException&) {
        }
    }
    // One 250 ms step of the clock. A loop in a longer wait (a close retry's back-off) may sleep
    // through it; then there is nothing to wait for.
    void Step() {
        const auto token = Latest().Ended->get_token();
        try {
            m_clock->WaitForWaiters(1, token);
            const auto started = m_clock->WaitsStarted();
            const auto waiting = m_clock->WaitersCount();
            m_clock->Advance(Norv::Base::TimeSpan::FromMilliseconds(250));
            if (m_clock->WaitersCount() < waiting) {
                m_clock->WaitForWaitsStarted(started + 1, token);
            }
        } catch (const Norv::Base::OperationCanceledException&) {
        }
    }
    // Lets the loop tick in 250 ms steps until the condition holds.
    void Until(const std::function<bool()>& condition, int maxTicks = 400) {
        Idle();
        for (int i = 0; i < maxTicks && !condition(); ++i) {
            Step();
        }
        ASSERT_TRUE(condition()) << "gave up after " << maxTicks << " ticks";
    }
    void Quotes(const char* aBid, const char* aAsk, const char* bBid, const char* bAsk) {
        Settle([&] { m_broker.SetQuote(m_accountA, Core::Symbol("XAUUSD"), D(aBid), D(aAsk)); });
        Settle([&] { m_broker.SetQuote(m_accountB, Core::Symbol("XAUUSD.m"), D(bBid), D(bAsk)); });
    }
    // Quotes that open ALongBShort at 50 points (A ask 2000.00, B bid 2000.50).
    void EntryQuotes() { Quotes("1999.90", "2000.00", "2000.50", "2000.60"); }
    // Quotes at which A (bought at 2000.00) is worth +10 and B (sold at 2000.50) 0: the close rule
    // closes. The feed repeats them while the set is held, so they are fresh when the minimum
    // holding time has passed; it goes quiet once no set is held, and no entry follows on them.
    void ProfitQuotes() {
        Quotes("2001.00", "2001.10", "2000.40", "2000.50");
        KeepQuotingWhileHeld();
    }
    void KeepQuotingWhileHeld() {
        m_broker.KeepQuoting([this] {
            if (!m_host) return false;
            const auto status = Status();
            return status == StrategyInstanceStatus::Hedging || status == StrategyInstanceStatus::Closing ||
                   status == StrategyInstanceStatus::Paused;
        });
    }
    // The entry quotes, the open of the numbered set and both fills at those prices.
    void OpenOneSet(int number) {
        EntryQuotes();
        ASSERT_EQ(Status(), StrategyInstanceStatus::Opening);
        ASSERT_EQ(RuntimeState()->ActiveSet->Id, SetId(number));
        m_broker.FillPending();
        Until([&] { return Status() == StrategyInstanceStatus::Hedging; });
    }
    Core::OrderId Ticket(OrderRole role) {
        const auto state = RuntimeState();
        const auto& leg = role == OrderRole::A ? state->ActiveSet->A : state->ActiveSet->B;
        return leg->PlatformOrderId.value();
    }

    // ---- Reading the ledger

    // The instance's stored ledger rows in their order.
    std::vector<LedgerRow> Ledger(std::optional<std::string> instanceId = std::nullopt) {
        const auto id = instanceId.value_or(m_instanceId);
        return m_db->Execute([&](Norv::Sqlite::Connection& connection, std::stop_token) {
            Norv::Sqlite::Statement s(connection,
                                      "SELECT seq, kind, level, payload_json, execution_set_id, order_id FROM strategy_events"
                                      " WHERE strategy_instance_id = $id ORDER BY seq");
            s.Bind("$id", id);
            std::vector<LedgerRow> rows;
            while (s.Step()) {
                rows.push_back(LedgerRow{s.GetInt64(0), s.GetString(1), s.GetString(2), s.GetNullableString(3),
                                         s.GetNullableString(4), s.GetNullableString(5)});
            }
            return rows;
        });
    }
    std::size_t Mark() { return Ledger().size(); }
    // The kinds from the given row on, entry skips dropped.
    std::vector<std::string> KindsFrom(std::size_t first) {
        std::vector<std::string> kinds;
        const auto rows = Ledger();
        for (std::size_t i = first; i < rows.size(); ++i) {
            if (rows[i].Kind != "entry.skip") kinds.push_back(rows[i].Kind);
        }
        return kinds;
    }
    // The rows of one kind, in order.
    std::vector<LedgerRow> OfKind(std::string_view kind) {
        std::vector<LedgerRow> found;
        for (auto& row : Ledger()) {
            if (row.Kind == kind) found.push_back(std::move(row));
        }
        return found;
    }
    // The payload of the only row of this kind; fails the test when there is not exactly one.
    std::string OnlyPayload(std::string_view kind) {
        const auto rows = OfKind(kind);
        EXPECT_EQ(rows.size(), 1u) << kind;
        return rows.empty() ? std::string() : rows[0].Payload.value_or("");
    }
    std::string StoredInstanceStatus() { return m_instances->GetById(m_instanceId).value().Status; }
    std::string StoredSetStatus(int number) { return m_sets->GetById(SetId(number)).value().Status; }
    std::string StoredOrderStatus(int set, const char* role) { return m_orders->GetById(OrderOf(set, role)).value().Status; }

    const std::string m_databasePath;
    const Core::AccountId m_accountA{AccountA};
    const Core::AccountId m_accountB{AccountB};
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock = std::make_shared<Norv::Base::ManualTimeProvider>(T0());
    std::shared_ptr<Norv::Base::LoggerFactory> m_loggers = std::make_shared<Norv::Base::LoggerFactory>();
    std::shared_ptr<LifecycleRecorder> m_publisher = std::make_shared<LifecycleRecorder>();
    std::shared_ptr<State::StateDb> m_db;
    std::shared_ptr<Repos::StrategyInstancesRepository> m_instances;
    std::shared_ptr<Repos::StrategyEventsRepository> m_events;
    std::shared_ptr<Repos::ExecutionSetsRepository> m_sets;
    std::shared_ptr<Repos::OrdersRepository> m_orders;
    Norv::Testing::SimulatedBroker m_broker{m_clock};
    HedgingConfig m_config;
    std::shared_ptr<StrategyHost> m_host;
    std::string m_instanceId;

private:
    struct Handle {
        std::shared_ptr<IHostedInstance> Hosted;
        std::shared_ptr<std::stop_source> Ended;  // stopped when the instance's loop ends
    };
    struct Built : Handle {
        Norv::Base::Subscription Watch;
    };
    Handle Latest() {
        std::lock_guard lock(m_builtMutex);
        if (m_built.empty()) throw Norv::Base::InvalidOperationException("no instance was built");
        return m_built.back();
    }

    std::mutex m_builtMutex;
    std::vector<Built> m_built;
};

} // namespace Norv::Vorerev::Engine::Testing
