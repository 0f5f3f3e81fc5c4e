#pragma once

#include "Ws/Detail/AsyncResult.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace Norv::Vorerev::Auth::Ws::Detail {

// An auto-reset wake-up for one waiting coroutine: Notify from any thread wakes the waiter, or
// the next wait when nobody waits yet. A wait stopped by its token throws
// OperationCanceledException; a notification that races with it is kept for the next wait.
class AsyncSignal {
public:
    void Notify() {
        std::shared_ptr<AsyncResult<bool>> waiter;
        {
            std::lock_guard guard(m_mutex);
            waiter = std::move(m_waiter);
            m_waiter.reset();
            if (!waiter) {
                m_pending = true;
                return;
            }
        }
        if (!waiter->TrySetValue(true)) {
            std::lock_guard guard(m_mutex);
            m_pending = true;
        }
    }

    QCoro::Task<void> WaitAsync(std::stop_token token) {
        auto waiter = std::make_shared<AsyncResult<bool>>();
        {
            std::lock_guard guard(m_mutex);
            if (m_pending) {
                m_pending = false;
                co_return;
            }
            m_waiter = waiter;
        }
        std::stop_callback<std::function<void()>> stop(token, std::function<void()>([waiter] { waiter->TrySetValue(false); }));
        const bool notified = co_await *waiter;
        if (!notified) {
            {
                std::lock_guard guard(m_mutex);
                if (m_waiter == waiter) {
                    m_waiter.reset();
                }
            }
            throw Norv::Base::OperationCanceledException();
        }
    }

private:
    std::mutex m_mutex;
    bool m_pending = false;
    std::shared_ptr<AsyncResult<bool>> m_waiter;
};

} // namespace Norv::Vorerev::Auth::Ws::Detail
