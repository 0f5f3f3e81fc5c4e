#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/LogPlanEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

// The plan of one kind of log.
struct LogGroupPlan {
    std::vector<LogPlanEntry> Entries;
    std::vector<std::string> Reasons;
    std::int64_t EstimatedBytesUsed = 0;
    std::int32_t DaysKept = 0;
    bool Truncated = false;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
