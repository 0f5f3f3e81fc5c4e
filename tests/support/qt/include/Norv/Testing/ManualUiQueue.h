#pragma once

#include "Norv/Vorerev/App/UiPost.h"

#include <QThread>

#include <deque>
#include <functional>
#include <mutex>

namespace Norv::Testing {

// A UI queue run by hand: Post only queues; Drain runs everything queued (and what that posts)
// on the calling thread, in order. The UI thread is the thread that made the queue.
class ManualUiQueue final : public Norv::Vorerev::App::IUiPost {
public:
    ManualUiQueue() : m_uiThread(QThread::currentThread()) {}

    void Post(std::function<void()> action) override {
        std::lock_guard lock(m_gate);
        m_actions.push_back(std::move(action));
    }
    bool IsUiThread() const override { return QThread::currentThread() == m_uiThread; }

    // Runs until the queue is empty; returns how many actions ran.
    int Drain() {
        int ran = 0;
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(m_gate);
                if (m_actions.empty()) {
                    return ran;
                }
                next = std::move(m_actions.front());
                m_actions.pop_front();
            }
            next();
            ++ran;
        }
    }

    std::size_t Pending() const {
        std::lock_guard lock(m_gate);
        return m_actions.size();
    }

private:
    QThread* m_uiThread;
    mutable std::mutex m_gate;
    std::deque<std::function<void()>> m_actions;
};

} // namespace Norv::Testing
