/*
 * Exercises a one-shot completion from a single thread and from several. The first TrySet call
 * settles it, and later ones return false and change nothing. Wait then hands back the value or
 * throws, while continuations run from inside the settling call. The tests that start threads sit
 * inside RunWithDeadline, because their joins would block if a wake-up were lost.
 */
#include "Norv/Base/Completion.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Norv::Base;
using Norv::Testing::RunWithDeadline;

TEST(Completion, FirstOutcomeWinsAndWaitReportsIt) {
    struct Case {
        const char* Name;
        std::function<bool(Completion<int>&)> First;
        CompletionState State;
    };
    const std::vector<Case> cases = {
        {"result", [](Completion<int>& c) { return c.TrySetResult(5); }, CompletionState::Resolved},
        {"fault", [](Completion<int>& c) { return c.TrySetException(std::make_exception_ptr(std::runtime_error("boom"))); },
         CompletionState::Faulted},
        {"cancel", [](Completion<int>& c) { return c.TrySetCanceled(); }, CompletionState::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Completion<int> completion;
        EXPECT_EQ(completion.State(), CompletionState::Pending);
        EXPECT_TRUE(c.First(completion));
        // Tries each way to settle again, so a late call of another kind is covered too. In the
        // "result" case Wait must still give 5, not 9.
        EXPECT_FALSE(completion.TrySetResult(9));
        EXPECT_FALSE(completion.TrySetCanceled());
        EXPECT_FALSE(completion.TrySetException(std::make_exception_ptr(std::logic_error("late"))));
        EXPECT_EQ(completion.State(), c.State);
        EXPECT_TRUE(completion.IsCompleted());
        switch (c.State) {
        case CompletionState::Resolved:
            EXPECT_EQ(completion.Wait({}), 5);
            break;
        case CompletionState::Faulted:
            EXPECT_THROW(completion.Wait({}), std::runtime_error);
            break;
        // Takes the cancelled case, the one state in the table without its own label.
        default:
            EXPECT_THROW(completion.Wait({}), OperationCanceledException);
            break;
        }
    }
}

TEST(Completion, VoidCompletionResolvesWithoutAValue) {
    Completion<void> completion;
    EXPECT_TRUE(completion.TrySetResult());
    EXPECT_FALSE(completion.TrySetResult());
    completion.Wait({});
    EXPECT_EQ(completion.State(), CompletionState::Resolved);
    // The completion is already resolved, yet a null exception throws instead of returning false,
    // so the argument is checked before the state.
    EXPECT_THROW(completion.TrySetException(nullptr), ArgumentNullException);
}

TEST(Completion, CancellingTheWaitLeavesTheCompletionPending) {
    RunWithDeadline([] {
        auto completion = std::make_shared<Completion<int>>();
        std::stop_source stop;
        std::atomic<bool> waitCancelled = false;
        std::jthread waiter([&] {
            try {
                (void)completion->Wait(stop.get_token());
            } catch (const OperationCanceledException&) {
                waitCancelled = true;
            }
        });
        // May run before the waiter has entered Wait. Both orders must end in
        // OperationCanceledException, because a stop request stays set on the token.
        stop.request_stop();
        waiter.join();
        EXPECT_TRUE(waitCancelled);
        EXPECT_EQ(completion->State(), CompletionState::Pending);
        // The stop ended one wait and not the operation itself, so the completion can still be
        // settled with 3 and waited on again.
        EXPECT_TRUE(completion->TrySetResult(3));
        EXPECT_EQ(completion->Wait({}), 3);
    });
}

TEST(Completion, WaitForTimesOutOnTheClock) {
    RunWithDeadline([] {
        ManualTimeProvider clock;
        Completion<int> completion;
        // Empty means the waiter never finished its assignment, which differs from a timeout's
        // false. It is read after the join, so it needs no lock.
        std::optional<bool> completed;
        std::jthread waiter([&] { completed = completion.WaitFor(clock, TimeSpan::FromSeconds(2), {}); });
        // The waiter must be blocked before time moves. If the clock advanced first, the two
        // seconds would count from the later time and no further advance would end the wait.
        clock.WaitForWaiters(1);
        clock.Advance(TimeSpan::FromSeconds(2));
        waiter.join();
        EXPECT_EQ(completed, false);
        EXPECT_EQ(completion.State(), CompletionState::Pending);
    });
}

TEST(Completion, ContinuationsRunOnceOutsideTheLockInRegistrationOrder) {
    Completion<int> completion;
    std::vector<std::string> calls;
    // A continuation that reads the completion again would deadlock if it ran under the lock.
    completion.OnCompleted([&] { calls.push_back("first:" + std::to_string(completion.Wait({}))); });
    // Runs while the outer TrySetResult(4) is still on the stack. The state is already Resolved by
    // then, so the inner attempt returns false and logs "second:lost".
    completion.OnCompleted([&] {
        calls.push_back(completion.TrySetResult(8) ? "second:won" : "second:lost");
    });
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(completion.TrySetResult(4));
    EXPECT_EQ(calls, (std::vector<std::string>{"first:4", "second:lost"}));

    completion.OnCompleted([&] { calls.push_back("late"); });  // already completed: runs at once
    EXPECT_EQ(calls.back(), "late");
    EXPECT_EQ(calls.size(), 3u);
}

TEST(Completion, AThrowingContinuationDoesNotStopTheOthers) {
    Completion<void> completion;
    int ran = 0;
    completion.OnCompleted([] { throw std::runtime_error("continuation failed"); });
    completion.OnCompleted([&] { ++ran; });
    // The first continuation's exception reaches the caller of TrySetResult, but only after the
    // second has run. The caller gets no return value, although the completion is resolved.
    EXPECT_THROW(completion.TrySetResult(), std::runtime_error);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(completion.State(), CompletionState::Resolved);
}

TEST(Completion, RacingResolversHaveExactlyOneWinnerAndEveryContinuationRunsOnce) {
    RunWithDeadline([] {
        for (int round = 0; round < 50; ++round) {
            auto completion = std::make_shared<Completion<int>>();
            std::atomic<int> continuationRuns = 0;
            std::atomic<int> winners = 0;
            std::vector<std::jthread> threads;
            for (int t = 0; t < 4; ++t) {
                threads.emplace_back([&, t] {
                    // Another thread may have settled the completion already, in which case the
                    // callback runs at once. Registered early or late, each of the four must count
                    // exactly once.
                    completion->OnCompleted([&] { ++continuationRuns; });
                    // Threads 0 and 2 offer a result while 1 and 3 cancel, so both kinds of
                    // outcome compete.
                    const bool won = t % 2 == 0 ? completion->TrySetResult(t) : completion->TrySetCanceled();
                    winners += won ? 1 : 0;
                });
            }
            // Destroying a jthread joins it, so both counters are final when they are read below.
            threads.clear();
            EXPECT_EQ(winners, 1);
            EXPECT_EQ(continuationRuns, 4);
        }
    });
}
