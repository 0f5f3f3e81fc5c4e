/*
 * Builds the logging services in a real container and checks what ends up in the files, on the
 * console and in the process-wide crash logger. Every test first makes a LoggingSandbox, because
 * the default log folder depends on an environment variable that the sandbox redirects. Build
 * fixes the clock, so expected lines can be compared whole. Files are read only after the provider
 * is disposed, when queued entries have been written.
 */
#include "LoggingTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/Services/Logging/AppLogging.h"
#include "Norv/Vorerev/App/Services/Logging/AuditLog.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::App::Services::Logging;
using namespace Norv::Vorerev::App::Services::Logging::Testing;
using Norv::Base::Configuration;
using Norv::Base::Instant;
using Norv::Base::ServiceCollection;

// Fixes both the time in each line and the date in the file names.
const Instant At = Instant::FromUtc(2025, 3, 14, 8, 9, 10);

std::shared_ptr<Norv::Base::ServiceProvider> Build(const Configuration& configuration) {
    ServiceCollection services;
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(std::make_shared<Norv::Base::ManualTimeProvider>(At));
    ConfigureAppLogging(services, configuration);
    return services.BuildServiceProvider();
}

TEST(LoggingRegistrationTests, TheDefaultDirectoryIsLogsUnderTheDataRoot) {
    LoggingSandbox sandbox;
    EXPECT_EQ(ResolveLogDirectory(), sandbox.DefaultLogs().string());
}

TEST(LoggingRegistrationTests, WiresLoggersCrashLinesAndTheAuditTrailIntoTheLogsFolder) {
    LoggingSandbox sandbox;
    // A blank directory counts as not set and falls back to the default folder.
    auto provider = Build(Configuration::FromValues({{"Logging:RollingFile:Directory", "  "},
                                                     {"Logging:LogLevel:Default", "Information"},
                                                     {"Logging:LogLevel:Norv.Noisy", "Error"}}));
    // Resolved for its effect alone: afterwards the static CrashLogger writes to the container's
    // file writer.
    provider->GetRequiredService<CrashLogSink>();
    EXPECT_EQ(CrashLogger::Sink(), provider->GetRequiredService<RollingFileWriter>());
    EXPECT_EQ(provider->GetRequiredService<const RollingFileLoggerOptions>()->Directory, sandbox.DefaultLogs().string());

    auto factory = provider->GetRequiredService<Norv::Base::ILoggerFactory>();
    EXPECT_EQ(factory, provider->GetRequiredService<Norv::Base::LoggerFactory>());
    testing::internal::CaptureStdout();  // the console sink
    factory->CreateLogger("Norv.Host")->LogInformation("Started {Count}.", 2);
    factory->CreateLogger("Norv.Noisy")->LogWarning("filtered by category");
    CrashLogger::Write(CrashLogger::BackgroundTaskFailure, std::make_exception_ptr(std::runtime_error("lost task")));
    provider->GetRequiredService<IAuditLog>()->Record("strategy.started", "id=1");

    // Dispose writes out what is queued and takes the sink off the crash logger, so the files and
    // Sink() are checked after it.
    provider->Dispose();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("08:09:10 info: Norv.Host[0] Started 2."), std::string::npos) << console;
    EXPECT_EQ(CrashLogger::Sink(), nullptr);
    // Comparing the whole file also proves that the Norv.Noisy warning, which is below that
    // category's Error level, and the audit record did not get in.
    EXPECT_EQ(ReadText(sandbox.DefaultLogs() / "app-20250314.log"),
              "2025-03-14 08:09:10Z INFO  Norv.Host Started 2.\r\n"
              "2025-03-14 08:09:10Z CRIT  Norv.Vorerev.App.Crash(Task.Unobserved) Task.Unobserved\r\n"
              "std::runtime_error: lost task\r\n");
    EXPECT_EQ(ReadText(sandbox.DefaultLogs() / "audit-20250314.log"), "2025-03-14 08:09:10Z\tstrategy.started\tid=1\r\n");
    EXPECT_EQ(PermissionsOf(sandbox.DefaultLogs()), 0700u);
}

TEST(LoggingRegistrationTests, TheAuditTrailStaysInTheDefaultFolderWhenTheLogMoves) {
    LoggingSandbox sandbox;
    const auto moved = sandbox.Folder("elsewhere");
    auto provider = Build(Configuration::FromValues({{"Logging:RollingFile:Directory", moved.string()},
                                                     {"Logging:RollingFile:FilePattern", "vorerev-{0}.txt"}}));
    auto audit = std::dynamic_pointer_cast<AuditLog>(provider->GetRequiredService<IAuditLog>());
    ASSERT_TRUE(audit);
    // The configured directory moves the application log alone; the audit log keeps its own
    // folder.
    EXPECT_EQ(audit->Directory(), sandbox.DefaultLogs().string());
    EXPECT_EQ(audit->QueueCapacity(), 1024u);
    provider->GetRequiredService<Norv::Base::ILoggerFactory>()->CreateLogger("Norv.Host")->LogWarning("moved");
    provider->Dispose();
    // The {0} in the pattern is filled with the date, here 20250314. The test never creates the
    // folder itself.
    EXPECT_EQ(ReadText(moved / "vorerev-20250314.txt"), "2025-03-14 08:09:10Z WARN  Norv.Host moved\r\n");
}

TEST(LoggingRegistrationTests, OptionsThatDoNotParseFailWhereTheWriterIsResolved) {
    LoggingSandbox sandbox;
    // Build stays outside the try: registration has to accept the bad value, which is parsed only
    // when the writer is resolved.
    auto provider = Build(Configuration::FromValues({{"Logging:RollingFile:QueueCapacity", "many"}}));
    try {
        provider->GetRequiredService<RollingFileWriter>();
        FAIL() << "the writer was built";
    } catch (const Norv::Base::InvalidOperationException& error) {
        EXPECT_EQ(error.Message(), "Failed to convert configuration value 'many' at 'Logging:RollingFile:QueueCapacity' "
                                   "to type 'System.Int32'.");
    }
    // A failed resolve must still leave a provider that can be disposed.
    provider->Dispose();
}

} // namespace
