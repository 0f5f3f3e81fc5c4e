/*
 * Keeps the most recently recorded events in a fixed ring, where a new entry overwrites the oldest
 * once it is full. A mutex guards both recording and copying out.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEventTracker.h"

#include <algorithm>
#include <cctype>

namespace Norv::Vorerev::App::Services::Diagnostics {

void SentryEventTracker::Record(const std::string& id, Norv::Base::Instant capturedAt,
                                std::optional<std::string> message) {
    // An empty id is skipped too, since all_of holds for an empty range.
    if (std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isspace(c) != 0; })) {
        return;
    }
    std::lock_guard guard(m_mutex);
    m_ring[m_next] = RecordedSentryEvent{id, capturedAt, std::move(message)};
    m_next = (m_next + 1) % Capacity;
    if (m_count < Capacity) {
        ++m_count;
    }
}

std::vector<RecordedSentryEvent> SentryEventTracker::Snapshot() const {
    std::lock_guard guard(m_mutex);
    std::vector<RecordedSentryEvent> events;
    events.reserve(m_count);
    // In a full ring m_next points at the oldest entry; with Capacity 4 and m_next 1, the order is
    // 1, 2, 3, 0.
    const std::size_t start = m_count == Capacity ? m_next : 0;
    for (std::size_t i = 0; i < m_count; ++i) {
        events.push_back(m_ring[(start + i) % Capacity]);
    }
    return events;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
