/*
 * Checks that SideThread::BothAtOnce runs two callables at the same time, returns both results as
 * a pair, keeps one helper thread between calls, and passes on an exception from either callable
 * after both have ended. Promises and futures tie the callables together, so the tests fix the
 * interleaving themselves instead of relying on timing. A regression would show up as a hang,
 * which is why both bodies run inside RunWithDeadline.
 */
#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Engine/Runtime/SideThread.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Norv::Testing::RunWithDeadline;
using Norv::Vorerev::Engine::SideThread;

// Each call waits for the other to have begun: done one after the other, they would never end.
TEST(SideThreadTests, BothCallsRunAtOnceAndTheThreadIsKeptForTheNextPair) {
    RunWithDeadline([] {
        SideThread side;
        std::thread::id firstSide;
        // A promise can be set once, so each round makes its own pair. Round 0 records the thread
        // id and rounds 1 and 2 compare against it.
        for (int round = 0; round < 3; ++round) {
            std::promise<void> firstBegan, secondBegan;
            auto firstSeen = firstBegan.get_future();
            auto secondSeen = secondBegan.get_future();
            std::thread::id sideId;
            const auto [a, b] = side.BothAtOnce(
                [&] {
                    firstBegan.set_value();
                    secondSeen.wait();
                    return std::string("a");
                },
                [&] {
                    secondBegan.set_value();
                    firstSeen.wait();
                    // Written on the side thread and read by the caller without a lock, so
                    // BothAtOnce must not return before this callable has ended.
                    sideId = std::this_thread::get_id();
                    return 2;
                });
            EXPECT_EQ(a, "a");
            EXPECT_EQ(b, 2);
            EXPECT_NE(sideId, std::this_thread::get_id());
            if (round == 0) firstSide = sideId;
            EXPECT_EQ(sideId, firstSide) << "round " << round;
        }
    });
}

// The second call writes into the caller's frame; it must have ended before the first one's
// failure leaves that frame.
TEST(SideThreadTests, AFailureOfEitherCallIsPassedOnOnlyOnceBothHaveEnded) {
    RunWithDeadline([] {
        SideThread side;
        for (const bool firstFails : {true, false}) {
            SCOPED_TRACE(firstFails ? "first fails" : "second fails");
            std::promise<void> firstFailing;
            auto firstFailingSeen = firstFailing.get_future();
            bool secondEnded = false;
            try {
                side.BothAtOnce(
                    [&] {
                        if (!firstFails) return 1;
                        firstFailing.set_value();
                        throw std::runtime_error("first");
                    },
                    [&] {
                        // Still running when the first one throws.
                        if (firstFails) firstFailingSeen.wait();
                        // Set before the throw below, so the catch block can expect true whichever
                        // callable fails.
                        secondEnded = true;
                        if (!firstFails) throw std::runtime_error("second");
                        return 2;
                    });
                ADD_FAILURE() << "nothing was thrown";
            } catch (const std::runtime_error& failure) {
                EXPECT_EQ(std::string(failure.what()), firstFails ? "first" : "second");
                EXPECT_TRUE(secondEnded);
            }
        }
    });
}

} // namespace
