#include "Norv/Base/ThreadSignalStack.h"

#include <csignal>
#include <cstddef>

#include <sys/mman.h>
#include <unistd.h>

namespace Norv::Base {

namespace {

// Room for the crash handler's few frames, with a guard page below it so that a handler that
// overran it would fault rather than write into another thread's memory.
constexpr std::size_t StackSize = 64 * 1024;

class ThreadStack {
public:
    ThreadStack() noexcept {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
            return; // the thread has one already (a sanitizer's, or the main thread's own)
        }
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* memory = ::mmap(nullptr, StackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            return;
        }
        (void)::mprotect(memory, page, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + page;
        stack.ss_size = StackSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, StackSize + page);
            return;
        }
        m_memory = memory;
        m_length = StackSize + page;
    }
    ~ThreadStack() {
        if (!m_memory) {
            return;
        }
        // Off before it goes: a signal in the thread's last moments must not land in freed memory.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        (void)::sigaltstack(&off, nullptr);
        ::munmap(m_memory, m_length);
    }
    ThreadStack(const ThreadStack&) = delete;
    ThreadStack& operator=(const ThreadStack&) = delete;

private:
    void* m_memory = nullptr;
    std::size_t m_length = 0;
};

} // namespace

void SetThreadSignalStack() noexcept {
    thread_local ThreadStack stack;
    (void)stack;
}

} // namespace Norv::Base
