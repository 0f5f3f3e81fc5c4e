/*
 * Exercises a gate with a single permit, handed out as a move-only style lease that gives it back
 * on release or destruction. Blocked callers queue up and receive the permit in arrival order,
 * unless a stop token or a deadline on the manual clock takes them out of the line. The threaded
 * tests poll WaitingCount or wait for clock waiters before the next step, so the order of events
 * does not hang on scheduling.
 */
#include "Norv/Base/Gate.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace Norv::Base;
using Norv::Testing::RunWithDeadline;

namespace {

// Spins until the condition holds and has no limit of its own, so it is called inside
// RunWithDeadline.
template<class Condition>
void WaitFor(Condition condition) {
    while (!condition()) {
        std::this_thread::yield();
    }
}

struct Order {
    std::mutex Mutex;
    // Add writes under the mutex. The test reads the list directly, which needs the writer threads
    // to be joined first.
    std::vector<int> Entries;
    void Add(int who) {
        std::lock_guard guard(Mutex);
        Entries.push_back(who);
    }
};

} // namespace

TEST(Gate, LeaseHoldsThePermitUntilReleasedOrDestroyed) {
    Gate gate;
    {
        GateLease lease = gate.Acquire({});
        EXPECT_TRUE(lease.OwnsPermit());
        EXPECT_TRUE(gate.IsHeld());
        EXPECT_FALSE(gate.TryAcquire().has_value());

        GateLease moved = std::move(lease);
        // The move empties the source, so destroying it later cannot give back a permit that now
        // belongs to the target.
        EXPECT_FALSE(lease.OwnsPermit());
        EXPECT_TRUE(gate.IsHeld());
        moved.Release();
        moved.Release();  // idempotent
        EXPECT_FALSE(gate.IsHeld());
    }
    {
        auto lease = gate.TryAcquire();
        ASSERT_TRUE(lease.has_value());
        GateLease other;
        // Moving out empties the lease inside the optional, though the optional itself still has a
        // value. The permit now goes back when other leaves the scope.
        other = std::move(*lease);
        EXPECT_TRUE(gate.IsHeld());
    }
    EXPECT_FALSE(gate.IsHeld());
}

TEST(Gate, WaitersGetThePermitInArrivalOrderAndACancelledOneIsSkipped) {
    RunWithDeadline([] {
        Gate gate;
        Order order;
        // Held in an optional so that reset() can destroy the lease, and free the permit, in the
        // middle of the test.
        std::optional<GateLease> first = gate.Acquire({});
        std::stop_source cancelSecond;
        std::atomic<bool> secondCancelled = false;
        std::vector<std::jthread> waiters;
        for (int who = 1; who <= 4; ++who) {
            waiters.emplace_back([&, who] {
                try {
                    GateLease lease = gate.Acquire(who == 2 ? cancelSecond.get_token() : std::stop_token{});
                    order.Add(who);
                } catch (const OperationCanceledException&) {
                    secondCancelled = true;
                }
            });
            // Starts the next thread only once this one is queued, which fixes the arrival order
            // as 1, 2, 3, 4.
            WaitFor([&] { return gate.WaitingCount() == static_cast<std::size_t>(who); });
        }
        cancelSecond.request_stop();
        WaitFor([&] { return secondCancelled.load(); });
        EXPECT_EQ(gate.WaitingCount(), 3u);
        EXPECT_FALSE(gate.TryAcquire().has_value()) << "no barging past the line";

        // Passes the permit to 1, then 3, then 4, as each lease is destroyed at the end of its try
        // block.
        first.reset();
        for (auto& waiter : waiters) {
            waiter.join();
        }
        EXPECT_EQ(order.Entries, (std::vector<int>{1, 3, 4}));
        EXPECT_FALSE(gate.IsHeld());
    });
}

TEST(Gate, AcquireWithAStoppedTokenThrowsOnlyWhenItWouldHaveToWait) {
    Gate gate;
    std::stop_source stopped;
    stopped.request_stop();
    {
        GateLease free = gate.Acquire(stopped.get_token());  // free permit: no wait, no throw
        // The same token throws now because the permit is taken. The failed call must not stay
        // behind in the queue.
        EXPECT_THROW(gate.Acquire(stopped.get_token()), OperationCanceledException);
        EXPECT_EQ(gate.WaitingCount(), 0u);
    }
    EXPECT_FALSE(gate.IsHeld());
}

TEST(Gate, TimedAcquireGivesUpAtTheDeadlineOnTheClock) {
    RunWithDeadline([] {
        ManualTimeProvider clock;
        Gate gate;
        GateLease holder = gate.Acquire({});
        std::optional<bool> gotIt;
        std::jthread waiter([&] { gotIt = gate.TryAcquire(clock, TimeSpan::FromSeconds(180), {}).has_value(); });
        clock.WaitForWaiters(1);
        // After 179 of 180 seconds the waiter is still queued; the last second reaches the
        // deadline.
        clock.Advance(TimeSpan::FromSeconds(179));
        EXPECT_EQ(gate.WaitingCount(), 1u);
        clock.Advance(TimeSpan::FromSeconds(1));
        waiter.join();
        EXPECT_EQ(gotIt, false);
        EXPECT_EQ(gate.WaitingCount(), 0u);

        // A release before the deadline hands the permit over.
        std::optional<GateLease> taken;
        // The clock is not advanced again, so this wait can end in success only through the
        // release below.
        std::jthread second([&] { taken = gate.TryAcquire(clock, TimeSpan::FromSeconds(180), {}); });
        clock.WaitForWaiters(1);
        holder.Release();
        second.join();
        ASSERT_TRUE(taken.has_value());
        EXPECT_TRUE(gate.IsHeld());
        taken.reset();
        EXPECT_FALSE(gate.IsHeld());
    });
}

TEST(Gate, SerialisesManyThreads) {
    RunWithDeadline([] {
        Gate gate;
        // A plain int on purpose: overlapping increments could be lost, and the sum would miss 4 *
        // 500 = 2000.
        int counter = 0;  // guarded by the gate only
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 500; ++i) {
                    GateLease lease = gate.Acquire({});
                    ++counter;
                }
            });
        }
        threads.clear();
        EXPECT_EQ(counter, 2000);
    });
}
