// The guard against hung test bodies: a hang must leave in the log where each thread stood.
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using Norv::Testing::RunWithDeadline;

// Kept out of line so that its name is on the hung thread's stack.
[[gnu::noinline]] void WaitForeverInTheBody() {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
}

// Whether a debugger can attach here to a process that allows it, as the guard's does: a
// container may forbid tracing altogether.
bool DebuggerCanAttach() {
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
#ifdef PR_SET_PTRACER
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
#endif
        ::pause();
        ::_exit(0);
    }
    const std::string command = "timeout 60 gdb -p " + std::to_string(child) +
                                " -batch -nx -ex 'info threads' </dev/null 2>&1 | grep -q 'Thread'";
    const bool attached = std::system(command.c_str()) == 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return attached;
}

TEST(DeadlineDeathTest, AHungBodyEndsTheProgramAfterPrintingWhereItsThreadsStand) {
    if (!DebuggerCanAttach()) GTEST_SKIP() << "no debugger can attach here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunWithDeadline(WaitForeverInTheBody, std::chrono::milliseconds(200)),
                ::testing::ExitedWithCode(EXIT_FAILURE), "WaitForeverInTheBody.*hung past its deadline");
}

} // namespace
