#pragma once

#include "Norv/Base/Instant.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// One crash report sent recently.
struct ManifestSentryEvent {
    std::string Id;
    Norv::Base::Instant CapturedAt;
    std::optional<std::string> Message;

    friend bool operator==(const ManifestSentryEvent&, const ManifestSentryEvent&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
