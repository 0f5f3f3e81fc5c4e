#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace Norv::Testing {

// Items collected from other threads, waited for with a real-time bound.
template<class T>
class Recorder {
public:
    void Add(T value) {
        {
            std::lock_guard guard(m_mutex);
            m_items.push_back(std::move(value));
        }
        m_changed.notify_all();
    }
    // Waits until pred(items) holds; false after the limit.
    bool WaitFor(const std::function<bool(const std::vector<T>&)>& pred,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return pred(m_items); });
    }
    bool WaitCount(std::size_t count) {
        return WaitFor([count](const std::vector<T>& items) { return items.size() >= count; });
    }
    std::vector<T> Items() const {
        std::lock_guard guard(m_mutex);
        return m_items;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<T> m_items;
};

} // namespace Norv::Testing
