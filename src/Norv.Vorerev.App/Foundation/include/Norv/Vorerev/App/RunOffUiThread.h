#pragma once

#include "Norv/Base/Exceptions.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace Norv::Vorerev::App {

namespace Detail {

// Runs the job on a worker of the app's blocking-call pool (not Qt's global pool, which Qt
// itself uses), then queues `resume` onto the thread that called this. That thread must run
// an event loop (the UI thread, or a QThread's).
void RunOnWorkerThenResumeHere(std::function<void()> job, std::function<void()> resume);

template<class F>
constexpr bool TakesStopToken = std::is_invocable_v<F&, std::stop_token>;

template<class F>
struct OffThreadResultOf {
    using type = std::invoke_result_t<F&>;
};

template<class F>
    requires TakesStopToken<F>
struct OffThreadResultOf<F> {
    using type = std::invoke_result_t<F&, std::stop_token>;
};

template<class F>
using OffThreadResult = typename OffThreadResultOf<F>::type;

template<class F>
class OffThreadAwaiter {
public:
    using Result = OffThreadResult<F>;

    OffThreadAwaiter(F fn, std::stop_token token) : m_fn(std::move(fn)), m_token(std::move(token)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> caller) {
        // The awaiter lives in the suspended frame until resumed, so `this` stays valid.
        RunOnWorkerThenResumeHere([this] { Invoke(); }, [caller] { caller.resume(); });
    }

    Result await_resume() {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*m_value);
        }
    }

private:
    void Invoke() noexcept {
        try {
            if constexpr (std::is_void_v<Result>) {
                Call();
            } else {
                m_value.emplace(Call());
            }
        } catch (...) {
            m_error = std::current_exception();
        }
        // The worker drops the callable (and what it holds) before the caller resumes.
        m_fn.reset();
    }

    Result Call() {
        if constexpr (TakesStopToken<F>) {
            return (*m_fn)(m_token);
        } else {
            return (*m_fn)();
        }
    }

    using Stored = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;

    std::optional<F> m_fn;
    std::stop_token m_token;
    Stored m_value{};
    std::exception_ptr m_error;
};

} // namespace Detail

// Waits up to `limit` for every blocking call started so far to return; false if one is still
// running then. Their resumptions are still queued on the callers' threads afterwards.
bool WaitForOffThreadCalls(std::chrono::milliseconds limit);

// Blocking calls started so far, and those whose resumption has begun on the caller's thread.
// A resumption may start the next call at once, so an idle pool alone does not mean a caller
// has nothing left to run; equal counts do.
struct OffThreadCallCounts {
    std::uint64_t Started = 0;
    std::uint64_t Resumed = 0;
};
OffThreadCallCounts CountOffThreadCalls();

// Runs a blocking call on a worker thread and resumes the awaiting coroutine on the thread it
// was awaited from, so the UI thread never waits for I/O or a service's lock. The call may
// take the stop token as its only argument. What it throws reaches the awaiter unchanged
// (OperationCanceledException included); a token already stopped throws
// OperationCanceledException without starting the call. A call that has started finishes:
// the token asks it to stop, it is never abandoned.
// The call is taken by value and the awaiter is a named local: g++ 12 can destroy a temporary
// of a co_await expression twice.
template<class F>
    requires std::is_invocable_v<F&, std::stop_token> || std::is_invocable_v<F&>
QCoro::Task<Detail::OffThreadResult<F>> RunOffUiThread(F fn, std::stop_token token = {}) {
    if (token.stop_requested()) {
        throw Norv::Base::OperationCanceledException();
    }
    Detail::OffThreadAwaiter<F> awaiter(std::move(fn), std::move(token));
    co_return co_await awaiter;
}

} // namespace Norv::Vorerev::App
