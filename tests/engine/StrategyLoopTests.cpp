/*
 * Drives a strategy's event loop with a hand-moved clock and checks which hooks run, in which
 * order, and how the loop ends. A recording strategy notes each hook call and can run a test's
 * action inside it. Tests start the loop, wait until it is idle in its timed wait, give it input,
 * and wait for the next timed wait to start before reading the record. Where several inputs must
 * fall into one pass, the loop is held in its tick hook by a locked mutex while they are queued. A
 * subscriber to the status stream signals the end of the loop, and the last test folds commands
 * without a loop.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Engine/Runtime/Strategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::CapturingLogger;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::Symbol;
using Norv::Vorerev::Platforms::Abstractions::OrderEvent;
using Norv::Vorerev::Platforms::Abstractions::QuoteTick;

struct TestConfig : StrategyConfig {};

// Records every hook call by name; a hook may be told to change the status or to throw.
class RecordingStrategy final : public Strategy<TestConfig> {
public:
    RecordingStrategy(std::shared_ptr<ManualTimeProvider> clock, std::shared_ptr<CapturingLogger> logger)
        : Strategy(std::make_shared<TestConfig>(), clock, logger) {}
    // The loop calls this class's hooks and uses its fields, so it has to be stopped here, before
    // they are destroyed. Dispose rethrows a hook's failure, and an exception leaving a destructor
    // would end the process, hence the catch.
    ~RecordingStrategy() override {
        try {
            Dispose();
        } catch (...) {
        }
    }

    using StrategyBase::SetStatus;

    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Matches the whole recorded text, argument included: "Quote" finds nothing where "Quote:5"
    // was recorded.
    std::size_t CountOf(const std::string& call) const {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::count(m_calls.begin(), m_calls.end(), call));
    }
    // Empties the record but keeps the actions set with OnCall. Counts taken by WaitForCall also
    // start again from zero.
    void ClearCalls() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // Runs when the hook of this name is called, on the loop.
    void OnCall(const std::string& call, std::function<void()> action) {
        std::lock_guard lock(m_mutex);
        // Replaces an earlier action of the same name. A null action is stored as an empty
        // function, which Record skips, so passing nullptr switches the action off.
        m_actions[call] = std::move(action);
    }
    void SetPostTerminalWork(bool value) {
        std::lock_guard lock(m_mutex);
        m_postTerminalWork = value;
    }
    // The strategy's own answer to whether the user's pause holds; none: the base's.
    void AnswerUserPause(std::optional<bool> held) { m_pauseAnswer.store(held ? (*held ? 1 : 0) : -1); }
    // Blocks until a hook of this name has run `count` times.
    void WaitForCall(const std::string& call, std::size_t count = 1) const {
        std::unique_lock lock(m_mutex);
        // Counts entries already in the record, so it returns at once if the hook ran before the
        // call. It wakes when the hook is recorded, which is before that hook's action has
        // finished.
        m_changed.wait(lock, [&] { return std::count(m_calls.begin(), m_calls.end(), call) >= static_cast<long>(count); });
    }

protected:
    void OnInit(std::stop_token) override { Record("Init"); }
    // The bid becomes part of the name, which lets a test tell quotes apart: a bid of 5 is
    // recorded as "Quote:5".
    void OnQuote(const QuoteTickEvent& quote, std::stop_token) override { Record("Quote:" + quote.Tick.Bid.ToString()); }
    void OnOrderEvent(const OrderEventReceived& e, std::stop_token) override {
        Record("Order:" + e.AccountId.Value.value_or(""));
    }
    void OnConnectionEvent(const StrategyConnectionEvent& e, std::stop_token) override {
        Record("Connection:" + AccountOf(e).Value.value_or(""));
    }
    void OnTimerTick(Instant, std::stop_token) override { Record("Tick"); }
    void OnStopping(StopReason reason, std::stop_token) override { Record("Stopping:" + ToString(reason)); }
    void OnDetaching(std::stop_token) override { Record("Detaching"); }
    void OnUserPause(std::stop_token) override { Record("Pause"); }
    void OnUserResume(std::stop_token) override { Record("Resume"); }
    // Takes the lock because the test thread changes the flag while the loop may be asking.
    bool HasPostTerminalWork() const override {
        std::lock_guard lock(m_mutex);
        return m_postTerminalWork;
    }
    bool UserPauseHolds() const override {
        const int answer = m_pauseAnswer.load();
        return answer < 0 ? StrategyBase::UserPauseHolds() : answer == 1;
    }

private:
    // Negative means no answer of its own, 0 means not held and 1 means held. It is atomic because
    // the test sets it while the loop reads it.
    std::atomic<int> m_pauseAnswer{-1};
    // Shared by the recording hooks. It notes the call and copies the action under the lock, then
    // runs the copy with the lock released. An action may block on a test's gate or call back into
    // this object; with the lock still held, the test could not read the record or change an
    // action meanwhile.
    void Record(const std::string& call) {
        std::function<void()> action;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
            auto it = m_actions.find(call);
            if (it != m_actions.end()) {
                action = it->second;
            }
        }
        // Comes before the action on purpose: a test waiting for this call must wake while the
        // action still holds the loop.
        m_changed.notify_all();
        if (action) {
            action();
        }
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::map<std::string, std::function<void()>> m_actions;
    bool m_postTerminalWork = false;
};

// The bid serves as the quote's label in the record. The time is fixed, so quotes with the same
// bid differ in nothing.
QuoteTickEvent Quote(int bid) {
    QuoteTick tick{Symbol("EURUSD"), Norv::Base::Decimal(bid), Norv::Base::Decimal(bid + 1), Instant::FromUtc(2000, 1, 1)};
    return QuoteTickEvent{tick.Time, AccountId("A"), tick};
}

// The order itself stays at its defaults, since the record keeps only the account.
OrderEventReceived Order(const std::string& account) {
    return OrderEventReceived{Instant::FromUtc(2000, 1, 1), AccountId(account), OrderEvent{}};
}

StrategyConnectionEvent Connected(const std::string& account) {
    return AccountConnected{Instant::FromUtc(2000, 1, 1), AccountId(account), Instant::FromUtc(2000, 1, 1)};
}

// Waits for the end of the status stream, which marks the end of the loop.
class StreamEnd {
public:
    explicit StreamEnd(StrategyBase& strategy)
        : m_subscription(strategy.StatusChanges().Subscribe(
              [this](const StrategyInstanceStatus& status) {
                  std::lock_guard lock(m_mutex);
                  m_seen.push_back(status);
              },
              {},
              [this] {
                  // Notified under the lock: the waiter may destroy this object as soon as it wakes.
                  std::lock_guard lock(m_mutex);
                  m_completed = true;
                  m_changed.notify_all();
              })) {}
    void Wait() {
        // Returns at once if the stream has already completed, so the loop may end before or
        // during this call.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_completed; });
    }
    bool Completed() {
        std::lock_guard lock(m_mutex);
        return m_completed;
    }
    std::vector<StrategyInstanceStatus> Seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_completed = false;
    std::vector<StrategyInstanceStatus> m_seen;
    // Declared last so that the mutex and the list exist before it is set up: subscribing replays
    // the current status, and on an ended stream also the completion, while the constructor is
    // still running.
    Norv::Base::Subscription m_subscription;
};

class StrategyLoopTests : public ::testing::Test {
protected:
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>();
    std::shared_ptr<CapturingLogger> m_logger = std::make_shared<CapturingLogger>();
    // Built from the clock and the logger, so it has to stay below them: members are initialised
    // in the order of their declaration.
    std::unique_ptr<RecordingStrategy> m_strategy = std::make_unique<RecordingStrategy>(m_clock, m_logger);

    // Starts the loop and returns once init ran and the loop is idle in its timed wait.
    void StartIdle() {
        m_strategy->Start();
        m_strategy->WaitForCall("Init");
        // The loop's timed wait is the one waiter on this clock. Waiting for it after Init shows
        // that the first pass is over, not merely begun.
        m_clock->WaitForWaiters(1);
        // Init leaves the record here, so the tests see only what happens afterwards.
        m_strategy->ClearCalls();
    }
    // Gives the idle loop an input and returns once it handled it and waits again.
    void Settle(const std::function<void()>& input) {
        // The count must be read before the input is given. Read afterwards, it might already
        // include the wait that follows the input, and the call would block for one more. With 1
        // wait started, it returns when the second starts. The input has to wake the loop, or no
        // new wait begins.
        const auto started = m_clock->WaitsStarted();
        input();
        m_clock->WaitForWaitsStarted(started + 1);
    }
};

TEST_F(StrategyLoopTests, ConstructorNamesTheMissingArgument) {
    struct Case {
        bool config, clock, logger;
        std::string param;
    };
    // With everything missing, the config is the one named, which fixes it as the first argument
    // checked.
    for (const auto& c : std::vector<Case>{{false, true, true, "config"},
                                           {true, false, true, "timeProvider"},
                                           {true, true, false, "logger"},
                                           {false, false, false, "config"}}) {
        // RecordingStrategy makes its own config, so it cannot stand in here; this one passes on
        // whatever it is given, null included. Its hooks are empty because the loop is not
        // started.
        class Bare final : public Strategy<TestConfig> {
        public:
            Bare(std::shared_ptr<const TestConfig> config, std::shared_ptr<ManualTimeProvider> clock,
                 std::shared_ptr<CapturingLogger> logger)
                : Strategy(std::move(config), std::move(clock), std::move(logger)) {}
            ~Bare() override { Dispose(); }
            void OnInit(std::stop_token) override {}
            void OnQuote(const QuoteTickEvent&, std::stop_token) override {}
            void OnOrderEvent(const OrderEventReceived&, std::stop_token) override {}
            void OnConnectionEvent(const StrategyConnectionEvent&, std::stop_token) override {}
            void OnTimerTick(Instant, std::stop_token) override {}
            void OnStopping(StopReason, std::stop_token) override {}
            void OnDetaching(std::stop_token) override {}
            void OnUserPause(std::stop_token) override {}
            void OnUserResume(std::stop_token) override {}
            bool HasPostTerminalWork() const override { return false; }
        };
        try {
            Bare bare(c.config ? std::make_shared<TestConfig>() : nullptr, c.clock ? m_clock : nullptr,
                      c.logger ? m_logger : nullptr);
            // Reached only when construction succeeded although an argument was missing.
            ADD_FAILURE() << c.param;
        } catch (const Norv::Base::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), c.param);
        }
    }
}

TEST_F(StrategyLoopTests, CreatedStrategyIsConfiguringAndNotRunning) {
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Configuring);
    EXPECT_FALSE(m_strategy->IsRunning());
    // The other tests advance the clock by this period to cause one timed wake, so a new period
    // means changing their numbers too.
    EXPECT_EQ(m_strategy->WakePeriod(), TimeSpan::FromMilliseconds(250));
}

// Commands queued before the loop reads them are folded in one pass; hooks run in fixed order.
TEST_F(StrategyLoopTests, LifecycleCommandsReadInOnePassAreFolded) {
    struct Case {
        std::string name;
        std::function<void(RecordingStrategy&)> commands;
        std::vector<std::string> hooks;
        bool ends;
    };
    // Commands of different kinds keep a hook each, while stops merge into one. Among stops the
    // later reason replaces the earlier, so OpenFailureStop then CloseFailureStop gives
    // CloseFailureStop, but UserStop stays once it is read. A detach leaves no stop hook at all.
    // Pause and resume both run, the last one given running last.
    const std::vector<Case> cases{
        {"stop then pause",
         [](RecordingStrategy& s) {
             s.Stop(StopReason::UserStop);
             s.Pause();
         },
         {"Stopping:UserStop", "Pause"},
         false},
        {"two stops, later reason wins",
         [](RecordingStrategy& s) {
             s.Stop(StopReason::OpenFailureStop);
             s.Stop(StopReason::CloseFailureStop);
         },
         {"Stopping:CloseFailureStop"},
         false},
        // The user waits for the loop to end; the strategy's own later stop would park it instead.
        {"the user's stop is not replaced by a later one",
         [](RecordingStrategy& s) {
             s.Stop(StopReason::UserStop);
             s.Stop(StopReason::CloseFailureStop);
         },
         {"Stopping:UserStop"},
         false},
        {"detach beats stop and ends the loop",
         [](RecordingStrategy& s) {
             s.Stop(StopReason::UserStop);
             s.Detach();
         },
         {"Detaching"},
         true},
        // The hook of the last command runs last, so the strategy ends paused as the user asked.
        {"resume then pause runs the pause last and leaves the pause set",
         [](RecordingStrategy& s) {
             s.Resume();
             s.Pause();
         },
         {"Resume", "Pause"},
         false},
        {"pause then resume runs the resume last",
         [](RecordingStrategy& s) {
             s.Pause();
             s.Resume();
         },
         {"Pause", "Resume"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Norv::Testing::RunWithDeadline([&] {
            // A clock per case keeps the count of started waits free of the loops of earlier
            // cases.
            auto clock = std::make_shared<ManualTimeProvider>();
            RecordingStrategy strategy(clock, m_logger);
            StreamEnd end(strategy);
            strategy.Start();
            strategy.WaitForCall("Init");
            clock->WaitForWaiters(1);
            strategy.ClearCalls();
            // Hold the loop in its tick hook so every command is queued before the next pass reads them.
            std::mutex gate;
            // Locked before the tick action exists, so the loop cannot slip through the gate
            // before the commands are queued.
            std::unique_lock hold(gate);
            strategy.OnCall("Tick", [&] { std::lock_guard wait(gate); });
            // Taken while the loop is idle. The tick and the pass that reads the commands lie
            // between this wait and the next, which is what started + 1 below waits for.
            const auto started = clock->WaitsStarted();
            clock->Advance(TimeSpan::FromMilliseconds(250));  // the loop now blocks in the tick hook
            strategy.WaitForCall("Tick");
            c.commands(strategy);
            hold.unlock();
            // A loop that ends starts no further timed wait, so this branch has to wait for the
            // end of the status stream instead.
            if (c.ends) {
                end.Wait();
                EXPECT_FALSE(strategy.IsRunning());
            } else {
                clock->WaitForWaitsStarted(started + 1);
                EXPECT_TRUE(strategy.IsRunning());
            }
            auto calls = strategy.Calls();
            calls.erase(calls.begin());  // the tick that held the loop
            // The table lists lifecycle hooks only, so further ticks are taken out before the
            // comparison.
            calls.erase(std::remove(calls.begin(), calls.end(), std::string("Tick")), calls.end());
            EXPECT_EQ(calls, c.hooks);
        });
    }
}

TEST_F(StrategyLoopTests, InitRunsOnceAndASecondStartWritesNothing) {
    Norv::Testing::RunWithDeadline([&] {
        StartIdle();
        m_strategy->Start();  // the loop exists: nothing is queued
        EXPECT_EQ(m_strategy->QueuedLifecycleCommands(), 0u);
        Settle([&] { m_clock->Advance(TimeSpan::FromMilliseconds(250)); });
        // Zero, not one: StartIdle cleared the record after the first Init, so a second run would
        // show up here.
        EXPECT_EQ(m_strategy->CountOf("Init"), 0u);
        EXPECT_EQ(m_strategy->Calls(), (std::vector<std::string>{"Tick"}));
    });
}

TEST_F(StrategyLoopTests, QueuedEventsRunConnectionsThenOrdersThenEveryQuoteAndTheTimerAfterTheWait) {
    Norv::Testing::RunWithDeadline([&] {
        StartIdle();
        std::mutex gate;
        std::unique_lock hold(gate);
        m_strategy->OnCall("Tick", [&] { std::lock_guard wait(gate); });
        const auto started = m_clock->WaitsStarted();
        // Wakes the loop, which then blocks in its tick hook, before it has looked at the queues
        // for this pass.
        m_clock->Advance(TimeSpan::FromMilliseconds(250));
        m_strategy->WaitForCall("Tick");
        m_strategy->WriteQuote(Quote(1));
        m_strategy->WriteOrderEvent(Order("A"));
        m_strategy->WriteQuote(Quote(2));
        m_strategy->WriteConnectionEvent(Connected("B"));
        m_strategy->WriteOrderEvent(Order("B"));
        // Switches the gate off for later ticks. The tick now blocked runs its own copy of the
        // action and still waits for the unlock below.
        m_strategy->OnCall("Tick", nullptr);
        hold.unlock();
        m_clock->WaitForWaitsStarted(started + 1);
        // Written as quote 1, order A, quote 2, connection B, order B. The pass sorts them by kind
        // and keeps the order of arrival within a kind, and its tick comes before them all.
        EXPECT_EQ(m_strategy->Calls(), (std::vector<std::string>{"Tick", "Connection:B", "Order:A", "Order:B",
                                                                  "Quote:1", "Quote:2"}));
    });
}

TEST_F(StrategyLoopTests, EveryWakeGivesOneTimerTickAndAnIdleLoopTicksOncePerPeriod) {
    Norv::Testing::RunWithDeadline([&] {
        StartIdle();
        for (int i = 0; i < 3; ++i) {
            // Settling after each quote forces a pass per quote. Written together, the three could
            // be read in a single pass and give fewer ticks.
            Settle([&] { m_strategy->WriteQuote(Quote(i)); });
        }
        EXPECT_EQ(m_strategy->CountOf("Tick"), 3u);  // a steady stream of quotes: one tick per pass
        m_strategy->ClearCalls();
        // After 249 ms the loop is still waiting; the last millisecond completes the 250 and gives
        // the single tick.
        Settle([&] { m_clock->Advance(TimeSpan::FromMilliseconds(249)); m_clock->Advance(TimeSpan::FromMilliseconds(1)); });
        EXPECT_EQ(m_strategy->Calls(), (std::vector<std::string>{"Tick"}));
    });
}

TEST_F(StrategyLoopTests, UserPauseDiscardsQuotesHoldsEventsAndDoesNotSpin) {
    Norv::Testing::RunWithDeadline([&] {
        StartIdle();
        Settle([&] { m_strategy->Pause(); });
        // Held events must not wake the loop; only the period does, once per period.
        m_strategy->WriteOrderEvent(Order("A"));
        m_strategy->WriteConnectionEvent(Connected("A"));
        // A quote still wakes the paused loop, unlike the held events, and is then thrown away
        // instead of reaching its hook.
        Settle([&] { m_strategy->WriteQuote(Quote(5)); });
        EXPECT_EQ(m_strategy->QueuedQuotes(), 0u);
        for (int i = 0; i < 3; ++i) {
            Settle([&] { m_clock->Advance(TimeSpan::FromMilliseconds(250)); });
        }
        // The first tick and Pause belong to the pass that read the command. Of the four ticks
        // after it, one comes from the quote and three from the three periods. A loop woken by the
        // held events would show more.
        EXPECT_EQ(m_strategy->Calls(), (std::vector<std::string>{"Tick", "Pause", "Tick", "Tick", "Tick", "Tick"}));
        EXPECT_EQ(m_strategy->QueuedOrderEvents(), 1u);
        EXPECT_EQ(m_strategy->QueuedConnectionEvents(), 1u);
        m_strategy->ClearCalls();
        Settle([&] { m_strategy->Resume(); });
        // The pass that reads the resume also releases the held events, connections before orders.
        // Quote 5 does not come back, because it was discarded and not held.
        EXPECT_EQ(m_strategy->Calls(), (std::vector<std::string>{"Tick", "Resume", "Connection:A", "Order:A"}));
    });
}

// Whether the user's pause holds is the strategy's answer where it gives one (the hedging
// strategy answers from its hold reasons), not the base's record of the commands read.
TEST_F(StrategyLoopTests, TheStrategysOwnAnswerDecidesWhetherTheUsersPauseHolds) {
    Norv::Testing::RunWithDeadline([&] {
        StartIdle();
        // No command is queued with this, so the base's own record still says that no pause is in
        // force.
        m_strategy->AnswerUserPause(true);  // held, though no pause was read
        m_strategy->WriteOrderEvent(Order("A"));
        Settle([&] { m_strategy->WriteQuote(Quote(5)); });
        EXPECT_EQ(m_strategy->CountOf("Quote:5"), 0u);
        EXPECT_EQ(m_strategy->QueuedOrderEvents(), 1u);

        m_strategy->AnswerUserPause(false);  // not held, though the pause below is read
        // The pause command wakes the loop, and that same pass delivers the order held so far,
        // since the strategy now answers that the pause does not hold.
        Settle([&] { m_strategy->Pause(); });
        EXPECT_EQ(m_strategy->CountOf("Order:A"), 1u);
        Settle([&] { m_strategy->WriteQuote(Quote(6)); });
        EXPECT_EQ(m_strategy->CountOf("Quote:6"), 1u);
    });
}

// A flood whose quotes arrive as fast as they are handled never empties the queue: a broker
// event, a pause and a detach are each read while it goes on (the test's quote writes the next).
TEST_F(StrategyLoopTests, AnEndlessQuoteFloodHoldsBackNoBrokerEventOrCommand) {
    Norv::Testing::RunWithDeadline([&] {
        StreamEnd end(*m_strategy);
        StartIdle();
        // Each handled quote writes its successor from inside the hook, so there is always another
        // quote waiting when the loop looks.
        m_strategy->OnCall("Quote:1", [&] { m_strategy->WriteQuote(Quote(1)); });
        m_strategy->WriteQuote(Quote(1));
        // The test wrote one quote; a third call proves that the flood feeds itself before
        // anything else is queued.
        m_strategy->WaitForCall("Quote:1", 3);
        m_strategy->WriteOrderEvent(Order("A"));
        m_strategy->WriteConnectionEvent(Connected("B"));
        m_strategy->WaitForCall("Order:A");
        m_strategy->WaitForCall("Connection:B");
        m_strategy->Pause();
        m_strategy->WaitForCall("Pause");
        // Paused, the flood's quotes are discarded unread; the detach still gets through.
        m_strategy->OnCall("Quote:1", nullptr);
        m_strategy->WriteQuote(Quote(1));
        // Queued behind a waiting quote while paused, the command must still be read and end the
        // loop, or the wait below would not return.
        m_strategy->Detach();
        end.Wait();
        EXPECT_EQ(m_strategy->CountOf("Detaching"), 1u);
        EXPECT_FALSE(m_strategy->IsRunning());
    });
}

TEST_F(StrategyLoopTests, TerminalStatusEndsTheLoopInTheSamePassUnlessWorkRemains) {
    for (const auto terminal : {StrategyInstanceStatus::Finished, StrategyInstanceStatus::Failed,
                                StrategyInstanceStatus::Interrupted, StrategyInstanceStatus::Cancelled}) {
        SCOPED_TRACE(ToString(terminal));
        Norv::Testing::RunWithDeadline([&] {
            auto clock = std::make_shared<ManualTimeProvider>();
            RecordingStrategy strategy(clock, m_logger);
            StreamEnd end(strategy);
            // Set before the stop, so that the loop finds work remaining when it first sees the
            // terminal status.
            strategy.SetPostTerminalWork(true);
            // Changes the status from inside the stop hook, on the loop, so the rest of that same
            // pass already runs with a terminal status.
            strategy.OnCall("Stopping:UserStop", [&] { strategy.SetStatus(terminal); });
            strategy.Start();
            strategy.WaitForCall("Init");
            clock->WaitForWaiters(1);
            strategy.ClearCalls();
            std::mutex gate;
            std::unique_lock hold(gate);
            strategy.OnCall("Tick", [&] { std::lock_guard wait(gate); });
            auto started = clock->WaitsStarted();
            clock->Advance(TimeSpan::FromMilliseconds(250));
            strategy.WaitForCall("Tick");
            // Both inputs are queued while the loop is held, so one pass reads the stop, turns
            // terminal and still has order A to deliver.
            strategy.Stop(StopReason::UserStop);
            strategy.WriteOrderEvent(Order("A"));
            strategy.OnCall("Tick", nullptr);
            hold.unlock();
            // Work remains: the loop goes on, hooks included.
            clock->WaitForWaitsStarted(started + 1);
            EXPECT_EQ(strategy.CountOf("Order:A"), 1u);
            EXPECT_TRUE(strategy.IsRunning());
            // Clearing the flag wakes nothing by itself. The order written next does, and in that
            // pass the loop sees a terminal status with no work left.
            strategy.SetPostTerminalWork(false);
            strategy.WriteOrderEvent(Order("B"));
            end.Wait();
            EXPECT_FALSE(strategy.IsRunning());
            EXPECT_EQ(strategy.CountOf("Order:B"), 0u);  // left before dispatching
            // Configuring is the value replayed on subscribing. The terminal status follows once,
            // although the loop ran on for a while after it was set.
            EXPECT_EQ(end.Seen(), (std::vector<StrategyInstanceStatus>{StrategyInstanceStatus::Configuring, terminal}));
            // Commands written after the end are accepted and never read.
            strategy.Stop(StopReason::UserStop);
            // The write succeeds with no loop left to read it, so the command simply stays in the
            // queue.
            EXPECT_EQ(strategy.QueuedLifecycleCommands(), 1u);
        });
    }
}

TEST_F(StrategyLoopTests, StatusStreamReplaysCurrentValueAndPublishesOnlyChanges) {
    Norv::Testing::RunWithDeadline([&] {
        m_strategy->OnCall("Init", [&] {
            m_strategy->SetStatus(StrategyInstanceStatus::Ready);
            m_strategy->SetStatus(StrategyInstanceStatus::Ready);
            m_strategy->SetStatus(StrategyInstanceStatus::WaitingEntry);
        });
        // Subscribed before the start, so it is given Configuring and then sees the changes made
        // in Init. The second Ready equals the current status and is not published.
        StreamEnd early(*m_strategy);
        StartIdle();
        // Joins when the status is already WaitingEntry and gets that value alone, without the
        // ones before it.
        StreamEnd late(*m_strategy);
        EXPECT_EQ(early.Seen(), (std::vector<StrategyInstanceStatus>{StrategyInstanceStatus::Configuring,
                                                                     StrategyInstanceStatus::Ready,
                                                                     StrategyInstanceStatus::WaitingEntry}));
        EXPECT_EQ(late.Seen(), (std::vector<StrategyInstanceStatus>{StrategyInstanceStatus::WaitingEntry}));
        m_strategy->Dispose();
        EXPECT_TRUE(early.Completed());
        EXPECT_TRUE(late.Completed());
        // Subscribing after the end still yields the last status first and then the completion,
        // both before the constructor returns.
        StreamEnd afterEnd(*m_strategy);
        EXPECT_TRUE(afterEnd.Completed());
        EXPECT_EQ(afterEnd.Seen(), (std::vector<StrategyInstanceStatus>{StrategyInstanceStatus::WaitingEntry}));
    });
}

TEST_F(StrategyLoopTests, AHookFailureEndsTheLoopWithFailedPumpAndDisposeRethrows) {
    Norv::Testing::RunWithDeadline([&] {
        StreamEnd end(*m_strategy);
        StartIdle();
        m_strategy->OnCall("Order:A", [] { throw std::runtime_error("broken hook"); });
        m_strategy->WriteOrderEvent(Order("A"));
        end.Wait();
        EXPECT_FALSE(m_strategy->IsRunning());
        // Event id 1 is the loop's failure entry; the cancellation test relies on the same id to
        // show that nothing failed.
        const auto entry = m_logger->Single(1);
        // Asserted rather than expected, because the lines below dereference the entry.
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->EventId.Name, "FailedPump");
        EXPECT_EQ(entry->Level, Norv::Base::LogLevel::Critical);
        EXPECT_EQ(entry->Message, "Strategy event loop failed.");
        EXPECT_TRUE(entry->Exception != nullptr);
        // The failure is handed over once: the first Dispose throws the hook's own exception, the
        // second returns normally.
        EXPECT_THROW(m_strategy->Dispose(), std::runtime_error);
        EXPECT_NO_THROW(m_strategy->Dispose());
    });
}

TEST_F(StrategyLoopTests, CancellationDuringTheWaitGivesOneTickAndEndsQuietly) {
    Norv::Testing::RunWithDeadline([&] {
        StartIdle();
        EXPECT_NO_THROW(m_strategy->Dispose());
        // The tick follows the timed wait even when the wait was cancelled. No Detaching or
        // Stopping hook runs, as Dispose is not a lifecycle command.
        EXPECT_EQ(m_strategy->Calls(), (std::vector<std::string>{"Tick"}));
        EXPECT_FALSE(m_strategy->IsRunning());
        EXPECT_TRUE(m_logger->ByEventId(1).empty());
    });
}

TEST_F(StrategyLoopTests, QuoteQueueDropsOldestAndEventQueuesWaitForRoom) {
    Norv::Testing::RunWithDeadline([&] {
        // The loop is not started in this test, so nothing is taken out of the queues. Of 105
        // quotes the oldest 5 are dropped and 100 remain, without the writer waiting.
        for (int i = 0; i < 105; ++i) {
            m_strategy->WriteQuote(Quote(i));
        }
        EXPECT_EQ(m_strategy->QueuedQuotes(), 100u);
        for (std::size_t i = 0; i < StrategyBase::OrderEventCapacity; ++i) {
            m_strategy->WriteOrderEvent(Order("A"));
        }
        for (std::size_t i = 0; i < StrategyBase::ConnectionEventCapacity; ++i) {
            m_strategy->WriteConnectionEvent(Connected("A"));
        }
        // A write to a full event queue waits for room, which would last forever with no loop
        // running. A token that is already stopped turns that wait into an exception the test can
        // see.
        std::stop_source stopped;
        stopped.request_stop();
        EXPECT_THROW(m_strategy->WriteOrderEvent(Order("A"), stopped.get_token()),
                     Norv::Base::OperationCanceledException);
        EXPECT_THROW(m_strategy->WriteConnectionEvent(Connected("A"), stopped.get_token()),
                     Norv::Base::OperationCanceledException);
        // Equal commands are not merged when written: 64 pauses take 64 places. Folding happens
        // when the loop reads them.
        for (std::size_t i = 0; i < StrategyBase::LifecycleCapacity; ++i) {
            m_strategy->Pause();
        }
        EXPECT_THROW(m_strategy->Resume(stopped.get_token()), Norv::Base::OperationCanceledException);
        // The refused writes left nothing behind, so the three counts equal the capacities
        // exactly.
        EXPECT_EQ(m_strategy->QueuedOrderEvents(), 1024u);
        EXPECT_EQ(m_strategy->QueuedConnectionEvents(), 64u);
        EXPECT_EQ(m_strategy->QueuedLifecycleCommands(), 64u);
    });
}

TEST_F(StrategyLoopTests, DroppedQuotesAreTheOldestAndTheRestAreDispatchedInOrder) {
    Norv::Testing::RunWithDeadline([&] {
        // Quotes 0 to 101 go into a queue of 100, so 0 and 1 are lost and 2 becomes the front.
        for (int i = 0; i < 102; ++i) {
            m_strategy->WriteQuote(Quote(i));
        }
        m_strategy->Start();
        m_strategy->WaitForCall("Init");
        // The quotes were queued before the start, so all that remain are handled before the loop
        // first goes idle.
        m_clock->WaitForWaiters(1);
        auto calls = m_strategy->Calls();
        std::vector<std::string> quotes;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(quotes),
                     [](const std::string& c) { return c.rfind("Quote:", 0) == 0; });
        // Asserted because front and back must not be called on an empty vector.
        ASSERT_EQ(quotes.size(), 100u);
        EXPECT_EQ(quotes.front(), "Quote:2");
        EXPECT_EQ(quotes.back(), "Quote:101");
    });
}

TEST(LifecycleDigestTests, FoldingAndPrintedForm) {
    struct Case {
        std::vector<StrategyLifecycleCommand> commands;
        bool pausedBefore;
        std::string printed;
        bool pausedAfter;
    };
    const Instant at = Instant::FromUtc(2000, 1, 1);
    // A start folds into Init. The printed actions keep a fixed order, so pause then resume reads
    // the same as resume then pause; the order given survives only in the paused flag, where the
    // last command decides. Stops leave that flag as it was, and so does a detach, as the last row
    // shows with a pause already set. Without a stop the reason prints as blank.
    const std::vector<Case> cases{
        {{}, false, "LifecycleDigest { Actions = None, StopReason =  }", false},
        {{StartCommand{at}, StopCommand{at, StopReason::ConfigInvalid}, StopCommand{at, StopReason::CloseFailureStop}},
         false, "LifecycleDigest { Actions = Init, Stop, StopReason = CloseFailureStop }", false},
        // The user waits for the loop to end: a stop the strategy queued in the same pass does not
        // replace the user's, whichever came first.
        {{StopCommand{at, StopReason::UserStop}, StopCommand{at, StopReason::CloseFailureStop}}, false,
         "LifecycleDigest { Actions = Stop, StopReason = UserStop }", false},
        {{StopCommand{at, StopReason::OpenFailureStop}, StopCommand{at, StopReason::UserStop},
          StopCommand{at, StopReason::ConfigInvalid}},
         false, "LifecycleDigest { Actions = Stop, StopReason = UserStop }", false},
        {{ResumeCommand{at}, PauseCommand{at}}, false,
         "LifecycleDigest { Actions = UserPause, UserResume, StopReason =  }", true},
        {{PauseCommand{at}, ResumeCommand{at}}, true,
         "LifecycleDigest { Actions = UserPause, UserResume, StopReason =  }", false},
        {{DetachCommand{at}}, true, "LifecycleDigest { Actions = Detach, StopReason =  }", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        LifecycleDigest digest;
        bool paused = c.pausedBefore;
        for (const auto& command : c.commands) {
            // Changes both the digest and the caller's flag in place. The digest starts empty for
            // each case, while the flag carries over what held before the pass.
            digest.Fold(command, paused);
        }
        EXPECT_EQ(digest.ToString(), c.printed);
        EXPECT_EQ(paused, c.pausedAfter);
    }
    // A digest that has folded nothing equals one with no action and no reason, so a default value
    // can stand for a pass without commands.
    EXPECT_EQ(LifecycleDigest{}, (LifecycleDigest{LifecycleAction::None, std::nullopt}));
    EXPECT_NE((LifecycleDigest{LifecycleAction::Stop, StopReason::UserStop}),
              (LifecycleDigest{LifecycleAction::Stop, StopReason::CloseFailureStop}));
}

} // namespace
