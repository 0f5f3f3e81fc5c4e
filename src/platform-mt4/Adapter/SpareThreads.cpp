#include "AdapterImpl.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace Norv::Vorerev::Platforms::Mt4 {

namespace {

class SpareThreads {
public:
    void Run(std::function<void()> work) {
        {
            std::lock_guard lock(m_mutex);
            if (m_parked > m_queued.size()) {
                m_queued.push_back(std::move(work));
                m_changed.notify_one();
                return;
            }
        }
        std::thread([this, work = std::move(work)]() mutable { Norv::Base::SetThreadSignalStack(); Serve(std::move(work)); }).detach();
    }

private:
    void Serve(std::function<void()> work) {
        for (;;) {
            work();
            work = nullptr;  // a parked thread keeps nothing of its last call alive
            std::unique_lock lock(m_mutex);
            if (m_parked >= MaxParked) return;
            ++m_parked;
            m_changed.wait(lock, [&] { return !m_queued.empty(); });
            --m_parked;
            work = std::move(m_queued.front());
            m_queued.pop_front();
        }
    }

    // Enough for both legs of a few accounts at once; a burst beyond it starts threads that end after.
    static constexpr std::size_t MaxParked = 8;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queued;
    std::size_t m_parked = 0;
};

} // namespace

void RunOnSpareThread(std::function<void()> work) {
    // Never destroyed: parked threads wait on it until the process ends.
    static auto* const threads = new SpareThreads();
    threads->Run(std::move(work));
}

} // namespace Norv::Vorerev::Platforms::Mt4
