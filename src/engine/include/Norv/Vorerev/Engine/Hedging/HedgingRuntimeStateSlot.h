#pragma once

#include "Norv/Vorerev/Engine/Hedging/HedgingRuntimeState.h"

#include <atomic>
#include <memory>
#include <utility>

namespace Norv::Vorerev::Engine {

// Holds the current runtime state. The event loop is the only writer and replaces the value
// whole; readers on any thread take the current value without a lock and keep it alive as
// long as they hold the pointer.
class HedgingRuntimeStateSlot {
public:
    explicit HedgingRuntimeStateSlot(HedgingRuntimeState initial)
        : m_current(std::make_shared<const HedgingRuntimeState>(std::move(initial))) {}

    std::shared_ptr<const HedgingRuntimeState> Load() const noexcept {
        return m_current.load(std::memory_order_acquire);
    }

    void Store(HedgingRuntimeState next) {
        m_current.store(std::make_shared<const HedgingRuntimeState>(std::move(next)), std::memory_order_release);
    }

private:
    std::atomic<std::shared_ptr<const HedgingRuntimeState>> m_current;
};

} // namespace Norv::Vorerev::Engine
