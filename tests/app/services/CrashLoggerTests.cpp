/*
 * Checks the two routes a crash report can take. With a CrashLogSink in place, Write hands the
 * report to the rolling file writer; without one, or when that writer is shut down, the text goes
 * to standard error and to a day file in the default folder, which is also where WriteDirect goes.
 * A sandbox and a manual clock make folders, names and timestamps predictable. The sink registers
 * its writer with CrashLogger globally, so its lifetime decides which route is used.
 */
#include "LoggingTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Norv::Vorerev::App::Services::Logging;
using namespace Norv::Vorerev::App::Services::Logging::Testing;
using Norv::Base::Instant;
using Norv::Base::LogLevel;

const Instant At = Instant::FromUtc(2025, 3, 14, 8, 9, 10);

// An exception with an inner one, so the expected text below also covers how the chain is written:
// the outer first, then "--->" and the inner.
std::exception_ptr ConfigFailure() {
    return std::make_exception_ptr(
        Norv::Base::InvalidOperationException("bad json", std::make_exception_ptr(Norv::Base::FormatException("line 3"))));
}

const std::string ExpectedCrashText =
    "[2025-03-14 08:09:10Z] LoadConfiguration: Norv::Base::InvalidOperationException\r\n"
    "Norv::Base::InvalidOperationException: bad json ---> Norv::Base::FormatException: line 3\r\n";

TEST(CrashLoggerTests, WithoutASinkWritesStandardErrorAndTheDefaultDayFile) {
    LoggingSandbox sandbox;
    CrashLogger::SetTimeProvider(std::make_shared<Norv::Base::ManualTimeProvider>(At));
    EXPECT_EQ(CrashLogger::BuildMessage("LoadConfiguration", ConfigFailure()), ExpectedCrashText);

    testing::internal::CaptureStderr();
    CrashLogger::Write(CrashLogger::LoadConfigurationFailure, ConfigFailure());
    // The console copy ends with an extra line feed, while the file holds exactly the built
    // message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ExpectedCrashText + "\n");
    EXPECT_EQ(ReadText(sandbox.DefaultLogs() / "app-20250314.log"), ExpectedCrashText);
    EXPECT_EQ(PermissionsOf(sandbox.DefaultLogs()), 0700u);
    EXPECT_EQ(PermissionsOf(sandbox.DefaultLogs() / "app-20250314.log"), 0600u);
}

TEST(CrashLoggerTests, TheFallbackFileIsNamedByTheGregorianUtcDay) {
    LoggingSandbox sandbox;
    // 01:30 on the 15th at +08:00 is still the 14th in UTC.
    CrashLogger::SetTimeProvider(std::make_shared<Norv::Base::ManualTimeProvider>(
        Instant::FromUtc(2025, 3, 14, 17, 30, 0).ToOffset(Norv::Base::TimeSpan::FromHours(8))));
    CrashLogger::TryWriteToFile("text\r\n");
    EXPECT_EQ(ReadText(sandbox.DefaultLogs() / "app-20250314.log"), "text\r\n");
}

TEST(CrashLoggerTests, WithASinkWritesOneCriticalLineWhateverTheMinimumLevel) {
    LoggingSandbox sandbox;
    CrashLogger::SetTimeProvider(std::make_shared<Norv::Base::ManualTimeProvider>(At));
    RollingFileLoggerOptions options;
    options.Directory = sandbox.Folder("moved").string();
    // This level would shut out ordinary log lines; the crash line must get through regardless.
    options.MinimumLevel = LogLevel::None;
    auto writer = std::make_shared<RollingFileWriter>(options);
    {
        // Construction registers the writer and the end of this block clears it again, which the
        // checks on CrashLogger::Sink before and after confirm.
        CrashLogSink sink(writer);
        EXPECT_EQ(CrashLogger::Sink(), writer);
        testing::internal::CaptureStderr();
        CrashLogger::Write(CrashLogger::UiThreadFailure, std::make_exception_ptr(std::runtime_error("boom")));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(CrashLogger::Sink(), nullptr);
    // Lines pass through the writer's queue, so it is disposed before the file is read.
    writer->Dispose();
    EXPECT_EQ(ReadText(sandbox.Folder("moved") / "app-20250314.log"),
              "2025-03-14 08:09:10Z CRIT  Norv.Vorerev.App.Crash(QGuiApplication.notify) QGuiApplication.notify\r\n"
              "std::runtime_error: boom\r\n");
    EXPECT_FALSE(std::filesystem::exists(sandbox.DefaultLogs() / "app-20250314.log"));
}

TEST(CrashLoggerTests, AWriterThatIsShuttingDownHandsTheLineToTheDirectPath) {
    LoggingSandbox sandbox;
    CrashLogger::SetTimeProvider(std::make_shared<Norv::Base::ManualTimeProvider>(At));
    RollingFileLoggerOptions options;
    options.Directory = sandbox.Folder("moved").string();
    auto writer = std::make_shared<RollingFileWriter>(options);
    CrashLogSink sink(writer);
    // The sink is still registered, but its writer no longer takes lines. Write has to notice this
    // and use the direct path, or the report would be lost.
    writer->Dispose();
    testing::internal::CaptureStderr();
    CrashLogger::Write("LoadConfiguration", ConfigFailure());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ExpectedCrashText + "\n");
    EXPECT_EQ(ReadText(sandbox.DefaultLogs() / "app-20250314.log"), ExpectedCrashText);
}

TEST(CrashLoggerTests, TheDirectPathWritesTheLineAtOnceWhileTheWriterIsHeldUp) {
    LoggingSandbox sandbox;
    CrashLogger::SetTimeProvider(std::make_shared<Norv::Base::ManualTimeProvider>(At));
    RollingFileLoggerOptions options;
    options.Directory = sandbox.Folder("moved").string();
    auto writer = std::make_shared<RollingFileWriter>(options);
    auto hold = writer->HoldForTesting();  // a writer that will not get there before the abort
    CrashLogSink sink(writer);
    testing::internal::CaptureStderr();
    // Goes past the registered sink on purpose: the text is on disk when the call returns,
    // although the writer is still held.
    CrashLogger::WriteDirect(CrashLogger::LoadConfigurationFailure, ConfigFailure());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ExpectedCrashText + "\n");
    EXPECT_EQ(ReadText(sandbox.DefaultLogs() / "app-20250314.log"), ExpectedCrashText);
    // Releasing the writer and letting it finish gives the last check its force, as a line waiting
    // in the queue would have created the file by then.
    hold.Release();
    writer->Dispose();
    // Nothing went through the queue.
    EXPECT_FALSE(std::filesystem::exists(sandbox.Folder("moved") / "app-20250314.log"));
}

TEST(CrashLoggerTests, TheSinkNeedsAWriterAndClearsOnlyItsOwn) {
    try {
        CrashLogSink sink(nullptr);
        // Reached only if the constructor accepts null; normally it throws and the handler checks
        // the parameter name.
        FAIL() << "no writer accepted";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "writer");
    }
    LoggingSandbox sandbox;
    RollingFileLoggerOptions options;
    options.Directory = sandbox.Folder("logs").string();
    auto first = std::make_shared<RollingFileWriter>(options);
    // Both writers share the same options, so the checks that follow can only tell them apart by
    // identity.
    auto second = std::make_shared<RollingFileWriter>(options);
    CrashLogSink older(first);
    {
        CrashLogSink newer(second);
        older.Dispose();  // no longer its writer: leaves the newer one in place
        EXPECT_EQ(CrashLogger::Sink(), second);
    }
    // When the newer sink goes, no sink is left; the older writer is not put back.
    EXPECT_EQ(CrashLogger::Sink(), nullptr);
}

TEST(CrashLoggerTests, OutputFailuresAreSwallowed) {
    LoggingSandbox sandbox;
    // The data root is a file: the folder cannot be made, and nothing is thrown.
    std::filesystem::create_directories(sandbox.Root() / "Norv");
    { std::ofstream(sandbox.Root() / "Norv" / "vorerev") << "x"; }
    testing::internal::CaptureStderr();
    // The thrown value is an int and no standard exception, so there is no type name or message to
    // show and the text just says "Exception". No clock is set here, so the check starts at the
    // bracket that closes the timestamp.
    EXPECT_NO_THROW(CrashLogger::Write("SingleInstanceGuard", std::make_exception_ptr(42)));
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("] SingleInstanceGuard: Exception\r\nException\r\n"), std::string::npos) << text;
}

} // namespace
