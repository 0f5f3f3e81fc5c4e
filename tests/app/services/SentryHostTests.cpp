#include "FakeCrashReportClient.h"
#include "LoggingTestSupport.h"

#include "Norv/Base/AggregateException.h"
#include "Norv/Base/Configuration.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/Services/Logging/AppLogging.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportRegistration.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryDiagnosticReporter.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryDsn.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEventTracker.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryExpectedExceptionFilter.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Norv::Vorerev::App::Services::Diagnostics;
using Norv::Base::Configuration;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Auth::Http::AuthApiException;
using Norv::Vorerev::Auth::Http::AuthSessionException;

std::string Id(int n) {
    std::string text = std::to_string(n);
    return std::string(32 - text.size(), '0') + text;
}

TEST(SentryEventTrackerTests, KeepsTheLastTwentyOldestFirst) {
    SentryEventTracker tracker;
    EXPECT_TRUE(tracker.Snapshot().empty());
    const Instant start = Instant::FromUtc(2026, 12, 15);
    for (int i = 1; i <= 3; ++i) {
        tracker.Record(Id(i), start + TimeSpan::FromSeconds(i), "m" + std::to_string(i));
    }
    auto partial = tracker.Snapshot();
    ASSERT_EQ(partial.size(), 3u);
    EXPECT_EQ(partial.front().Id, Id(1));
    EXPECT_EQ(partial.back().Message, "m3");

    for (int i = 4; i <= 25; ++i) {
        tracker.Record(Id(i), start + TimeSpan::FromSeconds(i), std::nullopt);
    }
    tracker.Record("", start, "blank");
    tracker.Record("   ", start, "blank");
    const auto full = tracker.Snapshot();
    ASSERT_EQ(full.size(), 20u);
    for (std::size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(full[i].Id, Id(static_cast<int>(i) + 6));
        EXPECT_EQ(full[i].CapturedAt, start + TimeSpan::FromSeconds(static_cast<int>(i) + 6));
    }
}

TEST(SentryHostTests, BeforeSendRecordsEveryEventButSupportUploads) {
    SentryEventTracker tracker;
    ManualTimeProvider clock(Instant::FromUtc(2026, 12, 15, 10, 0, 0));
    SentryEvent upload;
    upload.EventId = Id(1);
    upload.Message = SentryMessage{"[diag] support feedback", std::nullopt};
    SentryEvent plain;
    plain.EventId = Id(2);
    SentryEvent message;
    message.EventId = Id(3);
    message.Message = SentryMessage{" [diag] not at the start", std::nullopt};

    EXPECT_TRUE(SentryHost::RecordSentEvent(upload, tracker, clock));
    EXPECT_TRUE(SentryHost::RecordSentEvent(plain, tracker, clock));
    EXPECT_TRUE(SentryHost::RecordSentEvent(message, tracker, clock));

    const auto recorded = tracker.Snapshot();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0], (RecordedSentryEvent{Id(2), clock.GetUtcNow(), std::nullopt}));
    EXPECT_EQ(recorded[1].Message, " [diag] not at the start");
}

std::exception_ptr Api(int status, std::optional<std::string> code, std::string message = "failed") {
    return std::make_exception_ptr(AuthApiException(std::move(code), status, std::move(message)));
}

std::exception_ptr Session(std::string code) {
    return std::make_exception_ptr(AuthSessionException(code, 401, "session"));
}

TEST(SentryExpectedExceptionFilterTests, DropsOnlyExpectedSignInFailures) {
    struct Case {
        const char* Name;
        std::exception_ptr Failure;
        bool Dropped;
    };
    const std::vector<Case> cases{
        {"401 auth. code", Api(401, "auth.session-kicked"), true},
        {"500 auth. code", Api(500, "auth.session-kicked"), false},
        {"401 other code", Api(401, "billing.expired"), false},
        {"401 message session expired", Api(401, std::nullopt, "Your Session Expired"), true},
        {"401 message sign in again", Api(401, "x", "Please SIGN IN AGAIN."), true},
        {"401 upper-case code", Api(401, "Auth.x"), false},
        {"session token expired", Session("auth.token-expired"), true},
        {"session needs login", Session("auth.session-revoked"), true},
        {"plain failure", std::make_exception_ptr(std::runtime_error("boom")), false},
        {"null", nullptr, false},
        {"aggregate of two expected",
         std::make_exception_ptr(Norv::Base::AggregateException({Session("auth.token-expired"), Api(401, "auth.a")})),
         true},
        {"aggregate of expected and other",
         std::make_exception_ptr(
             Norv::Base::AggregateException({Session("auth.token-expired"), Api(500, "auth.a")})),
         false},
        {"empty aggregate", std::make_exception_ptr(Norv::Base::AggregateException(std::vector<std::exception_ptr>{})),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SentryExpectedExceptionFilter::Filter(c.Failure), c.Dropped) << c.Name;
    }
}

TEST(SentryExpectedExceptionFilterTests, ADerivedAggregateIsNotLookedInto) {
    struct Derived : Norv::Base::AggregateException {
        using AggregateException::AggregateException;
    };
    EXPECT_FALSE(SentryExpectedExceptionFilter::Filter(std::make_exception_ptr(Derived({Api(401, "auth.a")}))));
}

TEST(SentryHostOptionsTests, ReadsTheSectionWithItsFallbacks) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> Values;
        SentryHostOptions Expected;
    };
    auto with = [](auto change) {
        SentryHostOptions options;
        change(options);
        return options;
    };
    const std::vector<Case> cases{
        {{}, SentryHostOptions{}},
        {{{"Dsn", "   "}}, SentryHostOptions{}},
        {{{"Dsn", " https://k@o.example/1 "}, {"Environment", ""}},
         with([](auto& o) { o.Dsn = "https://k@o.example/1"; o.Environment = ""; })},
        {{{"AttachStacktrace", " FALSE "}, {"SendDefaultPii", "True"}, {"Debug", "tRUE"}},
         with([](auto& o) { o.AttachStacktrace = false; o.SendDefaultPii = true; o.Debug = true; })},
        {{{"AttachStacktrace", "no"}, {"SendDefaultPii", "yes"}, {"Debug", "1"}}, SentryHostOptions{}},
        {{{"TracesSampleRate", "0.25"}}, with([](auto& o) { o.TracesSampleRate = 0.25; })},
        {{{"TracesSampleRate", " +2.5e-1 "}}, with([](auto& o) { o.TracesSampleRate = 0.25; })},
        {{{"TracesSampleRate", "1"}}, with([](auto& o) { o.TracesSampleRate = 1.0; })},
        {{{"TracesSampleRate", "0,5"}}, SentryHostOptions{}},  // 5 in the invariant culture: out of range
        {{{"TracesSampleRate", "1.5"}}, SentryHostOptions{}},
        {{{"TracesSampleRate", "-0.1"}}, SentryHostOptions{}},
        {{{"TracesSampleRate", "half"}}, SentryHostOptions{}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> values;
        for (const auto& [key, value] : c.Values) {
            values.emplace_back("Sentry:" + key, value);
        }
        const auto read = SentryHostOptions::Read(Configuration::FromValues(values).GetSection("Sentry"));
        const std::string label = c.Values.empty() ? "empty" : c.Values.front().first + "=" + c.Values.front().second;
        EXPECT_EQ(read.Dsn, c.Expected.Dsn) << label;
        EXPECT_EQ(read.Environment, c.Expected.Environment) << label;
        EXPECT_EQ(read.AttachStacktrace, c.Expected.AttachStacktrace) << label;
        EXPECT_EQ(read.SendDefaultPii, c.Expected.SendDefaultPii) << label;
        EXPECT_EQ(read.Debug, c.Expected.Debug) << label;
        EXPECT_EQ(read.TracesSampleRate, c.Expected.TracesSampleRate) << label;
    }
}

TEST(SentryHostOptionsTests, AnOutOfRangeRateIsWarnedAbout) {
    Norv::Testing::CapturingLogger logger;
    SentryHostOptions::Read(Configuration::FromValues({{"Sentry:TracesSampleRate", "1.5"}}).GetSection("Sentry"),
                            &logger);
    EXPECT_TRUE(logger.HasMessage(Norv::Base::LogLevel::Warning,
                                  "Sentry TracesSampleRate 1.5 is outside 0 to 1 and is ignored."));
}

TEST(SentryDsnTests, AcceptsHttpsAndLoopbackHttpOnly) {
    const auto dsn = SentryDsn::Parse("https://abc:def@o1.ingest.example:8443/prefix/9");
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->PublicKey, "abc");
    EXPECT_EQ(dsn->SecretKey, "def");
    EXPECT_EQ(dsn->EnvelopeUrl(), "https://o1.ingest.example:8443/prefix/api/9/envelope/");
    EXPECT_EQ(SentryDsn::Parse("https://abc@o1.example/42")->EnvelopeUrl(), "https://o1.example/api/42/envelope/");
    EXPECT_EQ(SentryDsn::Parse("http://abc@127.0.0.1:9000/42")->EnvelopeUrl(), "http://127.0.0.1:9000/api/42/envelope/");
    EXPECT_TRUE(SentryDsn::Parse("http://abc@localhost/42"));
    EXPECT_TRUE(SentryDsn::Parse("http://abc@[::1]:80/42"));

    for (const char* refused : {"http://abc@o1.example/42", "ftp://abc@o1.example/42", "https://o1.example/42",
                                "https://abc@o1.example/", "not a dsn", "https://abc@o1.example/a.b"}) {
        std::string reason;
        EXPECT_FALSE(SentryDsn::Parse(refused, &reason)) << refused;
        EXPECT_FALSE(reason.empty()) << refused;
    }
}

class SentryHostFixture : public ::testing::Test {
protected:
    std::shared_ptr<ManualTimeProvider> clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 12, 15));
    std::shared_ptr<SentryEventTracker> tracker = std::make_shared<SentryEventTracker>();
    std::shared_ptr<Norv::Testing::CapturingLogger> sink = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<Norv::Base::LoggerFactory> loggers = [this] {
        auto factory = std::make_shared<Norv::Base::LoggerFactory>();
        factory->AddSink(sink);
        return factory;
    }();

    std::unique_ptr<SentryHost> Host(std::vector<std::pair<std::string, std::string>> values) {
        return std::make_unique<SentryHost>(Configuration::FromValues(values).GetSection("Sentry"), "1.4.2", tracker,
                                            clock, loggers, [](SentryClientOptions& options) {
                                                options.ShutdownTimeout = TimeSpan::Zero();
                                            });
    }
};

TEST_F(SentryHostFixture, ABlankDsnLeavesEverythingOffAndTheReporterStillLogs) {
    auto host = Host({{"Sentry:Dsn", " "}});
    EXPECT_FALSE(host->IsEnabled());
    EXPECT_EQ(host->Release(), "norv-trading@1.4.2");
    EXPECT_FALSE(CrashReportHub::Current()->IsEnabled());
    EXPECT_EQ(host->Client()->CaptureMessage("x", SentryLevel::Error), ICrashReportClient::EmptyEventId);
    EXPECT_EQ(CrashReportHub::Current()->CaptureException(std::make_exception_ptr(std::runtime_error("x"))),
              ICrashReportClient::EmptyEventId);

    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
    SentryDiagnosticReporter reporter(logger);
    QCoro::waitFor(reporter.ReportAsync("ws.reconnect-storm", "warning", "attempt=3 ex=timeout", {}));
    QCoro::waitFor(reporter.ReportAsync("auth.refresh-invalid", "error", std::nullopt, {}));
    const auto entries = logger->ByEventId(9301);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Level, Norv::Base::LogLevel::Information);
    EXPECT_EQ(entries[0].EventId.Name, "LogDiagnosticReport");
    EXPECT_EQ(entries[0].Message, "Diagnostic report: code=ws.reconnect-storm level=warning detail=attempt=3 ex=timeout");
    EXPECT_EQ(entries[1].Message, "Diagnostic report: code=auth.refresh-invalid level=error detail=");
    host->Dispose();
    host->Dispose();
}

TEST_F(SentryHostFixture, APlainHttpDsnToAnotherHostLeavesReportingOffWithAWarning) {
    auto host = Host({{"Sentry:Dsn", "http://key@reports.example/42"}});
    EXPECT_FALSE(host->IsEnabled());
    EXPECT_FALSE(CrashReportHub::Current()->IsEnabled());
    const auto warnings = sink->ByLevel(Norv::Base::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Category, SentryHost::LoggerCategory);
    EXPECT_EQ(warnings[0].Message,
              "Crash reporting is off: the DSN must use https (http is allowed to a loopback host only).");
}

TEST_F(SentryHostFixture, AUsableDsnStartsTheClientWithItsHooksAndDisposalTakesItBack) {
    auto host = Host({{"Sentry:Dsn", "http://key@127.0.0.1:9/42"}, {"Sentry:Environment", "staging"}});
    ASSERT_TRUE(host->IsEnabled());
    EXPECT_EQ(CrashReportHub::Current(), host->Client());

    // The filter drops an expected failure before anything is recorded.
    EXPECT_EQ(host->Client()->CaptureException(Api(401, "auth.session-kicked")), ICrashReportClient::EmptyEventId);
    // The scrubber runs before the before-send hook records the message.
    const std::string id = host->Client()->CaptureMessage(R"(at C:\Users\alice\x)", SentryLevel::Warning);
    EXPECT_EQ(id.size(), 32u);
    const auto recorded = tracker->Snapshot();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].Id, id);
    EXPECT_EQ(recorded[0].Message, R"(at C:\Users\[redacted]\x)");
    EXPECT_EQ(recorded[0].CapturedAt, clock->GetUtcNow());

    host->Dispose();
    EXPECT_FALSE(CrashReportHub::Current()->IsEnabled());
}

TEST(SentryDiagnosticReporterTests, AddsABreadcrumbWithTheMappedLevel) {
    auto client = std::make_shared<Testing::FakeCrashReportClient>();
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
    SentryDiagnosticReporter reporter(logger, [client] { return client; });
    QCoro::waitFor(reporter.ReportAsync("ws.reconnect-storm", "WARNING", "attempt=2", {}));
    QCoro::waitFor(reporter.ReportAsync("auth.refresh-invalid", "error", std::nullopt, {}));
    ASSERT_EQ(client->Breadcrumbs.size(), 2u);
    EXPECT_EQ(client->Breadcrumbs[0].Message, "ws.reconnect-storm");
    EXPECT_EQ(client->Breadcrumbs[0].Category, "norv.diagnostic");
    EXPECT_EQ(client->Breadcrumbs[0].Type, "default");
    EXPECT_EQ(client->Breadcrumbs[0].Level, SentryLevel::Warning);
    EXPECT_EQ(client->Breadcrumbs[0].Data, (std::map<std::string, std::string>{{"detail", "attempt=2"}}));
    EXPECT_TRUE(client->Breadcrumbs[1].Data.empty());
    EXPECT_EQ(client->Breadcrumbs[1].Level, SentryLevel::Error);

    // A failing client does not fail the report; the log line is already written.
    SentryDiagnosticReporter failing(logger, []() -> std::shared_ptr<ICrashReportClient> {
        throw std::runtime_error("hub gone");
    });
    EXPECT_NO_THROW(QCoro::waitFor(failing.ReportAsync("c", "info", std::nullopt, {})));
    EXPECT_EQ(logger->ByEventId(9301).size(), 3u);
}

TEST(SentryDiagnosticReporterTests, MapLevelTable) {
    const std::vector<std::pair<const char*, SentryLevel>> cases{
        {"info", SentryLevel::Info},      {"warning", SentryLevel::Warning}, {"WARNING", SentryLevel::Warning},
        {"Error", SentryLevel::Error},    {"fatal", SentryLevel::Error},     {"debug", SentryLevel::Info},
        {"", SentryLevel::Info},          {"warn", SentryLevel::Info},
    };
    for (const auto& [text, level] : cases) {
        EXPECT_EQ(SentryDiagnosticReporter::MapLevel(text), level) << text;
    }
}

} // namespace

namespace {

TEST(CrashReportRegistrationTests, TheLoggingRegistrationBuildsTheHostOffWithoutADsn) {
    Norv::Vorerev::App::Services::Logging::Testing::LoggingSandbox sandbox;
    Norv::Base::ServiceCollection services;
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(
        std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 12, 15)));
    Norv::Vorerev::App::Services::Logging::ConfigureAppLogging(
        services, Configuration::FromValues({{"VorerevClient:CurrentVersion", "2.0.1"}}));
    auto provider = services.BuildServiceProvider();
    auto host = provider->GetRequiredService<SentryHost>();
    EXPECT_FALSE(host->IsEnabled());
    EXPECT_EQ(host->Release(), "norv-trading@2.0.1");
    EXPECT_NE(provider->GetRequiredService<ISentryEventTracker>(), nullptr);
}

TEST(CrashReportRegistrationTests, TheDiagnosticReporterTakesThePlaceOfTheNoOpOne) {
    Norv::Vorerev::App::Services::Logging::Testing::LoggingSandbox sandbox;
    Norv::Base::ServiceCollection services;
    auto sink = std::make_shared<Norv::Testing::CapturingLogger>();
    auto loggers = std::make_shared<Norv::Base::LoggerFactory>();
    loggers->AddSink(sink);
    services.AddSingletonInstance<Norv::Base::ILoggerFactory>(loggers);
    AddSentryDiagnosticReporter(services);
    // The backend module only adds its own when none is registered.
    services.TryAddSingleton<Norv::Vorerev::Auth::Ws::IDiagnosticReporter>(
        [](Norv::Base::ServiceProvider&) -> std::shared_ptr<Norv::Vorerev::Auth::Ws::IDiagnosticReporter> {
            return nullptr;
        });
    auto reporter = services.BuildServiceProvider()->GetRequiredService<Norv::Vorerev::Auth::Ws::IDiagnosticReporter>();
    ASSERT_NE(std::dynamic_pointer_cast<SentryDiagnosticReporter>(reporter), nullptr);
    QCoro::waitFor(reporter->ReportAsync("ws.reconnect-storm", "warning", std::nullopt, {}));
    ASSERT_EQ(sink->ByEventId(9301).size(), 1u);
    EXPECT_EQ(sink->ByEventId(9301)[0].Category, SentryDiagnosticReporter::LoggerCategory);
}

} // namespace
