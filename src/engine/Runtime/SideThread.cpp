/*
 * Runs posted tasks one after another, in the order of posting, on a single thread that starts
 * with the first task.
 */
#include "Norv/Vorerev/Engine/Runtime/SideThread.h"
#include "Norv/Base/ThreadSignalStack.h"

namespace Norv::Vorerev::Engine {

// A task already running is waited for; those still queued are dropped unrun, and their futures
// report a broken promise.
SideThread::~SideThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void SideThread::Post(std::packaged_task<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(task));
        // Started under the mutex, so two first posts at once cannot create two threads.
        if (!m_thread.joinable()) m_thread = std::thread([this] { Norv::Base::SetThreadSignalStack(); Loop(); });
    }
    m_changed.notify_one();
}

void SideThread::Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_calls.empty(); });
        if (m_stopping) return;
        auto call = std::move(m_calls.front());
        m_calls.pop_front();
        // Released during the call so that others, and the task itself, can post meanwhile.
        lock.unlock();
        call();  // a packaged task keeps its call's exception for the caller
        lock.lock();
    }
}

} // namespace Norv::Vorerev::Engine
