/*
 * Decides which log files go into a diagnostic bundle without exceeding its size limit. The folder
 * is listed into plain facts, the files are split into audit and app groups, and each group is
 * filled newest first until its day limit or the byte budget stops it. Sizes are estimates of the
 * compressed result, not measurements. What gets left out for those limits is recorded as reasons
 * and a Truncated flag. The work on a listing is separate from reading the disk, so it can run on
 * facts supplied by the caller.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/LogBudgetPlanner.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <tuple>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

namespace fs = std::filesystem;

struct LocalDay {
    int Year = 0;
    int Month = 0;
    int Day = 0;

    friend bool operator==(const LocalDay&, const LocalDay&) = default;

    std::string Text() const {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", Year, Month, Day);
        return buffer;
    }
};

// Uses the process's local time zone, so the same file can fall on another day on a machine set to
// another zone.
LocalDay LocalDayOf(const Norv::Base::Instant& instant) {
    // Whole seconds, floored, so a time just before midnight stays on its own day.
    const std::int64_t ticks = instant.UtcTicks() - Norv::Base::Instant::UnixEpochTicks;
    // Division rounds toward zero, so a negative remainder needs one more step down: -1 tick gives
    // 0 and then -1 second, not the epoch itself.
    std::int64_t seconds = ticks / 10'000'000;
    if (ticks % 10'000'000 < 0) --seconds;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        throw Norv::Base::IOException("The local calendar day of a log file cannot be determined.");
    }
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Files with equal times keep their listing order.
std::vector<LogFileFacts> NewestFirst(std::vector<LogFileFacts> files) {
    std::stable_sort(files.begin(), files.end(),
                     [](const LogFileFacts& a, const LogFileFacts& b) { return a.LastWriteUtc > b.LastWriteUtc; });
    return files;
}

} // namespace

// Estimated bytes in the bundle: the scaled length plus a fixed overhead, capped at the largest
// 64-bit value. The cap is tested before the cast, because converting a double that is out of
// range is undefined, and again before the overhead is added.
std::int64_t LogBudgetPlanner::Estimate(std::int64_t length) noexcept {
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    const double scaled = static_cast<double>(length) * CompressionRatio;
    if (scaled >= static_cast<double>(Max)) return Max;
    const auto estimate = static_cast<std::int64_t>(scaled);
    return estimate > Max - PerFileOverhead ? Max : estimate + PerFileOverhead;
}

// Gives nullopt when the path is missing or is not a directory, and an empty list when the folder
// holds no regular files. PlanLogs treats the two differently.
std::optional<std::vector<LogFileFacts>> LogBudgetPlanner::ListFolder(const std::string& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        if (error && error != std::errc::no_such_file_or_directory) {
            throw Norv::Base::IOException("The logs folder cannot be read: " + error.message());
        }
        return std::nullopt;
    }
    std::vector<LogFileFacts> files;
    fs::directory_iterator it(folder, error);
    if (error) throw Norv::Base::IOException("The logs folder cannot be listed: " + error.message());
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) throw Norv::Base::IOException("The logs folder cannot be listed: " + error.message());
        struct stat info{};
        const std::string path = it->path().string();
        // stat follows links, so a link to a regular file is listed with its target's size and
        // time.
        if (::stat(path.c_str(), &info) != 0) {
            throw Norv::Base::IOException("A log file cannot be read: " + std::string(std::strerror(errno)));
        }
        if (!S_ISREG(info.st_mode)) continue;
        LogFileFacts facts;
        facts.FullPath = path;
        facts.FileName = it->path().filename().string();
        facts.Length = static_cast<std::int64_t>(info.st_size);
        // A tick is 100 ns: 1 s and 500,000,000 ns become 10,000,000 + 5,000,000 ticks after the
        // epoch.
        facts.LastWriteUtc = Norv::Base::Instant::FromUtcTicks(
            Norv::Base::Instant::UnixEpochTicks + static_cast<std::int64_t>(info.st_mtim.tv_sec) * 10'000'000 +
            static_cast<std::int64_t>(info.st_mtim.tv_nsec) / 100);
        files.push_back(std::move(facts));
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if it were
    // done. Without this check a partial listing would pass for a full one.
    if (error) throw Norv::Base::IOException("The logs folder cannot be listed: " + error.message());
    return files;
}

LogPlan LogBudgetPlanner::PlanLogs(const std::string& logsFolder, const DiagnosticBundleCreateOptions& options,
                                   std::int64_t snapshotSizeBytes) {
    std::error_code error;
    const bool present = fs::exists(logsFolder, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw Norv::Base::IOException("The logs folder cannot be read: " + error.message());
    }
    if (!present) return {};
    // With no room for logs the folder is not read at all. The empty list, unlike nullopt, still
    // makes the other overload record the reason and set Truncated. Both overloads must compute
    // the budget the same way.
    if (options.MaxBytes - snapshotSizeBytes - Reserve <= 0) {
        return PlanLogs(std::optional<std::vector<LogFileFacts>>(std::vector<LogFileFacts>{}), options,
                        snapshotSizeBytes);
    }
    return PlanLogs(ListFolder(logsFolder), options, snapshotSizeBytes);
}

LogPlan LogBudgetPlanner::PlanLogs(const std::optional<std::vector<LogFileFacts>>& listing,
                                   const DiagnosticBundleCreateOptions& options, std::int64_t snapshotSizeBytes) {
    LogPlan plan;
    // No folder means nothing was lost, so the plan stays empty and is not marked as truncated.
    if (!listing) return plan;
    const std::int64_t budget = options.MaxBytes - snapshotSizeBytes - Reserve;
    if (budget <= 0) {
        plan.Reasons.emplace_back("state.db alone exceeds budget; logs dropped");
        plan.Truncated = true;
        return plan;
    }
    std::vector<LogFileFacts> audit;
    std::vector<LogFileFacts> app;
    for (const LogFileFacts& file : *listing) {
        // Names must end in .log and start with audit- or app-, in any letter case. Other files
        // are skipped without a reason and do not set Truncated.
        if (!Norv::Base::EndsWithIgnoreCase(file.FileName, ".log")) continue;
        if (Norv::Base::StartsWithIgnoreCase(file.FileName, "audit-")) {
            audit.push_back(file);
        } else if (Norv::Base::StartsWithIgnoreCase(file.FileName, "app-")) {
            app.push_back(file);
        }
    }
    // The audit trail takes from the budget first.
    LogGroupPlan auditPlan = PlanLogGroup(NewestFirst(std::move(audit)), options.MaxAuditLogDays, budget, "audit");
    // App logs get what the audit group left over. If 70 of 100 units went to audit logs, 30
    // remain here.
    LogGroupPlan appPlan = PlanLogGroup(NewestFirst(std::move(app)), options.MaxAppLogDays,
                                        std::max<std::int64_t>(0, budget - auditPlan.EstimatedBytesUsed), "app");
    plan.AuditEntries = std::move(auditPlan.Entries);
    plan.AppEntries = std::move(appPlan.Entries);
    plan.Reasons = std::move(auditPlan.Reasons);
    plan.Reasons.insert(plan.Reasons.end(), appPlan.Reasons.begin(), appPlan.Reasons.end());
    plan.KeptAuditDays = auditPlan.DaysKept;
    plan.KeptAppDays = appPlan.DaysKept;
    plan.Truncated = auditPlan.Truncated || appPlan.Truncated;
    return plan;
}

// Fills one group day by day. The day limit counts days that have files, not calendar distance:
// with a limit of 3 and files from the 10th, 9th, 7th and 5th, the first three days are considered
// and the reason names the 5th and earlier.
LogGroupPlan LogBudgetPlanner::PlanLogGroup(const std::vector<LogFileFacts>& candidatesNewestFirst,
                                            std::int32_t dayLimit, std::int64_t budget, std::string_view label) {
    // Groups of one local day, newest day first, each newest file first.
    std::vector<std::pair<LocalDay, std::vector<const LogFileFacts*>>> days;
    // The groups hold pointers into the candidate list, so it must stay unchanged until this
    // method returns.
    for (const LogFileFacts& file : candidatesNewestFirst) {
        const LocalDay day = LocalDayOf(file.LastWriteUtc);
        auto group = std::find_if(days.begin(), days.end(), [&](const auto& g) { return g.first == day; });
        if (group == days.end()) {
            days.emplace_back(day, std::vector<const LogFileFacts*>{&file});
        } else {
            group->second.push_back(&file);
        }
    }
    // File order alone is not enough: where clocks go back across midnight, a later instant can
    // fall on an earlier local day.
    std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.Year, a.first.Month, a.first.Day) > std::tie(b.first.Year, b.first.Month, b.first.Day);
    });

    LogGroupPlan plan;
    const std::string prefix = std::string(label) + ": ";
    for (const auto& [day, files] : days) {
        if (plan.DaysKept >= dayLimit) {
            plan.Reasons.push_back(prefix + "dropped logs older than " + std::to_string(dayLimit) + " days (" +
                                   day.Text() + " and earlier)");
            plan.Truncated = true;
            break;
        }
        for (const LogFileFacts* file : files) {
            const std::int64_t estimate = Estimate(file->Length);
            // Written as a subtraction because adding a capped estimate to the bytes used could
            // overflow.
            if (plan.EstimatedBytesUsed <= budget - estimate) {
                // A last value of 0 means the whole file; otherwise it is the number of bytes to
                // keep from the end.
                plan.Entries.push_back({file->FullPath, file->FileName, 0});
                plan.EstimatedBytesUsed += estimate;
                continue;
            }
            plan.Truncated = true;
            const std::int64_t remaining = budget - plan.EstimatedBytesUsed;
            if (remaining > MinimumRemainingForSlice) {
                // Turns the compressed bytes left into raw log bytes. Were the ratio 0.25, 100,000
                // bytes left would allow a tail of 400,000. A slice as long as the file or longer
                // is not used; that can occur when just the per-file overhead tips the file over.
                const auto slice = static_cast<std::int64_t>(static_cast<double>(remaining) / CompressionRatio);
                if (slice >= MinimumSlice && slice < file->Length) {
                    plan.Entries.push_back({file->FullPath, file->FileName, slice});
                    plan.EstimatedBytesUsed = budget;
                    plan.Reasons.push_back(prefix + "kept last " + std::to_string(slice / 1024) + " KB of " +
                                           file->FileName);
                } else {
                    plan.Reasons.push_back(prefix + "dropped " + file->FileName + " (over budget)");
                }
            } else {
                plan.Reasons.push_back(prefix + "dropped " + file->FileName + " (no budget left)");
            }
            // A slice uses up the budget and ends the group. A dropped file need not, since a
            // smaller, older one may still fit.
            if (plan.EstimatedBytesUsed >= budget) break;
        }
        ++plan.DaysKept;
        if (plan.EstimatedBytesUsed >= budget) break;
    }
    return plan;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
