/*
 * Checks the audit trail from formatting to file: an event becomes one tab-separated line, waits
 * in a bounded queue and is appended to the file of its UTC day. Tests that need a full or waiting
 * queue take a hold that keeps it from draining, and the file contents are read after Dispose,
 * which writes out what is queued. The last two tests make the file or its folder impossible to
 * create and check that the failure is reported without an exception reaching the recorder.
 */
#include "LoggingTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/Services/Logging/AuditLog.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Norv::Vorerev::App::Services::Logging;
using namespace Norv::Vorerev::App::Services::Logging::Testing;
using Norv::Base::Instant;

// Its UTC day gives the name audit-20250314.log that the tests below expect.
const Instant At = Instant::FromUtc(2025, 3, 14, 8, 9, 10);

TEST(AuditLogTests, FormatsTheTabSeparatedLine) {
    struct Case {
        const char* Name;
        AuditEvent Event;
        std::string Expected;
    };
    // Each carriage return, line feed and tab is replaced by one blank, so a CR LF pair leaves
    // two: "one\r\ntwo" becomes "one  two". This keeps an event on one line and its fields apart,
    // whatever text it carries. In the last case the local time at +3 hours is already 02:59:59 on
    // the 15th, but the line shows the 14th in UTC.
    const Case cases[] = {
        {"properties in insertion order", {At, "account.added", "id=7", {{"b", "2"}, {"a", "1"}}},
         "2025-03-14 08:09:10Z\taccount.added\tid=7\tb=2 a=1\r\n"},
        {"no properties: no fourth field, no trailing tab", {At, "strategy.stopped", "reason=explicit", {}},
         "2025-03-14 08:09:10Z\tstrategy.stopped\treason=explicit\r\n"},
        {"a value that is none", {At, "account.removed", "id=7", {{"server", std::nullopt}}},
         "2025-03-14 08:09:10Z\taccount.removed\tid=7\tserver=null\r\n"},
        {"empty detail keeps its field", {At, "ui.force_open_requested", "", {}},
         "2025-03-14 08:09:10Z\tui.force_open_requested\t\r\n"},
        {"detail breaks and tabs become blanks", {At, "x", "one\r\ntwo\tthree\nfour", {}},
         "2025-03-14 08:09:10Z\tx\tone  two three four\r\n"},
        {"action, keys and values are cleaned alike",
         {At, "account\r\n.added", "d", {{"ser\tver", "evil\r\n2025-03-14 08:09:10Z\tforged"}, {"login", "7\t8"}}},
         "2025-03-14 08:09:10Z\taccount  .added\td\tser ver=evil  2025-03-14 08:09:10Z forged login=7 8\r\n"},
        {"a time at another offset is written in UTC",
         {Instant::FromUtc(2025, 3, 14, 23, 59, 59).ToOffset(Norv::Base::TimeSpan::FromHours(3)), "a", "b", {}},
         "2025-03-14 23:59:59Z\ta\tb\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AuditLog::Format(c.Event), c.Expected) << c.Name;
    }
}

TEST(AuditLogTests, FilesEventsByTheirUtcDayInItsOwnFolder) {
    LoggingSandbox sandbox;
    const auto folder = sandbox.Folder("audit");
    // The clock stands on the 15th while the first event carries a time on the 14th. Two files
    // must result, as the event's own time picks the file and the clock only stamps events
    // recorded without one.
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2025, 3, 15, 0, 0, 1));
    {
        AuditLog audit(folder.string(), AuditLog::DefaultCapacity, clock);
        audit.Record(AuditEvent{Instant::FromUtc(2025, 3, 14, 23, 59, 59), "account.added", "id=7", {{"a", "1"}, {"b", "2"}}});
        audit.Record("account.ui_disconnected", "id=7");  // stamped by the clock
        audit.Dispose();
    }
    EXPECT_EQ(ReadText(folder / "audit-20250314.log"), "2025-03-14 23:59:59Z\taccount.added\tid=7\ta=1 b=2\r\n");
    EXPECT_EQ(ReadText(folder / "audit-20250315.log"), "2025-03-15 00:00:01Z\taccount.ui_disconnected\tid=7\r\n");
    // Folder and file are open to their owner alone.
    EXPECT_EQ(PermissionsOf(folder), 0700u);
    EXPECT_EQ(PermissionsOf(folder / "audit-20250314.log"), 0600u);
}

TEST(AuditLogTests, AFullQueueRefusesTheNewestEvent) {
    LoggingSandbox sandbox;
    const auto folder = sandbox.Folder("audit");
    AuditLog audit(folder.string());
    EXPECT_EQ(audit.QueueCapacity(), 1024u);
    {
        // While this is held nothing leaves the queue, so 1025 events meet 1024 places. The first
        // 1024 keep theirs and number 1025 is dropped; without the hold the writer could make room
        // in between.
        auto hold = audit.HoldForTesting();
        for (int i = 1; i <= 1025; ++i) {
            audit.Record(AuditEvent{At, "e", std::to_string(i), {}});
        }
    }
    audit.Dispose();
    const auto lines = ReadLines(folder / "audit-20250314.log");
    ASSERT_EQ(lines.size(), 1024u);
    EXPECT_EQ(lines.front(), "2025-03-14 08:09:10Z\te\t1");
    EXPECT_EQ(lines.back(), "2025-03-14 08:09:10Z\te\t1024");
}

TEST(AuditLogTests, CapacityHasAFloorOf64) {
    LoggingSandbox sandbox;
    // Requests below 64, zero and negative ones included, are raised to 64; 100 is above the floor
    // and stays.
    for (const auto& [requested, effective] : {std::pair{10, 64u}, {0, 64u}, {-3, 64u}, {100, 100u}}) {
        AuditLog audit(sandbox.Folder("audit").string(), requested);
        EXPECT_EQ(audit.QueueCapacity(), effective) << requested;
    }
}

TEST(AuditLogTests, ABlankDirectoryIsRefused) {
    for (const char* blank : {"", "  ", "\t\n"}) {
        try {
            AuditLog audit(blank);
            ADD_FAILURE() << "accepted '" << blank << "'";
        } catch (const Norv::Base::ArgumentException& error) {
            EXPECT_EQ(error.ParamName(), "directory");
        }
    }
}

TEST(AuditLogTests, DisposeWritesWhatIsQueuedAndDropsLaterEvents) {
    LoggingSandbox sandbox;
    const auto folder = sandbox.Folder("audit");
    AuditLog audit(folder.string());
    {
        auto hold = audit.HoldForTesting();
        audit.Record(AuditEvent{At, "strategy.detached", "reason=session_teardown", {}});
        // Called with the hold still in scope: the event that is waiting must reach the file all
        // the same.
        audit.Dispose();
    }
    // Recording after Dispose neither throws nor adds a line.
    audit.Record(AuditEvent{At, "too.late", "", {}});
    EXPECT_EQ(ReadLines(folder / "audit-20250314.log"),
              (std::vector<std::string>{"2025-03-14 08:09:10Z\tstrategy.detached\treason=session_teardown"}));
}

TEST(AuditLogTests, AFailedAppendIsACrashLineAndTheNextEventIsStillWritten) {
    LoggingSandbox sandbox;
    // The crash line is stamped by this clock, not by the time of the event. Without it neither
    // the exact text nor the file name app-20250314.log could be compared.
    CrashLogger::SetTimeProvider(std::make_shared<Norv::Base::ManualTimeProvider>(At));
    const auto folder = sandbox.Folder("audit");
    // A folder where the day's file should be: the append fails.
    std::filesystem::create_directories(folder / "audit-20250314.log");
    AuditLog audit(folder.string());
    testing::internal::CaptureStderr();
    audit.Record(AuditEvent{At, "account.added", "id=1", {}});
    // Falls on another day and so goes to another file, which shows that the writer carries on
    // after the failed append.
    audit.Record(AuditEvent{Instant::FromUtc(2025, 3, 15), "account.added", "id=2", {}});
    audit.Dispose();
    const std::string path = (folder / "audit-20250314.log").string();
    const std::string crash = "[2025-03-14 08:09:10Z] AuditLog.WriteFailure: Norv::Base::InvalidOperationException\r\n"
                              "Norv::Base::InvalidOperationException: Failed writing audit entry to '" +
                              path + "'.\r\n";
    // Standard error gets one more line feed than the file, which holds the bare text.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), crash + "\n");
    EXPECT_EQ(ReadText(sandbox.DefaultLogs() / "app-20250314.log"), crash);
    EXPECT_EQ(ReadText(folder / "audit-20250315.log"), "2025-03-15 00:00:00Z\taccount.added\tid=2\r\n");
}

TEST(AuditLogTests, AFolderThatCannotBeCreatedLosesTheEventAloneAndIsReportedOnce) {
    LoggingSandbox sandbox;
    const auto blocker = sandbox.Folder("blocker");
    // Opening a file does not create missing parent folders, so the root has to exist before the
    // blocker is written.
    std::filesystem::create_directories(sandbox.Root());
    { std::ofstream(blocker) << "x"; }
    // The path leads through a regular file, so this folder cannot be created.
    AuditLog audit((blocker / "audit").string());
    testing::internal::CaptureStderr();
    {
        auto hold = audit.HoldForTesting();
        audit.Record(AuditEvent{At, "a", "1", {}});
        audit.Record(AuditEvent{At, "a", "2", {}});
    }
    audit.Dispose();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("The audit log lost an entry"), std::string::npos) << reported;
    // Searches again from one character past the first match: two events are lost, but only one
    // report may appear.
    EXPECT_EQ(reported.find("lost an entry", reported.find("lost an entry") + 1), std::string::npos) << reported;
}

} // namespace
