#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryLevel.h"

#include <map>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// One trail entry sent along with the events that follow it. The client stamps a missing time.
struct SentryBreadcrumb {
    std::optional<Norv::Base::Instant> Timestamp;
    std::string Message;
    std::string Category;
    std::string Type = "default";
    SentryLevel Level = SentryLevel::Info;
    std::map<std::string, std::string> Data;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
