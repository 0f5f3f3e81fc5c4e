#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleCreateOptions.h"
#include "Norv/Vorerev/App/Services/Diagnostics/LogFileFacts.h"
#include "Norv/Vorerev/App/Services/Diagnostics/LogGroupPlan.h"
#include "Norv/Vorerev/App/Services/Diagnostics/LogPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Decides which audit and application logs fit a bundle's byte budget, from the folder's
// listing alone (names, lengths, last-write times; never contents). Days are calendar days of
// the last-write time in the local time zone.
class LogBudgetPlanner {
public:
    // Kept free for the database copy's ZIP overhead and both manifests.
    static constexpr std::int64_t Reserve = 1'056'768;
    static constexpr double CompressionRatio = 0.3;
    static constexpr std::int64_t PerFileOverhead = 64;
    // At or below this much budget left, a file that does not fit is dropped.
    static constexpr std::int64_t MinimumRemainingForSlice = 1024;
    static constexpr std::int64_t MinimumSlice = 4096;

    // The plan for the folder: empty when it does not exist; the listing is read only when the
    // budget leaves room for logs. IOException when the folder cannot be listed.
    static LogPlan PlanLogs(const std::string& logsFolder, const DiagnosticBundleCreateOptions& options,
                            std::int64_t snapshotSizeBytes);

    // The same over a listing already read; none stands for a missing folder.
    static LogPlan PlanLogs(const std::optional<std::vector<LogFileFacts>>& listing,
                            const DiagnosticBundleCreateOptions& options, std::int64_t snapshotSizeBytes);

    // candidatesNewestFirst: one kind of log ordered by last-write time, newest first.
    static LogGroupPlan PlanLogGroup(const std::vector<LogFileFacts>& candidatesNewestFirst, std::int32_t dayLimit,
                                     std::int64_t budget, std::string_view label);

    // The files directly in folder (no subfolders); none when the folder does not exist.
    static std::optional<std::vector<LogFileFacts>> ListFolder(const std::string& folder);

    // length × 0.3 rounded toward zero (saturating), plus 64.
    static std::int64_t Estimate(std::int64_t length) noexcept;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
