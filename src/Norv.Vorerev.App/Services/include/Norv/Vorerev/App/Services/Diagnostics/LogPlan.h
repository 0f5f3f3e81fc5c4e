#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/LogPlanEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Which logs go into a bundle, newest day first, newest file first within a day.
struct LogPlan {
    std::vector<LogPlanEntry> AuditEntries;
    std::vector<LogPlanEntry> AppEntries;
    // Audit reasons first.
    std::vector<std::string> Reasons;
    std::int32_t KeptAppDays = 0;
    std::int32_t KeptAuditDays = 0;
    bool Truncated = false;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
