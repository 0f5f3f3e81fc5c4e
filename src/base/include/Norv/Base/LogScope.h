#pragma once

#include "Norv/Base/LogScopeFrame.h"

#include <memory>

namespace Norv::Base {

// RAII handle of an open logging scope: disposing it (or destroying it) makes the scope's
// parent current again on the disposing thread; later calls do nothing. Move-only.
class LogScope {
public:
    LogScope() noexcept = default;
    explicit LogScope(std::shared_ptr<const LogScopeFrame> frame) noexcept : m_frame(std::move(frame)) {}
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;
    LogScope(LogScope&& other) noexcept : m_frame(std::move(other.m_frame)) {}
    LogScope& operator=(LogScope&& other) noexcept {
        if (this != &other) {
            Dispose();
            m_frame = std::move(other.m_frame);
        }
        return *this;
    }
    ~LogScope() { Dispose(); }

    void Dispose() noexcept;
    bool IsDisposed() const noexcept { return m_frame == nullptr; }
    const std::shared_ptr<const LogScopeFrame>& Frame() const noexcept { return m_frame; }

private:
    std::shared_ptr<const LogScopeFrame> m_frame;
};

} // namespace Norv::Base
