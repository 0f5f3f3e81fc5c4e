#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace VorerevAPI::MT4Server {

// A thread-safe handler list. Raise copies the list under the lock and calls the handlers outside it,
// so a handler may add or remove handlers or call back into the library. A throwing handler does not
// stop the others, nor the library thread that raises the event.
template<class Sender, class Args>
class Event {
public:
    using Handler = std::function<void(Sender&, const Args&)>;

    std::uint64_t Add(Handler handler) {
        std::lock_guard guard(m_mutex);
        const auto id = ++m_nextId;
        m_handlers.push_back({id, std::make_shared<Handler>(std::move(handler))});
        return id;
    }

    bool Remove(std::uint64_t id) {
        std::lock_guard guard(m_mutex);
        for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
            if (it->first == id) {
                m_handlers.erase(it);
                return true;
            }
        }
        return false;
    }

    void Clear() {
        std::lock_guard guard(m_mutex);
        m_handlers.clear();
    }

    std::size_t Count() const {
        std::lock_guard guard(m_mutex);
        return m_handlers.size();
    }

    // Returns the number of handlers that threw.
    std::size_t Raise(Sender& sender, const Args& args) const {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> copy;
        {
            std::lock_guard guard(m_mutex);
            copy = m_handlers;
        }
        std::size_t failed = 0;
        for (const auto& entry : copy) {
            try {
                (*entry.second)(sender, args);
            } catch (...) {
                ++failed;
            }
        }
        return failed;
    }

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_nextId = 0;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> m_handlers;
};

} // namespace VorerevAPI::MT4Server
