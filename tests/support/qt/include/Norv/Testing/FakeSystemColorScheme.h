#pragma once

#include "Norv/Vorerev/App/ISystemColorScheme.h"

#include <functional>
#include <utility>

namespace Norv::Testing {

// The desktop's light or dark preference, switched by hand; a switch calls the listener.
class FakeSystemColorScheme final : public Norv::Vorerev::App::ISystemColorScheme {
public:
    explicit FakeSystemColorScheme(bool dark = false) : m_dark(dark) {}

    bool IsDark() const override { return m_dark; }
    void SetChangedHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

    void SetDark(bool dark) {
        m_dark = dark;
        if (m_handler) {
            m_handler();
        }
    }
    bool HasHandler() const { return static_cast<bool>(m_handler); }

private:
    bool m_dark;
    std::function<void()> m_handler;
};

} // namespace Norv::Testing
