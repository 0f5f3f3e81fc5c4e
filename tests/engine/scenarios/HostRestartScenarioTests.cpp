/*
 * Plays two runs of the program over one ledger file and checks that a hedged set opened in the
 * first is picked up and closed by rule in the second. Program holds what belongs to a single run:
 * the database, its repositories, the recorder and the host. The fixture owns what outlives a run,
 * namely the clock, the simulated broker and the ledger's path. Time moves only when a test
 * advances the manual clock, and the helpers wait for the host's loop to go back to waiting before
 * results are read. One run has to be closed before the next is opened on the same file.
 */
#include "../HedgingConfigSamples.h"
#include "../LedgerSeed.h"

#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"
#include "Norv/Vorerev/Engine/Resume/RuntimeStateReconstructor.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::SimulatedBroker;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::Symbol;
using Norv::Vorerev::Engine::Testing::D;
using Norv::Vorerev::Engine::Testing::SampleSymbolInfo;
namespace Abs = Norv::Vorerev::Platforms::Abstractions;
namespace Repos = Norv::Vorerev::State::Repositories;
namespace State = Norv::Vorerev::State;

// The manual clock starts here, and the seeded rows carry this instant. The date also shows in the
// instance id the test expects: 2 March 2026 gives the 260302 in SI-260302-0001.
Instant T0() { return Instant::FromUtc(2026, 3, 2, 9); }

// Keeps the case names of published lifecycle events in order. The mutex lets the test read the
// names while the host may be publishing from another thread.
class LifecycleRecorder final : public IStrategyEventPublisher {
public:
    void Publish(const StrategyLifecycleEvent& evt) override {
        std::lock_guard lock(m_mutex);
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                // Status changes and leg notices are left out, so a test can compare the remaining
                // names exactly without depending on how many steps the loop took.
                if constexpr (!std::is_same_v<C, StrategyLifecycleEvent::StatusChanged> &&
                              !std::is_same_v<C, StrategyLifecycleEvent::LegStored>) {
                    m_names.push_back(std::string(C::CaseName));
                }
            },
            evt.Get());
    }
    void Publish(const Deciders::EntryGuardSnapshot&) override {}
    // Returns a copy made under the lock, so the caller can compare it while further events
    // arrive.
    std::vector<std::string> Names() const {
        std::lock_guard lock(m_mutex);
        return m_names;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_names;
};

// One run of the program: the ledger file opened, and a host with the real strategy factory.
struct Program {
    std::shared_ptr<State::StateDb> Db;
    std::shared_ptr<Repos::StrategyInstancesRepository> Instances;
    std::shared_ptr<Repos::StrategyEventsRepository> Events;
    std::shared_ptr<Repos::ExecutionSetsRepository> Sets;
    std::shared_ptr<Repos::OrdersRepository> Orders;
    // Each run gets its own recorder, so the names read in the second run hold nothing announced
    // in the first.
    std::shared_ptr<LifecycleRecorder> Lifecycle = std::make_shared<LifecycleRecorder>();
    std::shared_ptr<StrategyHost> Host;

    // Has to be spelled out, because declaring the copy constructor, even as deleted, suppresses
    // the implicit default one. Copying is barred since the destructor disposes the host and the
    // database, and two copies would both do so.
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // The program's end: the host detaches its instance, then the ledger file is closed.
    ~Program() {
        // The host goes first because it works on the ledger through the repositories. The null
        // checks cover a Program destroyed before Open has filled it in.
        if (Host) Host->Dispose();
        Host.reset();
        if (Db) Db->Dispose();
    }

    // Every column of the instance's ledger events, one line a row, in order.
    std::vector<std::string> EventRows(const std::string& instanceId) const {
        // Reads the table directly rather than through the repository, so that two snapshots can
        // be compared as plain strings and a change in any selected column shows up.
        return Db->Execute([&](Norv::Sqlite::Connection& connection, std::stop_token) {
            Norv::Sqlite::Statement s(connection,
                                      "SELECT id, seq, execution_set_id, order_id, occurred_at, kind, level, payload_json"
                                      " FROM strategy_events WHERE strategy_instance_id = $id ORDER BY seq;");
            s.Bind("$id", instanceId);
            std::vector<std::string> rows;
            while (s.Step()) {
                std::string line;
                for (int i = 0; i < s.ColumnCount(); ++i) {
                    // Columns are joined with a bar, and a NULL is written as <null> so that it
                    // differs from an empty string. A row without an order therefore reads
                    // id|seq|set|<null>|time|kind|level|payload.
                    line += (i ? "|" : "") + s.GetNullableString(i).value_or("<null>");
                }
                rows.push_back(line);
            }
            return rows;
        });
    }
    std::vector<std::string> EventKinds(const std::string& instanceId) const {
        return Db->Execute([&](Norv::Sqlite::Connection& connection, std::stop_token) {
            Norv::Sqlite::Statement s(connection,
                                      "SELECT kind FROM strategy_events WHERE strategy_instance_id = $id ORDER BY seq;");
            s.Bind("$id", instanceId);
            std::vector<std::string> kinds;
            while (s.Step()) kinds.push_back(s.GetString(0));
            return kinds;
        });
    }
    // The kinds of the rows tied to the instance's first set.
    std::vector<std::string> Kinds(const std::string& instanceId) const {
        // Goes by set id, not by instance, so rows that carry no set id do not appear here;
        // EventKinds returns those too.
        std::vector<std::string> kinds;
        for (const auto& row : Events->ListByExecutionSet(instanceId + "-set-1")) kinds.push_back(row.Kind);
        return kinds;
    }
};

// The restart of the program with a set open: the host, the strategy and the ledger are gone,
// the brokers keep the orders; the next run rebuilds the instance from the same ledger file.
class HostRestartScenarioTests : public ::testing::Test {
protected:
    HostRestartScenarioTests() {
        m_config = Norv::Vorerev::Engine::Testing::SampleConfig();
        // The rule asks for two seconds of holding and a profit of 10, small enough for a test to
        // reach within a few ticks of 250 ms.
        m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 2, true, D("10")};
        for (const auto& account : {m_accountA, m_accountB}) {
            m_broker.AddAccount(account)->SetSymbols({SampleSymbolInfo("XAUUSD"), SampleSymbolInfo("XAUUSD.m")});
        }
        m_loggers->AddSink(m_log);
    }


    // Builds one run from the database up: the repositories need the database, and the host needs
    // the repositories. The path, clock and broker come from the fixture, so a second call sees
    // the same file, the time reached so far and the orders still held.
    std::unique_ptr<Program> Open() {
        auto program = std::make_unique<Program>();
        State::StateDbEnvironment environment;
        environment.Clock = m_clock;
        program->Db = std::make_shared<State::StateDb>(State::StateOptions{}, m_path, nullptr, std::move(environment));
        program->Instances = std::make_shared<Repos::StrategyInstancesRepository>(program->Db);
        program->Events = std::make_shared<Repos::StrategyEventsRepository>(program->Db);
        program->Sets = std::make_shared<Repos::ExecutionSetsRepository>(program->Db);
        program->Orders = std::make_shared<Repos::OrdersRepository>(program->Db);
        program->Host = std::make_shared<StrategyHost>(program->Instances, program->Events, program->Sets,
                                                       program->Orders, program->Lifecycle, m_clock, m_loggers);
        // A plain pointer that does not own the run. It stays valid when the unique_ptr is
        // returned or moved, since the Program itself does not move.
        m_current = program.get();
        return program;
    }
    void Close(std::unique_ptr<Program> program) {
        // Cleared before the run is destroyed so that it never dangles. Until the next Open there
        // is no current run, and Status and Until must not be called.
        m_current = nullptr;
        program.reset();
    }

    // Lists account A first and B second. The platforms come from the fixture's broker, so both
    // runs talk to the same accounts.
    PlatformAccountList Accounts() const {
        return std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(
            std::vector<std::shared_ptr<Abs::IPlatformApi>>{m_broker.Platform(m_accountA),
                                                            m_broker.Platform(m_accountB)});
    }

    std::optional<StrategyInstanceStatus> Status() const { return m_current->Host->CurrentStatus(); }

    // Gives the running loop an input and returns once it has handled it and waits again.
    void Settle(const std::function<void()>& input) {
        // The loop must already be waiting before the input is given; otherwise a wait it was just
        // about to start could be mistaken for the one that follows the input.
        m_clock->WaitForWaiters(1);
        // The count is taken before the input. Read afterwards, it might already include the
        // loop's new wait, and the call would then hold out for one more that need not come.
        const auto started = m_clock->WaitsStarted();
        input();
        m_clock->WaitForWaitsStarted(started + 1);
    }
    // Ticks until the status is reached and the loop waits again.
    void Until(StrategyInstanceStatus status, int maxTicks = 400) {
        // The status is checked before each tick, so no time passes if it is already reached. The
        // default limit of 400 ticks of 250 ms allows 100 seconds of simulated time.
        for (int i = 0; i < maxTicks && Status() != status; ++i) {
            Settle([&] { m_clock->Advance(TimeSpan::FromMilliseconds(250)); });
        }
        ASSERT_EQ(Status(), status) << "gave up after " << maxTicks << " ticks";
        // The status changes before the step that changed it has written its rows.
        m_clock->WaitForWaiters(1);
    }
    void Quotes(const char* aBid, const char* aAsk, const char* bBid, const char* bAsk) {
        // The two sides are settled one after the other, so the loop has dealt with A's new quote
        // before B's arrives. Once the second call returns, it has seen both.
        Settle([&] { m_broker.SetQuote(m_accountA, Symbol("XAUUSD"), D(aBid), D(aAsk)); });
        Settle([&] { m_broker.SetQuote(m_accountB, Symbol("XAUUSD.m"), D(bBid), D(bAsk)); });
    }

    // Brings together the two sources a restart has: the sets and orders stored in the ledger, and
    // the orders the brokers report open now. Call it before Reattach, which takes the result.
    ReconstructedRuntimeState Reconstruct(const Program& program, const std::string& instanceId) {
        const auto sets = program.Sets->ListByInstance(instanceId);
        const auto orders = program.Orders->ListByInstance(instanceId);
        std::vector<BrokerOpenOrders> open;
        for (const auto& account : {m_accountA, m_accountB}) {
            open.push_back(BrokerOpenOrders{account, m_broker.Platform(account)->QueryOpenOrders({})});
        }
        return RuntimeStateReconstructor::Reconstruct(sets, orders, open, m_config.Execution->IntervalSeconds);
    }

    const AccountId m_accountA{"hedge_leg_a"};
    const AccountId m_accountB{"hedge_leg_b"};
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(T0());
    // Initialised from m_clock, so it must stay declared after it; members are initialised in
    // declaration order. The same holds for m_path, which is built from m_dir.
    SimulatedBroker m_broker{m_clock};
    std::shared_ptr<Norv::Testing::CapturingLogger> m_log = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<Norv::Base::LoggerFactory> m_loggers = std::make_shared<Norv::Base::LoggerFactory>();
    Norv::Testing::TempDir m_dir{"norv-restart"};
    std::string m_path = (m_dir / "state.db").string();
    HedgingConfig m_config;
    Program* m_current = nullptr;
};

TEST_F(HostRestartScenarioTests, AHedgedSetSurvivesTheRestartAndClosesByRuleWithoutLostOrRepeatedRows) {
    Norv::Testing::RunWithDeadline([&] {
        // ---- First run: start, open a set, fill both legs.
        auto first = Open();
        // The template and accounts are seeded in the first run only. The second finds them in the
        // file.
        Norv::Vorerev::Engine::Testing::SeedTemplate(first->Db, "tpl-hedging-default", T0());
        Norv::Vorerev::Engine::Testing::SeedAccounts(first->Db, {"hedge_leg_a", "hedge_leg_b"}, T0());
        StartHedgingRequest start;
        start.Config = m_config;
        start.Accounts = Accounts();
        start.TemplateId = "tpl-hedging-default";
        start.ConfigSnapshotJson = "{}";
        start.DisplayName = "Restart";
        const std::string id = first->Host->StartHedging(start);
        // The set and order ids used below are built from this one, for example
        // SI-260302-0001-set-1-A for leg A.
        ASSERT_EQ(id, "SI-260302-0001");
        const std::string setId = id + "-set-1";
        Until(StrategyInstanceStatus::WaitingEntry);
        // A can be bought at 2000.00 and B sold at 2000.50, a gap of 0.50 that triggers the entry.
        // Quotes returns after the loop has handled both, so Opening can be asserted without
        // further ticks.
        Quotes("1999.90", "2000.00", "2000.50", "2000.60");
        ASSERT_EQ(Status(), StrategyInstanceStatus::Opening);
        m_broker.FillPending();
        Until(StrategyInstanceStatus::Hedging);
        // The tickets are noted while the first run is alive, so the orders can be recognised
        // after the restart.
        const Norv::Vorerev::Core::OrderId ticketA(*first->Orders->GetById(setId + "-A")->PlatformOrderId);
        const Norv::Vorerev::Core::OrderId ticketB(*first->Orders->GetById(setId + "-B")->PlatformOrderId);
        // Both submits come before either fill because the broker leaves the orders pending until
        // FillPending is called.
        EXPECT_EQ(first->Kinds(id), (std::vector<std::string>{"execution_set.created", "order.submit.submitted",
                                                              "order.submit.submitted", "order.filled", "order.filled",
                                                              "execution_set.opened"}));

        // ---- The program ends: everything is disposed, the brokers keep both orders open.
        Close(std::move(first));
        EXPECT_EQ(m_broker.FindOrder(m_accountA, ticketA)->State, SimulatedBroker::OrderState::Open);
        EXPECT_EQ(m_broker.FindOrder(m_accountB, ticketB)->State, SimulatedBroker::OrderState::Open);

        // ---- Second run: the same file, the instance rebuilt and reattached.
        auto second = Open();
        // These snapshots must be taken before Reattach, which writes a row of its own.
        const auto eventsBefore = second->EventRows(id);
        const auto setsBefore = second->Sets->ListByInstance(id);
        const auto ordersBefore = second->Orders->ListByInstance(id);
        ASSERT_FALSE(eventsBefore.empty());
        ASSERT_EQ(setsBefore.size(), 1u);
        ASSERT_EQ(ordersBefore.size(), 2u);

        const auto reconstructed = Reconstruct(*second, id);
        ASSERT_EQ(reconstructed.Classification, RecoveryClassification::CleanIntact) << reconstructed;
        EXPECT_EQ(reconstructed.ActiveExecutionSetId, setId);
        second->Host->Reattach(ReattachHedgingRequest{id, m_config, Accounts()}, reconstructed);
        Until(StrategyInstanceStatus::Hedging);
        EXPECT_EQ(second->Instances->GetById(id)->Status, "Hedging");
        EXPECT_EQ(second->Lifecycle->Names(), (std::vector<std::string>{"Started"}));

        // The reattach adds one row and changes no set or order.
        auto eventsNow = second->EventRows(id);
        ASSERT_EQ(eventsNow.size(), eventsBefore.size() + 1);
        // Dropping the last row must leave exactly the earlier rows, which shows that none was
        // rewritten, lost or repeated.
        EXPECT_EQ(std::vector<std::string>(eventsNow.begin(), eventsNow.end() - 1), eventsBefore);
        // Searches for the tail of the row, because the id, sequence and time come before it. The
        // leading bar ties the match to the start of the kind column.
        EXPECT_NE(eventsNow.back().find(
                      R"(|strategy.reattached|Information|{"classification":"CleanIntact","targetStatus":"Hedging","completedExecutionSets":0,"consecutiveOpenFailures":0,"cooldownUntil":null,"activeSetId":")" +
                      setId + R"("})"),
                  std::string::npos)
            << eventsNow.back();
        EXPECT_EQ(second->Sets->ListByInstance(id), setsBefore);
        EXPECT_EQ(second->Orders->ListByInstance(id), ordersBefore);

        // ---- The close rule closes the carried-over set: A bought at 2000.00, marked at 2001.00.
        // The feed runs while the set is held its two seconds, and stops with the close.
        m_broker.KeepQuoting();
        // A's bid of 2001.00 is 1.00 above its purchase price, worth 10; B, sold at 2000.50, would
        // be bought back at 2000.50 for 0. The total of 10 just meets the rule's threshold.
        Quotes("2001.00", "2001.10", "2000.40", "2000.50");
        Until(StrategyInstanceStatus::Cooldown);
        m_broker.StopQuoting();
        eventsNow = second->EventRows(id);
        ASSERT_GE(eventsNow.size(), eventsBefore.size() + 1);
        EXPECT_EQ(std::vector<std::string>(eventsNow.begin(), eventsNow.begin() + static_cast<long>(eventsBefore.size())),
                  eventsBefore);
        const auto kinds = second->EventKinds(id);
        const std::vector<std::string> added(kinds.begin() + static_cast<long>(eventsBefore.size()), kinds.end());
        // An exact list: a second execution_set.created or order.submit.submitted here would mean
        // the restarted instance had opened something new.
        EXPECT_EQ(added, (std::vector<std::string>{"strategy.reattached", "execution_set.closing", "execution_set.closed"}));

        const auto sets = second->Sets->ListByInstance(id);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].Id, setId);
        EXPECT_EQ(sets[0].Status, "Closed");
        const auto orders = second->Orders->ListByInstance(id);
        ASSERT_EQ(orders.size(), 2u);
        for (const auto& order : orders) {
            EXPECT_EQ(order.Status, "Closed") << order.Id;
        }
        EXPECT_EQ(second->Orders->GetById(setId + "-A")->PlatformOrderId, ticketA.ToString());
        EXPECT_EQ(second->Orders->GetById(setId + "-A")->Profit, D("10"));
        EXPECT_EQ(second->Instances->GetById(id)->Status, "Cooldown");

        // The brokers saw one order per leg, opened before the restart and closed after it.
        for (const auto& [account, ticket] : {std::pair{m_accountA, ticketA}, std::pair{m_accountB, ticketB}}) {
            // Counts the orders the broker holds for the account, closed ones included, so a leg
            // submitted again after the restart would make it two.
            const auto held = m_broker.Orders(account);
            ASSERT_EQ(held.size(), 1u) << account;
            EXPECT_EQ(held[0].Ticket, ticket);
            EXPECT_EQ(held[0].State, SimulatedBroker::OrderState::Closed);
        }
        Close(std::move(second));
    });
}

} // namespace
