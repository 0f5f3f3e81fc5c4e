/*
 * Tests how a strategy instance is shut down and how writes to its queues are tracked meanwhile.
 * EnqueueTracker counts writes still under way, forgets each when it ends and logs only unexpected
 * failures. ActiveInstance::Dispose releases the subscriptions, cancels the tracker's token and
 * waits for the pending writes, stops the strategy's loop and disposes the tracker last; a loop
 * failure leaves the tracker undisposed. IdleStrategy provides a real loop that a test can hold or
 * break in its init hook, and the manual clock lets the drain's time limit pass on command.
 */
#include "Norv/Base/ChannelClosedException.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Engine/Runtime/ActiveInstance.h"
#include "Norv/Vorerev/Engine/Runtime/Strategy.h"

#include <gtest/gtest.h>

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
using Norv::Base::Completion;
using Norv::Base::Instant;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Base::Subscription;
using Norv::Base::TimeSpan;
using Norv::Testing::CapturingLogger;
using Norv::Vorerev::Core::AccountId;

struct TestConfig : StrategyConfig {};

// Does nothing but report its final timer tick (the one the cancelled loop still gives).
class IdleStrategy final : public Strategy<TestConfig> {
public:
    IdleStrategy(std::shared_ptr<ManualTimeProvider> clock, std::shared_ptr<CapturingLogger> logger)
        : Strategy(std::make_shared<TestConfig>(), clock, logger) {}
    // Disposal happens here, while the overrides and hooks still exist, because the loop may call
    // them until it has ended. Dispose can rethrow a failure of the loop, and an exception leaving
    // a destructor would terminate the process, so it is swallowed.
    ~IdleStrategy() override {
        try {
            Dispose();
        } catch (...) {
        }
    }
    std::function<void(bool cancelled)> OnTick;
    // Runs inside OnInit on the loop, and what it throws becomes the loop's failure. It must be
    // set before Start(), since the loop reads it without a lock.
    std::function<void(std::stop_token)> OnInitHook;

protected:
    void OnInit(std::stop_token token) override {
        if (OnInitHook) {
            OnInitHook(token);
        }
    }
    void OnQuote(const QuoteTickEvent&, std::stop_token) override {}
    void OnOrderEvent(const OrderEventReceived&, std::stop_token) override {}
    void OnConnectionEvent(const StrategyConnectionEvent&, std::stop_token) override {}
    void OnTimerTick(Instant, std::stop_token token) override {
        if (OnTick) {
            OnTick(token.stop_requested());
        }
    }
    void OnStopping(StopReason, std::stop_token) override {}
    void OnDetaching(std::stop_token) override {}
    void OnUserPause(std::stop_token) override {}
    void OnUserResume(std::stop_token) override {}
    bool HasPostTerminalWork() const override { return false; }
};

// The content does not matter to these tests; each event just takes one place in the order-event
// queue.
OrderEventReceived Order() { return OrderEventReceived{Instant::FromUtc(2000, 1, 1), AccountId("A"), {}}; }

class ActiveInstanceTests : public ::testing::Test {
protected:
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>();
    std::shared_ptr<CapturingLogger> m_logger = std::make_shared<CapturingLogger>();
    // Must stay below the clock and the logger: members are initialised in order of declaration,
    // and this initialiser uses both.
    std::shared_ptr<EnqueueTracker> m_tracker = std::make_shared<EnqueueTracker>(m_logger, "SI-260302-1", m_clock);
};

TEST_F(ActiveInstanceTests, TrackedWritesAreForgottenWhenTheyEndAndOnlyUnexpectedFailuresAreLogged) {
    struct Case {
        std::string name;
        std::function<void(Completion<void>&)> end;
        // True means the write has already ended when Track sees it, so no later event can tell
        // the tracker. A failure must be logged in that case too.
        bool endBeforeTrack;
        bool logged;
    };
    const std::vector<Case> cases{
        {"completed at once", [](Completion<void>& c) { c.TrySetResult(); }, true, false},
        {"completed later", [](Completion<void>& c) { c.TrySetResult(); }, false, false},
        {"cancelled", [](Completion<void>& c) { c.TrySetCanceled(); }, false, false},
        {"failed with a cancellation",
         [](Completion<void>& c) { c.TrySetException(std::make_exception_ptr(Norv::Base::OperationCanceledException())); },
         false, false},
        {"queue closed",
         [](Completion<void>& c) { c.TrySetException(std::make_exception_ptr(Norv::Base::ChannelClosedException())); },
         false, false},
        {"unexpected failure",
         [](Completion<void>& c) { c.TrySetException(std::make_exception_ptr(std::runtime_error("disk"))); }, false,
         true},
        {"unexpected failure before tracking",
         [](Completion<void>& c) { c.TrySetException(std::make_exception_ptr(std::runtime_error("disk"))); }, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The logger is shared by all cases, so earlier entries are removed to make the count
        // below belong to this case alone.
        m_logger->Clear();
        auto write = std::make_shared<Completion<void>>();
        if (c.endBeforeTrack) {
            c.end(*write);
        }
        m_tracker->Track(write);
        if (!c.endBeforeTrack) {
            EXPECT_EQ(m_tracker->PendingCount(), 1u);
            c.end(*write);
        }
        // Read directly after the end of the write on the same thread, so the tracker has to
        // forget the write before the completing call returns.
        EXPECT_EQ(m_tracker->PendingCount(), 0u);
        const auto entries = m_logger->ByEventId(7);
        ASSERT_EQ(entries.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(entries[0].EventId.Name, "EnqueueFailed");
            EXPECT_EQ(entries[0].Level, LogLevel::Warning);
            EXPECT_EQ(entries[0].Message,
                      "Tracked channel-enqueue for instance 'SI-260302-1' faulted with an unexpected exception.");
            EXPECT_NE(entries[0].Exception, nullptr);
        }
    }
}

TEST_F(ActiveInstanceTests, SyncFailuresAreFilteredLikeTrackedOnes) {
    m_tracker->ObserveSyncException(std::make_exception_ptr(Norv::Base::OperationCanceledException()));
    m_tracker->ObserveSyncException(std::make_exception_ptr(Norv::Base::ChannelClosedException()));
    // A null exception pointer is ignored like the two expected kinds. The count below covers all
    // three calls.
    m_tracker->ObserveSyncException(nullptr);
    EXPECT_EQ(m_logger->Count(), 0u);
    m_tracker->ObserveSyncException(std::make_exception_ptr(std::logic_error("bug")));
    EXPECT_EQ(m_logger->ByEventId(7).size(), 1u);
}

TEST_F(ActiveInstanceTests, DisposedTrackerRefusesItsTokenAndDisposesOnce) {
    EXPECT_FALSE(m_tracker->Token().stop_requested());
    m_tracker->Dispose();
    EXPECT_TRUE(m_tracker->IsDisposed());
    EXPECT_THROW(m_tracker->Token(), Norv::Base::ObjectDisposedException);
    // Disposing again must do nothing, whereas asking for the token after disposal throws.
    EXPECT_NO_THROW(m_tracker->Dispose());
}

TEST_F(ActiveInstanceTests, DisposalCutsSubscriptionsThenDrainsThenStopsTheLoopThenDisposesTheTracker) {
    Norv::Testing::RunWithDeadline([&] {
        auto strategy = std::make_shared<IdleStrategy>(m_clock, m_logger);
        std::mutex mutex;
        std::vector<std::string> steps;
        auto record = [&](const std::string& step) {
            std::lock_guard lock(mutex);
            steps.push_back(step);
        };
        ActiveInstance instance;
        instance.InstanceId = "SI-260302-1";
        instance.Strategy = strategy;
        instance.Tracker = m_tracker;
        instance.Subscriptions.emplace_back([&] { record("subscription 1"); });
        // The second release throws on purpose. The third must still run, and the exception must
        // not come out of instance.Dispose().
        instance.Subscriptions.emplace_back([&] {
            record("subscription 2");
            throw std::runtime_error("release failed");
        });
        instance.Subscriptions.emplace_back([&] { record("subscription 3"); });

        // The loop stays in its init hook until it is cancelled, so it reads nothing meanwhile.
        std::atomic<bool> inInit{false};
        // The hook uses the mutex, the steps and inInit by reference, so the loop has to end
        // before these locals go out of scope; instance.Dispose() sees to that.
        strategy->OnInitHook = [&, tracker = m_tracker](std::stop_token token) {
            inInit = true;
            inInit.notify_all();
            std::mutex hookMutex;
            std::condition_variable_any never;
            std::unique_lock lock(hookMutex);
            // The predicate is never true, so only a stop request on the token ends this wait.
            never.wait(lock, token, [] { return false; });
            // Takes a snapshot at the moment of cancellation: no pending write means the drain
            // came first, and an undisposed tracker means its disposal is still to come.
            record(std::string("loop cancelled; drain done=") + (tracker->PendingCount() == 0 ? "yes" : "no") +
                   " tracker disposed=" + (tracker->IsDisposed() ? "yes" : "no"));
        };
        strategy->Start();
        // Blocks until the loop is inside the hook. From then on nothing reads the queue, so the
        // writes below fill it exactly.
        inInit.wait(false);
        // A write that waits for room in the full order-event queue.
        for (std::size_t i = 0; i < StrategyBase::OrderEventCapacity; ++i) {
            strategy->WriteOrderEvent(Order());
        }
        // The queue is full, so the first attempt fails and the second function waits for room. No
        // room ever comes, so only the tracker's token can end this write, which is why the drain
        // must cancel before it waits.
        m_tracker->Enqueue([&] { return strategy->TryWriteOrderEvent(Order()); },
                           [strategy](std::stop_token token) { strategy->WriteOrderEvent(Order(), token); });
        EXPECT_EQ(m_tracker->PendingCount(), 1u);
        instance.Dispose();
        EXPECT_EQ(steps, (std::vector<std::string>{"subscription 1", "subscription 2", "subscription 3",
                                                   "loop cancelled; drain done=yes tracker disposed=no"}));
        EXPECT_TRUE(m_tracker->IsDisposed());
        EXPECT_FALSE(strategy->IsRunning());
        EXPECT_EQ(m_logger->Count(), 0u);  // the cancelled write is not logged
    });
}

TEST_F(ActiveInstanceTests, DrainGivesUpOnANeverEndingWriteAfterFiveSecondsOnTheClock) {
    Norv::Testing::RunWithDeadline([&] {
        auto strategy = std::make_shared<IdleStrategy>(m_clock, m_logger);
        auto never = std::make_shared<Completion<void>>();
        m_tracker->Track(never);
        ActiveInstance instance;
        // The strategy is never started and there are no subscriptions, so the pending write is
        // all that can hold up Dispose.
        instance.Strategy = strategy;
        instance.Tracker = m_tracker;
        std::atomic<bool> done{false};
        std::thread disposer([&] {
            instance.Dispose();
            done = true;
        });
        // Waits until the disposing thread has registered its timeout on the clock. Advancing
        // earlier would move the time before the five seconds began, and the steps below would
        // fall short.
        m_clock->WaitForWaiters(1);
        m_clock->Advance(TimeSpan::FromMilliseconds(4999));
        EXPECT_FALSE(done.load());
        // The timeout is still registered after 4999 ms, which is firmer proof than the flag,
        // since the other thread might simply not have set it yet. One more millisecond makes
        // 5000.
        EXPECT_EQ(m_clock->WaitersCount(), 1u);
        m_clock->Advance(TimeSpan::FromMilliseconds(1));
        disposer.join();
        EXPECT_TRUE(done.load());
        EXPECT_TRUE(m_tracker->IsDisposed());
        // Giving up does not forget the write. It stays counted after disposal, and its late end
        // must still be handled and remove it.
        EXPECT_EQ(m_tracker->PendingCount(), 1u);
        never->TrySetResult();
        EXPECT_EQ(m_tracker->PendingCount(), 0u);
    });
}

TEST_F(ActiveInstanceTests, ALoopFailurePropagatesAndLeavesTheTrackerUndisposed) {
    Norv::Testing::RunWithDeadline([&] {
        auto strategy = std::make_shared<IdleStrategy>(m_clock, m_logger);
        strategy->OnInitHook = [](std::stop_token) { throw std::runtime_error("init broke"); };
        std::atomic<bool> ended{false};
        // The last callback runs when the status stream ends. Waiting for it makes sure the loop
        // has already failed before Dispose is called.
        auto subscription = strategy->StatusChanges().Subscribe([](const StrategyInstanceStatus&) {}, {},
                                                                [&] { ended = true; ended.notify_all(); });
        strategy->Start();
        ended.wait(false);
        ActiveInstance instance;
        instance.Strategy = strategy;
        instance.Tracker = m_tracker;
        // The exception thrown in the init hook comes out here, from the step that stops the loop.
        EXPECT_THROW(instance.Dispose(), std::runtime_error);
        EXPECT_FALSE(m_tracker->IsDisposed());
        // Token() throws on a disposed tracker, so this line relies on the check above. The stop
        // request is already there because the drain precedes the stopping of the loop.
        EXPECT_TRUE(m_tracker->Token().stop_requested());
    });
}

} // namespace
