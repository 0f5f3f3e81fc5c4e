/*
 * Puts a real-time bound on test code that might block forever. RunWithDeadline runs the body on a
 * second thread and ends the process if it overruns, while WaitForWaiters cancels its wait through
 * a stop token and reports false. Both share local state with their helper thread by reference, so
 * that thread must be joined before the function returns.
 */
#include "Norv/Testing/Deadline.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace Norv::Testing {

namespace {

// Where every thread of the program stands, on stderr, when a debugger is at hand: a hang that
// no wait of the test reports is otherwise left without a trace in the log. At most a minute.
void PrintThreadStacks() {
#ifdef PR_SET_PTRACER
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // the debugger is our child
#endif
    const std::string command = "command -v gdb >/dev/null 2>&1 && timeout 60 gdb -p " + std::to_string(::getpid()) +
                                " -batch -nx -ex 'thread apply all bt' </dev/null 1>&2";
    std::fprintf(stderr, "Stacks of the test program's threads:\n");
    std::fflush(stderr);
    static_cast<void>(std::system(command.c_str()));
}

} // namespace

void RunWithDeadline(const std::function<void()>& body, std::chrono::milliseconds limit) {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::exception_ptr failure;

    std::thread runner([&] {
        std::exception_ptr caught;
        try {
            body();
        } catch (...) {
            // An exception leaving a thread's function would call std::terminate, so it is carried
            // to the caller's thread instead.
            caught = std::current_exception();
        }
        std::lock_guard guard(mutex);
        failure = caught;
        finished = true;
        finishedChanged.notify_all();
    });

    bool inTime = false;
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a body that finished before this wait began, whose
        // notification nobody heard.
        inTime = finishedChanged.wait_for(lock, limit, [&] { return finished; });
    }
    if (!inTime) {
        ADD_FAILURE() << "The test body did not finish within " << limit.count() << " ms; it is probably hung.";
        std::fflush(stdout);
        PrintThreadStacks();
        std::fprintf(stderr, "Test body hung past its deadline; ending the test program.\n");
        std::fflush(stderr);
        std::fflush(stdout);
        // Ends the process without running destructors or exit handlers, which could touch objects
        // the hung body still uses. It need not flush streams, hence the flushes above.
        std::_Exit(EXIT_FAILURE);
    }
    runner.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool WaitForWaiters(const Norv::Base::ManualTimeProvider& clock, std::size_t count, std::chrono::milliseconds limit) {
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable_any changed;
    bool done = false;
    // Declared last, so it is destroyed first: its destructor requests a stop and joins while the
    // mutex and condition variable still exist, even when an unexpected exception leaves the
    // function.
    std::jthread guard([&](std::stop_token own) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, own, limit, [&] { return done; });
        // Reached at the limit, where it cancels the clock wait, and also after a normal finish,
        // where that wait is already over.
        stop.request_stop();
    });
    bool reached = true;
    try {
        clock.WaitForWaiters(count, stop.get_token());
    } catch (const Norv::Base::OperationCanceledException&) {
        reached = false;
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    return reached;
}

} // namespace Norv::Testing
