/*
 * Turns a stopped token into OperationCanceledException and merges several stop tokens into one
 * source that can also be stopped directly.
 */
#pragma once

#include "Norv/Base/Exceptions.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace Norv::Base {

inline void ThrowIfCancellationRequested(const std::stop_token& token) {
    if (token.stop_requested()) {
        throw OperationCanceledException();
    }
}

// A stop source that is also requested as soon as any of the given tokens is.
class LinkedStopSource {
public:
    template<class... Tokens>
    explicit LinkedStopSource(const Tokens&... tokens) {
        (Link(std::stop_token(tokens)), ...);
    }
    LinkedStopSource(const LinkedStopSource&) = delete;
    LinkedStopSource& operator=(const LinkedStopSource&) = delete;

    void Link(std::stop_token token);
    std::stop_token Token() const noexcept { return m_source.get_token(); }
    bool RequestStop() noexcept { return m_source.request_stop(); }
    bool StopRequested() const noexcept { return m_source.stop_requested(); }

private:
    using Callback = std::stop_callback<std::function<void()>>;
    std::stop_source m_source;
    // std::stop_callback can be neither copied nor moved, hence the pointers. Declared after
    // m_source so the links are destroyed first; each destructor waits for its callback if that is
    // running on another thread.
    std::vector<std::unique_ptr<Callback>> m_links;
};

} // namespace Norv::Base
