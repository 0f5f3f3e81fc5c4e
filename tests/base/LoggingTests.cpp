/*
 * Checks logging from template text to finished output. A template and its arguments are rendered
 * to a message, a filter picks the minimum level for a category, a factory's loggers pass entries
 * to the sinks, and open scopes attach context to them. Most tests log through a CapturingLogger
 * and then read back the stored entries. The current scope chain belongs to the thread, not to a
 * logger, so a test must close what it opens: several tests expect an empty chain at their start.
 */
#include "Norv/Base/ConsoleLogSink.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/LogLevelFilter.h"
#include "Norv/Base/LogScopeContext.h"
#include "Norv/Base/LogScopeSnapshot.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/MessageTemplate.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Testing/CapturingLogger.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Norv::Base;
using Norv::Testing::CapturingLogger;

namespace {

// Taking a vector lets callers pass a braced list of mixed values. The span merely borrows its
// elements, which live until the call returns.
std::string Render(std::string_view tmpl, std::vector<FormatArg> args) {
    return RenderMessageTemplate(tmpl, std::span<const FormatArg>(args));
}

} // namespace

// Each placeholder takes the next argument, and the leftovers at either end are treated
// differently: a placeholder without an argument stays as written, while a surplus argument is
// dropped. An argument that is present but empty prints as (null).
TEST(MessageTemplateTests, RendersPlaceholdersByPositionWithFormatsAndEscapes) {
    struct Case {
        const char* Template;
        std::vector<FormatArg> Args;
        const char* Expected;
    };
    // Escapes are read from left to right, so {{{Name}}} is a literal brace, the placeholder, then
    // a literal brace: {n}. Alignment is applied after the format: 1.5 with 8:F2 becomes 1.50,
    // then gets four spaces in front to reach width 8. A negative width pads on the right instead.
    const std::vector<Case> cases = {
        {"Strategy host started instance '{InstanceId}' with {AccountCount} account(s).", {"inst-1", 2},
         "Strategy host started instance 'inst-1' with 2 account(s)."},
        // Names do not matter, only the order: a repeated name takes the next argument.
        {"{B} before {A}; {A} again", {"first", "second", "third"}, "first before second; third again"},
        {"Balance {Balance:F2} {Currency}", {Decimal::Parse("12.345"), "USD"}, "Balance 12.35 USD"},
        {"Took {ElapsedMs:F0} ms", {12.5}, "Took 13 ms"},
        {"op=AddAccount accountId={0} server={1} login={2}", {"acc-1", "Demo-Server", 12345},
         "op=AddAccount accountId=acc-1 server=Demo-Server login=12345"},
        {"Value {Value} and {Missing}", {FormatArg()}, "Value (null) and {Missing}"},
        {"Absent optional {X}", {std::optional<int>()}, "Absent optional (null)"},
        {"{{literal}} and {{{Name}}}", {"n"}, "{literal} and {n}"},
        {"closing }} brace and lone } brace", {}, "closing } brace and lone } brace"},
        {"unclosed {Name", {"x"}, "unclosed {Name"},
        {"[{Name,6}] [{Name,-6}] [{Amount,8:F2}]", {"ab", "cd", Decimal::Parse("1.5")}, "[    ab] [cd    ] [    1.50]"},
        {"flags {On} {Off}", {true, false}, "flags True False"},
        {"surplus {A}", {1, 2, 3}, "surplus 1"},
        {"at {When:O}", {Instant::FromUtc(2024, 1, 2, 3, 4, 5)}, "at 2024-01-02T03:04:05.0000000+00:00"},
        {"wait {Delay}", {TimeSpan::FromSeconds(30)}, "wait 00:00:30"},
        {"", {1}, ""},
    };
    for (const auto& c : cases) {
        // All rows share one assertion, so the trace is what tells which template failed.
        SCOPED_TRACE(c.Template);
        EXPECT_EQ(Render(c.Template, c.Args), c.Expected);
    }
}

// A format that does not suit the value falls back to the value's default text instead of
// throwing, so a mistake in a template does not lose the log message.
TEST(MessageTemplateTests, AFormatTheValueDoesNotKnowStillLogsTheValue) {
    EXPECT_EQ(Render("{Name:F2}", {"text"}), "text");
    EXPECT_EQ(Render("{When:Qq}", {TimeSpan::FromSeconds(1)}), "00:00:01");
}

TEST(MessageTemplateTests, NamesInOrderOfAppearance) {
    // The escaped {{x}} yields no name, and a format or width is cut off: {Balance:F2} gives
    // Balance and {C,5} gives C.
    EXPECT_EQ(MessageTemplateNames("{A} {{x}} {Balance:F2} {C,5}"), (std::vector<std::string>{"A", "Balance", "C"}));
}

// Surrounding spaces are ignored and digits are read as the numeric level, so "3" is Warning. A
// number outside the levels, a short form such as "Info" and empty text all give nullopt rather
// than a default.
TEST(LogLevelTests, ParsesNamesInAnyCaseAndNumbers) {
    const std::vector<std::pair<const char*, std::optional<LogLevel>>> cases = {
        {"Trace", LogLevel::Trace},     {"debug", LogLevel::Debug}, {" INFORMATION ", LogLevel::Information},
        {"Warning", LogLevel::Warning}, {"error", LogLevel::Error}, {"Critical", LogLevel::Critical},
        {"none", LogLevel::None},       {"3", LogLevel::Warning},   {"7", std::nullopt},
        {"Info", std::nullopt},         {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TryParseLogLevel(text), expected);
    }
    EXPECT_EQ(ToString(LogLevel::Information), "Information");
}

// Norv.Vorerev.Engine.StrategyHost matches both the debug rule and the longer Error rule. The
// longer one wins although it lets less through. A category that no rule matches takes the Default
// entry.
TEST(LogLevelFilterTests, LongestCategoryPrefixWinsIgnoringCase) {
    const auto config = Configuration::FromValues({
        {"Logging:LogLevel:Default", "Warning"},
        {"Logging:LogLevel:Norv.Vorerev", "debug"},
        {"Logging:LogLevel:Norv.Vorerev.Engine", "Error"},
        {"Logging:LogLevel:Noisy", "None"},
        {"Logging:LogLevel:Broken", "loud"},  // not a level: ignored
    });
    // The filter looks for LogLevel keys directly below the section it is given, so the Logging
    // prefix has to be taken off first.
    const auto filter = LogLevelFilter::FromConfiguration(config.GetSection("Logging"));
    const std::vector<std::pair<const char*, LogLevel>> cases = {
        {"Norv.Vorerev.Engine.StrategyHost", LogLevel::Error},
        {"norv.vorerev.engine", LogLevel::Error},
        {"Norv.Vorerev.State.StateDb", LogLevel::Debug},
        {"Other.Component", LogLevel::Warning},
        {"Noisy.Thing", LogLevel::None},
        {"Broken.Thing", LogLevel::Warning},
    };
    for (const auto& [category, expected] : cases) {
        SCOPED_TRACE(category);
        EXPECT_EQ(filter.MinimumLevelFor(category), expected);
    }
    // A minimum of None switches the category off completely, Critical included.
    EXPECT_FALSE(filter.IsEnabled("Noisy.Thing", LogLevel::Critical));
    EXPECT_TRUE(filter.IsEnabled("Norv.Vorerev.State", LogLevel::Debug));
    EXPECT_FALSE(filter.IsEnabled("Norv.Vorerev.State", LogLevel::Trace));
    // With no configuration at all the minimum is Information.
    EXPECT_EQ(LogLevelFilter().MinimumLevelFor("Anything"), LogLevel::Information);
}

TEST(LoggerFactoryTests, EntryCarriesEverythingAStructuredSinkNeeds) {
    // A manual clock stands still, so the timestamp can be compared exactly below.
    auto clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2025, 3, 14, 8, 9, 10));
    LoggerFactory factory(LogLevelFilter(LogLevel::Debug), clock);
    auto sink = std::make_shared<CapturingLogger>();
    factory.AddSink(sink);
    auto logger = factory.CreateLogger("Norv.Vorerev.Engine.StrategyHost");

    const auto failure = std::make_exception_ptr(std::runtime_error("boom"));
    logger->LogWarning(EventId{2001, "ConnectFailed"}, failure, "Connect to {Server} failed after {Attempts} attempt(s)",
                       "srv-1", 3);
    // Trace is below the factory's Debug minimum, so this call must leave no entry; the size check
    // below relies on that.
    logger->LogTrace("filtered out {X}", 1);

    const auto entries = sink->Entries();
    ASSERT_EQ(entries.size(), 1u);
    const LogEntry& e = entries[0];
    EXPECT_EQ(e.Level, LogLevel::Warning);
    EXPECT_EQ(e.Category, "Norv.Vorerev.Engine.StrategyHost");
    EXPECT_EQ(e.EventId, (EventId{2001, "ConnectFailed"}));
    EXPECT_EQ(e.Template, "Connect to {Server} failed after {Attempts} attempt(s)");
    EXPECT_EQ(e.Message, "Connect to srv-1 failed after 3 attempt(s)");
    ASSERT_EQ(e.Args.size(), 2u);
    ASSERT_NE(e.FindArg("Attempts"), nullptr);
    // The int argument 3 is stored as a 64-bit integer. std::get throws if the value is held as
    // another type, so this checks the stored type as well as the number.
    EXPECT_EQ(std::get<std::int64_t>(e.FindArg("Attempts")->Get()), 3);
    EXPECT_EQ(e.FindArg("Nope"), nullptr);
    // Exception pointers compare equal when they refer to the same exception object, so this shows
    // that the entry carries the original and not a new one.
    EXPECT_EQ(e.Exception, failure);
    ASSERT_TRUE(e.Timestamp.has_value());
    EXPECT_EQ(*e.Timestamp, Instant::FromUtc(2025, 3, 14, 8, 9, 10));
    EXPECT_EQ(e.Scope, nullptr);
}

// An entry must pass both the category's minimum and the sink's own. App allows Information but
// the sink wants Warning; Quiet wants Error, which is stricter than the sink.
TEST(LoggerFactoryTests, FilterSinksAndCachingDecideWhatIsWritten) {
    LoggerFactory factory(LogLevelFilter::FromConfiguration(
        Configuration::FromValues({{"LogLevel:Default", "Information"}, {"LogLevel:Quiet", "Error"}})));
    // Created before the sink is added, yet it writes to that sink later: a logger follows the
    // factory's current sinks, not those present at its creation.
    auto quietLogger = factory.CreateLogger("Quiet.Component");
    EXPECT_FALSE(quietLogger->IsEnabled(LogLevel::Critical));  // no sink yet

    auto sink = std::make_shared<CapturingLogger>();
    sink->SetMinimumLevel(LogLevel::Warning);  // the sink's own minimum applies as well
    factory.AddSink(sink);
    auto logger = factory.CreateLogger("App");
    EXPECT_EQ(factory.CreateLogger("App"), logger);
    EXPECT_NE(factory.CreateLogger("app"), logger);  // exact category names

    logger->LogInformation("below the sink's minimum");
    logger->LogWarning("kept {N}", 1);
    quietLogger->LogWarning("below the category minimum");
    quietLogger->LogError("kept {N}", 2);
    EXPECT_EQ(sink->Messages(), (std::vector<std::string>{"kept 1", "kept 2"}));
    EXPECT_TRUE(quietLogger->IsEnabled(LogLevel::Error));
    EXPECT_FALSE(quietLogger->IsEnabled(LogLevel::Warning));

    // Removal also reaches loggers that were handed out earlier, so the count stays at 2.
    factory.RemoveSink(sink);
    logger->LogError("after removal");
    EXPECT_EQ(sink->Count(), 2u);
}

TEST(LoggerFactoryTests, ASinkThatThrowsDoesNotStopTheOthersOrTheCaller) {
    struct ThrowingSink : ILogSink {
        void Write(const LogEntry&) override { throw std::runtime_error("disk full"); }
    };
    LoggerFactory factory;
    // The failing sink is added ahead of the capturing one, so an exception that escaped the loop
    // over the sinks could keep the second from being written.
    factory.AddSink(std::make_shared<ThrowingSink>());
    auto sink = std::make_shared<CapturingLogger>();
    factory.AddSink(sink);
    EXPECT_NO_THROW(factory.CreateLogger("C")->LogError("still {What}", "written"));
    EXPECT_TRUE(sink->HasMessage(LogLevel::Error, "still written"));
}

TEST(LoggingScopeTests, ScopesNestFollowTheThreadAndCloseToTheirParent) {
    auto logger = std::make_shared<CapturingLogger>("Session");
    {
        // The returned object keeps the scope open until it is disposed or destroyed, so it has to
        // be held in a variable. Here outer is closed by the end of the block.
        auto outer = logger->BeginScope("op=AddAccount accountId={0} server={1} login={2}", "acc-1", "Srv", 42);
        auto inner = logger->BeginScope("attempt {Attempt}", 2);
        logger->LogInformation("inside");
        inner.Dispose();
        inner.Dispose();  // once only
        logger->LogInformation("outer only");
    }
    logger->LogInformation("no scope");

    const auto entries = logger->Entries();
    ASSERT_EQ(entries.size(), 3u);
    // ScopeTexts lists the outermost scope first, while JoinScopes starts with the innermost.
    EXPECT_EQ(entries[0].ScopeTexts(),
              (std::vector<std::string>{"op=AddAccount accountId=acc-1 server=Srv login=42", "attempt 2"}));
    EXPECT_EQ(entries[0].JoinScopes(), "attempt 2, op=AddAccount accountId=acc-1 server=Srv login=42");
    // Scope points at the innermost scope, whose single argument is the attempt number.
    EXPECT_EQ(entries[0].Scope->Args.size(), 1u);
    EXPECT_EQ(entries[1].ScopeTexts(), (std::vector<std::string>{"op=AddAccount accountId=acc-1 server=Srv login=42"}));
    EXPECT_TRUE(entries[2].ScopeTexts().empty());
    EXPECT_EQ(entries[2].JoinScopes(), "");
}

// Dispose makes the disposed scope's own parent current, without requiring that scope to be the
// innermost. A scope's parent link must therefore stay usable after it is closed: c still leads
// back to b, and b to a.
TEST(LoggingScopeTests, ClosingAnOuterScopeFirstMakesItsParentCurrent) {
    auto logger = std::make_shared<CapturingLogger>();
    auto a = logger->BeginScope("a");
    auto b = logger->BeginScope("b");
    auto c = logger->BeginScope("c");
    b.Dispose();  // out of order: the chain goes back to b's parent
    logger->LogInformation("x");
    c.Dispose();  // c's parent is b: b is current again, as the platform does
    logger->LogInformation("y");
    a.Dispose();
    logger->LogInformation("z");
    const auto entries = logger->Entries();
    EXPECT_EQ(entries[0].ScopeTexts(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(entries[1].ScopeTexts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(entries[2].ScopeTexts().empty());
}

TEST(LoggingScopeTests, ACapturedChainFollowsWorkToAnotherThread) {
    auto logger = std::make_shared<CapturingLogger>();
    std::function<void()> task;
    {
        auto scope = logger->BeginScope("op=Connect accountId={0}", "acc-7");
        // The chain is captured while the scope is open and put back in place when the task runs,
        // by which time the scope has been closed.
        task = LogScopeSnapshot::Capture().Wrap([&] { logger->LogInformation("on the worker"); });
    }
    std::thread worker([&] {
        auto own = logger->BeginScope("worker loop");
        logger->LogInformation("before");
        // The captured chain replaces the worker's own for the length of the call instead of
        // nesting inside it, so the entry shows op=Connect without "worker loop".
        task();
        logger->LogInformation("after");  // the worker's own chain is back
    });
    // Joining before the next thread starts fixes the order of the entries and ends the use of the
    // locals captured by reference.
    worker.join();
    std::thread plain([&] { logger->LogInformation("unrelated thread"); });
    plain.join();

    const auto entries = logger->Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].ScopeTexts(), (std::vector<std::string>{"worker loop"}));
    EXPECT_EQ(entries[1].Message, "on the worker");
    EXPECT_EQ(entries[1].ScopeTexts(), (std::vector<std::string>{"op=Connect accountId=acc-7"}));
    EXPECT_EQ(entries[2].ScopeTexts(), (std::vector<std::string>{"worker loop"}));
    EXPECT_TRUE(entries[3].ScopeTexts().empty());
}

TEST(LoggingScopeTests, RunRestoresTheThreadsChainWhenTheWorkThrows) {
    auto scope = LogScopeContext::Push("mine", {});
    const LogScopeSnapshot foreign;  // empty chain
    // Run installs the empty chain, lets the exception through to the caller and still puts "mine"
    // back on the way out.
    EXPECT_THROW(foreign.Run([] {
        EXPECT_EQ(LogScopeContext::Current(), nullptr);
        throw std::runtime_error("x");
    }),
                 std::runtime_error);
    ASSERT_NE(LogScopeContext::Current(), nullptr);
    EXPECT_EQ(LogScopeContext::Current()->Text, "mine");
}

TEST(ConsoleLogSinkTests, WritesOneSimpleLinePerEntry) {
    LogEntry entry;
    // The eight-hour offset does not show in the line: it prints the 08:09:10 given as UTC, not
    // 16:09:10.
    entry.Timestamp = Instant::FromUtc(2025, 3, 14, 8, 9, 10).ToOffset(TimeSpan::FromHours(8));
    entry.Level = LogLevel::Information;
    entry.Category = "Norv.Vorerev.App";
    entry.EventId = EventId{9301, "UpdateCheck"};
    entry.Message = "Checked";
    EXPECT_EQ(ConsoleLogSink::FormatLine(entry), "08:09:10 info: Norv.Vorerev.App[9301] Checked\n");

    // Without a timestamp the line starts at the level, with no gap left for the time. A default
    // event id still prints as [0], and the exception's text follows on a line of its own.
    entry.Timestamp.reset();
    entry.Level = LogLevel::Error;
    entry.EventId = EventId{};
    entry.Exception = std::make_exception_ptr(std::runtime_error("boom"));
    // Declared before the sink, which writes to this stream by reference, so it is destroyed after
    // it.
    std::ostringstream out;
    ConsoleLogSink sink(out);
    sink.Write(entry);
    EXPECT_EQ(out.str(), "fail: Norv.Vorerev.App[0] Checked\nboom\n");
}

TEST(NullLoggerTests, AcceptsNothingAndOpensNoScope) {
    auto logger = NullLogger();
    EXPECT_FALSE(logger->IsEnabled(LogLevel::Critical));
    EXPECT_NO_THROW(logger->LogCritical("x {A}", 1));
    // The null logger must not touch the thread's chain, even while the returned scope object is
    // alive.
    auto scope = logger->BeginScope("ignored");
    EXPECT_EQ(LogScopeContext::Current(), nullptr);
    // The factory hands back the same shared instance that NullLogger() returns.
    EXPECT_EQ(NullLoggerFactory()->CreateLogger("x"), logger);
}
