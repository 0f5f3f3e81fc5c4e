#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

namespace Norv::Testing {

// Holds calls at a door until the test opens it, so a test can line up concurrent calls
// without sleeping. Calls that arrive after Release pass straight through.
class OperationBlocker {
public:
    // Called by the blocked operation: waits until released. OperationCanceledException when the
    // call's token asks to stop first.
    void Enter(std::stop_token token);

    // Waits until at least `count` calls have reached the door (held or let through).
    void WaitUntilEntered(std::size_t count = 1);
    std::size_t EnteredCount() const;
    // Calls currently held at the door.
    std::size_t HeldCount() const;

    void Release();
    bool IsReleased() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::size_t m_entered = 0;
    std::size_t m_held = 0;
    bool m_released = false;
};

} // namespace Norv::Testing
