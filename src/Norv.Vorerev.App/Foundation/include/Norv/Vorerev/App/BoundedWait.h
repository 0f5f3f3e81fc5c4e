#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/UiPost.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace Norv::Vorerev::App {

// A wait of the UI thread that ends when Finish is called or when the limit has passed on the
// clock, whichever comes first. Finish, the awaiting and the resumption belong to the UI
// thread: the clock's timer and Finish both hand over through the UI post, so the waiter never
// resumes inside whoever finished it.
class BoundedWait : public std::enable_shared_from_this<BoundedWait> {
public:
    static std::shared_ptr<BoundedWait> Start(Norv::Base::ITimeProvider& clock, Norv::Base::TimeSpan limit,
                                              std::shared_ptr<IUiPost> ui) {
        auto wait = std::shared_ptr<BoundedWait>(new BoundedWait(std::move(ui)));
        std::weak_ptr<BoundedWait> weak = wait;
        wait->m_timer = clock.CreateTimer(
            [weak, post = wait->m_ui] {
                post->Post([weak] {
                    if (auto alive = weak.lock()) alive->End(false);
                });
            },
            limit, Norv::Base::InfiniteTimeSpan);
        return wait;
    }

    BoundedWait(const BoundedWait&) = delete;
    BoundedWait& operator=(const BoundedWait&) = delete;
    ~BoundedWait() {
        if (m_timer) m_timer->Dispose();
    }

    // What was waited for has happened; may be called from any coroutine or slot of the UI thread.
    void Finish() {
        m_ui->Post([self = shared_from_this()] { self->End(true); });
    }

    // True once ended, and then whether Finish came before the limit.
    bool Ended() const noexcept { return m_ended; }
    bool Finished() const noexcept { return m_finished; }

    struct Awaiter {
        BoundedWait& Wait;
        bool await_ready() const noexcept { return Wait.m_ended; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { Wait.m_waiter = handle; }
        // True when finished in time.
        bool await_resume() const noexcept { return Wait.m_finished; }
    };
    Awaiter operator co_await() noexcept { return Awaiter{*this}; }

private:
    explicit BoundedWait(std::shared_ptr<IUiPost> ui) : m_ui(std::move(ui)) {}

    void End(bool finished) {
        if (m_ended) return;
        m_ended = true;
        m_finished = finished;
        if (m_timer) {
            m_timer->Dispose();
            m_timer.reset();
        }
        if (auto waiter = std::exchange(m_waiter, {})) waiter.resume();
    }

    std::shared_ptr<IUiPost> m_ui;
    std::unique_ptr<Norv::Base::ITimer> m_timer;
    std::coroutine_handle<> m_waiter;
    bool m_ended = false;
    bool m_finished = false;
};

namespace Detail {

struct AwaitAllCounter {
    int Remaining = 0;
    std::shared_ptr<BoundedWait> Wait;
};

// Owns the task, so the task outlives whoever stopped waiting for it; its frame frees itself.
inline QCoro::Task<void> WatchTask(QCoro::Task<void> task, std::shared_ptr<AwaitAllCounter> counter) {
    try {
        co_await task;
    } catch (...) {
        // Its failure or cancellation is its own business; only its end counts here.
    }
    if (--counter->Remaining == 0) counter->Wait->Finish();
}

} // namespace Detail

// Waits, on the UI thread, until every task has ended (ignoring how) or the limit has passed on
// the clock; true when all ended in time. A task still running then goes on by itself.
inline QCoro::Task<bool> AwaitAllAtMost(std::vector<QCoro::Task<void>> tasks, Norv::Base::ITimeProvider& clock,
                                        Norv::Base::TimeSpan limit, std::shared_ptr<IUiPost> ui) {
    if (tasks.empty()) co_return true;
    auto counter = std::make_shared<Detail::AwaitAllCounter>();
    counter->Remaining = static_cast<int>(tasks.size());
    counter->Wait = BoundedWait::Start(clock, limit, std::move(ui));
    const auto wait = counter->Wait;
    for (auto& task : tasks) {
        [[maybe_unused]] auto watcher = Detail::WatchTask(std::move(task), counter);
    }
    BoundedWait::Awaiter awaiter{*wait};
    const bool finished = co_await awaiter;
    co_return finished;
}

} // namespace Norv::Vorerev::App
