/*
 * Follows log calls from a logger through the factory and the sink into a day file, and checks the
 * level and clock choices made on the way. The fixture joins the three over one temporary folder,
 * and the tests that use it log first and read the file afterwards. Reading disposes the writer,
 * so whatever a test wants to see must be logged before its first read. The factory's clock and
 * the sink's clock stand on different days, so both the file name and the time in the line tell
 * which one was used.
 */
#include "LoggingTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLogSink.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::App::Services::Logging;
using namespace Norv::Vorerev::App::Services::Logging::Testing;
using Norv::Base::Instant;
using Norv::Base::LogLevel;

// The day must agree with the default in Lines and the file name in Text: moving it alone makes
// them look for a file that was not written.
const Instant At = Instant::FromUtc(2025, 3, 14, 8, 9, 10);

// A factory whose only sink is the file, over a writer in a temporary folder.
class SinkFixture {
public:
    explicit SinkFixture(LogLevel minimum = LogLevel::Information, bool factoryHasClock = true) {
        RollingFileLoggerOptions options;
        options.Directory = m_sandbox.Folder("logs").string();
        options.MinimumLevel = minimum;
        Writer = std::make_shared<RollingFileWriter>(options);
        Sink = std::make_shared<RollingFileLogSink>(Writer, SinkClock);
        // The factory lets everything from Trace up through, so an entry that goes missing was
        // dropped by the sink's own minimum. Without a clock the factory leaves the time open and
        // the sink has to fill it in.
        Factory = std::make_unique<Norv::Base::LoggerFactory>(Norv::Base::LogLevelFilter(LogLevel::Trace),
                                                              factoryHasClock ? FactoryClock : nullptr);
        Factory->AddSink(Sink);
    }

    // Lets the writer finish, then the day's lines.
    std::vector<std::string> Lines(const char* day = "20250314") {
        // Without the Dispose the file could be read while entries still wait in the queue. A
        // second call is fine, but entries logged after the first one no longer reach the file.
        Writer->Dispose();
        return ReadLines(m_sandbox.Folder("logs") / ("app-" + std::string(day) + ".log"));
    }
    // Keeps the line ends, so a test can tell the \r\n that closes an entry from a bare \n inside
    // a message.
    std::string Text() {
        Writer->Dispose();
        return ReadText(m_sandbox.Folder("logs") / "app-20250314.log");
    }

    // Declared first and so destroyed last: the factory, sink and writer are gone before the
    // sandbox is.
    LoggingSandbox m_sandbox;
    std::shared_ptr<Norv::Base::ManualTimeProvider> FactoryClock = std::make_shared<Norv::Base::ManualTimeProvider>(At);
    // Two days after the factory's clock, so an entry stamped here lands in app-20250316.log and
    // not in the default day's file.
    std::shared_ptr<Norv::Base::ManualTimeProvider> SinkClock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2025, 3, 16, 1, 2, 3));
    std::shared_ptr<RollingFileWriter> Writer;
    std::shared_ptr<RollingFileLogSink> Sink;
    std::unique_ptr<Norv::Base::LoggerFactory> Factory;
};

TEST(RollingFileLogSinkTests, AppliesTheMinimumLevelAndNeverWritesNone) {
    struct Case {
        LogLevel Minimum;
        LogLevel Level;
        bool Enabled;
    };
    // None is off in both roles: as a level it is refused even at minimum Trace, and as a minimum
    // it refuses even Critical. A bare "level at or above minimum" test would let the None / None
    // row through.
    const Case cases[] = {
        {LogLevel::Information, LogLevel::Debug, false}, {LogLevel::Information, LogLevel::Information, true},
        {LogLevel::Warning, LogLevel::Information, false}, {LogLevel::Warning, LogLevel::Warning, true},
        {LogLevel::Warning, LogLevel::Critical, true},     {LogLevel::Trace, LogLevel::Trace, true},
        {LogLevel::Trace, LogLevel::None, false},           {LogLevel::None, LogLevel::None, false},
        {LogLevel::None, LogLevel::Critical, false},
    };
    for (const auto& c : cases) {
        RollingFileLoggerOptions options;
        // The writer gets no entry here, so the folder it names need not exist.
        options.Directory = "/nonexistent-unused";
        options.MinimumLevel = c.Minimum;
        RollingFileLogSink sink(std::make_shared<RollingFileWriter>(options),
                                std::make_shared<Norv::Base::ManualTimeProvider>());
        EXPECT_EQ(sink.IsEnabled(c.Level, "Any"), c.Enabled)
            << ToString(c.Minimum) << " / " << ToString(c.Level);
    }

    SinkFixture fixture(LogLevel::Warning);
    auto logger = fixture.Factory->CreateLogger("Norv.Host");
    logger->LogInformation("dropped");
    logger->LogWarning("kept {Count}", 3);
    EXPECT_EQ(fixture.Lines(), (std::vector<std::string>{"2025-03-14 08:09:10Z WARN  Norv.Host kept 3"}));
}

// Scopes come out innermost first, so "A" opened before "op=Add id=7" gives {op=Add id=7, A}. An
// event shows its name when it has one, else its number.
TEST(RollingFileLogSinkTests, WritesEventsScopesAndExceptionsAsTheLoggerGaveThem) {
    SinkFixture fixture;
    auto logger = fixture.Factory->CreateLogger("Norv.Host");
    logger->LogInformation(Norv::Base::EventId{1001, "LogAccountAdded"}, "Account {AccountId} added.", "acc-1");
    logger->LogInformation(Norv::Base::EventId{42, ""}, "Numbered.");
    {
        auto outer = logger->BeginScope("A");
        auto inner = logger->BeginScope("op=Add id={0}", 7);
        logger->LogWarning("Inside.");
    }
    // An empty message without an exception leaves no line at all, which is why ERROR follows WARN
    // directly in the expected text. The next call has an empty message too, but its exception
    // makes it worth a line.
    logger->LogInformation("");  // nothing at all
    logger->LogError(Norv::Base::EventId{}, std::make_exception_ptr(Norv::Base::TimeoutException("slow")), "");
    EXPECT_EQ(fixture.Text(),
              "2025-03-14 08:09:10Z INFO  Norv.Host(LogAccountAdded) Account acc-1 added.\r\n"
              "2025-03-14 08:09:10Z INFO  Norv.Host(42) Numbered.\r\n"
              "2025-03-14 08:09:10Z WARN  Norv.Host {op=Add id=7, A} Inside.\r\n"
              "2025-03-14 08:09:10Z ERROR Norv.Host \r\n"
              "Norv::Base::TimeoutException: slow\r\n");
}

// Line breaks in an argument are written as the visible characters \r and \n, in scopes as well as
// in messages, so one value stays within its line. A break in the template is kept: "a\nb" stays
// on one line while "failed:\nsee above" splits.
TEST(RollingFileLogSinkTests, OutsideValuesCannotStartALineButTheTemplateCan) {
    SinkFixture fixture;
    auto logger = fixture.Factory->CreateLogger("Norv.Session");
    const std::string forged = "srv\r\n2025-03-14 08:09:10Z INFO  Norv.Fake forged";
    {
        auto scope = logger->BeginScope("op=AddAccount accountId={0} server={1}", "acc", forged);
        logger->LogInformation("Query '{Query}' failed:\nsee above", "a\nb");
    }
    logger->LogInformation("Server {Server} at {Count}", forged, 2);
    EXPECT_EQ(fixture.Text(),
              "2025-03-14 08:09:10Z INFO  Norv.Session {op=AddAccount accountId=acc server="
              "srv\\r\\n2025-03-14 08:09:10Z INFO  Norv.Fake forged} Query 'a\\nb' failed:\nsee above\r\n"
              "2025-03-14 08:09:10Z INFO  Norv.Session Server srv\\r\\n2025-03-14 08:09:10Z INFO  Norv.Fake forged at 2\r\n");
}

TEST(RollingFileLogSinkTests, TakesTheEntryTimeElseItsOwnClock) {
    SinkFixture fixture(LogLevel::Information, /*factoryHasClock=*/false);
    fixture.Factory->CreateLogger("Norv.Host")->LogInformation("no time given");
    Norv::Base::LogEntry stamped;
    // The local date is still the 16th, so filing by local day would put this entry beside the
    // first one in the 20250316 file.
    stamped.Timestamp = Instant::FromUtc(2025, 3, 17, 4, 59, 59).ToOffset(Norv::Base::TimeSpan::FromHours(-5));
    stamped.Category = "Norv.Direct";
    stamped.Message = "given";
    fixture.Sink->Write(stamped);
    // 23:59:59 at -05:00 is the 17th in UTC.
    EXPECT_EQ(fixture.Lines("20250316"), (std::vector<std::string>{"2025-03-16 01:02:03Z INFO  Norv.Host no time given"}));
    EXPECT_EQ(fixture.Lines("20250317"), (std::vector<std::string>{"2025-03-17 04:59:59Z INFO  Norv.Direct given"}));
}

TEST(RollingFileLogSinkTests, RequiresAWriterAndAClock) {
    RollingFileLoggerOptions options;
    options.Directory = "/nonexistent-unused";
    auto writer = std::make_shared<RollingFileWriter>(options);
    // Caught by hand because EXPECT_THROW checks only the type, and the parameter name matters
    // here.
    try {
        RollingFileLogSink sink(nullptr, std::make_shared<Norv::Base::ManualTimeProvider>());
        FAIL() << "no writer accepted";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "writer");
    }
    EXPECT_THROW(RollingFileLogSink(writer, nullptr), Norv::Base::ArgumentNullException);
}

} // namespace
