/*
 * Keeps the latest captured events in a fixed array beside a mutex, so recording and reading can
 * happen on different threads.
 */
#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/ISentryEventTracker.h"

#include <array>
#include <cstddef>
#include <mutex>

namespace Norv::Vorerev::App::Services::Diagnostics {

// A ring of the last 20 events; a blank id is ignored.
class SentryEventTracker final : public ISentryEventTracker {
public:
    static constexpr std::size_t Capacity = 20;

    void Record(const std::string& id, Norv::Base::Instant capturedAt, std::optional<std::string> message) override;
    std::vector<RecordedSentryEvent> Snapshot() const override;

private:
    // Mutable so that the const Snapshot can lock it.
    mutable std::mutex m_mutex;
    std::array<RecordedSentryEvent, Capacity> m_ring{};
    std::size_t m_next = 0;
    // Unused slots already hold default-constructed records, so the array alone cannot show how
    // many are real.
    std::size_t m_count = 0;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
