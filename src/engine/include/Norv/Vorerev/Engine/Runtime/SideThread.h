#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace Norv::Vorerev::Engine {

// A thread of its owner's that runs calls handed to it one at a time and sleeps in between, so
// running two calls at once costs a wake-up instead of a new thread. Started on first use; the
// destructor waits for the call in hand and drops any not begun.
class SideThread {
public:
    SideThread() = default;
    ~SideThread();
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;

    template<class Call>
    std::future<std::invoke_result_t<Call>> Run(Call&& call) {
        std::packaged_task<std::invoke_result_t<Call>()> task(std::forward<Call>(call));
        auto result = task.get_future();
        Post(std::packaged_task<void()>([task = std::move(task)]() mutable { task(); }));
        return result;
    }

    // The first call here while the second runs on the side thread. Both have ended when this
    // returns, also when the first throws (its exception is the one passed on).
    template<class First, class Second>
    auto BothAtOnce(First&& first, Second&& second) {
        auto pendingSecond = Run(std::forward<Second>(second));
        auto firstResult = [&] {
            try {
                return first();
            } catch (...) {
                pendingSecond.wait();  // it may hold references into the caller's frame
                throw;
            }
        }();
        return std::pair{std::move(firstResult), pendingSecond.get()};
    }

private:
    void Post(std::packaged_task<void()> task);
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::packaged_task<void()>> m_calls;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace Norv::Vorerev::Engine
