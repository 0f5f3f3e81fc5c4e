#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace Norv::Vorerev::App::Services::Logging {

// Lets a test or a benchmark hold a log writer's background loop before it takes the next
// entry, so the queue fills as it would behind a slow disk. Released by the last lease, or for
// good when the writer is disposed.
class WriterHold {
public:
    class Lease {
    public:
        Lease() noexcept = default;  // holds nothing
        explicit Lease(WriterHold* owner) noexcept : m_owner(owner) {}
        Lease(Lease&& other) noexcept : m_owner(other.m_owner) { other.m_owner = nullptr; }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&& other) noexcept {
            if (this != &other) {
                Release();
                m_owner = other.m_owner;
                other.m_owner = nullptr;
            }
            return *this;
        }
        ~Lease() { Release(); }
        void Release() noexcept {
            if (m_owner != nullptr) {
                m_owner->Leave();
                m_owner = nullptr;
            }
        }

    private:
        WriterHold* m_owner = nullptr;
    };

    [[nodiscard]] Lease Hold() {
        std::lock_guard lock(m_mutex);
        ++m_holders;
        return Lease(this);
    }

    // Blocks while a lease is out and the hold is not released for good.
    void WaitWhileHeld() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_holders == 0 || m_releasedForGood; });
    }

    void ReleaseForGood() {
        {
            std::lock_guard lock(m_mutex);
            m_releasedForGood = true;
        }
        m_changed.notify_all();
    }

private:
    void Leave() noexcept {
        {
            std::lock_guard lock(m_mutex);
            --m_holders;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_holders = 0;
    bool m_releasedForGood = false;
};

} // namespace Norv::Vorerev::App::Services::Logging
