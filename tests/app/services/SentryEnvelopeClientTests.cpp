#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/EnvelopeReader.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Base/Configuration.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEnvelopeClient.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEventTracker.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryLogSink.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <regex>
#include <thread>

namespace {

using namespace Norv::Vorerev::App::Services::Diagnostics;
using Norv::Base::Configuration;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::Envelope;
using Norv::Vorerev::Tools::Backend::LocalBackendServer;
using Norv::Vorerev::Tools::Backend::ScriptedReply;

const QByteArray EnvelopePath = "/api/42/envelope/";

class SentryEnvelopeClientFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Listen()); }

    std::shared_ptr<SentryEnvelopeClient> Client(std::size_t queueCapacity = 30,
                                                 TimeSpan shutdownTimeout = TimeSpan::Zero()) {
        SentryClientOptions options;
        options.Dsn = *SentryDsn::Parse("http://public@127.0.0.1:" + std::to_string(server.Port()) + "/42");
        options.Release = "norv-trading@1.4.2";
        options.Environment = "staging";
        options.QueueCapacity = queueCapacity;
        options.ShutdownTimeout = shutdownTimeout;
        client = std::make_shared<SentryEnvelopeClient>(options, clock, nullptr);
        return client;
    }

    // Runs the server's side (this thread's event loop) until the condition holds; false after
    // ten seconds of real time.
    template<class Condition>
    bool PumpUntil(Condition condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 10000) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    SentryDelivery Outcome(const std::string& id) {
        EXPECT_TRUE(PumpUntil([&] {
            const auto delivery = client->Delivery(id);
            return delivery && delivery->State != SentryDeliveryState::Queued;
        })) << "no outcome for " << id;
        return client->Delivery(id).value_or(SentryDelivery{});
    }

    std::vector<Envelope> Envelopes() {
        std::vector<Envelope> parsed;
        for (const auto& request : server.EnvelopeRequests()) {
            parsed.push_back(Envelope::Parse(request.Body.toStdString()));
        }
        return parsed;
    }

    std::shared_ptr<ManualTimeProvider> clock =
        std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 12, 15, 9, 30, 5));
    LocalBackendServer server{clock};
    std::shared_ptr<SentryEnvelopeClient> client;
};

TEST_F(SentryEnvelopeClientFixture, AnEventTravelsAsOneEnvelopeWithItsHeadersAndTheRunsSession) {
    Client(30, TimeSpan::FromSeconds(2));
    SentryBreadcrumb crumb;
    crumb.Message = "connected";
    crumb.Category = "norv.diagnostic";
    client->AddBreadcrumb(crumb);
    const std::string id = client->CaptureException(
        std::make_exception_ptr(Norv::Base::IOException("disk full", std::make_exception_ptr(
                                                                         Norv::Base::TimeoutException("slow")))),
        [](SentryScope& scope) {
            scope.SetTag("region", "eu");
            scope.SetExtra("count", 3);
        });
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << id;

    const SentryDelivery delivery = Outcome(id);
    EXPECT_EQ(delivery.State, SentryDeliveryState::Accepted);
    EXPECT_EQ(delivery.HttpStatus, 200);

    const auto requests = server.EnvelopeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, EnvelopePath);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ(requests[0].Header("X-Sentry-Auth"),
              "Sentry sentry_version=7, sentry_client=norv.vorerev.envelope/1.0.0, sentry_key=public");

    const Envelope envelope = Envelopes().at(0);
    EXPECT_EQ(envelope.Header["event_id"], id);
    EXPECT_EQ(envelope.Header["sent_at"], "2026-12-15T09:30:05.000Z");
    ASSERT_EQ(envelope.Items.size(), 2u);
    EXPECT_EQ(envelope.Items[0].Type(), "event");
    EXPECT_EQ(envelope.Items[0].Header["length"], envelope.Items[0].Payload.size());
    const auto event = envelope.Items[0].Json();
    EXPECT_EQ(event["event_id"], id);
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["release"], "norv-trading@1.4.2");
    EXPECT_EQ(event["environment"], "staging");
    EXPECT_EQ(event["timestamp"], "2026-12-15T09:30:05.000Z");
    EXPECT_EQ(event["tags"]["region"], "eu");
    EXPECT_EQ(event["extra"]["count"], 3);
    ASSERT_EQ(event["exception"]["values"].size(), 2u);
    EXPECT_EQ(event["exception"]["values"][0]["type"], "Norv::Base::TimeoutException");
    EXPECT_EQ(event["exception"]["values"][1]["type"], "Norv::Base::IOException");
    EXPECT_EQ(event["exception"]["values"][1]["value"], "disk full");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "connected");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["category"], "norv.diagnostic");
    EXPECT_FALSE(event.contains("user"));
    EXPECT_FALSE(event.contains("server_name"));

    const auto session = envelope.Items[1].Json();
    EXPECT_EQ(envelope.Items[1].Type(), "session");
    EXPECT_EQ(session["init"], true);
    EXPECT_EQ(session["status"], "ok");
    EXPECT_EQ(session["errors"], 1);
    EXPECT_EQ(session["attrs"]["release"], "norv-trading@1.4.2");

    // A later message keeps the session unchanged and sends no session item.
    const std::string second = client->CaptureMessage("hello", SentryLevel::Info);
    EXPECT_EQ(Outcome(second).State, SentryDeliveryState::Accepted);
    const auto later = Envelopes().at(1);
    ASSERT_EQ(later.Items.size(), 1u);
    EXPECT_EQ(later.Items[0].Json()["logentry"]["message"], "hello");
    EXPECT_EQ(later.Items[0].Json()["level"], "info");

    // Closing ends the session.
    clock->Advance(TimeSpan::FromSeconds(90));
    auto closing = std::async(std::launch::async, [this] { client->Close(); });
    ASSERT_TRUE(PumpUntil([&] { return server.EnvelopeRequests().size() == 3u; }));
    ASSERT_TRUE(PumpUntil([&] { return closing.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    const auto last = Envelopes().at(2);
    EXPECT_FALSE(last.Header.contains("event_id"));
    ASSERT_EQ(last.Items.size(), 1u);
    EXPECT_EQ(last.Items[0].Json()["status"], "exited");
    EXPECT_EQ(last.Items[0].Json()["sid"], session["sid"]);
    EXPECT_EQ(last.Items[0].Json()["duration"], 90.0);
    EXPECT_EQ(client->CaptureMessage("after close", SentryLevel::Info), ICrashReportClient::EmptyEventId);
}

TEST_F(SentryEnvelopeClientFixture, AnAttachmentTravelsWithItsBytesNameAndContentType) {
    Norv::Testing::TempDir folder("norv-envelope");
    const auto path = folder.Path() / "bundle.zip";
    static constexpr char raw[] = "PK\x03\x04\n\0binary\nwith lines\n";
    const std::string bytes(raw, sizeof raw - 1);
    std::ofstream(path, std::ios::binary) << bytes;

    Client();
    const std::string id = client->CaptureMessage("[diag] support feedback", SentryLevel::Info, [&](SentryScope& scope) {
        scope.AddAttachment(path.string(), "application/zip");
        scope.SetUser(SentryUser{"user@example.com"});
    });
    ASSERT_EQ(Outcome(id).State, SentryDeliveryState::Accepted);

    const Envelope envelope = Envelopes().at(0);
    const auto* attachment = envelope.Find("attachment");
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->Payload, bytes);
    EXPECT_EQ(attachment->Header["length"], bytes.size());
    EXPECT_EQ(attachment->Header["filename"], "bundle.zip");
    EXPECT_EQ(attachment->Header["content_type"], "application/zip");
    EXPECT_EQ(attachment->Header["attachment_type"], "event.attachment");
    EXPECT_EQ(envelope.Find("event")->Json()["user"]["email"], "user@example.com");
}

TEST_F(SentryEnvelopeClientFixture, OutcomesTellAcceptedRefusedAndNotReachedApart) {
    Client();
    // Qt sends a request again by itself when the connection closes without an answer, so
    // every attempt is dropped.
    server.Script("POST", EnvelopePath, ScriptedReply::Dropped(), 5);
    const std::string dropped = client->CaptureMessage("one", SentryLevel::Warning);
    const SentryDelivery first = Outcome(dropped);
    EXPECT_EQ(first.State, SentryDeliveryState::NotReached);
    EXPECT_EQ(first.HttpStatus, std::nullopt);
    EXPECT_FALSE(first.Error.empty());

    server.ClearScripts();
    server.Script("POST", EnvelopePath, ScriptedReply::Json(413, R"({"detail":"too large"})"));
    const std::string refused = client->CaptureMessage("two", SentryLevel::Warning);
    const std::string accepted = client->CaptureMessage("three", SentryLevel::Warning);
    const SentryDelivery second = Outcome(refused);
    EXPECT_EQ(second.State, SentryDeliveryState::Refused);
    EXPECT_EQ(second.HttpStatus, 413);
    EXPECT_EQ(Outcome(accepted).State, SentryDeliveryState::Accepted);
    EXPECT_EQ(client->Delivery("ffffffffffffffffffffffffffffffff"), std::nullopt);
}

TEST_F(SentryEnvelopeClientFixture, ARedirectIsNotFollowed) {
    Client();
    server.Script("POST", EnvelopePath,
                  ScriptedReply::Text(307, "").WithHeader("Location", "http://127.0.0.1:1/api/42/envelope/"));
    const std::string id = client->CaptureMessage("moved", SentryLevel::Warning);
    const SentryDelivery delivery = Outcome(id);
    EXPECT_EQ(delivery.State, SentryDeliveryState::Refused);
    EXPECT_EQ(delivery.HttpStatus, 307);
    EXPECT_EQ(server.EnvelopeRequests().size(), 1u);
}

TEST_F(SentryEnvelopeClientFixture, FlushWaitsOnTheClientsClockAndHonoursItsToken) {
    Client();
    server.Script("POST", EnvelopePath, ScriptedReply::Held(), 2);
    client->CaptureMessage("held", SentryLevel::Warning);
    ASSERT_TRUE(PumpUntil([&] { return server.EnvelopeRequests().size() == 1u; }));

    auto flushed = std::async(std::launch::async, [this] { return client->Flush(TimeSpan::FromSeconds(5), {}); });
    ASSERT_TRUE(PumpUntil([&] { return clock->WaitersCount() == 1u; }));
    clock->Advance(TimeSpan::FromSeconds(4));
    EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    clock->Advance(TimeSpan::FromSeconds(1));
    EXPECT_FALSE(flushed.get());

    std::stop_source stop;
    auto cancelled = std::async(std::launch::async, [&] { return client->Flush(TimeSpan::FromSeconds(5), stop.get_token()); });
    ASSERT_TRUE(PumpUntil([&] { return clock->WaitersCount() == 1u; }));
    stop.request_stop();
    EXPECT_THROW(cancelled.get(), Norv::Base::OperationCanceledException);
}

TEST_F(SentryEnvelopeClientFixture, FlushReturnsOnceEverythingHasItsAnswer) {
    Client();
    const std::string id = client->CaptureMessage("quick", SentryLevel::Warning);
    auto flushed = std::async(std::launch::async, [this] { return client->Flush(TimeSpan::FromSeconds(5), {}); });
    ASSERT_TRUE(PumpUntil([&] { return flushed.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(flushed.get());
    EXPECT_EQ(client->Delivery(id)->State, SentryDeliveryState::Accepted);
}

TEST_F(SentryEnvelopeClientFixture, TheBreadcrumbHookRunsOnceAsEachIsRecordedNotPerEvent) {
    Client();
    int runs = 0;
    client->SetBeforeBreadcrumb([&runs](SentryBreadcrumb& crumb) {
        ++runs;
        crumb.Message += " (seen)";
    });
    for (const char* text : {"first", "second"}) {
        SentryBreadcrumb crumb;
        crumb.Message = text;
        client->AddBreadcrumb(crumb);
    }
    EXPECT_EQ(runs, 2);
    const std::string one = client->CaptureMessage("one", SentryLevel::Warning);
    const std::string two = client->CaptureMessage("two", SentryLevel::Warning);
    ASSERT_EQ(Outcome(one).State, SentryDeliveryState::Accepted);
    ASSERT_EQ(Outcome(two).State, SentryDeliveryState::Accepted);
    EXPECT_EQ(runs, 2);
    for (const auto& envelope : Envelopes()) {
        if (const auto* event = envelope.Find("event")) {
            const auto crumbs = event->Json()["breadcrumbs"]["values"];
            ASSERT_EQ(crumbs.size(), 2u);
            EXPECT_EQ(crumbs[0]["message"], "first (seen)");
            EXPECT_EQ(crumbs[1]["message"], "second (seen)");
        }
    }
}

TEST_F(SentryEnvelopeClientFixture, TheHostSendsTheTrailAndTheEventScrubbed) {
    const std::vector<std::pair<std::string, std::string>> settings{
        {"Sentry:Dsn", "http://public@127.0.0.1:" + std::to_string(server.Port()) + "/42"}};
    SentryHost host(Configuration::FromValues(settings).GetSection("Sentry"), "1.4.2",
                    std::make_shared<SentryEventTracker>(), clock, nullptr,
                    [](SentryClientOptions& options) { options.ShutdownTimeout = TimeSpan::Zero(); });
    ASSERT_TRUE(host.IsEnabled());
    SentryBreadcrumb crumb;
    crumb.Message = "signed in as ann@example.com with token=abc";
    crumb.Data["detail"] = "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln";
    host.Client()->AddBreadcrumb(crumb);
    const std::string id = host.Client()->CaptureMessage("refused password=hunter2", SentryLevel::Warning);
    auto* envelopeClient = dynamic_cast<SentryEnvelopeClient*>(host.Client().get());
    ASSERT_NE(envelopeClient, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        const auto delivery = envelopeClient->Delivery(id);
        return delivery && delivery->State != SentryDeliveryState::Queued;
    }));
    const auto event = Envelopes().at(0).Find("event")->Json();
    EXPECT_EQ(event["logentry"]["message"], "refused password=[Redacted]");
    const auto crumbs = event["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0]["message"], "signed in as [redacted-email] with token=[Redacted]");
    EXPECT_EQ(crumbs[0]["data"]["detail"], "Authorization: [Redacted]");
    host.Dispose();
}

TEST_F(SentryEnvelopeClientFixture, AnUnhandledFailureIsSentAsFatalAndItsWaitEndsAtTheBound) {
    Client(30, TimeSpan::Zero());
    CrashReportHub::Install(client);
    server.Script("POST", EnvelopePath, ScriptedReply::Held());
    auto reporting = std::async(std::launch::async, [] {
        CrashReportHub::CaptureUnhandled(std::make_exception_ptr(std::logic_error("escaped")),
                                         CrashReportHub::UnhandledFlushTimeout);
    });
    ASSERT_TRUE(PumpUntil([&] { return server.EnvelopeRequests().size() == 1u && clock->WaitersCount() == 1u; }));
    // The endpoint never answers: the hook goes on once the bound has passed on the client's clock.
    clock->Advance(CrashReportHub::UnhandledFlushTimeout - TimeSpan::FromMilliseconds(1));
    EXPECT_EQ(reporting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    clock->Advance(TimeSpan::FromMilliseconds(1));
    ASSERT_TRUE(PumpUntil([&] { return reporting.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    reporting.get();

    const auto event = Envelopes().at(0).Find("event")->Json();
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "std::logic_error");
    EXPECT_EQ(event["exception"]["values"][0]["value"], "escaped");
    CrashReportHub::Clear(client.get());
    client->Close();
}

TEST_F(SentryEnvelopeClientFixture, AFullQueueDropsTheEventInsteadOfWaiting) {
    Client(1);
    server.Script("POST", EnvelopePath, ScriptedReply::Held());
    const std::string first = client->CaptureMessage("in flight", SentryLevel::Warning);
    ASSERT_TRUE(PumpUntil([&] { return server.EnvelopeRequests().size() == 1u; }));
    const std::string queued = client->CaptureMessage("queued", SentryLevel::Warning);
    EXPECT_NE(queued, ICrashReportClient::EmptyEventId);
    EXPECT_EQ(client->CaptureMessage("one too many", SentryLevel::Warning), ICrashReportClient::EmptyEventId);
    // Closing abandons the held request and what still waits.
    client->Close();
    EXPECT_EQ(client->Delivery(first)->State, SentryDeliveryState::NotReached);
    EXPECT_EQ(client->Delivery(queued)->State, SentryDeliveryState::NotReached);
}

TEST_F(SentryEnvelopeClientFixture, HooksRunInOrderAndCanDropAnEvent) {
    Client();
    std::vector<std::string> calls;
    client->AddExceptionFilter([&](const std::exception_ptr&) {
        calls.push_back("filter");
        return false;
    });
    client->AddEventProcessor([&](SentryEvent& event) {
        calls.push_back("processor");
        return !(event.Message && event.Message->Raw == "drop me");
    });
    client->SetBeforeSend([&](SentryEvent&) {
        calls.push_back("before-send");
        return true;
    });
    client->CaptureException(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(calls, (std::vector<std::string>{"filter", "processor", "before-send"}));
    calls.clear();
    EXPECT_EQ(client->CaptureMessage("drop me", SentryLevel::Info), ICrashReportClient::EmptyEventId);
    EXPECT_EQ(calls, (std::vector<std::string>{"processor"}));
}

TEST_F(SentryEnvelopeClientFixture, KeepsTheLastHundredBreadcrumbs) {
    Client();
    for (int i = 1; i <= 105; ++i) {
        SentryBreadcrumb crumb;
        crumb.Message = std::to_string(i);
        client->AddBreadcrumb(crumb);
    }
    const std::string id = client->CaptureMessage("trail", SentryLevel::Info);
    ASSERT_EQ(Outcome(id).State, SentryDeliveryState::Accepted);
    const auto crumbs = Envelopes().at(0).Find("event")->Json()["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 100u);
    EXPECT_EQ(crumbs.front()["message"], "6");
    EXPECT_EQ(crumbs.back()["message"], "105");
}

TEST_F(SentryEnvelopeClientFixture, AWarningLogCallBecomesAnEventAndReturnsWhileTheEndpointHolds) {
    Client();
    server.Script("POST", EnvelopePath, ScriptedReply::Held(), 3);
    Norv::Base::LoggerFactory loggers;
    loggers.AddSink(std::make_shared<SentryLogSink>([this] { return std::static_pointer_cast<ICrashReportClient>(client); }));
    auto logger = loggers.CreateLogger("Norv.Vorerev.Accounts");

    logger->LogInformation("Connecting {Server}", "Demo-1");
    logger->LogWarning(Norv::Base::EventId{7, "LogLost"},
                       std::make_exception_ptr(Norv::Base::TimeoutException("no answer")),
                       "Account {Account} lost its connection", "acc-7");
    ASSERT_TRUE(PumpUntil([&] { return server.EnvelopeRequests().size() == 1u; }));
    // The endpoint still holds the first request; the next warning is taken at once.
    logger->LogError("Second failure");
    // The client's own category is never taken.
    loggers.CreateLogger(SentryEnvelopeClient::LoggerCategory)->LogError("envelope refused");

    const auto event = Envelopes().at(0).Find("event")->Json();
    EXPECT_EQ(event["level"], "warning");
    EXPECT_EQ(event["logger"], "Norv.Vorerev.Accounts");
    EXPECT_EQ(event["logentry"]["message"], "Account acc-7 lost its connection");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "Norv::Base::TimeoutException");
    EXPECT_EQ(event["exception"]["values"][0]["value"], "no answer");
    ASSERT_EQ(event["breadcrumbs"]["values"].size(), 1u);
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "Connecting Demo-1");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["category"], "Norv.Vorerev.Accounts");

    client->Close();
    EXPECT_EQ(server.EnvelopeRequests().size(), 1u);
}

TEST(SentryLogSinkTests, LevelsAndCategoriesItTakes) {
    SentryLogSink sink([] { return std::shared_ptr<ICrashReportClient>(); });
    EXPECT_EQ(SentryLogSink::ToSentryLevel(Norv::Base::LogLevel::Information), SentryLevel::Info);
    EXPECT_EQ(SentryLogSink::ToSentryLevel(Norv::Base::LogLevel::Warning), SentryLevel::Warning);
    EXPECT_EQ(SentryLogSink::ToSentryLevel(Norv::Base::LogLevel::Error), SentryLevel::Error);
    EXPECT_EQ(SentryLogSink::ToSentryLevel(Norv::Base::LogLevel::Critical), SentryLevel::Fatal);
    // Without a client nothing is taken, and nothing fails.
    EXPECT_FALSE(sink.IsEnabled(Norv::Base::LogLevel::Error, "Norv.X"));
    Norv::Base::LogEntry entry;
    entry.Level = Norv::Base::LogLevel::Error;
    EXPECT_NO_THROW(sink.Write(entry));
}

} // namespace
