#pragma once

#include "Norv/Base/Instant.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

struct RecordedSentryEvent {
    std::string Id;  // 32 lower-case hexadecimal digits
    Norv::Base::Instant CapturedAt;
    std::optional<std::string> Message;  // raw text after scrubbing

    friend bool operator==(const RecordedSentryEvent&, const RecordedSentryEvent&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
