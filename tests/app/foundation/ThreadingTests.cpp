/*
 * Runs the app's threading helpers against a real Qt event loop: actions posted to the UI thread,
 * coroutines that hand a call to a worker and resume where they were awaited, and a named group of
 * background tasks. The test's own thread plays the UI thread, so an action posted to it waits
 * until a test pumps events through PumpUntil, processEvents or QCoro::waitFor. Promises, shared
 * futures and latches hold workers at a known point, so that an order is certain rather than
 * timed. Much of the work captures test locals by reference and has to end before those locals go.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/App/BackgroundTasks.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/UiPost.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

namespace Norv::Vorerev::App {
namespace {

using Norv::Base::InvalidOperationException;
using Norv::Base::OperationCanceledException;

// QML follows Count through its NOTIFY signal: a change that raised no CountChanged would leave a
// bound value stale.
class Counter : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count NOTIFY CountChanged)
public:
    int Count() const { return m_count; }
    void SetCount(int value) { SetProperty(m_count, value, "Count"); }
signals:
    void CountChanged();

private:
    int m_count = 0;
};

// Runs the event loop until the flag is set; false after a generous real-time limit.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 60000) {
    // The condition is polled on the calling thread between events, so it may read UI objects
    // without a lock.
    return QTest::qWaitFor(done, limitMs);
}

TEST(UiPostTests, ChangesPostedFromAWorkerReachABoundQmlObjectOnTheUiThreadInOrder) {
    // Declared before the engine and the bound object, so it is destroyed after both and the
    // binding never reads a dead source.
    Counter counter;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Count starts at 0 and so does seen, so binding the source adds no entry to the log. Each
    // later change adds one, and 200 changes give exactly 200 entries.
    component.setData(R"(
        import QtQml
        QtObject {
            property var source: null
            property int seen: source ? source.Count : 0
            property var log: []
            onSeenChanged: log.push(seen)
        })",
                      QUrl());
    // The caller owns the created object. A QML error gives null, which the next line reports with
    // the component's own message.
    std::unique_ptr<QObject> bound(component.createWithInitialProperties({{"source", QVariant::fromValue(&counter)}}));
    ASSERT_TRUE(bound) << component.errorString().toStdString();

    QThread* uiThread = QThread::currentThread();
    std::atomic<bool> offUiThread{true};
    QObject::connect(&counter, &Counter::CountChanged, &counter,
                     [&] { offUiThread = offUiThread && QThread::currentThread() == uiThread; });

    QtUiPost post;
    constexpr int Changes = 200;
    std::thread worker([&] {
        EXPECT_FALSE(post.IsUiThread());
        for (int i = 1; i <= Changes; ++i) {
            // The number is copied into the action, because the action runs after the loop has
            // moved on.
            post.Post([&counter, i] { counter.SetCount(i); });
        }
    });
    // Joining first means the UI thread serves no events until all 200 changes are posted, so the
    // queue alone decides their order.
    worker.join();
    EXPECT_TRUE(post.IsUiThread());
    // The last value posted ends the wait. A change that overtook another shows in the log checked
    // below.
    ASSERT_TRUE(PumpUntil([&] { return bound->property("seen").toInt() == Changes; }));

    const QVariantList log = bound->property("log").toList();
    ASSERT_EQ(log.size(), Changes);
    for (int i = 0; i < Changes; ++i) {
        // Entry 0 must be 1 and entry 199 must be 200; a merged or repeated change would already
        // have altered the size.
        EXPECT_EQ(log[i].toInt(), i + 1);
    }
    EXPECT_TRUE(offUiThread);
}

TEST(UiPostTests, PostingAfterTheContextIsGoneDropsTheAction) {
    auto context = std::make_unique<QObject>();
    QtUiPost post(context.get());
    context.reset();
    bool ran = false;
    post.Post([&] { ran = true; });
    // Gives an action that was queued after all the chance to run; without this the flag would
    // stay false whatever Post did.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(post.IsUiThread());
}

// Awaits the task on the UI thread's event loop and returns what the coroutine saw.
template<class T>
T AwaitOnUiThread(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

TEST(RunOffUiThreadTests, RunsOnAWorkerAndResumesOnTheCallingThread) {
    QThread* caller = QThread::currentThread();
    QThread* ranOn = nullptr;
    QThread* resumedOn = nullptr;
    // The closure is a named local because a coroutine lambda's captures live in the closure, not
    // in the coroutine frame. Calling a temporary closure would leave them dangling at the first
    // suspension.
    auto flow = [&]() -> QCoro::Task<int> {
        const int value = co_await RunOffUiThread([&] {
            ranOn = QThread::currentThread();
            return 42;
        });
        resumedOn = QThread::currentThread();
        co_return value;
    };
    EXPECT_EQ(AwaitOnUiThread(flow()), 42);
    EXPECT_NE(ranOn, caller);
    EXPECT_EQ(resumedOn, caller);
}

TEST(RunOffUiThreadTests, TheUiThreadKeepsServingEventsWhileTheCallBlocks) {
    std::promise<void> release;
    auto released = release.get_future().share();
    bool finished = false;
    auto flow = [&]() -> QCoro::Task<void> {
        // The call blocks its worker until the test sets the promise, so finished cannot turn true
        // before that.
        co_await RunOffUiThread([future = &released] { future->wait(); });
        finished = true;
    };
    // A QCoro task starts when it is called, so the blocking call is handed over before the action
    // below is posted.
    auto task = flow();
    bool posted = false;
    QtUiPost().Post([&] { posted = true; });
    ASSERT_TRUE(PumpUntil([&] { return posted; }));
    EXPECT_FALSE(finished);
    release.set_value();
    // Also keeps the locals alive until the coroutine that writes to them has ended.
    ASSERT_TRUE(PumpUntil([&] { return finished; }));
}

TEST(RunOffUiThreadTests, ResumesOnAnotherEventLoopThreadItWasAwaitedFrom) {
    QThread loopThread;
    loopThread.start();
    QObject anchor;
    anchor.moveToThread(&loopThread);
    std::promise<std::pair<QThread*, QThread*>> seen;
    QMetaObject::invokeMethod(&anchor, [&] {
        // This closure is a temporary that dies while the coroutine is suspended, so the promise
        // comes in as a parameter, whose reference is kept in the coroutine frame, and not as a
        // capture.
        [](std::promise<std::pair<QThread*, QThread*>>& out) -> QCoro::Task<void> {
            QThread* ranOn = co_await RunOffUiThread([] { return QThread::currentThread(); });
            out.set_value({ranOn, QThread::currentThread()});
        }(seen);
    });
    // Blocks the test's thread without serving its events, so the coroutine has to resume through
    // the other thread's loop alone.
    auto [ranOn, resumedOn] = seen.get_future().get();
    EXPECT_EQ(resumedOn, &loopThread);
    EXPECT_NE(ranOn, &loopThread);
    loopThread.quit();
    // A QThread must not be destroyed while it runs.
    loopThread.wait();
}

TEST(RunOffUiThreadTests, PassesTheCallsExceptionToTheAwaiterUnchanged) {
    auto flow = []() -> QCoro::Task<std::string> {
        try {
            co_await RunOffUiThread([]() -> int { throw InvalidOperationException("store closed"); });
        } catch (const InvalidOperationException& error) {
            co_return std::string(error.what());
        }
        co_return std::string("no exception");
    };
    EXPECT_EQ(AwaitOnUiThread(flow()), "store closed");
}

TEST(RunOffUiThreadTests, AStoppedTokenNeverStartsTheCall) {
    std::stop_source source;
    source.request_stop();
    bool ran = false;
    auto flow = [&]() -> QCoro::Task<bool> {
        try {
            // The refusal arrives as an exception at the await, since there is no result to
            // return.
            co_await RunOffUiThread([&] { ran = true; }, source.get_token());
        } catch (const OperationCanceledException&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(AwaitOnUiThread(flow()));
    EXPECT_FALSE(ran);
}

TEST(RunOffUiThreadTests, AStopDuringTheCallReachesItAndItsCancellationPassesThrough) {
    std::stop_source source;
    std::latch started(1);
    auto flow = [&]() -> QCoro::Task<bool> {
        try {
            co_await RunOffUiThread(
                [&](std::stop_token token) {
                    started.count_down();
                    while (!token.stop_requested()) {
                        std::this_thread::yield();
                    }
                    throw OperationCanceledException();
                },
                source.get_token());
        } catch (const OperationCanceledException&) {
            co_return true;
        }
        co_return false;
    };
    auto task = flow();
    // The stop must come after the call has begun; an earlier one would be the case of the test
    // above. Blocking here is fine because the call runs on a worker.
    started.wait();
    source.request_stop();
    EXPECT_TRUE(AwaitOnUiThread(std::move(task)));
}

TEST(BackgroundTasksTests, DrainWaitsForRunningWorkAndTheGroupStaysUsable) {
    BackgroundTasks tasks;
    std::promise<void> release;
    // Shared, because both items wait for the one release, each through its own copy.
    auto released = release.get_future().share();
    std::atomic<int> done{0};
    ASSERT_TRUE(tasks.Start("first", [&, released](std::stop_token) {
        released.wait();
        ++done;
    }));
    ASSERT_TRUE(tasks.Start("second", [&, released](std::stop_token) {
        released.wait();
        ++done;
    }));
    EXPECT_EQ(tasks.RunningCount(), 2u);

    auto drained = std::async(std::launch::async, [&] { tasks.Drain(); });
    // Slowness cannot fail this check: neither item can end before the release below, so a Drain
    // that is ready here returned too early.
    EXPECT_EQ(drained.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    release.set_value();
    drained.get();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(tasks.RunningCount(), 0u);

    ASSERT_TRUE(tasks.Start("after reset", [&](std::stop_token) { ++done; }));
    tasks.Drain();
    EXPECT_EQ(done.load(), 3);
}

TEST(BackgroundTasksTests, DisposeStopsWaitsAndRefusesNewWork) {
    BackgroundTasks tasks;
    std::latch started(1);
    std::atomic<bool> sawStop{false};
    tasks.Start("loop", [&](std::stop_token token) {
        started.count_down();
        while (!token.stop_requested()) {
            std::this_thread::yield();
        }
        sawStop = true;
    });
    // Makes sure the item is in its loop, so it has to see the stop itself rather than be dropped
    // before it started.
    started.wait();
    tasks.Dispose();
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(tasks.IsDisposed());
    bool ran = false;
    EXPECT_FALSE(tasks.Start("late", [&](std::stop_token) { ran = true; }));
    tasks.Dispose();
    EXPECT_FALSE(ran);
}

TEST(BackgroundTasksTests, AFailureIsLoggedAndACancellationOnDisposalOnlyAtDebugLevel) {
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
    {
        BackgroundTasks tasks(logger);
        // The exception stays within the group: the Drain that follows returns normally and the
        // logger receives the failure.
        tasks.Start("refresh 7", [](std::stop_token) { throw std::runtime_error("ledger unreadable"); });
        tasks.Drain();
        std::latch started(1);
        tasks.Start("waiter", [&](std::stop_token token) {
            started.count_down();
            while (!token.stop_requested()) {
                std::this_thread::yield();
            }
            throw OperationCanceledException();
        });
        started.wait();
        tasks.Dispose();
    }
    const auto failures = logger->ByEventId(1);
    // Exactly one entry also shows that the cancelled item was not logged as a failure.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Level, Norv::Base::LogLevel::Error);
    EXPECT_NE(failures[0].Message.find("refresh 7"), std::string::npos);
    ASSERT_TRUE(failures[0].Exception);
    const auto canceled = logger->ByEventId(2);
    ASSERT_EQ(canceled.size(), 1u);
    EXPECT_EQ(canceled[0].Level, Norv::Base::LogLevel::Debug);
}

TEST(BackgroundTasksTests, AnItemCannotWaitForItsOwnGroup) {
    BackgroundTasks tasks;
    std::promise<bool> refused;
    tasks.Start("self", [&](std::stop_token) {
        try {
            // Waiting here would never end, since the item would be waiting for itself; the group
            // answers with an exception instead.
            tasks.Drain();
            refused.set_value(false);
        } catch (const InvalidOperationException&) {
            refused.set_value(true);
        }
    });
    EXPECT_TRUE(refused.get_future().get());
    // Lets the item finish with the promise before the promise is destroyed.
    tasks.Drain();
}

TEST(BackgroundTasksTests, ACanceledDrainThrowsAndLeavesTheWorkRunning) {
    BackgroundTasks tasks;
    std::promise<void> release;
    auto released = release.get_future().share();
    tasks.Start("slow", [released](std::stop_token) { released.wait(); });
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(tasks.Drain(stop.get_token()), OperationCanceledException);
    EXPECT_EQ(tasks.RunningCount(), 1u);
    // The item would never end without this, as the cancelled Drain left it waiting.
    release.set_value();
}

TEST(BackgroundTasksTests, ConcurrentDisposalsBothReturnAfterTheWorkEnded) {
    BackgroundTasks tasks;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> ended{false};
    tasks.Start("slow", [&, released](std::stop_token) {
        released.wait();
        ended = true;
    });
    auto first = std::async(std::launch::async, [&] {
        tasks.Dispose();
        // Read right after this caller's own Dispose. A disposal that returned at once because
        // another was under way could read false here.
        return ended.load();
    });
    auto second = std::async(std::launch::async, [&] {
        tasks.Dispose();
        return ended.load();
    });
    release.set_value();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

} // namespace
} // namespace Norv::Vorerev::App

#include "ThreadingTests.moc"
