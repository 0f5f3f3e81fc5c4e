#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace Norv::Base {
class ManualTimeProvider;
}

namespace Norv::Testing {

// A guard against hangs: runs the body on a thread of its own and waits for it at most `limit`
// of real time. A body that finishes passes its exception (gtest failures included) on to the
// caller. A body still running at the limit fails the test and ends the test program, because
// a hung body cannot be abandoned safely while it uses the test's objects; before that, when gdb
// is installed, the stacks of all the program's threads go to stderr, to show where it hung.
void RunWithDeadline(const std::function<void()>& body,
                     std::chrono::milliseconds limit = std::chrono::seconds(120));

// Waits until `count` timed waits block on the manual clock; false after `limit` of real time.
bool WaitForWaiters(const Norv::Base::ManualTimeProvider& clock, std::size_t count,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));

} // namespace Norv::Testing
