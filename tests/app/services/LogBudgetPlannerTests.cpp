/*
 * Checks how the log planner shares a byte budget between audit and application logs. Tests of
 * PlanLogs write real files through Log and pass the folder, so name matching, file times and the
 * deduction of the snapshot and the reserve are covered too. Tests of PlanLogGroup hand it made-up
 * facts and a budget, which isolates the choice between keeping a file whole, cutting it to its
 * tail and dropping it. The fixture pins the time zone before anything else, because files are
 * grouped by local day.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/LogBudgetPlanner.h"

#include "Norv/Base/Instant.h"
#include "Norv/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using namespace Norv::Vorerev::App::Services::Diagnostics;

// Options adds this on top of the wanted log budget, so a test states just the bytes left for logs
// and stays right if the planner's reserve changes.
constexpr std::int64_t Reserve = LogBudgetPlanner::Reserve;

// Days are local calendar days: every test runs in UTC+8, so a file written at 17:00 UTC
// belongs to the next local day.
class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const char* zone) {
        // The old value is copied into a string because the pointer from getenv may not survive
        // the setenv that follows.
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~PinnedTimeZone() {
        // A TZ that was unset is put back as unset, not as an empty string, since tzset treats the
        // two differently.
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

// Log puts files on disk for PlanLogs, while Facts only describes them: PlanLogGroup works from
// the description and never needs the file to exist.
class LogBudgetPlannerTest : public ::testing::Test {
protected:
    // A log of length bytes whose last write was at mtime.
    std::string Log(const std::string& name, std::int64_t length, Instant mtime) {
        const auto path = Folder / name;
        // Folder does not exist until a test writes into it.
        std::filesystem::create_directories(Folder);
        {
            // The stream closes at the end of this block, before utimensat. A later flush would
            // set the modification time to now and undo the pinned one.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << std::string(static_cast<std::size_t>(length), 'x');
        }
        // Ticks are 100 ns long and count from an earlier origin, so the epoch is subtracted
        // first. The rest splits into seconds and nanoseconds: 10,000,003 ticks after the epoch
        // become 1 s and 300 ns.
        const std::int64_t ticks = mtime.UtcTicks() - Instant::UnixEpochTicks;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ticks / 10'000'000);
        times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ticks % 10'000'000) * 100;
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path.string();
    }

    // PlanLogs takes the snapshot length and the reserve off MaxBytes, so both are added here and
    // logBudget is what remains. The same snapshot length must also be passed to PlanLogs:
    // Options(1, 5'000'000) with a snapshot of 5'000'000 leaves exactly one byte.
    static DiagnosticBundleCreateOptions Options(std::int64_t logBudget, std::int64_t snapshot = 0) {
        DiagnosticBundleCreateOptions options;
        options.DestinationZipPath = "unused.zip";
        options.MaxBytes = logBudget + snapshot + Reserve;
        return options;
    }

    static std::vector<std::string> Names(const std::vector<LogPlanEntry>& entries) {
        std::vector<std::string> names;
        for (const auto& entry : entries) names.push_back(entry.FileName);
        return names;
    }

    static LogFileFacts Facts(std::string name, std::int64_t length, Instant mtime) {
        // Braced initialisers are evaluated left to right, so the path is built from name before
        // name is moved from.
        return {"/logs/" + name, std::move(name), length, mtime};
    }

    // The order of these members matters: the zone is set first and restored last, and Folder is
    // derived from Root.
    PinnedTimeZone Zone{"Asia/Shanghai"};
    Norv::Testing::TempDir Root{"norv-logplan"};
    std::filesystem::path Folder = Root / "logs";
};

// A folder that is not there counts as one without logs, not as an error.
TEST_F(LogBudgetPlannerTest, AMissingFolderGivesAnEmptyPlanWithoutReasons) {
    const LogPlan plan = LogBudgetPlanner::PlanLogs((Root / "nothing-here").string(), Options(1'000'000), 0);
    EXPECT_TRUE(plan.AuditEntries.empty());
    EXPECT_TRUE(plan.AppEntries.empty());
    EXPECT_TRUE(plan.Reasons.empty());
    EXPECT_EQ(plan.KeptAppDays, 0);
    EXPECT_EQ(plan.KeptAuditDays, 0);
    EXPECT_FALSE(plan.Truncated);
}

// With 0 bytes for logs a single reason covers both groups and no day counts as kept. From 1 byte
// on, each group is judged by itself and gives its reasons file by file.
TEST_F(LogBudgetPlannerTest, TheDatabaseCopyAndTheReserveCanLeaveNoRoomForLogs) {
    const Instant day = Instant::FromUtc(2025, 3, 4, 2);
    Log("audit-20250304.log", 10, day);
    Log("app-20250304.log", 10, day);
    const std::int64_t snapshot = 5'000'000;

    const LogPlan none = LogBudgetPlanner::PlanLogs(Folder.string(), Options(0, snapshot), snapshot);
    EXPECT_TRUE(none.AuditEntries.empty());
    EXPECT_TRUE(none.AppEntries.empty());
    EXPECT_EQ(none.Reasons, std::vector<std::string>{"state.db alone exceeds budget; logs dropped"});
    EXPECT_TRUE(none.Truncated);
    EXPECT_EQ(none.KeptAuditDays, 0);

    // One byte more and the folder is planned as usual (an estimate of 67 does not fit; 1 byte
    // left is no budget for a slice).
    const LogPlan tight = LogBudgetPlanner::PlanLogs(Folder.string(), Options(1, snapshot), snapshot);
    EXPECT_EQ(tight.Reasons, (std::vector<std::string>{"audit: dropped audit-20250304.log (no budget left)",
                                                        "app: dropped app-20250304.log (no budget left)"}));
    // A day within the day limit counts as kept even when its only file was then dropped for lack
    // of budget.
    EXPECT_EQ(tight.KeptAuditDays, 1);
    EXPECT_EQ(tight.KeptAppDays, 1);
}

TEST_F(LogBudgetPlannerTest, FifteenDaysOfAuditLogsKeepTheFourteenNewestLocalDays) {
    // 17:00 UTC is 01:00 of the next day in UTC+8: the file of March 1 (UTC) is March 2 locally.
    for (int d = 1; d <= 15; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "audit-202503%02d.log", d);
        Log(name, 100, Instant::FromUtc(2025, 3, d, 17));
    }
    const LogPlan plan = LogBudgetPlanner::PlanLogs(Folder.string(), Options(10'000'000), 0);

    // The files fall on the local days March 2 to 16. Fourteen days counted back from the 16th
    // reach the 3rd, so just the file named 20250301 goes, and the reason gives its local day
    // rather than the date in its name.
    ASSERT_EQ(plan.AuditEntries.size(), 14U);
    EXPECT_EQ(plan.AuditEntries.front().FileName, "audit-20250315.log");
    EXPECT_EQ(plan.AuditEntries.back().FileName, "audit-20250302.log");
    // A slice of 0 means the whole file. Each file is estimated at 94 bytes, so all fourteen need
    // 1316 of the 10,000,000 and nothing has to be cut.
    for (const auto& entry : plan.AuditEntries) EXPECT_EQ(entry.SliceFromEnd, 0);
    EXPECT_EQ(plan.Reasons, std::vector<std::string>{"audit: dropped logs older than 14 days (2025-03-02 and earlier)"});
    EXPECT_EQ(plan.KeptAuditDays, 14);
    EXPECT_TRUE(plan.Truncated);
}

// With a limit of 0 the newest day found, March 4, becomes the cut-off in the reason, which covers
// March 3 as well. 10:00 UTC is 18:00 in the pinned zone, so local and UTC dates agree here.
TEST_F(LogBudgetPlannerTest, ADayLimitOfZeroPlansNothingAndNamesTheNewestDay) {
    Log("app-20250304.log", 100, Instant::FromUtc(2025, 3, 4, 10));
    Log("app-20250303.log", 100, Instant::FromUtc(2025, 3, 3, 10));
    DiagnosticBundleCreateOptions options = Options(10'000'000);
    options.MaxAppLogDays = 0;
    const LogPlan plan = LogBudgetPlanner::PlanLogs(Folder.string(), options, 0);
    EXPECT_TRUE(plan.AppEntries.empty());
    EXPECT_EQ(plan.Reasons, std::vector<std::string>{"app: dropped logs older than 0 days (2025-03-04 and earlier)"});
    EXPECT_EQ(plan.KeptAppDays, 0);
    EXPECT_TRUE(plan.Truncated);
}

TEST_F(LogBudgetPlannerTest, AuditLogsTakeTheBudgetFirst) {
    // The audit log is cut to the whole budget; the application logs get nothing: the newest is
    // dropped for want of budget and no other is looked at.
    Log("audit-20250304.log", 1'000'000, Instant::FromUtc(2025, 3, 4, 5));
    Log("app-20250304.log", 100, Instant::FromUtc(2025, 3, 4, 6));
    Log("app-20250303.log", 100, Instant::FromUtc(2025, 3, 3, 6));
    const LogPlan plan = LogBudgetPlanner::PlanLogs(Folder.string(), Options(30'000), 0);

    // 1,000,000 bytes are estimated at 300,064, far above 30,000, so the file is cut. The slice is
    // the budget divided by 0.3, here 100,000 bytes, and the reason gives it in whole units of
    // 1024: 97.66 becomes 97.
    ASSERT_EQ(plan.AuditEntries.size(), 1U);
    EXPECT_EQ(plan.AuditEntries[0].SliceFromEnd, 100'000);
    EXPECT_TRUE(plan.AppEntries.empty());
    EXPECT_EQ(plan.Reasons, (std::vector<std::string>{"audit: kept last 97 KB of audit-20250304.log",
                                                       "app: dropped app-20250304.log (no budget left)"}));
    EXPECT_EQ(plan.KeptAuditDays, 1);
    // The application group ends at its first file because 0 bytes are left, so March 3 is never
    // reached and just one day is counted.
    EXPECT_EQ(plan.KeptAppDays, 1);
}

TEST_F(LogBudgetPlannerTest, NamesMatchIgnoringCaseAndOtherFilesAreNeverPlanned) {
    const Instant t = Instant::FromUtc(2025, 3, 4, 5);
    Log("APP-20250304.LOG", 10, t);
    Log("Audit-20250304.Log", 10, t + TimeSpan::FromSeconds(1));
    // The next three names fail on the prefix, the extension and the text after .log, in that
    // order.
    Log("crash-20250304.log", 10, t);
    Log("app-20250304.txt", 10, t);
    Log("app-20250304.log.1", 10, t);
    // A directory with a fitting name has to be passed over as well.
    std::filesystem::create_directories(Folder / "app-sub.log");
    const LogPlan plan = LogBudgetPlanner::PlanLogs(Folder.string(), Options(1'000'000), 0);
    EXPECT_EQ(Names(plan.AppEntries), std::vector<std::string>{"APP-20250304.LOG"});
    EXPECT_EQ(Names(plan.AuditEntries), std::vector<std::string>{"Audit-20250304.Log"});
    // Files with other names are left out silently: they add no reason and do not mark the plan as
    // truncated.
    EXPECT_TRUE(plan.Reasons.empty());
    EXPECT_FALSE(plan.Truncated);
}

TEST_F(LogBudgetPlannerTest, FilesGroupByLocalDayAndGoNewestFirst) {
    // 16:30 UTC on March 3 and 01:00 UTC on March 4 are both March 4 in UTC+8; 15:00 UTC on
    // March 3 is still March 3 there.
    Log("app-b.log", 10, Instant::FromUtc(2025, 3, 3, 16, 30));
    Log("app-a.log", 10, Instant::FromUtc(2025, 3, 4, 1));
    Log("app-c.log", 10, Instant::FromUtc(2025, 3, 3, 15));
    DiagnosticBundleCreateOptions options = Options(1'000'000);
    // A limit of one day tells the groupings apart: by UTC date app-b.log would belong to March 3
    // and be dropped together with app-c.log.
    options.MaxAppLogDays = 1;
    const LogPlan plan = LogBudgetPlanner::PlanLogs(Folder.string(), options, 0);
    EXPECT_EQ(Names(plan.AppEntries), (std::vector<std::string>{"app-a.log", "app-b.log"}));
    EXPECT_EQ(plan.Reasons, std::vector<std::string>{"app: dropped logs older than 1 days (2025-03-03 and earlier)"});
}

// One file that does not fit whole, with the budget all left: what becomes of it.
TEST_F(LogBudgetPlannerTest, AFileThatDoesNotFitIsCutToItsTailOnlyWhenTheSliceIsUseful) {
    struct Case {
        std::int64_t Budget;
        std::int64_t Length;
        std::int64_t Slice;  // 0: dropped
        std::string Reason;
    };
    // A file whose estimate is too large is cut to budget * 10 / 3 bytes, rounded down, if more
    // than 1024 bytes are left, the slice reaches 4096 and it is shorter than the file. So 1228
    // gives 4093 and is refused, while 1229 gives 4096 and is kept. The file of 9800 bytes is
    // estimated at 3004, which just misses 3000.
    const std::vector<Case> cases{
        {1024, 100'000, 0, "app: dropped f.log (no budget left)"},
        {1025, 100'000, 0, "app: dropped f.log (over budget)"},        // slice 3416
        {1228, 100'000, 0, "app: dropped f.log (over budget)"},        // slice 4093
        {1229, 100'000, 4096, "app: kept last 4 KB of f.log"},
        {2800, 9500, 9333, "app: kept last 9 KB of f.log"},
        {3000, 9800, 0, "app: dropped f.log (over budget)"},           // slice 10000 is not below the length
        {63, 0, 0, "app: dropped f.log (no budget left)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.Budget) + ", length " + std::to_string(c.Length));
        const LogGroupPlan plan = LogBudgetPlanner::PlanLogGroup(
            {Facts("f.log", c.Length, Instant::FromUtc(2025, 3, 4, 5))}, 2, c.Budget, "app");
        EXPECT_EQ(plan.Reasons, std::vector<std::string>{c.Reason});
        EXPECT_TRUE(plan.Truncated);
        EXPECT_EQ(plan.DaysKept, 1);
        if (c.Slice == 0) {
            EXPECT_TRUE(plan.Entries.empty());
        } else {
            ASSERT_EQ(plan.Entries.size(), 1U);
            EXPECT_EQ(plan.Entries[0].SliceFromEnd, c.Slice);
            // A cut file is charged the entire budget, not the estimate of its slice, so nothing
            // is left for the files after it.
            EXPECT_EQ(plan.EstimatedBytesUsed, c.Budget);
        }
    }
}

TEST_F(LogBudgetPlannerTest, EstimatesAreThreeTenthsOfTheLengthPlusSixtyFour) {
    EXPECT_EQ(LogBudgetPlanner::Estimate(0), 64);
    EXPECT_EQ(LogBudgetPlanner::Estimate(9), 66);  // 2.7 toward zero
    EXPECT_EQ(LogBudgetPlanner::Estimate(1000), 364);

    // An empty file fits while exactly 64 bytes remain.
    const LogGroupPlan plan =
        LogBudgetPlanner::PlanLogGroup({Facts("empty.log", 0, Instant::FromUtc(2025, 3, 4, 5))}, 2, 64, "app");
    ASSERT_EQ(plan.Entries.size(), 1U);
    EXPECT_EQ(plan.Entries[0].SliceFromEnd, 0);
    EXPECT_TRUE(plan.Reasons.empty());
    EXPECT_FALSE(plan.Truncated);
}

// big.log is newer and comes first: its estimate is 30,064 and its slice of 4000 is below 4096, so
// it is dropped and costs nothing. small.log then takes 364 of the 1200. A file dropped as over
// budget lets the group go on, whereas one dropped with no budget left ends it.
TEST_F(LogBudgetPlannerTest, AfterALargeFileIsDroppedASmallerOneOfTheSameDayStillFits) {
    const Instant day = Instant::FromUtc(2025, 3, 4, 5);
    const LogGroupPlan plan = LogBudgetPlanner::PlanLogGroup(
        {Facts("big.log", 100'000, day + TimeSpan::FromHours(2)), Facts("small.log", 1000, day)}, 2, 1200, "audit");
    EXPECT_EQ(Names(plan.Entries), std::vector<std::string>{"small.log"});
    EXPECT_EQ(plan.Reasons, std::vector<std::string>{"audit: dropped big.log (over budget)"});
    EXPECT_EQ(plan.EstimatedBytesUsed, 364);
    EXPECT_TRUE(plan.Truncated);
}

// new.log is estimated at 2914 against 2800 and is cut to 9333 bytes. The other two would need
// just 67 each, yet get neither an entry nor a reason, and DaysKept stays at 1 despite a limit of
// 5.
TEST_F(LogBudgetPlannerTest, OnceAFileIsCutNothingOlderIsPlanned) {
    const Instant day = Instant::FromUtc(2025, 3, 4, 5);
    const LogGroupPlan plan = LogBudgetPlanner::PlanLogGroup({Facts("new.log", 9500, day + TimeSpan::FromHours(1)),
                                                              Facts("same-day.log", 10, day),
                                                              Facts("older.log", 10, day - TimeSpan::FromDays(1))},
                                                             5, 2800, "audit");
    ASSERT_EQ(Names(plan.Entries), std::vector<std::string>{"new.log"});
    EXPECT_EQ(plan.Reasons, std::vector<std::string>{"audit: kept last 9 KB of new.log"});
    EXPECT_EQ(plan.DaysKept, 1);
}

} // namespace
