/*
 * Drives StrategyHost through start, stop, detach, loop failure and reattach, over real
 * repositories on an in-memory ledger. The fixture gives the host a factory that builds a
 * ScriptedInstance around a ScriptedStrategy, so a test decides through Script what the strategy
 * does in its hooks, while the wiring to the fake accounts is the real one. Results are read from
 * the RecordingPublisher, the ledger, the captured log and the built instance's counters. The
 * strategy's loop runs on a thread of its own, so tests meet it through completions, WaitFor and
 * polling, inside RunWithDeadline.
 */
#include "HedgingConfigSamples.h"

#include "LedgerSeed.h"

#include "Norv/Base/Completion.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Vorerev/Engine/Commands/ICommandExecutor.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEvents.h"
#include "Norv/Vorerev/Engine/Commands/StrategyEvents.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategyConfig.h"
#include "Norv/Vorerev/Engine/Host/EngineModule.h"
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformRegistry.h"
#include "Norv/Vorerev/Engine/Resume/IStartupInstanceReconciler.h"
#include "Norv/Vorerev/Engine/Runtime/EnqueueTracker.h"
#include "Norv/Vorerev/Engine/Runtime/Strategy.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyWiring.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::State;
using namespace Norv::Vorerev::State::Repositories;
using Norv::Base::Completion;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::CapturingLogger;
using Norv::Testing::FakePlatform;
using Norv::Testing::RunWithDeadline;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Engine::Testing::SampleConfig;
using Norv::Vorerev::Platforms::Abstractions::IPlatformApi;
using Norv::Vorerev::Platforms::Abstractions::OrderSide;
using Norv::Vorerev::Platforms::Abstractions::PlatformConnectionState;

constexpr std::string_view HostCategory = "Norv.Vorerev.Engine.StrategyHost";

// Start of the manual clocks: 2 March 2026, 09:00 UTC. The date shows up in the ids of started
// instances, so the first one of a test is SI-260302-0001.
Instant T0() { return Instant::FromUtc(2026, 3, 2, 9); }

class ScriptedStrategy;

// What a scripted strategy does in its hooks; the defaults reach WaitingEntry at init and end
// Cancelled on a stop.
struct Script {
    // A hook that is set replaces the default status change instead of adding to it, so the
    // function has to call SetStatus itself if the test needs a status. UserPause has no default
    // action. An exception thrown from a hook leaves the strategy's override and fails its loop.
    std::function<void(ScriptedStrategy&, std::stop_token)> Init;
    std::function<void(ScriptedStrategy&, StopReason, std::stop_token)> Stopping;
    std::function<void(ScriptedStrategy&, std::stop_token)> UserPause;
};

class ScriptedStrategy final : public Strategy<HedgingStrategyConfig> {
public:
    ScriptedStrategy(std::shared_ptr<const HedgingStrategyConfig> config, std::shared_ptr<ManualTimeProvider> clock,
                     std::shared_ptr<Norv::Base::ILogger> logger, Script script)
        : Strategy(std::move(config), std::move(clock), std::move(logger)), m_script(std::move(script)) {}
    // Disposal happens here and not later because the hooks use m_script, m_mutex and m_calls,
    // which are gone once this destructor has finished. Exceptions are swallowed since one leaving
    // a destructor would end the process. An instance that was released has already disposed its
    // strategy, so this call may be the second.
    ~ScriptedStrategy() override {
        try {
            Dispose();
        } catch (...) {
        }
    }
    using StrategyBase::SetStatus;
    // As a stop that could not close a leg: the loop ends without a terminal status.
    void EndUnresolved() { m_unresolved = true; }
    // Lets the host tell a stop that left a leg open from a loop that failed. The flag is atomic
    // because a hook sets it on the loop's thread while another thread may ask for it.
    bool EndsUnresolved() const override { return m_unresolved.load(); }

    // Returns a copy taken under the lock, as the loop may add a call while the test thread is
    // comparing the list.
    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

protected:
    void OnInit(std::stop_token token) override {
        // Recorded before the script runs, so the call is listed even when the script throws or
        // blocks. WaitForCall therefore proves that a hook was entered, not that it has returned.
        Record("init");
        if (m_script.Init) {
            m_script.Init(*this, token);
        } else {
            SetStatus(StrategyInstanceStatus::WaitingEntry);
        }
    }
    void OnQuote(const QuoteTickEvent&, std::stop_token) override {}
    void OnOrderEvent(const OrderEventReceived&, std::stop_token) override {}
    void OnConnectionEvent(const StrategyConnectionEvent&, std::stop_token) override {}
    void OnTimerTick(Instant, std::stop_token) override {}
    void OnStopping(StopReason reason, std::stop_token token) override {
        // The reason becomes part of the recorded text, so a stop for UserStop can be told from
        // one for another reason by comparing strings.
        Record("stop " + ToString(reason));
        if (m_script.Stopping) {
            m_script.Stopping(*this, reason, token);
        } else {
            SetStatus(StrategyInstanceStatus::Cancelled);
        }
    }
    void OnDetaching(std::stop_token) override { Record("detach"); }
    void OnUserPause(std::stop_token token) override {
        Record("pause");
        if (m_script.UserPause) {
            m_script.UserPause(*this, token);
        }
    }
    void OnUserResume(std::stop_token) override { Record("resume"); }
    // No work is left to do after a terminal status, so a script that sets Finished in Init lets
    // the loop end by itself. Several tests below rely on that to get an ended instance that
    // nobody has stopped.
    bool HasPostTerminalWork() const override { return false; }

private:
    void Record(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    Script m_script;
    std::atomic<bool> m_unresolved{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// A built instance over a scripted strategy, wired to its accounts by the real wiring.
class ScriptedInstance final : public IHostedInstance {
public:
    std::shared_ptr<ScriptedStrategy> Scripted;
    // Handed to the wiring together with the strategy. It has to outlive the subscriptions, which
    // is why Dispose below ends those first.
    std::shared_ptr<EnqueueTracker> Tracker;
    std::vector<Norv::Base::Subscription> Subscriptions;
    StaticPlatformRegistry::AccountMap Accounts;
    // Stays empty for a fresh start and is filled when the host hands over a seed for a reattach.
    // Tests compare the whole seed with the one they expect.
    std::optional<ReattachSeed> Seed;
    // Starts without a result, so a manual open blocks until the test supplies an answer or the
    // token passed to the call is cancelled. CloseAnswer works the same way for a manual close.
    std::shared_ptr<Completion<ManualOpenResult>> OpenAnswer = std::make_shared<Completion<ManualOpenResult>>();
    std::shared_ptr<Completion<ManualCloseResult>> CloseAnswer = std::make_shared<Completion<ManualCloseResult>>();
    std::atomic<int> ManualCalls{0};
    Decimal FloatingPnl = Decimal::Parse("12.34");
    // Held by shared pointer so that a test can check that the host passes on this very map. The
    // two legs share the ticket 7001 on purpose: the account has to be part of the key, or one of
    // the profits would be lost.
    std::shared_ptr<const LiveLegProfits> Profits =
        std::make_shared<const LiveLegProfits>(LiveLegProfits{{{"acc-a", "7001"}, Decimal::Parse("1.5")},
                                                              {{"acc-b", "7001"}, Decimal::Parse("-2.25")}});
    // Counts releases. Tests expect exactly 1, which catches a forgotten release as well as a
    // double one when two callers race.
    std::atomic<int> Disposals{0};

    StrategyBase& Strategy() override { return *Scripted; }
    void SetReattachSeed(ReattachSeed seed) override { Seed = std::move(seed); }
    ManualOpenResult ForceOpenManual(HedgingDirection, std::stop_token token) override {
        // Raised before the wait, so a test that polls ManualCalls learns that the request has
        // reached the instance while its answer is still outstanding.
        ++ManualCalls;
        return OpenAnswer->Wait(token);
    }
    ManualCloseResult ForceCloseManual(std::stop_token token) override {
        ++ManualCalls;
        return CloseAnswer->Wait(token);
    }
    Decimal QueryFloatingPnl(std::stop_token) override { return FloatingPnl; }
    std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits() override { return Profits; }
    // The order keeps events from reaching a strategy that is going away: first the subscriptions
    // end, so nothing new comes in, then the tracker is given up to five seconds to drain what is
    // under way, and after that the strategy is disposed. The tracker itself goes last.
    void Dispose() override {
        ++Disposals;
        for (auto& subscription : Subscriptions) {
            subscription.Dispose();
        }
        Tracker->CancelAndDrain(TimeSpan::FromSeconds(5));
        Scripted->Dispose();
        Tracker->Dispose();
    }
};

class RecordingPublisher final : public IStrategyEventPublisher {
public:
    // Runs before an event is recorded; may throw to fail the publisher's caller.
    void SetBeforeRecord(std::function<void(const StrategyLifecycleEvent&)> hook) {
        std::lock_guard lock(m_mutex);
        m_beforeRecord = std::move(hook);
    }

    void Publish(const StrategyLifecycleEvent& evt) override {
        // The hook is copied under the lock but run outside it, so it may block or read this
        // publisher without a deadlock. If it throws, the event is neither recorded nor signalled
        // and the exception reaches whoever published, which is how tests make announcing a start
        // fail.
        std::function<void(const StrategyLifecycleEvent&)> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = m_beforeRecord;
        }
        if (hook) {
            hook(evt);
        }
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(evt);
        }
        m_changed.notify_all();
    }
    // Guard snapshots are dropped here, as the host tests look at lifecycle events alone.
    void Publish(const Deciders::EntryGuardSnapshot&) override {}

    std::vector<StrategyLifecycleEvent> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    template<class Case>
    std::vector<Case> Of() const {
        std::vector<Case> found;
        // Events returns a copy, so the search runs without holding the lock while the loop may go
        // on publishing. Matches are copied out in the order of publishing, because the list they
        // come from ends with this loop.
        for (const auto& e : Events()) {
            if (const auto* c = std::get_if<Case>(&e.Get())) {
                found.push_back(*c);
            }
        }
        return found;
    }
    // The names of the cases published so far, StatusChanged and LegStored left out.
    std::vector<std::string> Announcements() const {
        std::vector<std::string> names;
        for (const auto& e : Events()) {
            std::visit(
                [&](const auto& c) {
                    using C = std::decay_t<decltype(c)>;
                    // Status changes come from the strategy's own loop, at moments a test does not
                    // control. Leaving them out gives a list that can be compared exactly, with
                    // entries such as "Started SI-260302-0001".
                    if constexpr (!std::is_same_v<C, StrategyLifecycleEvent::StatusChanged> &&
                                  !std::is_same_v<C, StrategyLifecycleEvent::LegStored>) {
                        names.push_back(std::string(C::CaseName) + " " + c.InstanceId);
                    }
                },
                e.Get());
        }
        return names;
    }
    // Blocks until at least count events of the case were published (the test's deadline bounds it).
    template<class Case>
    void WaitFor(std::size_t count = 1) const {
        std::unique_lock lock(m_mutex);
        // The count runs over everything recorded since the publisher was made, not since this
        // call. A test with several starts must therefore take the number first and wait for one
        // more: with 2 Stopped events recorded, it waits for 3. Events that arrived before the
        // call count too, so an early event is not missed.
        m_changed.wait(lock, [&] {
            std::size_t n = 0;
            for (const auto& e : m_events) {
                n += std::holds_alternative<Case>(e.Get()) ? 1 : 0;
            }
            return n >= count;
        });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<StrategyLifecycleEvent> m_events;
    std::function<void(const StrategyLifecycleEvent&)> m_beforeRecord;
};

// Blocks until the strategy's loop has ended (its status stream completes then).
void WaitForLoopEnd(StrategyBase& strategy) {
    // The callback holds its own reference to the completion, so the object lives on even if the
    // callback is still returning when this function has finished its wait.
    auto ended = std::make_shared<Completion<void>>();
    auto subscription = strategy.StatusChanges().Subscribe([](const StrategyInstanceStatus&) {}, {},
                                                           [ended] { ended->TrySetResult(); });
    ended->Wait();
}

// Blocks until the strategy's hook was called (the test's deadline bounds it).
void WaitForCall(const ScriptedStrategy& strategy, const std::string& call) {
    // The strategy signals nothing when it records a call, so this polls with a fresh copy each
    // round. A call recorded earlier ends the wait at once; for a hook that is called twice, this
    // cannot tell the second call from the first.
    for (;;) {
        const auto calls = strategy.Calls();
        if (std::find(calls.begin(), calls.end(), call) != calls.end()) {
            return;
        }
        std::this_thread::yield();
    }
}

std::shared_ptr<StateDb> MakeDb(std::shared_ptr<ManualTimeProvider> clock) {
    // Each call gives a ledger of its own that lives in memory, so tests and table cases share no
    // rows. The clock is passed in so that the database runs on the test's time rather than the
    // machine's.
    StateDbEnvironment environment;
    environment.Clock = std::move(clock);
    return std::make_shared<StateDb>(StateOptions{}, std::string(":memory:"), nullptr, std::move(environment));
}

// A host over real repositories on an in-memory ledger, FakePlatforms for the sample's three
// accounts, and a factory that builds scripted strategies.
class StrategyHostTests : public ::testing::Test {
protected:
    // The template and accounts are stored first, since the rows written later name them. The log
    // sink is attached before the host is made, so entries from its construction are captured as
    // well. Just the two hedge legs get account rows; account_c exists as a platform only.
    StrategyHostTests() {
        Norv::Vorerev::Engine::Testing::SeedTemplate(m_db, "tpl-hedging-default", T0());
        Norv::Vorerev::Engine::Testing::SeedAccounts(m_db, {"hedge_leg_a", "hedge_leg_b"}, T0());
        m_factory->AddSink(m_log);
        m_host = MakeHost();
    }
    // The host goes first, because disposing it detaches an instance that is still running and
    // ends that instance's loop, which may use the ledger until then. Tests may therefore end with
    // an instance running.
    ~StrategyHostTests() override {
        m_host->Dispose();
        m_db->Dispose();
    }

    // The factory captures this fixture, so a host made here must be disposed before the fixture's
    // members go. It reads m_script and m_buildFailure at each build, which lets a test change
    // them between two starts.
    std::shared_ptr<StrategyHost> MakeHost() {
        return std::make_shared<StrategyHost>(m_instances, m_events, m_sets, m_orders, m_publisher, m_clock, m_factory,
                                              [this](const StrategyBuildContext& context) { return Build(context); });
    }

    std::shared_ptr<IHostedInstance> Build(const StrategyBuildContext& context) {
        // Thrown before anything is created, so a failed build adds nothing to m_built and makes
        // no subscription.
        if (m_buildFailure) {
            std::rethrow_exception(m_buildFailure);
        }
        auto config = std::make_shared<HedgingStrategyConfig>();
        config->InstanceId = context.InstanceId;
        config->Hedging = context.Config;
        auto instance = std::make_shared<ScriptedInstance>();
        instance->Accounts = context.Accounts;
        // The strategy takes a copy of m_script, so changing the member later affects the next
        // instance and not the one already running. Its clock may differ from the host's: the
        // tracker below gets context.Time, the strategy m_strategyClock.
        instance->Scripted = std::make_shared<ScriptedStrategy>(config, m_strategyClock, m_factory->CreateLogger("Test.Strategy"),
                                                                m_script);
        instance->Tracker = std::make_shared<EnqueueTracker>(m_factory->CreateLogger("Test.Tracker"), context.InstanceId,
                                                             context.Time);
        // This is the production wiring, so the quote subscriptions counted on the fake platforms
        // are the ones a real strategy would get. They are kept in the instance, and its Dispose
        // ends them.
        instance->Subscriptions = StrategyWiring::Wire(
            instance->Scripted, context.InstanceId, context.Accounts,
            StrategyWiring::ResolveSymbolsByAccount(context.Config, context.Accounts), instance->Tracker,
            context.Publisher, context.Time, context.HostLogger);
        // A test may start the host on another thread and ask for the built instances from its
        // own, hence the lock. The instance is listed once it is fully wired, so a test that finds
        // it can use all its parts.
        std::lock_guard lock(m_builtMutex);
        m_built.push_back(instance);
        return instance;
    }

    std::shared_ptr<ScriptedInstance> Built(std::size_t index) {
        std::lock_guard lock(m_builtMutex);
        // An index out of range gives null instead of failing. This covers Built(BuiltCount() - 1)
        // with nothing built: 0 - 1 wraps to the largest std::size_t, which is not below the size.
        return index < m_built.size() ? m_built[index] : nullptr;
    }
    std::size_t BuiltCount() {
        std::lock_guard lock(m_builtMutex);
        return m_built.size();
    }

    PlatformAccountList Accounts(std::vector<std::shared_ptr<IPlatformApi>> platforms) const {
        return std::make_shared<const std::vector<std::shared_ptr<IPlatformApi>>>(std::move(platforms));
    }
    StartHedgingRequest Request(HedgingConfig config = SampleConfig()) const {
        StartHedgingRequest request;
        request.Config = std::move(config);
        // Three accounts are passed although the sample config trades on legs A and B with leg C
        // off. The host accepts the spare account, and counts it in its start message.
        request.Accounts = Accounts({m_a, m_b, m_c});
        request.TemplateId = "tpl-hedging-default";
        request.ConfigSnapshotJson = "{\"sample\":true}";
        request.DisplayName = "Gold hedge";
        return request;
    }

    std::vector<Norv::Base::LogEntry> HostLog(int eventId) const {
        std::vector<Norv::Base::LogEntry> found;
        for (const auto& entry : m_log->ByEventId(eventId)) {
            // Event numbers are matched together with the category, so an entry with the same
            // number from the strategy or the tracker is not taken for one of the host's.
            if (entry.Category == HostCategory) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // Members are initialised in the order they are declared: the clock before the database, the
    // database before the repositories that hold it. Moving one above what it uses would pass on
    // an empty pointer. m_host stands last and is made in the constructor body, when the rest is
    // ready.
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(T0());
    std::shared_ptr<StateDb> m_db = MakeDb(m_clock);
    std::shared_ptr<StrategyInstancesRepository> m_instances = std::make_shared<StrategyInstancesRepository>(m_db);
    std::shared_ptr<StrategyEventsRepository> m_events = std::make_shared<StrategyEventsRepository>(m_db);
    std::shared_ptr<ExecutionSetsRepository> m_sets = std::make_shared<ExecutionSetsRepository>(m_db);
    std::shared_ptr<OrdersRepository> m_orders = std::make_shared<OrdersRepository>(m_db);
    std::shared_ptr<RecordingPublisher> m_publisher = std::make_shared<RecordingPublisher>();
    std::shared_ptr<CapturingLogger> m_log = std::make_shared<CapturingLogger>();
    std::shared_ptr<Norv::Base::LoggerFactory> m_factory = std::make_shared<Norv::Base::LoggerFactory>();
    std::shared_ptr<FakePlatform> m_a =
        std::make_shared<FakePlatform>(AccountId("hedge_leg_a"), PlatformConnectionState::Connected, m_clock);
    std::shared_ptr<FakePlatform> m_b =
        std::make_shared<FakePlatform>(AccountId("hedge_leg_b"), PlatformConnectionState::Connected, m_clock);
    std::shared_ptr<FakePlatform> m_c =
        std::make_shared<FakePlatform>(AccountId("account_c"), PlatformConnectionState::Connected, m_clock);
    // A test that wants another clock has to replace this before the start, as Build hands it over
    // when the instance is made.
    std::shared_ptr<ManualTimeProvider> m_strategyClock = m_clock;  // the clock the strategies get
    Script m_script;
    std::exception_ptr m_buildFailure;
    std::mutex m_builtMutex;
    std::vector<std::shared_ptr<ScriptedInstance>> m_built;
    std::shared_ptr<StrategyHost> m_host;
};

// ---- Construction and registration ----

TEST_F(StrategyHostTests, ConstructorNamesTheFirstMissingDependency) {
    struct Case {
        std::string name;
        std::function<void()> make;
    };
    auto factory = [](const StrategyBuildContext&) -> std::shared_ptr<IHostedInstance> { return nullptr; };
    // Each case supplies one more valid dependency than the one before and leaves the later ones
    // null. The expected name is thus the first gap in the argument order, which fixes the order
    // of the checks as well as their presence. In the last case the factory itself is the null
    // one.
    const std::vector<Case> cases{
        {"instances", [&] { StrategyHost(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, factory); }},
        {"events", [&] { StrategyHost(m_instances, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, factory); }},
        {"executionSets", [&] { StrategyHost(m_instances, m_events, nullptr, nullptr, nullptr, nullptr, nullptr, factory); }},
        {"orders", [&] { StrategyHost(m_instances, m_events, m_sets, nullptr, nullptr, nullptr, nullptr, factory); }},
        {"publisher", [&] { StrategyHost(m_instances, m_events, m_sets, m_orders, nullptr, nullptr, nullptr, factory); }},
        {"time", [&] { StrategyHost(m_instances, m_events, m_sets, m_orders, m_publisher, nullptr, nullptr, factory); }},
        {"loggerFactory",
         [&] { StrategyHost(m_instances, m_events, m_sets, m_orders, m_publisher, m_clock, nullptr, factory); }},
        {"strategyFactory",
         [&] { StrategyHost(m_instances, m_events, m_sets, m_orders, m_publisher, m_clock, m_factory, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.make();
            ADD_FAILURE() << "no failure";
        } catch (const Norv::Base::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), c.name);
        }
    }
}

TEST_F(StrategyHostTests, EngineModuleAddsOnlyWhatIsAbsentAndSharesOneEventsObject) {
    Norv::Base::ServiceCollection services;
    // These are the services the module needs from its surroundings. The clock is registered
    // beforehand to show that the module keeps an earlier registration instead of putting its own
    // in place.
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(m_clock);
    services.AddSingletonInstance<IStrategyInstancesRepository>(m_instances);
    services.AddSingletonInstance<IStrategyEventsRepository>(m_events);
    services.AddSingletonInstance<IExecutionSetsRepository>(m_sets);
    services.AddSingletonInstance<IOrdersRepository>(m_orders);
    services.AddSingletonInstance<Norv::Vorerev::Platforms::Abstractions::IPlatformRegistry>(
        std::make_shared<StaticPlatformRegistry>(StaticPlatformRegistry::AccountMap{}));
    EXPECT_EQ(&AddEngineModule(services), &services);
    const auto count = services.Count();
    AddEngineModule(services);
    EXPECT_EQ(services.Count(), count) << "a second call adds nothing";

    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(provider->GetRequiredService<Norv::Base::ITimeProvider>(), m_clock) << "the earlier clock stays";
    const auto events = provider->GetRequiredService<StrategyEvents>();
    // The two interfaces may point at different parts of the same object, so both are cast back to
    // StrategyEvents before the addresses are compared. Sharing one object matters: with two, what
    // the host publishes would never reach those who subscribe.
    EXPECT_EQ(dynamic_cast<StrategyEvents*>(provider->GetRequiredService<IStrategyEvents>().get()), events.get());
    EXPECT_EQ(dynamic_cast<StrategyEvents*>(provider->GetRequiredService<IStrategyEventPublisher>().get()), events.get());
    EXPECT_NE(provider->GetRequiredService<ICommandExecutor>(), nullptr);
    EXPECT_NE(provider->GetRequiredService<IStartupInstanceReconciler>(), nullptr);
    const auto host = provider->GetRequiredService<IStrategyHost>();
    EXPECT_FALSE(host->IsRunning());
    EXPECT_EQ(host->CurrentStatus(), std::nullopt);
    provider->Dispose();
    // The host variable keeps the object alive after the container is gone, so the call is legal
    // and has to be refused by the host itself.
    EXPECT_THROW(host->StartHedging(Request()), Norv::Base::ObjectDisposedException) << "the container disposed the host";
}

TEST_F(StrategyHostTests, TheDefaultConstructionWiresAHedgingStrategyToTheAccounts) {
    RunWithDeadline([&] {
        // No factory is passed, so the host uses its own construction of a hedging strategy. This
        // is the one test here that runs that path, which is why it looks at the quote
        // subscriptions and not at a ScriptedInstance.
        StrategyHost host(m_instances, m_events, m_sets, m_orders, m_publisher, m_clock, m_factory);
        const auto id = host.StartHedging(Request());
        EXPECT_EQ(m_a->ActiveQuoteSubscriptions().size(), 1u);
        EXPECT_EQ(m_b->ActiveQuoteSubscriptions().size(), 1u);
        EXPECT_NE(host.CurrentStatus(), std::nullopt);
        host.Detach();
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started " + id, "Detached " + id}));
        EXPECT_TRUE(m_a->ActiveQuoteSubscriptions().empty());
        EXPECT_TRUE(m_b->ActiveQuoteSubscriptions().empty());
        host.Dispose();
    });
}

// ---- Start ----

TEST_F(StrategyHostTests, StartWritesTheRowAnnouncesThenStartsTheLoop) {
    RunWithDeadline([&] {
        std::vector<std::string> seen;
        // The hook runs inside the publish of Started and so looks at the world at that very
        // moment. The instance is already built, since Built(0) is used, its row is already in the
        // ledger, and its loop is not yet running.
        m_publisher->SetBeforeRecord([&](const StrategyLifecycleEvent& e) {
            if (std::holds_alternative<StrategyLifecycleEvent::Started>(e.Get())) {
                seen.push_back(std::string("running at Started: ") + (Built(0)->Scripted->IsRunning() ? "yes" : "no"));
                const auto row = m_instances->GetById(e.InstanceId());
                seen.push_back("row at Started: " + (row ? row->Status : std::string("none")));
            }
        });
        // The same account twice: the later object is used, and both are counted.
        auto b2 = std::make_shared<FakePlatform>(AccountId("hedge_leg_b"), PlatformConnectionState::Connected, m_clock);
        auto request = Request();
        request.Accounts = Accounts({m_a, m_b, b2});

        const std::string id = m_host->StartHedging(request);

        EXPECT_EQ(id, "SI-260302-0001");
        // An observer of Started may thus look up the row, and no status change from the loop can
        // come ahead of the announcement.
        EXPECT_EQ(seen, (std::vector<std::string>{"running at Started: no", "row at Started: Configuring"}));
        const auto started = m_publisher->Of<StrategyLifecycleEvent::Started>();
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0], (StrategyLifecycleEvent::Started{id, T0(), "multi_account_hedge_arbitrage"}));
        EXPECT_TRUE(m_host->IsRunning());

        const auto row = m_instances->GetById(id);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->TemplateId, "tpl-hedging-default");
        EXPECT_EQ(row->TypeCode, "multi_account_hedge_arbitrage");
        EXPECT_EQ(row->DisplayName, "Gold hedge");
        EXPECT_EQ(row->ConfigSnapshotJson, "{\"sample\":true}");
        // The scripted strategy writes nothing to the ledger, so the row keeps the status the host
        // inserted, even though the loop moves on to WaitingEntry.
        EXPECT_EQ(row->Status, "Configuring");
        EXPECT_EQ(row->CreatedAt, T0());
        EXPECT_EQ(row->UpdatedAt, T0());
        EXPECT_EQ(row->StartedAt, std::nullopt);
        EXPECT_EQ(row->EndedAt, std::nullopt);
        EXPECT_EQ(row->StrategyContractVersion, 3);

        const auto built = Built(0);
        // Three accounts were passed, but two of them carry the same id, so the map by account has
        // two entries. The start message below still says 3, the number of objects in the request.
        EXPECT_EQ(built->Accounts.size(), 2u);
        EXPECT_EQ(built->Accounts.at(AccountId("hedge_leg_b")), b2);
        EXPECT_EQ(b2->ActiveQuoteSubscriptions().size(), 1u);
        EXPECT_TRUE(m_b->ActiveQuoteSubscriptions().empty());
        EXPECT_TRUE(m_log->HasEvent(1, "Strategy host started instance 'SI-260302-0001' with 3 account(s)."));

        // Init runs on the loop's thread, so the status is read after its change was published;
        // right after the start it could still be the earlier one.
        m_publisher->WaitFor<StrategyLifecycleEvent::StatusChanged>();
        EXPECT_EQ(m_host->CurrentStatus(), StrategyInstanceStatus::WaitingEntry);
        const auto info = m_host->CurrentInstanceInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->InstanceId, id);
        EXPECT_EQ(info->Config, request.Config);

        m_host->Stop(StopReason::UserStop);
        EXPECT_EQ(m_host->CurrentInstanceInfo(), nullptr);
        EXPECT_EQ(info->InstanceId, id) << "a snapshot taken earlier stays whole";
        // The hook refers to the local list and to the first built instance, so it is taken off
        // before the next start.
        m_publisher->SetBeforeRecord(nullptr);
        // The first row stays in the ledger after the stop, so the day's count goes on to 0002.
        EXPECT_EQ(m_host->StartHedging(Request()), "SI-260302-0002");
    });
}

TEST_F(StrategyHostTests, InstanceIdsCountOnFromTheLargestNumberOfTheUtcDay) {
    struct Case {
        std::string name;
        std::vector<std::string> stored;
        Instant now;
        std::string expected;
    };
    // 2026-03-02 20:30 UTC is already 2026-03-03 at +08:00; the UTC day counts.
    const Instant lateEvening = Instant::FromUtc(2026, 3, 2, 20, 30).ToOffset(TimeSpan::FromHours(8));
    // The cases fix how the next number is found. Ids of another day do not count, and a tail that
    // is no number is passed over. The largest is taken by value: as text "9999" sorts after
    // "10000", which would give 10000 a second time instead of 10001. In the last case 20:30 UTC
    // is 04:30 on the 3rd at +08:00, yet the id carries the 2nd.
    const std::vector<Case> cases{
        {"first of the day", {"SI-260301-0007"}, T0(), "SI-260302-0001"},
        {"after 0041", {"SI-260302-0003", "SI-260302-0041"}, T0(), "SI-260302-0042"},
        {"a number part of letters", {"SI-260302-abcd"}, T0(), "SI-260302-0001"},
        {"past 9999 the count goes on", {"SI-260302-9999", "SI-260302-10000"}, T0(), "SI-260302-10001"},
        {"the UTC date, not the local one", {"SI-260303-0005"}, lateEvening, "SI-260302-0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<ManualTimeProvider>(c.now);
        auto db = MakeDb(clock);
        Norv::Vorerev::Engine::Testing::SeedTemplate(db, "tpl-hedging-default", T0());
        auto instances = std::make_shared<StrategyInstancesRepository>(db);
        for (const auto& id : c.stored) {
            auto row = Norv::Vorerev::Engine::Testing::MakeInstanceRow(id, "tpl-hedging-default", "Finished", T0());
            instances->Insert(row);
        }
        // The factory throws on purpose. The row is inserted before the build, so the id can be
        // read from the ledger without a loop ever starting, and the platform wiring stays out of
        // this test.
        StrategyHost host(instances, std::make_shared<StrategyEventsRepository>(db),
                          std::make_shared<ExecutionSetsRepository>(db), std::make_shared<OrdersRepository>(db),
                          m_publisher, clock, m_factory, [](const StrategyBuildContext&) -> std::shared_ptr<IHostedInstance> {
                              throw std::runtime_error("stop here");
                          });
        EXPECT_THROW(host.StartHedging(Request()), std::runtime_error);
        const auto row = instances->GetById(c.expected);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->Status, "Failed") << "the failed start ends its row";
        host.Dispose();
        db->Dispose();
    }
}

TEST_F(StrategyHostTests, SecondStartWhileRunningIsRefusedAndLeavesTheInstanceAlone) {
    RunWithDeadline([&] {
        const auto id = m_host->StartHedging(Request());
        try {
            m_host->StartHedging(Request());
            ADD_FAILURE() << "no failure";
        } catch (const Norv::Base::InvalidOperationException& e) {
            EXPECT_EQ(e.Message(), "A strategy is already running.");
        }
        EXPECT_EQ(BuiltCount(), 1u);
        // The largest id with this prefix is still the running instance's, so the refusal came
        // before an id was taken or a row written.
        EXPECT_EQ(m_instances->GetMaxIdMatching("SI-"), id) << "no second row";
        EXPECT_EQ(m_publisher->Of<StrategyLifecycleEvent::Started>().size(), 1u);
        EXPECT_TRUE(m_host->IsRunning());
    });
}

TEST_F(StrategyHostTests, ConnectionCheckNamesMissingAccountsBeforeUnconnectedOnes) {
    struct Case {
        std::string name;
        std::function<void(HedgingConfig&)> edit;
        std::vector<std::shared_ptr<FakePlatform>> accounts;
        std::optional<std::string> message;
    };
    auto connecting = std::make_shared<FakePlatform>(AccountId("hedge_leg_b"), PlatformConnectionState::Connecting, m_clock);
    auto reconnectingA =
        std::make_shared<FakePlatform>(AccountId("hedge_leg_a"), PlatformConnectionState::Reconnecting, m_clock);
    auto cDown = std::make_shared<FakePlatform>(AccountId("account_c"), PlatformConnectionState::Disconnected, m_clock);
    const auto none = [](HedgingConfig&) {};
    const auto legCOn = [](HedgingConfig& c) { c.Accounts->C->Enabled = true; };
    // A case without a message expects the start to succeed. Missing accounts are reported first
    // and alone; the states of those present are looked at once none is missing. Names follow the
    // order of the legs A, B, C, and leg C takes part only while it is enabled and has an account
    // id.
    const std::vector<Case> cases{
        {"both legs missing", none, {m_c}, "Strategy start failed: missing IPlatformApi for accounts [hedge_leg_a, hedge_leg_b]."},
        {"one missing and one not connected: only the missing", none, {connecting},
         "Strategy start failed: missing IPlatformApi for accounts [hedge_leg_a]."},
        {"not connected, with the state's name", none, {reconnectingA, connecting},
         "Strategy start failed: accounts not Connected \u2014 [hedge_leg_a:Reconnecting, hedge_leg_b:Connecting]."},
        {"leg C off is not checked", none, {m_a, m_b, cDown}, std::nullopt},
        {"leg C on is checked", legCOn, {m_a, m_b, cDown},
         "Strategy start failed: accounts not Connected \u2014 [account_c:Disconnected]."},
        {"leg C on but missing", legCOn, {m_a, m_b}, "Strategy start failed: missing IPlatformApi for accounts [account_c]."},
        {"leg C on without an account id", [](HedgingConfig& c) {
             c.Accounts->C->Enabled = true;
             c.Accounts->C->AccountInstanceId.reset();
         },
         {m_a, m_b}, std::nullopt},
        {"legs A and B on one account are tested once", [](HedgingConfig& c) { c.Accounts->B->AccountInstanceId = "hedge_leg_a"; },
         {reconnectingA}, "Strategy start failed: accounts not Connected \u2014 [hedge_leg_a:Reconnecting]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunWithDeadline([&] {
            auto config = SampleConfig();
            c.edit(config);
            auto request = Request(config);
            // The braces receive two iterators, which build a vector of IPlatformApi pointers from
            // the FakePlatform pointers of the case.
            request.Accounts = Accounts({c.accounts.begin(), c.accounts.end()});
            // Cases share one host and ledger, and some of them start for real, so the build count
            // and the last id are taken anew each time.
            const auto before = BuiltCount();
            const auto lastId = m_instances->GetMaxIdMatching("SI-");
            if (c.message) {
                try {
                    m_host->StartHedging(request);
                    ADD_FAILURE() << "no failure";
                } catch (const Norv::Base::InvalidOperationException& e) {
                    EXPECT_EQ(e.Message(), *c.message);
                }
                EXPECT_EQ(BuiltCount(), before);
                EXPECT_EQ(m_instances->GetMaxIdMatching("SI-"), lastId) << "no id taken, no row";
            } else {
                m_host->StartHedging(request);
                // The instance has to go before the next case, which would otherwise be refused
                // because a strategy is running and never reach the connection check.
                m_host->Stop(StopReason::UserStop);
            }
        });
    }
}

TEST_F(StrategyHostTests, StartFailingAfterTheLedgerInsertEndsTheRowAndAnnouncesTheStop) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
    };
    // The two cases fail on either side of the build: in the first there is no instance to
    // release, in the second one is wired and subscribed and has to be released again. In both,
    // the row is already in the ledger.
    const std::vector<Case> cases{
        {"the build fails", [&] { m_buildFailure = std::make_exception_ptr(std::runtime_error("boom")); }},
        {"announcing the start fails",
         [&] {
             m_publisher->SetBeforeRecord([](const StrategyLifecycleEvent& e) {
                 if (std::holds_alternative<StrategyLifecycleEvent::Started>(e.Get())) {
                     throw std::runtime_error("boom");
                 }
             });
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunWithDeadline([&] {
            m_buildFailure = nullptr;
            m_publisher->SetBeforeRecord(nullptr);
            c.arrange();
            // Moving the clock makes the end time differ from T0 and from the previous case's: 30
            // seconds past T0 in the first round, 60 in the second. A stale time in the row or
            // event would show.
            m_clock->Advance(TimeSpan::FromSeconds(30));
            try {
                m_host->StartHedging(Request());
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "boom") << "the failure passes unchanged";
            }
            // A failed start uses up its id, because its row remains. The rounds therefore get
            // 0001 and 0002, and the successful start after the loop gets 0003.
            const std::string id = "SI-260302-000" + std::to_string(++n);
            const auto row = m_instances->GetById(id);
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->Status, "Failed");
            EXPECT_EQ(row->EndedAt, m_clock->GetUtcNow());
            EXPECT_EQ(row->EndReason, "InitializationFailed");
            EXPECT_EQ(row->Lifecycle, "Ended");
            const auto stopped = m_publisher->Of<StrategyLifecycleEvent::Stopped>();
            ASSERT_FALSE(stopped.empty());
            EXPECT_EQ(stopped.back(), (StrategyLifecycleEvent::Stopped{id, m_clock->GetUtcNow(), StopReason::InitializationFailed}));
            EXPECT_FALSE(m_host->IsRunning());
            EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
            // When the build fails nothing was added to the list and Built gives null. The check
            // by name keeps the disposal check to the case that did build an instance.
            if (const auto built = Built(BuiltCount() - 1); built && c.name != "the build fails") {
                EXPECT_EQ(built->Disposals.load(), 1) << "the built instance was released";
                EXPECT_TRUE(m_a->ActiveQuoteSubscriptions().empty());
            }
        });
    }
    m_publisher->SetBeforeRecord(nullptr);
    EXPECT_EQ(m_host->StartHedging(Request()), "SI-260302-0003") << "the host is usable afterwards";
}

// ---- Stop, detach, pause, resume ----

TEST_F(StrategyHostTests, TwoConcurrentStopsReleaseOnceAndAnnounceOnce) {
    RunWithDeadline([&] {
        auto inStop = std::make_shared<Completion<void>>();
        auto letGo = std::make_shared<Completion<void>>();
        // The hook holds the loop inside the first stop until letGo is set. That gives the test a
        // fixed moment at which the instance is stopping but not yet released.
        m_script.Stopping = [inStop, letGo](ScriptedStrategy& s, StopReason, std::stop_token) {
            inStop->TrySetResult();
            letGo->Wait();
            s.SetStatus(StrategyInstanceStatus::Cancelled);
        };
        const auto id = m_host->StartHedging(Request());
        std::thread first([&] { m_host->Stop(StopReason::UserStop); });
        inStop->Wait();
        // Started once the first stop is inside its hook. Waiting until its command is queued
        // makes sure that both stops work on the same instance; a later one would find no instance
        // and show nothing about the race.
        std::thread second([&] { m_host->Stop(StopReason::UserStop); });
        // The second stop's command is queued behind the first one's hook.
        while (Built(0)->Scripted->QueuedLifecycleCommands() == 0) {
            std::this_thread::yield();
        }
        letGo->TrySetResult();
        first.join();
        second.join();

        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started " + id, "Stopped " + id}));
        // One log line, one announcement and one disposal show that just one of the two callers
        // did the release, although both returned normally.
        ASSERT_EQ(HostLog(2).size(), 1u);
        EXPECT_EQ(HostLog(2)[0].Message, "Strategy host stopped instance '" + id + "' with reason 'UserStop'.");
        EXPECT_EQ(Built(0)->Disposals.load(), 1);
        EXPECT_FALSE(m_host->IsRunning());
        EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
        EXPECT_TRUE(m_a->ActiveQuoteSubscriptions().empty());
    });
}

TEST_F(StrategyHostTests, StopAndDetachRacingAnnounceOnlyTheFirstRelease) {
    // The thread that releases first is not fixed by the test, since both wait for the same loop,
    // so the race is run five times. The rounds share one host, so each also shows that the host
    // can start again afterwards.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        RunWithDeadline([&] {
            auto inStop = std::make_shared<Completion<void>>();
            auto letGo = std::make_shared<Completion<void>>();
            m_script.Stopping = [inStop, letGo](ScriptedStrategy& s, StopReason, std::stop_token) {
                inStop->TrySetResult();
                letGo->Wait();
                s.SetStatus(StrategyInstanceStatus::Cancelled);
            };
            const auto id = m_host->StartHedging(Request());
            const auto built = Built(BuiltCount() - 1);
            std::thread stopper([&] { m_host->Stop(StopReason::UserStop); });
            inStop->Wait();
            std::thread detacher([&] { m_host->Detach(); });
            while (built->Scripted->QueuedLifecycleCommands() == 0) {
                std::this_thread::yield();
            }
            letGo->TrySetResult();
            stopper.join();
            detacher.join();

            std::size_t forThisOne = 0;
            for (const auto& a : m_publisher->Announcements()) {
                // The publisher keeps the events of earlier rounds, so the count is limited to
                // this round's id. Either announcement is accepted, but not both.
                forThisOne += (a == "Stopped " + id || a == "Detached " + id) ? 1 : 0;
            }
            EXPECT_EQ(forThisOne, 1u);
            EXPECT_EQ(built->Disposals.load(), 1);
            EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
        });
    }
    // Event 2 is logged for a stop and event 9 for a detach. Which one a round writes depends on
    // the winner, so only the sum over five rounds is fixed.
    EXPECT_EQ(HostLog(2).size() + HostLog(9).size(), 5u) << "one log line per release";
}

// A clock for the strategy only: the next read after Arm runs the action, so a test can act at
// the moment a lifecycle command is stamped, that is, after the host's snapshot.
class HookClock final : public ManualTimeProvider {
public:
    using ManualTimeProvider::ManualTimeProvider;
    void Arm(std::function<void()> action) {
        std::lock_guard lock(m_mutex);
        m_action = std::move(action);
    }
    Instant GetUtcNow() const override {
        std::function<void()> action;
        {
            std::lock_guard lock(m_mutex);
            // The swap takes the action out, so it runs for one read and no more. It is run after
            // the lock is released, which lets the action read this clock or arm it again without
            // blocking itself.
            action.swap(m_action);
        }
        if (action) {
            action();
        }
        return ManualTimeProvider::GetUtcNow();
    }

private:
    mutable std::mutex m_mutex;
    // Mutable because GetUtcNow is const in the interface and still has to take the action away.
    mutable std::function<void()> m_action;
};

TEST_F(StrategyHostTests, StopCancelledWhileItsCommandWaitsStillReleasesThenRethrows) {
    RunWithDeadline([&] {
        auto inPause = std::make_shared<Completion<void>>();
        auto never = std::make_shared<Completion<void>>();
        m_script.UserPause = [inPause, never](ScriptedStrategy&, std::stop_token token) {
            inPause->TrySetResult();
            // Nothing ever completes this, so the wait can end through the token alone. The loop
            // stays in the pause hook and takes no further command until the host's release
            // cancels it.
            never->Wait(token);  // held until the loop is cancelled
        };
        auto clock = std::make_shared<HookClock>(T0());
        // Has to be set before the start, as the strategy receives its clock when it is built.
        m_strategyClock = clock;
        const auto id = m_host->StartHedging(Request());
        const auto built = Built(0);
        m_host->Pause();
        inPause->Wait();
        // With the queue at its capacity, the command of the stop below finds no place and has to
        // wait, and that wait is what gets cancelled. The assert after the loop makes sure that
        // the queue really is full.
        for (std::size_t i = 0; i < StrategyBase::LifecycleCapacity; ++i) {
            m_host->Resume();  // fills the lifecycle queue while the loop is held
        }
        ASSERT_EQ(built->Scripted->QueuedLifecycleCommands(), StrategyBase::LifecycleCapacity);

        std::stop_source source;
        // Cancelling before the call would let Stop refuse at its entry. Here the token is
        // cancelled when the strategy's clock is next read, which happens while the stop command
        // is being stamped, so the host has already committed to this instance.
        clock->Arm([&] { source.request_stop(); });
        EXPECT_THROW(m_host->Stop(StopReason::UserStop, source.get_token()), Norv::Base::OperationCanceledException);

        // The caller gets the cancellation, yet the release was carried through: the event carries
        // the reason that was asked for, and the instance is disposed and no longer current.
        EXPECT_EQ(m_publisher->Of<StrategyLifecycleEvent::Stopped>(),
                  (std::vector<StrategyLifecycleEvent::Stopped>{{id, T0(), StopReason::UserStop}}));
        EXPECT_EQ(built->Disposals.load(), 1);
        EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
        EXPECT_TRUE(m_host->StartHedging(Request()).ends_with("0002")) << "the host is free again";
    });
}

TEST_F(StrategyHostTests, StopAfterTheLoopEndedByItselfReleasesWithTheGivenReason) {
    RunWithDeadline([&] {
        // Finished is a terminal status, so the loop ends right after Init without any stop. The
        // host is then not running but still has a current instance, until a stop, a detach or a
        // new start releases it.
        m_script.Init = [](ScriptedStrategy& s, std::stop_token) { s.SetStatus(StrategyInstanceStatus::Finished); };
        const auto first = m_host->StartHedging(Request());
        WaitForLoopEnd(*Built(0)->Scripted);
        EXPECT_FALSE(m_host->IsRunning());
        EXPECT_EQ(m_host->CurrentStatus(), StrategyInstanceStatus::Finished) << "an ended instance stays current";

        // There is no loop left to take the command, so the reason in the event can come only from
        // this argument. An unusual one is used so that a fixed reason would not pass.
        m_host->Stop(StopReason::CloseFailureStop);
        EXPECT_EQ(m_publisher->Of<StrategyLifecycleEvent::Stopped>(),
                  (std::vector<StrategyLifecycleEvent::Stopped>{{first, T0(), StopReason::CloseFailureStop}}));
    });
}

TEST_F(StrategyHostTests, AStartReplacingAnEndedInstanceReleasesItFirst) {
    RunWithDeadline([&] {
        m_script.Init = [](ScriptedStrategy& s, std::stop_token) { s.SetStatus(StrategyInstanceStatus::Finished); };
        const auto first = m_host->StartHedging(Request());
        WaitForLoopEnd(*Built(0)->Scripted);
        // The end of the loop does not end the subscriptions; the release does. Without a release
        // before the second start, the account would be left with two.
        EXPECT_EQ(m_a->ActiveQuoteSubscriptions().size(), 1u);

        // Cleared so that the second instance takes the default path to WaitingEntry and stays
        // running.
        m_script.Init = nullptr;
        const auto second = m_host->StartHedging(Request());

        EXPECT_EQ(Built(0)->Disposals.load(), 1);
        EXPECT_EQ(m_a->ActiveQuoteSubscriptions().size(), 1u) << "only the new instance's subscription is left";
        // The order shows that the old instance is announced as stopped before the new one is
        // announced as started, so an observer never sees two at once.
        EXPECT_EQ(m_publisher->Announcements(),
                  (std::vector<std::string>{"Started " + first, "Stopped " + first, "Started " + second}));
        EXPECT_TRUE(m_host->IsRunning());
    });
}

TEST_F(StrategyHostTests, DetachReleasesWithoutAnEndAndPauseAndResumePassThrough) {
    RunWithDeadline([&] {
        // With no current instance these calls return quietly and publish nothing, so a caller
        // need not ask first whether something is running.
        m_host->Pause();
        m_host->Resume();
        m_host->Detach();
        m_host->Stop(StopReason::UserStop);
        EXPECT_TRUE(m_publisher->Events().empty()) << "without an instance nothing happens";

        const auto id = m_host->StartHedging(Request());
        const auto built = Built(0);
        m_publisher->WaitFor<StrategyLifecycleEvent::StatusChanged>();
        m_host->Pause();
        // Pause returns before the hook has run, so each hook is awaited before the next command
        // is sent. The exact list of calls below depends on that.
        WaitForCall(*built->Scripted, "pause");
        m_host->Resume();
        WaitForCall(*built->Scripted, "resume");
        m_host->Detach();

        EXPECT_EQ(built->Scripted->Calls(), (std::vector<std::string>{"init", "pause", "resume", "detach"}));
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started " + id, "Detached " + id}));
        EXPECT_TRUE(m_log->HasEvent(
            9, "Strategy host cold-detached instance '" + id + "' (machine-1: no terminal, no recovery verdict)."));
        // Configuring is what the start inserted. A detach adds neither an end time nor a final
        // status, so the instance can be picked up again later.
        EXPECT_EQ(m_instances->GetById(id)->Status, "Configuring") << "the host writes no end for a detach";
        EXPECT_EQ(built->Disposals.load(), 1);
    });
}

TEST_F(StrategyHostTests, DisposalDetachesOnceAndRefusesLaterWork) {
    RunWithDeadline([&] {
        const auto id = m_host->StartHedging(Request());
        m_host->Dispose();
        // The second disposal must stay silent: one Detached event, one log line and one detach
        // hook are expected in all.
        m_host->Dispose();
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started " + id, "Detached " + id}));
        EXPECT_EQ(HostLog(9).size(), 1u);
        EXPECT_EQ(Built(0)->Scripted->Calls(), (std::vector<std::string>{"init", "detach"}));

        struct Case {
            std::string name;
            std::function<void()> call;
        };
        // Request and state are of a kind that Reattach accepts, CleanFlat with both accounts
        // present, so the disposed host is what refuses the call and not a check of the arguments.
        ReattachHedgingRequest reattach{"SI-260302-0001", SampleConfig(), Accounts({m_a, m_b})};
        ReconstructedRuntimeState flat;
        flat.Classification = RecoveryClassification::CleanFlat;
        const std::vector<Case> cases{
            {"start", [&] { m_host->StartHedging(Request()); }},
            {"reattach", [&] { m_host->Reattach(reattach, flat); }},
            {"stop", [&] { m_host->Stop(StopReason::UserStop); }},
            {"detach", [&] { m_host->Detach(); }},
            {"pause", [&] { m_host->Pause(); }},
            {"force close", [&] { m_host->ForceCloseManual(); }},
            {"floating profit", [&] { m_host->QueryFloatingPnl(); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_THROW(c.call(), Norv::Base::ObjectDisposedException);
        }
    });
}

// ---- Manual requests and live figures ----

TEST_F(StrategyHostTests, WithoutAnInstanceManualRequestsAndFiguresAnswerThemselves) {
    const auto open = m_host->ForceOpenManual(HedgingDirection::ALongBShort);
    const auto close = m_host->ForceCloseManual();
    // The answer is an ordinary rejection and no exception, so a caller handles the lack of a
    // strategy like other refusals. The floating profit is likewise zero and the leg profits an
    // empty map, not null.
    EXPECT_EQ(open, ManualOpenResult::Rejected(ManualOrderRejectReason::NoActiveStrategy, "no_active_instance"));
    EXPECT_EQ(close, ManualCloseResult::Rejected(ManualOrderRejectReason::NoActiveStrategy, "no_active_instance"));
    EXPECT_EQ(m_host->QueryFloatingPnl(), Decimal());
    const auto profits = m_host->GetCurrentLiveLegProfits();
    ASSERT_NE(profits, nullptr);
    EXPECT_TRUE(profits->empty());
    // This compares pointers: without an instance the host hands out the same empty map again
    // instead of making a new one for each question.
    EXPECT_EQ(m_host->GetCurrentLiveLegProfits(), profits) << "one shared empty map";
    m_host->ConfirmEntry();
    EXPECT_EQ(HostLog(1).size() + HostLog(2).size() + HostLog(9).size(), 0u);
}

TEST_F(StrategyHostTests, WithAnInstanceManualRequestsAndFiguresComeFromTheStrategyUnchanged) {
    RunWithDeadline([&] {
        m_host->StartHedging(Request());
        const auto built = Built(0);
        // The change to WaitingEntry must be in before the events are counted, or it could arrive
        // later and look like something ConfirmEntry had published.
        m_publisher->WaitFor<StrategyLifecycleEvent::StatusChanged>();
        const auto eventsBefore = m_publisher->Events().size();

        // The answers are set before the calls, so the manual requests return at once. The detail
        // text is compared too, which shows that the host passes the strategy's answer on without
        // rewording it.
        built->OpenAnswer->TrySetResult(ManualOpenResult::Rejected(ManualOrderRejectReason::QuoteStale, "quote_age=900ms"));
        built->CloseAnswer->TrySetResult(ManualCloseResult::Ok());
        EXPECT_EQ(m_host->ForceOpenManual(HedgingDirection::AShortBLong),
                  ManualOpenResult::Rejected(ManualOrderRejectReason::QuoteStale, "quote_age=900ms"));
        EXPECT_EQ(m_host->ForceCloseManual(), ManualCloseResult::Ok());
        EXPECT_EQ(m_host->QueryFloatingPnl(), Decimal::Parse("12.34"));
        const auto profits = m_host->GetCurrentLiveLegProfits();
        // Pointer equality: the host hands on the strategy's map itself, not a copy.
        EXPECT_EQ(profits, built->Profits);
        // One ticket on two accounts: two legs, each under its own account.
        EXPECT_EQ(*profits, (LiveLegProfits{{{"acc-a", "7001"}, Decimal::Parse("1.5")},
                                            {{"acc-b", "7001"}, Decimal::Parse("-2.25")}}));

        m_host->ConfirmEntry();
        EXPECT_EQ(built->Scripted->QueuedLifecycleCommands(), 0u);
        EXPECT_EQ(built->Scripted->Calls(), (std::vector<std::string>{"init"}));
        EXPECT_EQ(m_publisher->Events().size(), eventsBefore) << "confirming publishes nothing";

        // The caller's own cancellation still reaches the caller.
        built->OpenAnswer = std::make_shared<Completion<ManualOpenResult>>();
        std::stop_source cancelled;
        cancelled.request_stop();
        EXPECT_THROW(m_host->ForceOpenManual(HedgingDirection::AShortBLong, cancelled.get_token()),
                     Norv::Base::OperationCanceledException);
    });
}

TEST_F(StrategyHostTests, AManualRequestWaitingOnAReleasedInstanceIsAnswered) {
    RunWithDeadline([&] {
        m_host->StartHedging(Request());
        const auto built = Built(0);
        std::optional<ManualCloseResult> answer;
        // CloseAnswer is never completed in this test, so the request stays parked inside the
        // instance. The loop below waits until it has arrived there; detaching earlier could
        // answer it with no_active_instance instead.
        std::thread caller([&] { answer = m_host->ForceCloseManual(); });
        while (built->ManualCalls.load() == 0) {
            std::this_thread::yield();
        }
        m_host->Detach();
        caller.join();
        // The caller did not cancel, so the host turns the end of the wait into a rejection and no
        // cancellation reaches the caller. The thread can be joined because the release ends the
        // wait; otherwise the deadline would strike.
        EXPECT_EQ(answer, ManualCloseResult::Rejected(ManualOrderRejectReason::InternalError, "instance_ended"));
    });
}

// ---- A failed loop ----

TEST_F(StrategyHostTests, AFailedLoopIsNoticedLoggedEndedInTheLedgerAndAnnounced) {
    struct Case {
        std::string name;
        std::function<void(Script&)> arrange;
        bool pauseToFail;
    };
    const std::vector<Case> cases{
        {"while initialising",
         [](Script& s) { s.Init = [](ScriptedStrategy&, std::stop_token) { throw std::runtime_error("init broke"); }; },
         false},
        {"while waiting for an entry",
         [](Script& s) { s.UserPause = [](ScriptedStrategy&, std::stop_token) { throw std::runtime_error("pause broke"); }; },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunWithDeadline([&] {
            m_script = {};
            c.arrange(m_script);
            // Both cases use the same publisher, so the counts from before the start tell this
            // round's events from those of the round before.
            const auto stoppedBefore = m_publisher->Of<StrategyLifecycleEvent::Stopped>().size();
            const auto changesBefore = m_publisher->Of<StrategyLifecycleEvent::StatusChanged>().size();
            const auto id = m_host->StartHedging(Request());
            const auto built = Built(BuiltCount() - 1);
            std::optional<ManualOpenResult> parked;
            std::thread caller;
            if (c.pauseToFail) {
                // The manual request and the pause are sent once Init is through, so that the
                // failure happens while the strategy waits for an entry and not during its start.
                m_publisher->WaitFor<StrategyLifecycleEvent::StatusChanged>(changesBefore + 1);
                caller = std::thread([&] { parked = m_host->ForceOpenManual(HedgingDirection::ALongBShort); });
                // The request has to be inside the instance before the loop fails, since the test
                // also checks that a failing loop answers a parked caller.
                while (built->ManualCalls.load() == 0) {
                    std::this_thread::yield();
                }
                m_host->Pause();
            }
            // Nobody calls Stop here: the host has to notice the failed loop by itself. The row
            // and the log are read without a further wait, so they are expected to be complete
            // when Stopped is recorded.
            m_publisher->WaitFor<StrategyLifecycleEvent::Stopped>(stoppedBefore + 1);
            if (caller.joinable()) {
                caller.join();
                EXPECT_EQ(parked, ManualOpenResult::Rejected(ManualOrderRejectReason::InternalError, "instance_ended"));
            }

            const auto stopped = m_publisher->Of<StrategyLifecycleEvent::Stopped>();
            EXPECT_EQ(stopped.back(), (StrategyLifecycleEvent::Stopped{id, T0(), StopReason::InitializationFailed}));
            const auto row = m_instances->GetById(id);
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->Status, "Failed");
            EXPECT_EQ(row->EndedAt, T0());
            // The two records name the failure differently: the event carries
            // StopReason::InitializationFailed in both cases, also for a failure after the start,
            // while the row says EventLoopFailed.
            EXPECT_EQ(row->EndReason, "EventLoopFailed");
            const auto critical = HostLog(10);
            ASSERT_FALSE(critical.empty());
            EXPECT_EQ(critical.back().Level, LogLevel::Critical);
            EXPECT_EQ(critical.back().Message,
                      "Event loop of instance '" + id + "' failed; the instance is marked Failed and released.");
            EXPECT_NE(critical.back().Exception, nullptr);
            EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
            EXPECT_EQ(built->Disposals.load(), 1);
            EXPECT_TRUE(m_a->ActiveQuoteSubscriptions().empty());
        });
    }
}

// A loop that fails while an order of its instance may be open at a broker leaves the
// instance's row as it stood, so the restart parks it for the user; marked Failed it would be
// ended, and nothing would look at that order again. Only settled orders let it be ended.
TEST_F(StrategyHostTests, ALoopFailingWithAnOrderThatMayBeOpenLeavesItsRowForTheRestart) {
    struct Case {
        OrderStatus status;
        bool leftAsItStood;
    };
    // Seven states leave open whether the broker holds a position or a pending order, Unknown and
    // CloseFailed among them. In Closed and OpenFailed nothing is left at the broker, so these two
    // allow the row to be ended.
    for (const auto& c : std::vector<Case>{{OrderStatus::Pending, true},
                                           {OrderStatus::Submitted, true},
                                           {OrderStatus::Unknown, true},
                                           {OrderStatus::Opened, true},
                                           {OrderStatus::PartiallyFilled, true},
                                           {OrderStatus::Closing, true},
                                           {OrderStatus::CloseFailed, true},
                                           {OrderStatus::Closed, false},
                                           {OrderStatus::OpenFailed, false}}) {
        SCOPED_TRACE(ToString(c.status));
        RunWithDeadline([&] {
            m_script = {};
            // The status is captured by value, as the hook runs on the loop's thread and must not
            // depend on the table's loop variable. The fixture is captured for its repositories.
            m_script.Init = [this, status = c.status](ScriptedStrategy& strategy, std::stop_token) {
                HedgingExecutionSet set;
                set.Id = strategy.Config().InstanceId + "-set-1";
                set.SequenceNo = 1;
                set.Status = ExecutionSetStatus::Opening;
                set.Direction = HedgingDirection::ALongBShort;
                set.CandidateBasisPoints = Decimal::Parse("45");
                set.CreatedAt = T0();
                HedgingLeg leg;
                leg.Role = OrderRole::A;
                leg.AccountId = "hedge_leg_a";
                leg.Symbol = "XAUUSD";
                leg.Side = OrderSide::Buy;
                leg.RequestedVolume = Decimal::Parse("0.10");
                leg.Status = status;
                leg.CreatedAt = T0();
                // Writes through the same repositories the host reads, so the host finds the order
                // when it looks after the failure. The set goes in before the order that names it,
                // and the exception comes after both, so the ledger is complete when the loop
                // fails.
                StrategyLedgerWriter writer(strategy.Config().InstanceId, Decimal::Parse("0.01"), m_instances,
                                            m_events, m_sets, m_orders, m_clock);
                writer.PersistExecutionSet(set, true, T0(), {});
                writer.PersistOrder(set.Id, leg, {});
                throw std::runtime_error("the ledger broke");
            };
            const auto stoppedBefore = m_publisher->Of<StrategyLifecycleEvent::Stopped>().size();
            const auto id = m_host->StartHedging(Request());
            m_publisher->WaitFor<StrategyLifecycleEvent::Stopped>(stoppedBefore + 1);
            const auto row = m_instances->GetById(id);
            ASSERT_TRUE(row.has_value());
            if (c.leftAsItStood) {
                EXPECT_NE(row->Status, "Failed");
                EXPECT_FALSE(row->EndedAt);
                // The row has to appear among the active instances as well, since being listed
                // there is what lets a restart find it.
                const auto active = m_instances->ListActive();
                EXPECT_TRUE(std::any_of(active.begin(), active.end(), [&](const auto& r) { return r.Id == id; }));
            } else {
                EXPECT_EQ(row->Status, "Failed");
                EXPECT_EQ(row->EndReason, "EventLoopFailed");
            }
            EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
        });
    }
}

TEST_F(StrategyHostTests, ALoopFailingDuringAStopReachesTheStopperAndIsAnnouncedOnce) {
    RunWithDeadline([&] {
        // The exception is thrown on the loop's thread while the test's thread waits inside Stop.
        // It has to cross over to the stopper with its text intact.
        m_script.Stopping = [](ScriptedStrategy&, StopReason, std::stop_token) { throw std::runtime_error("close broke"); };
        const auto id = m_host->StartHedging(Request());
        try {
            m_host->Stop(StopReason::UserStop);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "close broke");
        }
        // The failure wins over the reason that was asked for: the event says
        // InitializationFailed, not UserStop. One event and one stop line show that the stopper
        // and the handling of the failed loop do not both announce the end.
        EXPECT_EQ(m_publisher->Of<StrategyLifecycleEvent::Stopped>(),
                  (std::vector<StrategyLifecycleEvent::Stopped>{{id, T0(), StopReason::InitializationFailed}}));
        EXPECT_EQ(m_instances->GetById(id)->Status, "Failed");
        EXPECT_EQ(HostLog(2).size(), 1u);
    });
}

// A stop that could not close every leg is no failure of the loop: the stopper gets no error, the
// host releases the instance as it releases a detached one (no Stopped, which the screens would
// show as an end) and leaves its row as the strategy stored it, parked for the restart.
TEST_F(StrategyHostTests, AStopThatLeavesALegOpenReleasesTheInstanceWithoutEndingIt) {
    RunWithDeadline([&] {
        m_script.Stopping = [](ScriptedStrategy& s, StopReason, std::stop_token) {
            // Paused is not a terminal status, so the flag set next is what tells the host that
            // the loop ended on purpose and did not break.
            s.SetStatus(StrategyInstanceStatus::Paused);
            s.EndUnresolved();
        };
        const auto id = m_host->StartHedging(Request());
        const auto built = Built(0);
        // Starts with the other value, so the check below can pass only if Stop really returned
        // LeftToUser.
        StopOutcome outcome = StopOutcome::Ended;
        EXPECT_NO_THROW(outcome = m_host->Stop(StopReason::UserStop));
        EXPECT_EQ(outcome, StopOutcome::LeftToUser);  // told that a leg stays with the user
        EXPECT_TRUE(m_publisher->Of<StrategyLifecycleEvent::Stopped>().empty());
        EXPECT_EQ(m_publisher->Of<StrategyLifecycleEvent::Detached>(),
                  (std::vector<StrategyLifecycleEvent::Detached>{{id, T0()}}));
        const auto row = m_instances->GetById(id);
        ASSERT_TRUE(row.has_value());
        EXPECT_NE(row->Status, "Failed");
        EXPECT_FALSE(row->EndedAt);
        // Event 10 is the critical entry for a failed loop and must be absent; event 12, a
        // warning, takes its place.
        EXPECT_TRUE(HostLog(10).empty());
        const auto unresolved = HostLog(12);
        ASSERT_EQ(unresolved.size(), 1u);
        EXPECT_EQ(unresolved[0].Level, LogLevel::Warning);
        EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
        EXPECT_EQ(built->Disposals.load(), 1);
        EXPECT_TRUE(m_a->ActiveQuoteSubscriptions().empty());
    });
}

// ---- Reattach ----

class StrategyHostReattachTests : public StrategyHostTests {
protected:
    // Stores the instance that the tests reattach to, as an earlier run would have left it. The
    // base fixture has already stored the template, and Id has its value because members are
    // initialised before this body runs.
    StrategyHostReattachTests() {
        StrategyInstanceRecord row;
        row.Id = Id;
        row.TemplateId = "tpl-hedging-default";
        row.TypeCode = "multi_account_hedge_arbitrage";
        row.ConfigSnapshotJson = "{}";
        row.Status = "Hedging";
        row.CreatedAt = T0();
        row.UpdatedAt = T0();
        row.StrategyContractVersion = 3;
        m_instances->Insert(row);
    }

    // Builds a filled, open leg. The symbol differs by role, XAUUSD for A and XAUUSD.m for the
    // other, as two accounts may name the same instrument differently.
    static HedgingLeg Leg(OrderRole role, const char* account, OrderSide side, const char* ticket) {
        HedgingLeg leg;
        leg.Role = role;
        leg.AccountId = account;
        leg.Symbol = role == OrderRole::A ? "XAUUSD" : "XAUUSD.m";
        leg.Side = side;
        leg.RequestedVolume = Decimal::Parse("0.10");
        leg.FilledVolume = Decimal::Parse("0.10");
        leg.FilledPrice = Decimal::Parse("2000.50");
        leg.PlatformOrderId = OrderId(ticket);
        leg.Status = OrderStatus::Opened;
        leg.CreatedAt = T0();
        return leg;
    }
    // Stores a set with its two legs; status names the set's status.
    void StoreSet(int sequence, ExecutionSetStatus status) {
        HedgingExecutionSet set;
        set.Id = Id + "-set-" + std::to_string(sequence);
        set.SequenceNo = sequence;
        set.Status = status;
        set.Direction = HedgingDirection::ALongBShort;
        set.CandidateBasisPoints = Decimal::Parse("45");
        set.CreatedAt = T0();
        // Tickets are made from the sequence: set 2 gets 702 on account A and 802 on account B, so
        // a test can tell from a ticket which set and leg it came from.
        set.A = Leg(OrderRole::A, "hedge_leg_a", OrderSide::Buy, ("70" + std::to_string(sequence)).c_str());
        set.B = Leg(OrderRole::B, "hedge_leg_b", OrderSide::Sell, ("80" + std::to_string(sequence)).c_str());
        // Leg starts every leg as Opened, so a closed set has to close its legs too; otherwise the
        // ledger would show open orders under a finished set.
        if (status == ExecutionSetStatus::Closed) {
            set.A->Status = OrderStatus::Closed;
            set.B->Status = OrderStatus::Closed;
        }
        StrategyLedgerWriter writer(Id, Decimal::Parse("0.01"), m_instances, m_events, m_sets, m_orders, m_clock);
        writer.PersistExecutionSet(set, true, T0(), {});
        writer.PersistOrder(set.Id, *set.A, {});
        writer.PersistOrder(set.Id, *set.B, {});
    }
    // Hides the base fixture's Request, which builds a start request. Tests in this class that
    // need a fresh start have to name StrategyHostTests::Request.
    ReattachHedgingRequest Request(HedgingConfig config = SampleConfig()) const {
        return ReattachHedgingRequest{Id, std::move(config), Accounts({m_a, m_b})};
    }
    static ReconstructedRuntimeState State(RecoveryClassification classification, int completed = 0) {
        ReconstructedRuntimeState state;
        state.Classification = classification;
        state.CompletedExecutionSets = completed;
        // The failure count and the cooldown are never zero or empty, so a reattach that forgot to
        // carry them into the seed would be noticed.
        state.ConsecutiveFailedSets = 1;
        state.CooldownUntil = T0() + TimeSpan::FromMinutes(2);
        return state;
    }

    // Dated a day before T0, so it does not take part in numbering the instances started on 2
    // March, and its last part cannot be mistaken for one of theirs.
    const std::string Id = "SI-260301-0004";
};

TEST_F(StrategyHostReattachTests, RefusalsComeBeforeAnythingIsBuilt) {
    struct Case {
        std::string name;
        std::function<void()> call;
        std::string message;
    };
    auto noAccounts = Request();
    noAccounts.Accounts = nullptr;
    auto noId = Request();
    noId.InstanceId = "";
    auto onlyB = Request();
    onlyB.Accounts = Accounts({m_b});
    const std::vector<Case> cases{
        {"no accounts", [&] { m_host->Reattach(noAccounts, State(RecoveryClassification::CleanFlat)); }, "request.Accounts"},
        {"empty id", [&] { m_host->Reattach(noId, State(RecoveryClassification::CleanFlat)); }, "request.InstanceId"},
        {"unclean", [&] { m_host->Reattach(Request(), State(RecoveryClassification::Unclean)); },
         "ReattachAsync supports only CleanFlat / CleanIntact; got Unclean."},
        {"a missing account", [&] { m_host->Reattach(onlyB, State(RecoveryClassification::CleanFlat)); },
         "Strategy start failed: missing IPlatformApi for accounts [hedge_leg_a]."},
        {"intact without an active set", [&] { m_host->Reattach(Request(), State(RecoveryClassification::CleanIntact)); },
         "Reattach: instance SI-260301-0004 classified CleanIntact but has no active execution set."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two kinds of refusal share one table. For an argument error the expected text is the
        // name of the parameter, for an invalid operation it is the whole message.
        try {
            c.call();
            ADD_FAILURE() << "no failure";
        } catch (const Norv::Base::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), c.message);
        } catch (const Norv::Base::InvalidOperationException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // The host is the same for all the cases, so these final checks cover every refusal: no
    // instance was built and nothing was announced.
    EXPECT_EQ(BuiltCount(), 0u);
    EXPECT_TRUE(m_publisher->Events().empty());
}

TEST_F(StrategyHostReattachTests, ArgumentAndClassificationRefusalsDoNotWaitForTheHostLock) {
    RunWithDeadline([&] {
        // A start held inside the build keeps the host lock.
        auto building = std::make_shared<Completion<void>>();
        auto letGo = std::make_shared<Completion<void>>();
        // A host of its own, whose factory signals that it was entered and then waits. The start
        // on the other thread therefore stays inside the build until letGo is set, and holds the
        // lock all that time.
        auto host = std::make_shared<StrategyHost>(m_instances, m_events, m_sets, m_orders, m_publisher, m_clock,
                                                   m_factory, [&](const StrategyBuildContext& context) {
                                                       building->TrySetResult();
                                                       letGo->Wait();
                                                       return Build(context);
                                                   });
        std::thread starter([&] { host->StartHedging(StrategyHostTests::Request()); });
        building->Wait();

        auto noId = Request();
        noId.InstanceId.clear();
        // Nothing lets go of the lock before these calls. If the id or the classification were
        // checked after taking it, the test would hang until the deadline.
        EXPECT_THROW(host->Reattach(noId, State(RecoveryClassification::CleanFlat)), Norv::Base::ArgumentException);
        EXPECT_THROW(host->Reattach(Request(), State(RecoveryClassification::Unclean)),
                     Norv::Base::InvalidOperationException);
        std::stop_source cancelled;
        cancelled.request_stop();
        // A start does need the lock, and its token is already cancelled, so it must give up
        // instead of waiting for the held build. BuiltCount below confirms that it never reached
        // the factory.
        EXPECT_THROW(host->StartHedging(StrategyHostTests::Request(), cancelled.get_token()),
                     Norv::Base::OperationCanceledException)
            << "a cancelled wait for the lock ends at once";

        letGo->TrySetResult();
        starter.join();
        EXPECT_EQ(BuiltCount(), 1u);
        host->Dispose();
    });
}

TEST_F(StrategyHostReattachTests, AReattachFailingOnceCurrentReleasesTheInstanceAndLeavesTheRowAlone) {
    RunWithDeadline([&] {
        // The failure comes after the instance has been built and wired, at the announcement, so
        // there is something to release.
        m_publisher->SetBeforeRecord([](const StrategyLifecycleEvent& e) {
            if (std::holds_alternative<StrategyLifecycleEvent::Started>(e.Get())) {
                throw std::runtime_error("boom");
            }
        });
        const auto rowBefore = m_instances->GetById(Id);
        EXPECT_THROW(m_host->Reattach(Request(), State(RecoveryClassification::CleanFlat)), std::runtime_error);
        m_publisher->SetBeforeRecord(nullptr);
        ASSERT_EQ(BuiltCount(), 1u);
        EXPECT_EQ(Built(0)->Disposals.load(), 1);
        EXPECT_EQ(m_host->CurrentStatus(), std::nullopt);
        EXPECT_TRUE(m_a->ActiveQuoteSubscriptions().empty());
        // This is the difference from a failed fresh start, which marks its row Failed. The row
        // belongs to an earlier run that may still hold positions, so it stays as it was. No
        // Stopped is published either.
        EXPECT_EQ(m_instances->GetById(Id), rowBefore) << "a reattached row stays resumable";
        EXPECT_TRUE(m_publisher->Events().empty());
    });
}

TEST_F(StrategyHostReattachTests, AReattachWhileRunningIsRefused) {
    RunWithDeadline([&] {
        m_host->StartHedging(StrategyHostTests::Request());
        try {
            m_host->Reattach(Request(), State(RecoveryClassification::CleanFlat));
            ADD_FAILURE() << "no failure";
        } catch (const Norv::Base::InvalidOperationException& e) {
            EXPECT_EQ(e.Message(), "A strategy is already running.");
        }
        EXPECT_EQ(BuiltCount(), 1u);
    });
}

TEST_F(StrategyHostReattachTests, FlatInstancesResumeWaitingOrFinishedByTheirExecutionBudget) {
    struct Case {
        std::string name;
        ExecutionConfig execution;
        int completed;
        StrategyInstanceStatus expected;
    };
    // A single run is complete after one set and a fixed count once that count is reached, so 5 of
    // 5 resumes as Finished and 4 of 5 as WaitingEntry. Without a count there is no limit to
    // reach, so 50 sets do not finish it, and an infinite run goes on after 1000.
    const std::vector<Case> cases{
        {"single, one done", {ExecutionMode::Single, 1, 0}, 1, StrategyInstanceStatus::Finished},
        {"single, none done", {ExecutionMode::Single, 1, 0}, 0, StrategyInstanceStatus::WaitingEntry},
        {"fixed 5, five done", {ExecutionMode::FixedCount, 5, 0}, 5, StrategyInstanceStatus::Finished},
        {"fixed 5, four done", {ExecutionMode::FixedCount, 5, 0}, 4, StrategyInstanceStatus::WaitingEntry},
        {"fixed without a count", {ExecutionMode::FixedCount, std::nullopt, 0}, 50, StrategyInstanceStatus::WaitingEntry},
        {"infinite", {ExecutionMode::Infinite, std::nullopt, 0}, 1000, StrategyInstanceStatus::WaitingEntry},
    };
    // Leaves out number 2, so the largest sequence, 3, differs from the number of stored sets, 2.
    // The expected seed of 3 shows that the host goes by the largest.
    StoreSet(1, ExecutionSetStatus::Closed);
    StoreSet(3, ExecutionSetStatus::Closed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the rule by itself first. The reattach below must then reach the same decision
        // through TargetStatus.
        EXPECT_EQ(StrategyHost::RunAlreadyComplete(c.execution, c.completed),
                  c.expected == StrategyInstanceStatus::Finished);
        RunWithDeadline([&] {
            auto config = SampleConfig();
            config.Execution = c.execution;
            m_host->Reattach(Request(config), State(RecoveryClassification::CleanFlat, c.completed));
            const auto built = Built(BuiltCount() - 1);
            ASSERT_TRUE(built->Seed.has_value());
            ReattachSeed expected;
            expected.TargetStatus = c.expected;
            expected.CompletedExecutionSets = c.completed;
            expected.ConsecutiveFailedSets = 1;
            expected.CooldownUntil = T0() + TimeSpan::FromMinutes(2);
            expected.ExecutionSetSequenceSeed = 3;
            expected.ClassificationText = "CleanFlat";
            EXPECT_EQ(*built->Seed, expected);
            // A detach leaves the stored row unended, so the next case can reattach to the same
            // id.
            m_host->Detach();
        });
    }
}

TEST_F(StrategyHostReattachTests, AnIntactInstanceResumesHedgingItsStoredSetUnderItsOwnId) {
    RunWithDeadline([&] {
        StoreSet(1, ExecutionSetStatus::Closed);
        // The second set is the one still open. The closed first set must be passed over when the
        // host looks for the active one.
        StoreSet(2, ExecutionSetStatus::Hedging);
        const auto rowBefore = m_instances->GetById(Id);

        m_host->Reattach(Request(), State(RecoveryClassification::CleanIntact, 1));

        const auto built = Built(0);
        ASSERT_TRUE(built->Seed.has_value());
        EXPECT_EQ(built->Seed->TargetStatus, StrategyInstanceStatus::Hedging);
        EXPECT_EQ(built->Seed->ClassificationText, "CleanIntact");
        EXPECT_EQ(built->Seed->ActiveExecutionSetId, Id + "-set-2");
        EXPECT_EQ(built->Seed->ExecutionSetSequenceSeed, 2);
        EXPECT_EQ(built->Seed->CompletedExecutionSets, 1);
        ASSERT_TRUE(built->Seed->ActiveSet.has_value());
        EXPECT_EQ(built->Seed->ActiveSet->Id, Id + "-set-2");
        ASSERT_TRUE(built->Seed->ActiveSet->B.has_value());
        // The ticket 802 belongs to leg B of set 2, so the set was read back from the ledger
        // together with its orders and not merely named in the seed.
        EXPECT_EQ(built->Seed->ActiveSet->B->PlatformOrderId, OrderId("802"));

        EXPECT_EQ(m_publisher->Of<StrategyLifecycleEvent::Started>(),
                  (std::vector<StrategyLifecycleEvent::Started>{{Id, T0(), "multi_account_hedge_arbitrage"}}));
        EXPECT_TRUE(m_log->HasEvent(8, "Strategy host reattached instance '" + Id + "' (classification CleanIntact)."));
        EXPECT_TRUE(m_host->IsRunning());
        ASSERT_NE(m_host->CurrentInstanceInfo(), nullptr);
        EXPECT_EQ(m_host->CurrentInstanceInfo()->InstanceId, Id);
        EXPECT_EQ(m_host->CurrentInstanceInfo()->Config.Accounts, Request().Config.Accounts);
        EXPECT_EQ(m_instances->GetById(Id), rowBefore) << "the host writes nothing on a reattach";
        // The prefix is that of the current day. No row carries it, so the reattach went on under
        // the stored id and did not insert a new instance.
        EXPECT_EQ(m_instances->GetMaxIdMatching("SI-260302-"), std::nullopt) << "no id is taken";

        m_host->Stop(StopReason::UserStop);
        EXPECT_EQ(m_publisher->Announcements(), (std::vector<std::string>{"Started " + Id, "Stopped " + Id}));
    });
}

} // namespace
