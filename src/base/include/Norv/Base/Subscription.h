#pragma once

#include <atomic>
#include <functional>
#include <utility>

namespace Norv::Base {

// Handle of one subscription (or any other registration that must be undone). Move-only;
// the first Dispose runs the release action, later calls do nothing, and the destructor
// disposes. Dispose may race with another Dispose on the same handle from other threads.
class Subscription {
public:
    Subscription() noexcept = default;
    explicit Subscription(std::function<void()> dispose) noexcept
        : m_dispose(std::move(dispose)), m_disposed(!m_dispose) {}

    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    Subscription(Subscription&& other) noexcept
        : m_dispose(std::move(other.m_dispose)),
          m_disposed(other.m_disposed.exchange(true, std::memory_order_acq_rel)) {
        other.m_dispose = nullptr;
    }

    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Dispose();
            m_dispose = std::move(other.m_dispose);
            other.m_dispose = nullptr;
            m_disposed.store(other.m_disposed.exchange(true, std::memory_order_acq_rel),
                             std::memory_order_release);
        }
        return *this;
    }

    ~Subscription() { Dispose(); }

    // Release actions must not throw; one that does is swallowed so that disposal in a
    // destructor or a cleanup loop always completes.
    void Dispose() noexcept {
        if (m_disposed.exchange(true, std::memory_order_acq_rel)) {
            return;
        }
        auto dispose = std::move(m_dispose);
        m_dispose = nullptr;
        if (dispose) {
            try {
                dispose();
            } catch (...) {
            }
        }
    }

    bool IsDisposed() const noexcept { return m_disposed.load(std::memory_order_acquire); }

    // Gives up the release action without running it (the registration stays in place).
    void Release() noexcept {
        if (!m_disposed.exchange(true, std::memory_order_acq_rel)) {
            m_dispose = nullptr;
        }
    }

private:
    std::function<void()> m_dispose;
    std::atomic<bool> m_disposed{true};
};

} // namespace Norv::Base
