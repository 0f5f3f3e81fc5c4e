/*
 * Tests the log writer from the text of one line to the file on disk: format, choice of day file,
 * scrubbing, the bounded queue, disposal and recovery when the folder or file name fails. Entries
 * go in two ways: TryWrite puts them in the queue, while WriteDirect goes past it and has written,
 * or given up, when it returns. Tests that queue entries and then read files call Dispose in
 * between, because only then is the queue known to be written out. Tests that capture a console
 * stream use WriteDirect inside the capture, so the output cannot come too late.
 */
#include "LoggingTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryPiiScrubber.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace Norv::Vorerev::App::Services::Logging;
using namespace Norv::Vorerev::App::Services::Logging::Testing;
using Norv::Base::Instant;
using Norv::Base::LogLevel;
using Norv::Base::TimeSpan;

const Instant At = Instant::FromUtc(2025, 3, 14, 8, 9, 10);

// Sets only the folder, so the file pattern stays app-{0}.log and entries stamped At are looked
// for in app-20250314.log.
RollingFileLoggerOptions OptionsIn(const std::filesystem::path& folder) {
    RollingFileLoggerOptions options;
    options.Directory = folder.string();
    return options;
}

struct LineCase {
    const char* Name;
    RollingFileLogEntry Entry;
    std::string Expected;
};

// Takes the entry by value, so each change works on a copy and the shared base stays the same for
// the next case.
RollingFileLogEntry With(RollingFileLogEntry entry, auto change) {
    change(entry);
    return entry;
}

TEST(RollingFileWriterTests, FormatsEachFieldOfTheLine) {
    // The 999 milliseconds show that the fraction is cut and not rounded: 08:09:10.999 is written
    // as 08:09:10, not 08:09:11.
    const auto base = MakeEntry(At + TimeSpan::FromMilliseconds(999), "Started.", LogLevel::Information, "Norv.Host");
    // One exception inside another, to check that the text follows the chain: outer first, then
    // the inner one after "--->".
    const auto failure = std::make_exception_ptr(
        Norv::Base::InvalidOperationException("outer", std::make_exception_ptr(Norv::Base::IOException("inner"))));
    // Level tags take five characters, with INFO, WARN, CRIT and NONE filled up by a blank, so the
    // category starts in the same column on each line.
    const std::vector<LineCase> cases = {
        {"info tag, no event, no fraction of a second", base, "2025-03-14 08:09:10Z INFO  Norv.Host Started.\r\n"},
        {"trace tag", With(base, [](auto& e) { e.Level = LogLevel::Trace; }), "2025-03-14 08:09:10Z TRACE Norv.Host Started.\r\n"},
        {"debug tag", With(base, [](auto& e) { e.Level = LogLevel::Debug; }), "2025-03-14 08:09:10Z DEBUG Norv.Host Started.\r\n"},
        {"warning tag", With(base, [](auto& e) { e.Level = LogLevel::Warning; }), "2025-03-14 08:09:10Z WARN  Norv.Host Started.\r\n"},
        {"error tag", With(base, [](auto& e) { e.Level = LogLevel::Error; }), "2025-03-14 08:09:10Z ERROR Norv.Host Started.\r\n"},
        {"critical tag", With(base, [](auto& e) { e.Level = LogLevel::Critical; }), "2025-03-14 08:09:10Z CRIT  Norv.Host Started.\r\n"},
        {"none tag", With(base, [](auto& e) { e.Level = LogLevel::None; }), "2025-03-14 08:09:10Z NONE  Norv.Host Started.\r\n"},
        {"event number only", With(base, [](auto& e) { e.EventId = {42, ""}; }),
         "2025-03-14 08:09:10Z INFO  Norv.Host(42) Started.\r\n"},
        {"negative event number", With(base, [](auto& e) { e.EventId = {-7, ""}; }),
         "2025-03-14 08:09:10Z INFO  Norv.Host(-7) Started.\r\n"},
        {"event name wins over its number", With(base, [](auto& e) { e.EventId = {1001, "LogAccountAdded"}; }),
         "2025-03-14 08:09:10Z INFO  Norv.Host(LogAccountAdded) Started.\r\n"},
        {"event name with number 0", With(base, [](auto& e) { e.EventId = {0, "LoadConfiguration"}; }),
         "2025-03-14 08:09:10Z INFO  Norv.Host(LoadConfiguration) Started.\r\n"},
        {"scopes follow the event", With(base, [](auto& e) { e.EventId = {3, ""}; e.Scope = "B, A"; }),
         "2025-03-14 08:09:10Z INFO  Norv.Host(3) {B, A} Started.\r\n"},
        {"an empty scope text adds nothing", With(base, [](auto& e) { e.Scope = ""; }),
         "2025-03-14 08:09:10Z INFO  Norv.Host Started.\r\n"},
        {"message keeps its own line breaks", With(base, [](auto& e) { e.Message = "one\r\ntwo"; }),
         "2025-03-14 08:09:10Z INFO  Norv.Host one\r\ntwo\r\n"},
        {"empty message with exception text on the next line",
         With(base, [&](auto& e) { e.Message = ""; e.Exception = failure; }),
         "2025-03-14 08:09:10Z INFO  Norv.Host \r\n"
         "Norv::Base::InvalidOperationException: outer ---> Norv::Base::IOException: inner\r\n"},
        {"time at another offset is written in UTC",
         With(base, [](auto& e) { e.Timestamp = Instant::FromUtc(2025, 3, 14, 23, 59, 59).ToOffset(TimeSpan::FromHours(8)); }),
         "2025-03-14 23:59:59Z INFO  Norv.Host Started.\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RollingFileWriter::Format(c.Entry), c.Expected) << c.Name;
    }
}

TEST(RollingFileWriterTests, FilesEachEntryByItsOwnUtcDayWithThePattern) {
    LoggingSandbox sandbox;
    auto options = OptionsIn(sandbox.Folder("logs"));
    options.FilePattern = "trace-{0}.txt";
    {
        RollingFileWriter writer(options);
        // Logged just before midnight, written after it: still the earlier day.
        writer.TryWrite(MakeEntry(Instant::FromUtc(2025, 3, 14, 23, 59, 59), "late"));
        // Opens the file of the 15th between two entries of the 14th. The next entry has to go
        // back to the earlier file and be added after "late", not replace it.
        writer.TryWrite(MakeEntry(Instant::FromUtc(2025, 3, 15, 0, 0, 1), "early"));
        // 01:00 at +02:00 is still 14 March in UTC.
        writer.TryWrite(MakeEntry(Instant::FromUtc(2025, 3, 14, 23, 0, 0).ToOffset(TimeSpan::FromHours(2)), "offset"));
        writer.Dispose();
    }
    EXPECT_EQ(ReadLines(sandbox.Folder("logs") / "trace-20250314.txt"),
              (std::vector<std::string>{"2025-03-14 23:59:59Z INFO  Norv.Test late",
                                        "2025-03-14 23:00:00Z INFO  Norv.Test offset"}));
    EXPECT_EQ(ReadLines(sandbox.Folder("logs") / "trace-20250315.txt"),
              (std::vector<std::string>{"2025-03-15 00:00:01Z INFO  Norv.Test early"}));
    // Folder and file are open to their owner alone, whatever the process's usual file mode would
    // give.
    EXPECT_EQ(PermissionsOf(sandbox.Folder("logs")), 0700u);
    EXPECT_EQ(PermissionsOf(sandbox.Folder("logs") / "trace-20250314.txt"), 0600u);
}

TEST(RollingFileWriterTests, LogLinesAreScrubbedBeforeTheyAreWritten) {
    const std::string home = Norv::Vorerev::App::Services::Diagnostics::SentryPiiScrubber::HomeDirectory();
    // An empty home or a bare "/" leaves no path that the home cases could look for.
    if (home.size() < 2) {
        GTEST_SKIP() << "no home directory to scrub";
    }
    struct ScrubbedLine {
        const char* Name;
        std::string Message;
        std::string Expected;
    };
    // Each message holds no line break and so gives exactly one line, which lets the check below
    // pair lines with cases by index. In the record case the redaction runs past the code and
    // takes the closing brace with it.
    const std::vector<ScrubbedLine> cases = {
        {"pairing code in a poll address", "GET /v1/device-login/status?pairingCode=ABCD-EF23 -> 200",
         "GET /v1/device-login/status?pairingCode=[Redacted] -> 200"},
        {"pairing code in the approval address", "approve at http://127.0.0.1:3000/device/approve?code=WXYZ-2345",
         "approve at http://127.0.0.1:3000/device/approve?code=[Redacted]"},
        {"pairing code in a record", "DeviceLoginContext { PairingCode = ABCD-EF23 }", "DeviceLoginContext { PairingCode = [Redacted]"},
        {"pairing code in a sentence", "Pairing code: ABCD-EF23", "Pairing code: [Redacted]"},
        {"the own home becomes ~", "Opened " + home + "/.local/share/Norv/vorerev/state.db",
         "Opened ~/.local/share/Norv/vorerev/state.db"},
        {"another user's home keeps no name", "copied from /home/bob/x", "copied from /home/[redacted]/x"},
        {"a bearer token", "Authorization failed for Bearer abc.def-123", "Authorization failed for Bearer [redacted-token]"},
        {"a plain line is untouched", "Started 2 instances.", "Started 2 instances."},
    };
    LoggingSandbox sandbox;
    {
        RollingFileWriter writer(OptionsIn(sandbox.Folder("logs")));
        for (const auto& c : cases) {
            writer.TryWrite(MakeEntry(At, c.Message));
        }
        // Empties the queue before the second writer opens the same file; otherwise its lines
        // could land between these and break the order by index.
        writer.Dispose();
    }
    {
        // The path past the queue, and an exception's text, are scrubbed as well.
        RollingFileWriter writer(OptionsIn(sandbox.Folder("logs")));
        auto last = MakeEntry(At, "Refresh failed.");
        last.Exception = std::make_exception_ptr(Norv::Base::IOException("cannot write " + home + "/cfg; token=s3cr3t"));
        writer.WriteDirect(last);
    }
    const auto lines = ReadLines(sandbox.Folder("logs") / "app-20250314.log");
    // Eight queued messages give eight lines, and the direct entry adds two: its message at index
    // 8 and its exception at index 9. This is an ASSERT because the checks below index into the
    // list.
    ASSERT_EQ(lines.size(), cases.size() + 2);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i], "2025-03-14 08:09:10Z INFO  Norv.Test " + cases[i].Expected) << cases[i].Name;
    }
    EXPECT_EQ(lines[cases.size() + 1], "Norv::Base::IOException: cannot write ~/cfg; token=[Redacted]");
    // Searches the whole file, so a home path left in any line is found, not only in the lines
    // compared above.
    EXPECT_EQ(ReadText(sandbox.Folder("logs") / "app-20250314.log").find(home + "/"), std::string::npos);
}

// Requests of 10, 0 and -5 are raised to 64, and 64 itself is kept, so the same numbers hold for
// each round.
TEST(RollingFileWriterTests, QueueHasAFloorOf64AndDropsTheOldestWhileTheWriterIsHeld) {
    for (const int requested : {10, 0, -5, 64}) {
        LoggingSandbox sandbox;
        auto options = OptionsIn(sandbox.Folder("logs"));
        options.QueueCapacity = requested;
        RollingFileWriter writer(options);
        EXPECT_EQ(writer.QueueCapacity(), 64u) << requested;
        {
            // While the hold lasts nothing leaves the queue, so the count of dropped entries is
            // exact. Without it, entries could be written during the loop and fewer would be
            // dropped.
            auto hold = writer.HoldForTesting();
            for (int i = 0; i < 100; ++i) {
                // True means that the new entry was taken, even when an older one had to make room
                // for it.
                EXPECT_TRUE(writer.TryWrite(MakeEntry(At, "entry " + std::to_string(i))));
            }
            // 100 entries into 64 places drop the 36 oldest, numbers 0 to 35, so the file runs
            // from entry 36 to entry 99.
            EXPECT_EQ(writer.DroppedCount(), 36u);
        }
        writer.Dispose();
        const auto lines = ReadLines(sandbox.Folder("logs") / "app-20250314.log");
        ASSERT_EQ(lines.size(), 64u) << requested;
        EXPECT_EQ(lines.front(), "2025-03-14 08:09:10Z INFO  Norv.Test entry 36");
        EXPECT_EQ(lines.back(), "2025-03-14 08:09:10Z INFO  Norv.Test entry 99");
    }
    RollingFileLoggerOptions larger;
    larger.Directory = "/nonexistent-unused";
    // Above the floor the requested size is used as it is. Nothing is written here, so the folder
    // is not needed.
    larger.QueueCapacity = 2000;
    RollingFileWriter writer(larger);
    EXPECT_EQ(writer.QueueCapacity(), 2000u);
}

TEST(RollingFileWriterTests, DisposeWritesWhatIsQueuedAndNothingAfter) {
    LoggingSandbox sandbox;
    RollingFileWriter writer(OptionsIn(sandbox.Folder("logs")));
    {
        // Keeps both entries in the queue until Dispose is called, so that the lines in the file
        // prove Dispose wrote them.
        auto hold = writer.HoldForTesting();
        writer.TryWrite(MakeEntry(At, "queued 1"));
        writer.TryWrite(MakeEntry(At, "queued 2"));
        // Disposal releases the hold itself; the lease ends after it.
        writer.Dispose();
    }
    // After disposal an entry is refused with false, not queued and forgotten. The second Dispose
    // must neither fail nor write anything again.
    EXPECT_FALSE(writer.TryWrite(MakeEntry(At, "too late")));
    writer.Dispose();
    EXPECT_EQ(ReadLines(sandbox.Folder("logs") / "app-20250314.log"),
              (std::vector<std::string>{"2025-03-14 08:09:10Z INFO  Norv.Test queued 1",
                                        "2025-03-14 08:09:10Z INFO  Norv.Test queued 2"}));
}

TEST(RollingFileWriterTests, RecreatesAVanishedFolderAndTriesOnceMore) {
    LoggingSandbox sandbox;
    const auto folder = sandbox.Folder("logs");
    RollingFileWriter writer(OptionsIn(folder));
    writer.WriteDirect(MakeEntry(At, "before"));
    // Takes the file with "before" along, so only "after" can be in the file that the retry
    // creates.
    std::filesystem::remove_all(folder);
    // Same day: the folder is not created again by the day change, only by the retry.
    writer.WriteDirect(MakeEntry(At + TimeSpan::FromSeconds(1), "after"));
    EXPECT_EQ(ReadLines(folder / "app-20250314.log"),
              (std::vector<std::string>{"2025-03-14 08:09:11Z INFO  Norv.Test after"}));
    // The folder made by the retry must get the same owner-only mode as one made at the first
    // write.
    EXPECT_EQ(PermissionsOf(folder), 0700u);
}

TEST(RollingFileWriterTests, AnEntryWhosePathCannotBeBuiltIsLostAloneAndReportedOnce) {
    LoggingSandbox sandbox;
    // A file where the folder should be: the folder cannot be created.
    const auto blocker = sandbox.Folder("blocker");
    std::ofstream(blocker) << "x";
    const auto folder = blocker / "logs";
    RollingFileWriter writer(OptionsIn(folder));

    testing::internal::CaptureStderr();
    // Both entries fail for the same reason, but only the first is reported, so a lasting fault
    // does not fill standard error. Neither call throws to its caller.
    writer.WriteDirect(MakeEntry(At, "lost 1"));
    writer.WriteDirect(MakeEntry(At, "lost 2"));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("The application log lost an entry"), std::string::npos) << reported;
    EXPECT_NE(reported.find("Norv::Base::IOException"), std::string::npos) << reported;
    // Starts looking one character past the first match, so finding nothing means the report was
    // printed just once.
    EXPECT_EQ(reported.find("lost an entry", reported.find("lost an entry") + 1), std::string::npos) << reported;

    // With the blocking file gone the same writer must recover: it creates the missing folders for
    // the next entry and writes it.
    std::filesystem::remove(blocker);
    writer.TryWrite(MakeEntry(At, "written"));
    writer.Dispose();
    EXPECT_EQ(ReadLines(folder / "app-20250314.log"),
              (std::vector<std::string>{"2025-03-14 08:09:10Z INFO  Norv.Test written"}));
}

TEST(RollingFileWriterTests, AnInvalidFilePatternLosesEntriesButNotTheWriter) {
    LoggingSandbox sandbox;
    auto options = OptionsIn(sandbox.Folder("logs"));
    // The day is the only value given to the pattern, as {0}, so {1} has nothing to refer to and
    // building the file name throws.
    options.FilePattern = "app-{1}.log";
    RollingFileWriter writer(options);
    testing::internal::CaptureStderr();
    writer.WriteDirect(MakeEntry(At, "lost"));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("FormatException"), std::string::npos) << reported;
    // Accepted only means queued: this entry meets the same bad pattern when it is written and is
    // lost as well.
    EXPECT_TRUE(writer.TryWrite(MakeEntry(At, "still accepted")));
    writer.Dispose();
    // is_empty throws for a path that does not exist, so this also shows that the folder was
    // created before the file name failed.
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.Folder("logs")));
}

TEST(RollingFileWriterTests, MirrorsLinesToStandardOutputWhenAsked) {
    LoggingSandbox sandbox;
    auto options = OptionsIn(sandbox.Folder("logs"));
    options.MirrorToConsole = true;
    RollingFileWriter writer(options);
    // The capture has to be running before the write, as the line is printed during WriteDirect.
    // The copy has the same text and the same \r\n as the line in the file.
    testing::internal::CaptureStdout();
    writer.WriteDirect(MakeEntry(At, "mirrored"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2025-03-14 08:09:10Z INFO  Norv.Test mirrored\r\n");
}

} // namespace
