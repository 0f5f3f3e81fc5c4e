#pragma once

#include "Ws/Detail/AsyncResult.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace Norv::Vorerev::Auth::Ws::Detail {

// A one-permit lock for coroutines: waiters get the permit in arrival order; a wait stopped by
// its token leaves the line with OperationCanceledException and never holds the permit.
class AsyncGate {
public:
    QCoro::Task<void> AcquireAsync(std::stop_token token) {
        Norv::Base::ThrowIfCancellationRequested(token);
        auto waiter = std::make_shared<AsyncResult<bool>>();
        {
            std::lock_guard guard(m_mutex);
            if (!m_held) {
                m_held = true;
                co_return;
            }
            m_waiters.push_back(waiter);
        }
        std::stop_callback<std::function<void()>> stop(token, std::function<void()>([waiter] { waiter->TrySetValue(false); }));
        if (!co_await *waiter) {
            throw Norv::Base::OperationCanceledException();
        }
    }

    void Release() {
        for (;;) {
            std::shared_ptr<AsyncResult<bool>> next;
            {
                std::lock_guard guard(m_mutex);
                if (m_waiters.empty()) {
                    m_held = false;
                    return;
                }
                next = m_waiters.front();
                m_waiters.pop_front();
            }
            // A waiter that was cancelled meanwhile has completed already; try the next one.
            if (next->TrySetValue(true)) {
                return;
            }
        }
    }

private:
    std::mutex m_mutex;
    bool m_held = false;
    std::deque<std::shared_ptr<AsyncResult<bool>>> m_waiters;
};

} // namespace Norv::Vorerev::Auth::Ws::Detail
