/*
 * A mutual-exclusion gate that hands its permit to waiters in arrival order. Callers that cannot
 * enter at once queue in m_waiters and sleep until Release marks their entry Granted, and a
 * GateLease carries the permit back. m_mutex guards both the queue and m_held.
 */
#include "Norv/Base/Gate.h"

#include <utility>

namespace Norv::Base {

GateLease& GateLease::operator=(GateLease&& other) noexcept {
    if (this != &other) {
        Release();
        m_gate = std::exchange(other.m_gate, nullptr);
    }
    return *this;
}

void GateLease::Release() noexcept {
    // Clearing m_gate first makes a second call do nothing.
    if (Gate* gate = std::exchange(m_gate, nullptr)) {
        gate->Release();
    }
}

GateLease Gate::Acquire(std::stop_token token) {
    // With no clock, AcquireCore returns a lease or throws, so the optional is never empty here.
    return *AcquireCore(nullptr, InfiniteTimeSpan, std::move(token));
}

std::optional<GateLease> Gate::TryAcquire() {
    std::lock_guard guard(m_mutex);
    if (m_held || !m_waiters.empty()) {
        return std::nullopt;
    }
    m_held = true;
    return GateLease(this);
}

std::optional<GateLease> Gate::TryAcquire(const ITimeProvider& clock, TimeSpan timeout, std::stop_token token) {
    return AcquireCore(&clock, timeout, std::move(token));
}

std::optional<GateLease> Gate::AcquireCore(const ITimeProvider* clock, TimeSpan timeout, std::stop_token token) {
    std::unique_lock lock(m_mutex);
    // A free gate is taken before the token is checked, so a cancelled token only matters to a
    // caller that would wait.
    if (!m_held && m_waiters.empty()) {
        m_held = true;
        return GateLease(this);
    }
    ThrowIfCancellationRequested(token);
    // This iterator is kept while other threads insert and erase, so the container must keep
    // iterators stable.
    const auto self = m_waiters.insert(m_waiters.end(), Waiter{});
    auto granted = [&] { return self->Granted; };
    bool got = false;
    try {
        if (clock != nullptr) {
            got = clock->WaitUntil(lock, m_condition, timeout, token, granted);
        } else {
            got = m_condition.wait(lock, token, granted);
        }
    } catch (...) {
        // A permit handed over at the same moment the wait was cancelled goes to the next in line.
        const bool wasGranted = self->Granted;
        m_waiters.erase(self);
        if (wasGranted) {
            lock.unlock();
            Release();
        }
        throw;
    }
    const bool wasGranted = self->Granted;
    m_waiters.erase(self);
    if (wasGranted && got) {
        return GateLease(this);
    }
    if (wasGranted) {
        // Release locks m_mutex itself, so this lock has to go first.
        lock.unlock();
        Release();
    }
    if (clock == nullptr) {
        throw OperationCanceledException();
    }
    return std::nullopt;
}

bool Gate::IsHeld() const {
    std::lock_guard guard(m_mutex);
    return m_held;
}

std::size_t Gate::WaitingCount() const {
    std::lock_guard guard(m_mutex);
    std::size_t count = 0;
    for (const Waiter& waiter : m_waiters) {
        // A granted waiter stays queued until its thread wakes, but no longer counts.
        count += waiter.Granted ? 0 : 1;
    }
    return count;
}

void Gate::Release() noexcept {
    {
        std::lock_guard guard(m_mutex);
        for (Waiter& waiter : m_waiters) {
            if (!waiter.Granted) {
                // The permit passes straight to the first waiter; m_held stays true.
                waiter.Granted = true;
                // All waiters share one condition, so notify_one could wake a thread whose own
                // flag is still false.
                m_condition.notify_all();
                return;
            }
        }
        m_held = false;
    }
}

} // namespace Norv::Base
