#include "Norv/Vorerev/App/Services/Diagnostics/SentryAttachmentUploadChannel.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/EnvelopeReader.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEventTracker.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <regex>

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
constexpr int EmptyEventIdLog = 1239756619;
constexpr int UploadFailedLog = 1345747411;

class UploadChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        bundlePath = folder.WriteFile("support-bundle.zip", BundleBytes);
    }

    std::shared_ptr<SentryAttachmentUploadChannel> Channel(bool enabled = true, std::size_t queueCapacity = 30) {
        const std::string dsn =
            enabled ? "http://public@127.0.0.1:" + std::to_string(server.Port()) + "/42" : std::string("  ");
        host = std::make_shared<SentryHost>(Configuration::FromValues({{"Sentry:Dsn", dsn}}).GetSection("Sentry"),
                                            "1.4.2", std::make_shared<SentryEventTracker>(), clock, nullptr,
                                            [queueCapacity](SentryClientOptions& options) {
                                                options.ShutdownTimeout = TimeSpan::Zero();
                                                options.QueueCapacity = queueCapacity;
                                            });
        return std::make_shared<SentryAttachmentUploadChannel>(host, log);
    }
    void TearDown() override {
        if (host) host->Dispose();
    }

    DiagnosticBundleResult Bundle() const { return Bundle(static_cast<std::int64_t>(BundleBytes.size())); }
    DiagnosticBundleResult Bundle(std::int64_t size) const {
        DiagnosticBundleResult bundle;
        bundle.Path = bundlePath.string();
        bundle.SizeBytes = size;
        bundle.FileCount = 3;
        return bundle;
    }

    // Runs the upload on a worker while this thread serves the endpoint; false after ten seconds.
    template<class Condition>
    bool PumpUntil(Condition condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    DiagnosticUploadResult Run(SentryAttachmentUploadChannel& channel, DiagnosticBundleResult bundle,
                               DiagnosticUploadContext context) {
        auto pending = std::async(std::launch::async, [&] { return channel.Upload(bundle, context); });
        EXPECT_TRUE(PumpUntil([&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
        return pending.get();
    }

    DiagnosticUploadResult Failed(std::string message, DiagnosticUploadFailureReason reason) const {
        return {false, "sentry", std::nullopt, bundlePath.string(), std::move(message), reason};
    }

    const std::string BundleBytes = std::string("PK\x03\x04", 4) + std::string(100, '\x01') + "end";
    LocalBackendServer server{std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 12, 15, 9))};
    Norv::Testing::TempDir folder{"norv-upload"};
    std::filesystem::path bundlePath;
    std::shared_ptr<ManualTimeProvider> clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 12, 15, 9));
    std::shared_ptr<Norv::Testing::CapturingLogger> log = std::make_shared<Norv::Testing::CapturingLogger>(
        SentryAttachmentUploadChannel::LoggerCategory);
    std::shared_ptr<SentryHost> host;
};

TEST_F(UploadChannelTest, ADeliveredBundleGivesTheEventIdAndCarriesTheAttachmentAndTheUsersDetails) {
    auto channel = Channel();
    EXPECT_TRUE(channel->IsEnabled());
    EXPECT_EQ(channel->DisplayName(), "sentry");
    const auto result = Run(*channel, Bundle(), {std::string("orders fail"), std::string("trader@example.test")});

    ASSERT_TRUE(result.Succeeded) << result;
    EXPECT_EQ(result.Channel, "sentry");
    EXPECT_TRUE(std::regex_match(result.ExternalId.value_or(""), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(result.LocalPath, std::nullopt);
    EXPECT_EQ(result.ErrorMessage, std::nullopt);
    EXPECT_EQ(result.Reason, DiagnosticUploadFailureReason::None);
    EXPECT_TRUE(std::filesystem::exists(bundlePath)) << "the channel never deletes the bundle";

    ASSERT_EQ(server.EnvelopeRequests().size(), 1U);
    const Envelope envelope = Envelope::Parse(server.EnvelopeRequests()[0].Body.toStdString());
    const auto* event = envelope.Find("event");
    ASSERT_NE(event, nullptr);
    auto payload = event->Json();
    SCOPED_TRACE(payload.dump());
    EXPECT_EQ(payload["event_id"], *result.ExternalId);
    EXPECT_EQ(payload["level"], "info");
    EXPECT_EQ(payload["logentry"]["message"], "[diag] support feedback");
    EXPECT_EQ(payload["extra"]["user_message"], "orders fail");
    EXPECT_EQ(payload["tags"]["norv.diag.bundle_size_bytes"], std::to_string(BundleBytes.size()));
    EXPECT_EQ(payload["user"]["email"], "trader@example.test");
    const auto* attachment = envelope.Find("attachment");
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->Header["filename"], "support-bundle.zip");
    EXPECT_EQ(attachment->Header["content_type"], "application/zip");
    EXPECT_EQ(attachment->Payload, BundleBytes);
}

TEST_F(UploadChannelTest, WithoutAMessageOrWithABlankEmailTheExtraStaysAndNoUserIsSet) {
    auto channel = Channel();
    ASSERT_TRUE(Run(*channel, Bundle(), {std::nullopt, std::string("   ")}).Succeeded);
    auto payload = Envelope::Parse(server.EnvelopeRequests().at(0).Body.toStdString()).Find("event")->Json();
    ASSERT_TRUE(payload.contains("extra"));
    EXPECT_TRUE(payload["extra"].contains("user_message"));
    EXPECT_TRUE(payload["extra"]["user_message"].is_null());
    EXPECT_FALSE(payload.contains("user"));
}

TEST_F(UploadChannelTest, TheDisabledCheckComesBeforeTheSizeLimit) {
    auto channel = Channel(false);
    EXPECT_FALSE(channel->IsEnabled());
    const auto disabled = Failed("Sentry is not configured.", DiagnosticUploadFailureReason::ChannelDisabled);
    EXPECT_EQ(channel->Upload(Bundle(), {}), disabled);
    EXPECT_EQ(channel->Upload(Bundle(SentryAttachmentUploadChannel::AttachmentLimitBytes + 1), {}), disabled);
    EXPECT_TRUE(server.EnvelopeRequests().empty());
}

TEST_F(UploadChannelTest, TheAttachmentLimitIsInclusive) {
    auto channel = Channel();
    EXPECT_EQ(channel->Upload(Bundle(19'922'945), {}),
              Failed("Bundle exceeds Sentry attachment limit.", DiagnosticUploadFailureReason::BundleTooLarge));
    EXPECT_TRUE(server.EnvelopeRequests().empty());
    const auto sent = Run(*channel, Bundle(19'922'944), {});
    EXPECT_TRUE(sent.Succeeded) << sent;
    auto payload = Envelope::Parse(server.EnvelopeRequests().at(0).Body.toStdString()).Find("event")->Json();
    EXPECT_EQ(payload["tags"]["norv.diag.bundle_size_bytes"], "19922944");
}

TEST_F(UploadChannelTest, AnEventTheClientDidNotTakeIsAnUnknownFailure) {
    // One request held in flight and one waiting fill a queue of one: the next capture is dropped.
    auto channel = Channel(true, 1);
    server.Script("POST", EnvelopePath, ScriptedReply::Held(), 2);
    host->Client()->CaptureMessage("in flight", SentryLevel::Warning);
    ASSERT_TRUE(PumpUntil([&] { return server.EnvelopeRequests().size() == 1U; }));
    host->Client()->CaptureMessage("waiting", SentryLevel::Warning);

    EXPECT_EQ(channel->Upload(Bundle(), {}),
              Failed("Sentry returned an empty event id.", DiagnosticUploadFailureReason::Unknown));
    const auto warning = log->Single(EmptyEventIdLog);
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->Level, Norv::Base::LogLevel::Warning);
}

TEST_F(UploadChannelTest, ARefusedUploadIsANetworkFailureThatKeepsTheBundle) {
    auto channel = Channel();
    server.Script("POST", EnvelopePath, ScriptedReply::Json(503, R"({"detail":"busy"})"));
    const auto result = Run(*channel, Bundle(), {});
    EXPECT_EQ(result, Failed("The crash-report service refused the upload (HTTP 503).",
                             DiagnosticUploadFailureReason::Network));
    EXPECT_TRUE(std::filesystem::exists(bundlePath));
    ASSERT_TRUE(log->Single(UploadFailedLog).has_value());
    EXPECT_TRUE(log->Single(UploadFailedLog)->Exception);
}

TEST_F(UploadChannelTest, AnUploadUnfinishedAfterFifteenSecondsIsANetworkFailure) {
    auto channel = Channel();
    server.Script("POST", EnvelopePath, ScriptedReply::Held());
    const auto bundle = Bundle();
    auto pending = std::async(std::launch::async, [&] { return channel->Upload(bundle, DiagnosticUploadContext{}); });
    ASSERT_TRUE(PumpUntil([&] { return clock->WaitersCount() == 1U && server.EnvelopeRequests().size() == 1U; }));
    clock->Advance(TimeSpan::FromSeconds(14));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    clock->Advance(TimeSpan::FromSeconds(1));
    ASSERT_TRUE(PumpUntil([&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(pending.get(),
              Failed("The upload did not finish within 15 seconds.", DiagnosticUploadFailureReason::Network));
}

TEST_F(UploadChannelTest, CancellingTheWaitIsACancellationWithoutResultOrLog) {
    auto channel = Channel();
    server.Script("POST", EnvelopePath, ScriptedReply::Held());
    std::stop_source stop;
    const auto bundle = Bundle();
    auto pending = std::async(std::launch::async, [&] { return channel->Upload(bundle, DiagnosticUploadContext{}, stop.get_token()); });
    ASSERT_TRUE(PumpUntil([&] { return clock->WaitersCount() == 1U; }));
    stop.request_stop();
    ASSERT_TRUE(PumpUntil([&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_THROW(pending.get(), Norv::Base::OperationCanceledException);
    EXPECT_EQ(log->Count(), 0U);

    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(channel->Upload(bundle, {}, early.get_token()), Norv::Base::OperationCanceledException);
}

} // namespace
