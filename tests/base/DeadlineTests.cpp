// The guard against hung test bodies: a hang must leave in the log where each thread stood.
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

using Norv::Testing::RunWithDeadline;

// Kept out of line so that its name is on the hung thread's stack.
[[gnu::noinline]] void WaitForeverInTheBody() {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
}

TEST(DeadlineDeathTest, AHungBodyEndsTheProgramAfterPrintingWhereItsThreadsStand) {
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunWithDeadline(WaitForeverInTheBody, std::chrono::milliseconds(200)),
                ::testing::ExitedWithCode(EXIT_FAILURE), "WaitForeverInTheBody.*hung past its deadline");
}

} // namespace
