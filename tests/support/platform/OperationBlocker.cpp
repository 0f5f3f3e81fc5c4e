/*
 * Holds callers at a door until it is released or their stop token fires, while another thread can
 * wait until enough callers have arrived.
 */
#include "Norv/Testing/OperationBlocker.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Testing {

void OperationBlocker::Enter(std::stop_token token) {
    std::unique_lock lock(m_mutex);
    ++m_entered;
    ++m_held;
    m_changed.notify_all();
    // The predicate's value decides: a caller that finds the blocker released passes even if its
    // token was stopped.
    const bool released = m_changed.wait(lock, token, [this] { return m_released; });
    --m_held;
    m_changed.notify_all();
    if (!released) throw Base::OperationCanceledException();
}

// Counts arrivals since construction, including callers that have already left.
void OperationBlocker::WaitUntilEntered(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_entered >= count; });
}

std::size_t OperationBlocker::EnteredCount() const {
    std::lock_guard lock(m_mutex);
    return m_entered;
}

std::size_t OperationBlocker::HeldCount() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

void OperationBlocker::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

bool OperationBlocker::IsReleased() const {
    std::lock_guard lock(m_mutex);
    return m_released;
}

} // namespace Norv::Testing
