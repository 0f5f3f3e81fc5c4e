#pragma once

#include "Norv/Base/LogScopeFrame.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Norv::Base {

// The scope chain of one thread, captured so that work handed to another thread logs under
// the scopes of the operation that started it:
//     auto scopes = LogScopeSnapshot::Capture();
//     pool.Post(scopes.Wrap([=] { ... }));
class LogScopeSnapshot {
public:
    LogScopeSnapshot() noexcept = default;
    explicit LogScopeSnapshot(std::shared_ptr<const LogScopeFrame> current) noexcept
        : m_current(std::move(current)) {}

    // The current scope chain of the calling thread.
    static LogScopeSnapshot Capture();

    // The innermost scope, or null when none was open.
    const std::shared_ptr<const LogScopeFrame>& Current() const noexcept { return m_current; }

    // Rendered scope texts, outermost first.
    std::vector<std::string> Texts() const;

    // Runs f with this chain as the calling thread's current scopes; the thread's own chain
    // comes back afterwards, also when f throws.
    template<class F>
    decltype(auto) Run(F&& f) const {
        Restore restore(m_current);
        return std::forward<F>(f)();
    }

    // A callable that runs f under this chain wherever it is called.
    template<class F>
    auto Wrap(F f) const {
        return [snapshot = *this, f = std::move(f)]() mutable -> decltype(auto) { return snapshot.Run(f); };
    }

private:
    class Restore {
    public:
        explicit Restore(std::shared_ptr<const LogScopeFrame> frame);
        Restore(const Restore&) = delete;
        Restore& operator=(const Restore&) = delete;
        ~Restore();

    private:
        std::shared_ptr<const LogScopeFrame> m_previous;
    };

    std::shared_ptr<const LogScopeFrame> m_current;
};

} // namespace Norv::Base
