/*
 * Shows one thread serving several queues: the channels share a ChannelSignal, and a write to one
 * of them, or the end of a period on the manual clock, ends the reader's single wait. Loop is that
 * reader, run on a std::jthread whose own token stops it. Its tests let it reach the wait, then
 * write or advance the clock, and compare the wakes and recorded items. The remaining tests use
 * the signal directly, for its return values, version count and cancellation.
 */
#include "Norv/Base/BoundedChannel.h"
#include "Norv/Base/ChannelSignal.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Norv::Base;
using Norv::Testing::RunWithDeadline;

namespace {

const TimeSpan Period = TimeSpan::FromMilliseconds(250);

// The shape of an event loop: several queues and one reader that wakes on any of them or once
// per period, and counts its wakes.
struct Loop {
    explicit Loop(ManualTimeProvider& clock)
        : Clock(clock),
          Signal(std::make_shared<ChannelSignal>()),
          Quotes(100, BoundedChannelFullMode::DropOldest, &clock, Signal),
          Orders(1024, BoundedChannelFullMode::Wait, &clock, Signal),
          Commands(64, BoundedChannelFullMode::Wait, &clock, Signal) {}

    bool HasPendingWork() const { return Commands.Count() > 0 || Orders.Count() > 0 || Quotes.Count() > 0; }

    void Run(std::stop_token token) {
        try {
            while (!token.stop_requested()) {
                // A wake doesn't tell which queue has work, so each pass looks at all three, with
                // commands emptied first, then orders, then quotes.
                while (auto command = Commands.TryRead()) {
                    Record("command:" + *command);
                }
                while (auto order = Orders.TryRead()) {
                    Record("order:" + std::to_string(*order));
                }
                while (auto quote = Quotes.TryRead()) {
                    Record("quote:" + std::to_string(*quote));
                }
                if (!HasPendingWork()) {
                    // A write may land after its queue was emptied above. The predicate lets Wait
                    // see it and return at once, so the item doesn't lie there until the period
                    // ends.
                    Signal->Wait(Clock, Period, token, [&] { return HasPendingWork(); });
                }
                ++Wakes;
            }
        } catch (const OperationCanceledException&) {
        }
    }

    void Record(std::string what) {
        std::lock_guard guard(Mutex);
        Seen.push_back(std::move(what));
    }

    // Hands over the list and leaves it empty, so each check sees what was recorded since the last
    // one. The lock is needed because the reader thread appends to the same list.
    std::vector<std::string> TakeSeen() {
        std::lock_guard guard(Mutex);
        return std::exchange(Seen, {});
    }

    ManualTimeProvider& Clock;
    // Members are initialised in declaration order, so this has to stay above the channels, whose
    // initialisers use it.
    std::shared_ptr<ChannelSignal> Signal;
    BoundedChannel<int> Quotes;
    BoundedChannel<int> Orders;
    BoundedChannel<std::string> Commands;
    std::atomic<int> Wakes = 0;
    std::mutex Mutex;
    std::vector<std::string> Seen;
};

} // namespace

TEST(ChannelSignal, IdleReaderWakesExactlyOncePerAdvancedPeriod) {
    RunWithDeadline([] {
        ManualTimeProvider clock;
        Loop loop(clock);
        std::jthread reader([&](std::stop_token token) { loop.Run(token); });

        clock.WaitForWaiters(1);
        EXPECT_EQ(loop.Wakes, 0);
        // The period is 2'500'000 ticks: 2'499'999 must leave the reader waiting, and the last one
        // wakes it.
        clock.Advance(Period - TimeSpan::FromTicks(1));
        EXPECT_EQ(loop.Wakes, 0) << "no wake before the period is over";
        EXPECT_EQ(clock.WaitersCount(), 1u);
        clock.Advance(TimeSpan::FromTicks(1));
        // The first wake was caused above, so the count is 1 before period 2. Advancing before the
        // reader waits again could swallow a period without a wake.
        for (int period = 2; period <= 5; ++period) {
            clock.WaitForWaiters(1);  // the reader waits again after its wake
            EXPECT_EQ(loop.Wakes, period - 1);
            clock.Advance(Period);
        }
        clock.WaitForWaiters(1);
        EXPECT_EQ(loop.Wakes, 5);
        EXPECT_TRUE(loop.TakeSeen().empty());
        reader.request_stop();
    });
}

TEST(ChannelSignal, AWriteToAnyOfTheChannelsWakesTheReaderWithoutTimePassing) {
    RunWithDeadline([] {
        ManualTimeProvider clock;
        Loop loop(clock);
        std::jthread reader([&](std::stop_token token) { loop.Run(token); });

        clock.WaitForWaiters(1);
        // Each write wakes the reader, which handles it and then begins its next wait.
        auto started = clock.WaitsStarted();
        ASSERT_TRUE(loop.Orders.TryWrite(7));
        // Waiting for one waiter wouldn't do, since the wait from before the write may still be
        // registered. One more started wait proves that the reader has gone round its loop and
        // recorded the item.
        clock.WaitForWaitsStarted(++started);
        EXPECT_EQ(loop.TakeSeen(), std::vector<std::string>{"order:7"});

        loop.Quotes.Write(1, {});
        clock.WaitForWaitsStarted(++started);
        EXPECT_EQ(loop.TakeSeen(), std::vector<std::string>{"quote:1"});

        loop.Commands.Write("stop", {});
        clock.WaitForWaitsStarted(++started);
        EXPECT_EQ(loop.TakeSeen(), std::vector<std::string>{"command:stop"});

        EXPECT_EQ(loop.Wakes, 3);
        EXPECT_EQ(clock.GetUtcNow(), Instant::FromUtc(2000, 1, 1));
        reader.request_stop();
    });
}

TEST(ChannelSignal, WaitReturnsAtOnceWhenReadyAndCountsNotifications) {
    ManualTimeProvider clock;
    auto signal = std::make_shared<ChannelSignal>();
    BoundedChannel<int> a(1, BoundedChannelFullMode::Wait, &clock, signal);
    BoundedChannel<int> b(1, BoundedChannelFullMode::DropWrite, &clock, signal);
    ASSERT_TRUE(b.TryWrite(1));
    ASSERT_TRUE(b.TryWrite(2));  // dropped, still a write
    a.Complete();
    // Two writes to b, the dropped one included, and the completion of a make 3.
    EXPECT_EQ(signal->Version(), 3u);
    // Nothing moves the clock here, so this returns because b holds an item. The zero timeout
    // below gives false, as its predicate never holds.
    EXPECT_TRUE(signal->Wait(clock, Period, {}, [&] { return a.Count() + b.Count() > 0; }));
    EXPECT_FALSE(signal->Wait(clock, TimeSpan::Zero(), {}, [] { return false; }));
}

TEST(ChannelSignal, StopOfTheTokenEndsTheWait) {
    RunWithDeadline([] {
        ManualTimeProvider clock;
        ChannelSignal signal;
        std::stop_source stop;
        std::atomic<bool> cancelled = false;
        std::jthread timed([&] {
            try {
                signal.Wait(clock, TimeSpan::FromHours(1), stop.get_token(), [] { return false; });
            } catch (const OperationCanceledException&) {
                cancelled = true;
            }
        });
        clock.WaitForWaiters(1);
        stop.request_stop();
        timed.join();
        EXPECT_TRUE(cancelled);
        // The cancelled wait has removed its entry, though its hour never passed.
        EXPECT_EQ(clock.WaitersCount(), 0u);
    });
}
