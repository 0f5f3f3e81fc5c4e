#pragma once

#include "Http/ThreadPoster.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace Norv::Vorerev::Auth::Ws::Detail {

// A one-shot result that any thread may complete (the first completion wins) and one coroutine
// awaits. The waiter always resumes through the event loop of the thread it waits on, never
// inside the code that completes it. Hold it in a shared_ptr.
template<class T>
class AsyncResult {
public:
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

    bool TrySetValue(Value value) {
        return Complete([&] { m_value.emplace(std::move(value)); });
    }

    bool TrySetException(std::exception_ptr error) {
        return Complete([&] { m_error = std::move(error); });
    }

    bool IsCompleted() const {
        std::lock_guard guard(m_mutex);
        return m_done;
    }

    auto operator co_await() {
        struct Awaiter {
            AsyncResult* Self;

            bool await_ready() const {
                std::lock_guard guard(Self->m_mutex);
                return Self->m_done;
            }

            bool await_suspend(std::coroutine_handle<> handle) {
                auto poster = std::make_shared<Http::Detail::ThreadPoster>();
                std::lock_guard guard(Self->m_mutex);
                if (Self->m_done) {
                    return false;
                }
                Self->m_waiter = handle;
                Self->m_poster = std::move(poster);
                return true;
            }

            Value await_resume() {
                std::shared_ptr<Http::Detail::ThreadPoster> poster;
                {
                    std::lock_guard guard(Self->m_mutex);
                    poster = std::move(Self->m_poster);
                }
                // The poster's context lives on this thread; let it go here.
                if (poster) {
                    poster->Close();
                }
                if (Self->m_error) {
                    std::rethrow_exception(Self->m_error);
                }
                return std::move(*Self->m_value);
            }
        };
        return Awaiter{this};
    }

private:
    template<class F>
    bool Complete(F&& store) {
        std::coroutine_handle<> waiter;
        std::shared_ptr<Http::Detail::ThreadPoster> poster;
        {
            std::lock_guard guard(m_mutex);
            if (m_done) {
                return false;
            }
            store();
            m_done = true;
            waiter = std::exchange(m_waiter, nullptr);
            poster = m_poster;
        }
        if (waiter) {
            poster->Post([waiter] { waiter.resume(); });
        }
        return true;
    }

    mutable std::mutex m_mutex;
    bool m_done = false;
    std::optional<Value> m_value;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
    std::shared_ptr<Http::Detail::ThreadPoster> m_poster;
};

} // namespace Norv::Vorerev::Auth::Ws::Detail
