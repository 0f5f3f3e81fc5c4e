/*
 * Suspends a coroutine for a span measured by a supplied clock, and ends the wait early with
 * OperationCanceledException when the token is stopped. The timer and the stop callback race to
 * DelayState::Finish, and the first to arrive posts the resumption. On resuming, await_resume
 * frees both sources before it reports the outcome.
 */
#include "Norv/Vorerev/Auth/Http/ClockDelay.h"

#include "Http/ThreadPoster.h"

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace Norv::Vorerev::Auth::Http {

namespace {

using Norv::Base::TimeSpan;

struct DelayState {
    Detail::ThreadPoster Poster;
    std::coroutine_handle<> Handle;
    std::atomic<bool> Done{false};
    std::atomic<bool> Canceled{false};

    void Finish(bool canceled) {
        // The exchange lets one caller through, so a timer tick and a stop request that coincide
        // resume the handle once. Resuming it a second time would be undefined behaviour.
        if (Done.exchange(true)) {
            return;
        }
        Canceled.store(canceled);
        auto handle = Handle;
        Poster.Post([handle] { handle.resume(); });
    }
};

// What the wait holds while suspended; released when the last copy of the awaiter goes.
struct DelayCore {
    std::shared_ptr<DelayState> State = std::make_shared<DelayState>();
    std::unique_ptr<Norv::Base::ITimer> Timer;
    std::optional<std::stop_callback<std::function<void()>>> Stop;

    ~DelayCore() { Release(); }

    // Runs from await_resume and again from the destructor, so each step has to tolerate being
    // repeated.
    void Release() {
        Stop.reset();
        if (Timer) {
            Timer->Dispose();
            Timer.reset();
        }
        State->Poster.Close();
    }
};

// Copyable, as the coroutine machinery may copy it before suspending.
class DelayAwaiter {
public:
    DelayAwaiter(Norv::Base::ITimeProvider& clock, TimeSpan delay, std::stop_token token)
        : m_clock(&clock), m_delay(delay), m_token(std::move(token)), m_core(std::make_shared<DelayCore>()) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        auto state = m_core->State;
        // Set before either source is armed, because Finish may run on another thread straight
        // away and reads this handle.
        state->Handle = handle;
        m_core->Timer = m_clock->CreateTimer([state] { state->Finish(false); }, m_delay, Norv::Base::InfiniteTimeSpan);
        // Registered last: a token stopped already finishes at once, still through the event loop.
        m_core->Stop.emplace(m_token, std::function<void()>([state] { state->Finish(true); }));
    }

    void await_resume() {
        m_core->Release();
        if (m_core->State->Canceled.load()) {
            throw Norv::Base::OperationCanceledException();
        }
    }

private:
    Norv::Base::ITimeProvider* m_clock;
    TimeSpan m_delay;
    std::stop_token m_token;
    std::shared_ptr<DelayCore> m_core;
};

} // namespace

QCoro::Task<void> DelayAsync(Norv::Base::ITimeProvider& clock, TimeSpan delay, std::stop_token token) {
    Norv::Base::ThrowIfCancellationRequested(token);
    // Tested after the token, so a stopped token throws even when the delay is zero.
    if (delay <= TimeSpan::Zero()) {
        co_return;
    }
    co_await DelayAwaiter(clock, delay, token);
}

} // namespace Norv::Vorerev::Auth::Http
