#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

namespace Norv::Testing {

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
        inTime = finishedChanged.wait_for(lock, limit, [&] { return finished; });
    }
    if (!inTime) {
        ADD_FAILURE() << "The test body did not finish within " << limit.count() << " ms; it is probably hung.";
        std::fprintf(stderr, "Test body hung past its deadline; ending the test program.\n");
        std::fflush(stderr);
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    }
    runner.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace Norv::Testing
