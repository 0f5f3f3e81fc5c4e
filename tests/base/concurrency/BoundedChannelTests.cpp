/*
 * Drives a fixed-capacity channel from one or more threads: which item is lost when it is full,
 * and how blocked calls end by room, completion, cancellation or timeout. The threaded tests run
 * under RunWithDeadline and mostly follow one pattern: start a std::jthread, wait until the
 * channel or the manual clock reports it as blocked, act, join, then assert. Plain variables
 * written by a thread are read after join, which makes the value visible. Channels are declared
 * before the threads, so the threads are joined before the channel is destroyed.
 */
#include "Norv/Base/BoundedChannel.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Norv::Base;
using Norv::Testing::RunWithDeadline;

namespace {

// Empties the channel without waiting. The loop tests the optional and not the number inside it,
// so an item of 0 doesn't end it early.
std::vector<int> Drain(BoundedChannel<int>& channel) {
    std::vector<int> items;
    while (auto item = channel.TryRead()) {
        items.push_back(*item);
    }
    return items;
}

// Spins (without sleeping) until the condition holds; the deadline guard catches a hang.
template<class Condition>
void WaitFor(Condition condition) {
    while (!condition()) {
        std::this_thread::yield();
    }
}

} // namespace

TEST(BoundedChannel, FullModesDecideWhichItemsSurvive) {
    struct Case {
        BoundedChannelFullMode Mode;
        std::vector<bool> TryWriteResults;  // writes of 1..5 into capacity 3
        std::vector<int> Remaining;
        std::uint64_t Dropped;
    };
    // Writes 4 and 5 find the channel full. DropOldest evicts 1 and then 2; DropNewest evicts 3
    // and then 4, the item written just before, leaving 1, 2, 5; DropWrite discards 4 and 5 yet
    // still returns true. Wait returns false, and a refused write isn't counted as dropped.
    const std::vector<Case> cases = {
        {BoundedChannelFullMode::Wait, {true, true, true, false, false}, {1, 2, 3}, 0},
        {BoundedChannelFullMode::DropOldest, {true, true, true, true, true}, {3, 4, 5}, 2},
        {BoundedChannelFullMode::DropNewest, {true, true, true, true, true}, {1, 2, 5}, 2},
        {BoundedChannelFullMode::DropWrite, {true, true, true, true, true}, {1, 2, 3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.Mode)));
        BoundedChannel<int> channel(3, c.Mode);
        std::vector<bool> results;
        for (int i = 1; i <= 5; ++i) {
            results.push_back(channel.TryWrite(i));
        }
        EXPECT_EQ(results, c.TryWriteResults);
        EXPECT_EQ(channel.Count(), 3u);
        EXPECT_EQ(channel.DroppedCount(), c.Dropped);
        EXPECT_EQ(Drain(channel), c.Remaining);
        EXPECT_EQ(channel.Count(), 0u);
    }
}

TEST(BoundedChannel, DropModesNeverBlockBlockingWrites) {
    for (auto mode : {BoundedChannelFullMode::DropOldest, BoundedChannelFullMode::DropNewest,
                      BoundedChannelFullMode::DropWrite}) {
        SCOPED_TRACE(std::string(ToString(mode)));
        BoundedChannel<int> channel(1, mode);
        RunWithDeadline([&] {
            for (int i = 0; i < 100; ++i) {
                channel.Write(i, {});
            }
        });
        EXPECT_EQ(channel.Count(), 1u);
        // The first write fills the single place, and each of the other 99 costs one item.
        EXPECT_EQ(channel.DroppedCount(), 99u);
    }
}

TEST(BoundedChannel, RejectsZeroCapacity) {
    try {
        BoundedChannel<int> channel(0, BoundedChannelFullMode::Wait);
        FAIL() << "expected ArgumentOutOfRangeException";
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), "capacity");
    }
}

TEST(BoundedChannel, CompleteRefusesWritesAndLetsTheReaderDrainTheRest) {
    BoundedChannel<int> channel(4, BoundedChannelFullMode::Wait);
    ASSERT_TRUE(channel.TryWrite(1));
    ASSERT_TRUE(channel.TryWrite(2));
    channel.Complete();
    channel.Complete();  // idempotent
    EXPECT_TRUE(channel.IsCompleted());

    EXPECT_FALSE(channel.TryWrite(3));
    EXPECT_THROW(channel.Write(3, {}), ChannelClosedException);

    // Completion closes the writing side while the two stored items stay readable. WaitToRead is
    // true while an item is left and turns false, without blocking, once the completed channel is
    // empty; from then on Read throws.
    EXPECT_TRUE(channel.WaitToRead({}));
    EXPECT_EQ(channel.Read({}), 1);
    EXPECT_EQ(channel.TryRead(), std::optional<int>(2));
    EXPECT_FALSE(channel.WaitToRead({}));
    EXPECT_EQ(channel.TryRead(), std::nullopt);
    EXPECT_THROW(channel.Read({}), ChannelClosedException);
    // The closed-channel error is an invalid operation, as callers that only know that kind expect.
    EXPECT_THROW(channel.Read({}), InvalidOperationException);
}

TEST(BoundedChannel, WaitModeWriterBlocksUntilTheReaderMakesRoom) {
    RunWithDeadline([] {
        BoundedChannel<int> channel(1, BoundedChannelFullMode::Wait);
        channel.Write(1, {});
        std::atomic<bool> written = false;
        std::jthread writer([&] {
            channel.Write(2, {});
            written = true;
        });
        // The count shows that the writer is blocked inside Write, so the next check can't pass
        // merely because the thread hasn't started.
        WaitFor([&] { return channel.WaitingWriters() == 1; });
        EXPECT_FALSE(written);
        EXPECT_FALSE(channel.TryWrite(9));  // room, once it comes, belongs to the waiting writer
        EXPECT_EQ(channel.Read({}), 1);
        // Joined before draining: the read frees the place, but item 2 is surely stored only when
        // Write has returned.
        writer.join();
        EXPECT_TRUE(written);
        EXPECT_EQ(Drain(channel), std::vector<int>{2});
    });
}

TEST(BoundedChannel, BlockedWritersGetRoomInArrivalOrder) {
    RunWithDeadline([] {
        BoundedChannel<int> channel(1, BoundedChannelFullMode::Wait);
        channel.Write(0, {});
        std::vector<std::jthread> writers;
        for (int i = 1; i <= 4; ++i) {
            // Captures i by value because the loop may change it before the thread runs.
            writers.emplace_back([&channel, i] { channel.Write(i, {}); });
            // The next writer starts only once this one is in line, which fixes the arrival order.
            // Without the wait the threads could queue in any order.
            WaitFor([&] { return channel.WaitingWriters() == static_cast<std::size_t>(i); });
        }
        std::vector<int> read;
        for (int i = 0; i <= 4; ++i) {
            read.push_back(channel.Read({}));
        }
        EXPECT_EQ(read, (std::vector<int>{0, 1, 2, 3, 4}));
    });
}

TEST(BoundedChannel, CancelledWriterLeavesTheLineAndItsItemIsNotWritten) {
    RunWithDeadline([] {
        BoundedChannel<int> channel(1, BoundedChannelFullMode::Wait);
        channel.Write(0, {});
        std::stop_source cancelFirst;
        std::atomic<bool> cancelled = false;
        std::jthread first([&] {
            try {
                channel.Write(1, cancelFirst.get_token());
            } catch (const OperationCanceledException&) {
                cancelled = true;
            }
        });
        WaitFor([&] { return channel.WaitingWriters() == 1; });
        std::jthread second([&] { channel.Write(2, {}); });
        WaitFor([&] { return channel.WaitingWriters() == 2; });

        cancelFirst.request_stop();
        // Joined before the read: once the first writer has left the line, the freed place goes to
        // the second, and item 1 never appears.
        first.join();
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(channel.Read({}), 0);
        second.join();
        EXPECT_EQ(Drain(channel), std::vector<int>{2});

        // A token already stopped never waits.
        channel.Write(3, {});
        std::stop_source stopped;
        stopped.request_stop();
        // Item 3 fills the channel, so this write would have to wait; it throws and 4 is not
        // stored.
        EXPECT_THROW(channel.Write(4, stopped.get_token()), OperationCanceledException);
        EXPECT_EQ(Drain(channel), std::vector<int>{3});
    });
}

TEST(BoundedChannel, CompleteReleasesBlockedWritersAndReaders) {
    RunWithDeadline([] {
        BoundedChannel<int> full(1, BoundedChannelFullMode::Wait);
        full.Write(0, {});
        BoundedChannel<int> empty(1, BoundedChannelFullMode::Wait);
        std::atomic<int> closedErrors = 0;
        std::jthread writer([&] {
            try {
                full.Write(1, {});
            } catch (const ChannelClosedException&) {
                ++closedErrors;
            }
        });
        std::jthread reader([&] {
            try {
                (void)empty.Read({});
            } catch (const ChannelClosedException&) {
                ++closedErrors;
            }
        });
        // The writer is known to be blocked here, but the reader may not have reached Read yet.
        // Either order gives the same result, since Read on a completed empty channel throws the
        // same exception.
        WaitFor([&] { return full.WaitingWriters() == 1; });
        full.Complete();
        empty.Complete();
        writer.join();
        reader.join();
        EXPECT_EQ(closedErrors, 2);
        EXPECT_EQ(Drain(full), std::vector<int>{0});
    });
}

TEST(BoundedChannel, ReadIsCancellableAndTheChannelStaysUsable) {
    RunWithDeadline([] {
        BoundedChannel<int> channel(2, BoundedChannelFullMode::Wait);
        std::stop_source stop;
        std::atomic<bool> cancelled = false;
        std::jthread reader([&] {
            try {
                (void)channel.Read(stop.get_token());
            } catch (const OperationCanceledException&) {
                cancelled = true;
            }
        });
        // The stop may come before or during the Read; with the channel empty, both end in
        // OperationCanceledException.
        stop.request_stop();
        reader.join();
        EXPECT_TRUE(cancelled);
        ASSERT_TRUE(channel.TryWrite(7));
        EXPECT_EQ(channel.Read({}), 7);
    });
}

TEST(BoundedChannel, ReadForWaitsOnTheChannelClock) {
    RunWithDeadline([] {
        ManualTimeProvider clock;
        BoundedChannel<int> channel(2, BoundedChannelFullMode::Wait, &clock);
        // Starts at -1 so that an empty value afterwards must have come from ReadFor.
        std::optional<int> timedOut = -1;
        std::jthread reader([&] { timedOut = channel.ReadFor(TimeSpan::FromSeconds(5), {}); });
        // Time must not move before the reader waits: its five seconds would then count from the
        // later time, and nothing would end the wait.
        clock.WaitForWaiters(1);
        clock.Advance(TimeSpan::FromSeconds(5));
        reader.join();
        EXPECT_EQ(timedOut, std::nullopt);

        std::optional<int> got;
        std::jthread second([&] { got = channel.ReadFor(TimeSpan::FromSeconds(5), {}); });
        clock.WaitForWaiters(1);
        ASSERT_TRUE(channel.TryWrite(42));
        second.join();
        EXPECT_EQ(got, std::optional<int>(42));
        // The item ended the wait without time passing, and the finished wait left no entry on the
        // clock.
        EXPECT_EQ(clock.WaitersCount(), 0u);

        // Built without a clock, this channel has nothing to measure a timeout with, so ReadFor is
        // refused.
        BoundedChannel<int> clockless(1, BoundedChannelFullMode::Wait);
        EXPECT_THROW((void)clockless.ReadFor(TimeSpan::FromSeconds(1), {}), InvalidOperationException);
    });
}

TEST(BoundedChannel, ManyWritersOneReaderLoseNothingInWaitMode) {
    RunWithDeadline([] {
        constexpr int Writers = 4;
        constexpr int PerWriter = 500;
        BoundedChannel<int> channel(8, BoundedChannelFullMode::Wait);
        std::vector<std::jthread> writers;
        for (int w = 0; w < Writers; ++w) {
            writers.emplace_back([&channel, w] {
                for (int i = 0; i < PerWriter; ++i) {
                    channel.Write(w * PerWriter + i, {});
                }
            });
        }
        // Starts below the smallest item, so that 0 from the first writer passes the strict
        // comparison.
        std::vector<int> lastPerWriter(Writers, -1);
        for (int n = 0; n < Writers * PerWriter; ++n) {
            const int item = channel.Read({});
            // Item 1203 gives 1203 / 500 = writer 2, and is number 203 of that writer. Strictly
            // rising items rule out repeats, so 2000 reads followed by an empty channel mean that
            // nothing was lost.
            const int w = item / PerWriter;
            EXPECT_GT(item, lastPerWriter[w]) << "items of one writer arrive in its order";
            lastPerWriter[w] = item;
        }
        EXPECT_EQ(channel.TryRead(), std::nullopt);
        EXPECT_EQ(channel.DroppedCount(), 0u);
    });
}
