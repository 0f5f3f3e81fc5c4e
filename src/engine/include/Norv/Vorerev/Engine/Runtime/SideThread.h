#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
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

    // Both calls at once, each on a side thread of its own, so the calling thread is free while
    // they are out: an answer that comes while the other call is still out is handed at once to
    // early(index, result) on the calling thread (0 for the first call, 1 for the second). Returns
    // both results once both have ended; an exception, of a call or of early, is passed on only
    // then, as the calls may hold references into the caller's frame.
    template<class First, class Second, class Early>
    static auto BothAtOnceTakingEach(SideThread& one, SideThread& two, First&& first, Second&& second, Early&& early) {
        using R1 = std::invoke_result_t<First>;
        using R2 = std::invoke_result_t<Second>;
        struct Ends {
            std::mutex Mutex;
            std::condition_variable Changed;
            int FirstToEnd = -1;
            int Ended = 0;
        };
        auto ends = std::make_shared<Ends>();
        // Marks its call ended however it leaves, a throw included.
        struct Mark {
            std::shared_ptr<Ends> On;
            int Index;
            ~Mark() {
                {
                    std::lock_guard lock(On->Mutex);
                    if (On->FirstToEnd < 0) On->FirstToEnd = Index;
                    ++On->Ended;
                }
                On->Changed.notify_all();
            }
        };
        auto pendingFirst = one.Run([&first, ends]() -> R1 {
            Mark mark{ends, 0};
            return first();
        });
        auto pendingSecond = two.Run([&second, ends]() -> R2 {
            Mark mark{ends, 1};
            return second();
        });
        int firstToEnd = 0;
        bool bothEnded = false;
        {
            std::unique_lock lock(ends->Mutex);
            ends->Changed.wait(lock, [&] { return ends->FirstToEnd >= 0; });
            firstToEnd = ends->FirstToEnd;
            bothEnded = ends->Ended == 2;
        }
        std::optional<R1> firstResult;
        std::optional<R2> secondResult;
        std::exception_ptr failure;
        const auto take = [&failure](auto& pending, auto& result) {
            try {
                result.emplace(pending.get());
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        };
        if (firstToEnd == 0) {
            take(pendingFirst, firstResult);
            if (!bothEnded && firstResult) {
                try {
                    early(std::size_t{0}, std::as_const(*firstResult));
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            take(pendingSecond, secondResult);
        } else {
            take(pendingSecond, secondResult);
            if (!bothEnded && secondResult) {
                try {
                    early(std::size_t{1}, std::as_const(*secondResult));
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            take(pendingFirst, firstResult);
        }
        if (failure) std::rethrow_exception(failure);
        return std::pair{std::move(*firstResult), std::move(*secondResult)};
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
