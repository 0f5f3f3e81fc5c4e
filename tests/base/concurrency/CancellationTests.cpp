/*
 * Checks how a blocking call ends early, through a linked stop token, a deadline or the caller's
 * own stop, and that a timeout can be told from a cancellation. Most of the time comes from a
 * ManualTimeProvider that the test moves with Advance, so long waits cost nothing; the last test
 * uses the real clocks. Threaded tests wait for the blocked call to register on the manual clock
 * before advancing it, because a deadline set after the jump would lie beyond it. Outcome turns a
 * worker's exception into a string that is read after join.
 */
#include "Norv/Base/Cancellation.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/TimedStopSource.h"
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using namespace Norv::Base;
using Norv::Testing::RunWithDeadline;

namespace {

// What a blocking call ended with, by exception kind.
template<class Body>
std::string Outcome(Body&& body) {
    // An exception of another kind isn't caught here; leaving the function of a std::jthread, it
    // would end the program through std::terminate.
    try {
        body();
        return "completed";
    } catch (const TimeoutException&) {
        return "timeout";
    } catch (const OperationCanceledException&) {
        return "cancelled";
    }
}

} // namespace

TEST(LinkedStopSource, StopsWhenAnyLinkedTokenStopsOrOnItsOwn) {
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        std::stop_source a;
        std::stop_source b;
        LinkedStopSource linked(a.get_token(), b.get_token());
        EXPECT_FALSE(linked.Token().stop_requested());
        if (which == 0) {
            a.request_stop();
        } else if (which == 1) {
            b.request_stop();
        } else {
            linked.RequestStop();
            EXPECT_FALSE(a.stop_requested()) << "the link goes one way only";
        }
        EXPECT_TRUE(linked.Token().stop_requested());
    }
    // A source linked to an already stopped token starts out stopped. The default token has no
    // stop state and contributes nothing.
    std::stop_source already;
    already.request_stop();
    LinkedStopSource fromStopped(already.get_token(), std::stop_token{});
    EXPECT_TRUE(fromStopped.StopRequested());
    EXPECT_THROW(ThrowIfCancellationRequested(fromStopped.Token()), OperationCanceledException);
}

TEST(Delay, WaitsForTheClockAndHonoursTheToken) {
    RunWithDeadline([] {
        ManualTimeProvider clock;
        const Instant start = clock.GetUtcNow();
        clock.Delay(TimeSpan::Zero(), {});  // returns at once

        std::stop_source stopped;
        stopped.request_stop();
        // The token is checked even when there is nothing to wait for, so a zero delay under a
        // stopped token throws.
        EXPECT_THROW(clock.Delay(TimeSpan::Zero(), stopped.get_token()), OperationCanceledException);
        EXPECT_THROW(clock.Delay(TimeSpan::FromMilliseconds(-2), {}), ArgumentOutOfRangeException);

        std::string outcome;
        std::stop_source stop;
        std::jthread delayed([&] { outcome = Outcome([&] { clock.Delay(TimeSpan::FromSeconds(15), stop.get_token()); }); });
        clock.WaitForWaiters(1);
        // Leaves the 15 second delay one second short, so that the stop is what ends it.
        clock.Advance(TimeSpan::FromSeconds(14));
        stop.request_stop();
        delayed.join();
        EXPECT_EQ(outcome, "cancelled");
        EXPECT_EQ(clock.WaitersCount(), 0u);

        // The token has already stopped, so even an endless delay finishes, and the clock stays at
        // 14 seconds.
        std::jthread infinite([&] {
            outcome = Outcome([&] { clock.Delay(InfiniteTimeSpan, stop.get_token()); });
        });
        infinite.join();
        EXPECT_EQ(outcome, "cancelled");
        EXPECT_EQ(clock.GetUtcNow(), start + TimeSpan::FromSeconds(14));
    });
}

TEST(WaitUntil, ReturnsAsSoonAsThePredicateHoldsOrFalseAtTheDeadline) {
    RunWithDeadline([] {
        ManualTimeProvider clock;
        std::mutex mutex;
        std::condition_variable_any changed;
        bool ready = false;
        std::optional<bool> result;
        std::jthread waiter([&] {
            std::unique_lock lock(mutex);
            result = clock.WaitUntil(lock, changed, TimeSpan::FromSeconds(1), {}, [&] { return ready; });
            EXPECT_TRUE(lock.owns_lock());
        });
        clock.WaitForWaiters(1);
        {
            // The flag changes under the waiter's mutex. Otherwise the change and the notification
            // could fall between its check of the predicate and its sleep, and the wake would be
            // lost.
            std::lock_guard guard(mutex);
            ready = true;
        }
        changed.notify_all();
        waiter.join();
        EXPECT_EQ(result, true);

        // Needs no lock, as the first waiter has been joined and the second isn't started.
        ready = false;
        std::jthread timesOut([&] {
            std::unique_lock lock(mutex);
            result = clock.WaitUntil(lock, changed, TimeSpan::FromSeconds(1), {}, [&] { return ready; });
        });
        clock.WaitForWaiters(1);
        // Reaching exactly one second is enough to end the wait, and with ready still false the
        // result is false.
        clock.Advance(TimeSpan::FromSeconds(1));
        timesOut.join();
        EXPECT_EQ(result, false);
    });
}

TEST(TimedStopSource, TellsATimeoutFromTheCallersCancellation) {
    struct Case {
        const char* Name;
        bool CallerStopsFirst;
        bool DeadlinePasses;
        const char* Expected;
    };
    // The first cause wins: in the last row the deadline may pass before the worker has unwound,
    // yet the outcome stays cancelled because the caller stopped first.
    const std::vector<Case> cases = {
        {"deadline only", false, true, "timeout"},
        {"caller only", true, false, "cancelled"},
        {"caller, then deadline", true, true, "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RunWithDeadline([&] {
            ManualTimeProvider clock;
            std::stop_source caller;
            std::string outcome;
            std::jthread worker([&] {
                outcome = Outcome([&] {
                    // The five second jump doesn't reach the end of the one hour delay, so the
                    // delay ends through its token, whichever side stopped it.
                    RunWithTimeout(clock, TimeSpan::FromSeconds(5), caller.get_token(),
                                   [&](std::stop_token token) { clock.Delay(TimeSpan::FromHours(1), token); });
                });
            });
            clock.WaitForWaiters(1);  // the worker's delay
            if (c.CallerStopsFirst) {
                caller.request_stop();
            }
            if (c.DeadlinePasses) {
                clock.Advance(TimeSpan::FromSeconds(5));
            }
            worker.join();
            EXPECT_EQ(outcome, c.Expected);
        });
    }
}

TEST(TimedStopSource, ReportsItsCauseAndCleansUpItsTimer) {
    ManualTimeProvider clock;
    {
        auto source = CancelAfter(clock, TimeSpan::FromMilliseconds(250));
        EXPECT_EQ(clock.ActiveTimersCount(), 1u);
        source.ThrowIfStopRequested();  // nothing yet
        clock.Advance(TimeSpan::FromMilliseconds(249));
        EXPECT_FALSE(source.Token().stop_requested());
        // 249 + 1 ms reach the 250 ms limit exactly, and the stop is visible as soon as Advance
        // returns.
        clock.Advance(TimeSpan::FromMilliseconds(1));
        EXPECT_TRUE(source.Token().stop_requested());
        EXPECT_TRUE(source.TimedOut());
        EXPECT_THROW(source.ThrowIfStopRequested(), TimeoutException);
    }
    {
        auto source = CancelAfter(clock, TimeSpan::FromSeconds(1));
        source.RequestStop();
        // Passing the one second limit after the explicit stop must not turn the cause into a
        // timeout.
        clock.Advance(TimeSpan::FromSeconds(2));
        EXPECT_FALSE(source.TimedOut());
        EXPECT_THROW(source.ThrowIfStopRequested(), OperationCanceledException);
    }
    {
        // Destroyed while its timer is pending; the count of 0 below shows that the timer goes
        // with it.
        auto source = CancelAfter(clock, TimeSpan::FromSeconds(1));
    }
    EXPECT_EQ(clock.ActiveTimersCount(), 0u);
    {
        auto none = CancelAfter(clock, InfiniteTimeSpan);
        EXPECT_EQ(clock.ActiveTimersCount(), 0u);
        EXPECT_FALSE(none.Token().stop_requested());
    }
    // The body's own result passes through when nothing stops it.
    EXPECT_EQ(RunWithTimeout(clock, TimeSpan::FromSeconds(1), {}, [](std::stop_token) { return 7; }), 7);
}

TEST(SystemTimeProvider, ReadsTheRealClocksAndFiresTimersOnItsThread) {
    RunWithDeadline([] {
        SystemTimeProvider clock;
        const auto before = std::chrono::system_clock::now();
        const Instant now = clock.GetUtcNow();
        const auto after = std::chrono::system_clock::now();
        const auto toUnixMs = [](auto point) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count();
        };
        // Compared in whole milliseconds, the readings may be equal, so the bounds include
        // equality.
        EXPECT_GE(now.ToUnixMilliseconds(), toUnixMs(before));
        EXPECT_LE(now.ToUnixMilliseconds(), toUnixMs(after));

        const auto first = clock.GetTimestamp();
        EXPECT_LE(first, clock.GetTimestamp());
        EXPECT_EQ(clock.GetElapsedTime(0, clock.TimestampFrequency()), TimeSpan::FromSeconds(1));

        // A timer due now fires on the timer thread; wait for it without sleeping.
        std::mutex mutex;
        std::condition_variable fired;
        int calls = 0;
        std::thread::id callbackThread;
        auto timer = clock.CreateTimer(
            [&] {
                std::lock_guard guard(mutex);
                ++calls;
                callbackThread = std::this_thread::get_id();
                fired.notify_all();
            },
            TimeSpan::Zero(), InfiniteTimeSpan);
        std::unique_lock lock(mutex);
        // The callback may have run before this thread took the mutex. The predicate then holds
        // already, and no wait is made for a notification that is gone.
        fired.wait(lock, [&] { return calls == 1; });
        EXPECT_NE(callbackThread, std::this_thread::get_id());
        // Released so that this thread doesn't hold the mutex the callback needs while it disposes
        // the timer.
        lock.unlock();
        timer->Dispose();

        // A long delay ends as soon as its token stops.
        std::stop_source stop;
        std::string outcome;
        std::jthread delayed([&] { outcome = Outcome([&] { clock.Delay(TimeSpan::FromHours(1), stop.get_token()); }); });
        // The stop may arrive before the delay begins or during it; both give the same outcome.
        stop.request_stop();
        delayed.join();
        EXPECT_EQ(outcome, "cancelled");
    });
}
