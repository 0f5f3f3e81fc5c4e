#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/RecordedSentryEvent.h"

#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

// The last reported events, for the diagnostic bundle.
class ISentryEventTracker {
public:
    virtual ~ISentryEventTracker() = default;
    virtual void Record(const std::string& id, Norv::Base::Instant capturedAt, std::optional<std::string> message) = 0;
    // Oldest first; a copy.
    virtual std::vector<RecordedSentryEvent> Snapshot() const = 0;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
