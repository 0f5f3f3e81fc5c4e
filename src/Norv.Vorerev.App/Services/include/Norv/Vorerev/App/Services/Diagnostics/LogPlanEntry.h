#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// One log file to copy into the bundle as "logs/" + FileName.
struct LogPlanEntry {
    std::string FullPath;
    std::string FileName;
    // 0: the whole file; else only that many bytes from its end.
    std::int64_t SliceFromEnd = 0;

    friend bool operator==(const LogPlanEntry&, const LogPlanEntry&) = default;
    friend std::ostream& operator<<(std::ostream& out, const LogPlanEntry& e) {
        return out << "LogPlanEntry { FullPath = " << e.FullPath << ", FileName = " << e.FileName
                   << ", SliceFromEnd = " << e.SliceFromEnd << " }";
    }
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
