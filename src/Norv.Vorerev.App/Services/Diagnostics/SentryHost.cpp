/*
 * Reads the Sentry section and, when it holds a DSN that parses, builds one client, hooks
 * filtering, scrubbing and sent-event recording into it and installs it in CrashReportHub. With no
 * DSN, or a refused one, m_client stays empty and Client() answers with a shared disabled client,
 * so callers need no null check. Dispose undoes the installation and closes the client; the
 * destructor goes through it too.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"

#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DisabledCrashReportClient.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEnvelopeClient.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryExpectedExceptionFilter.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryPiiScrubber.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

// A null factory and a factory that returns no logger both end in the null logger, so the
// constructor can use the result without a check.
std::shared_ptr<Norv::Base::ILogger> LoggerFor(const std::shared_ptr<Norv::Base::ILoggerFactory>& loggers,
                                               std::string_view category) {
    if (loggers) {
        if (auto logger = loggers->CreateLogger(category)) {
            return logger;
        }
    }
    return Norv::Base::NullLogger();
}

} // namespace

SentryHost::SentryHost(const Norv::Base::Configuration& sentrySection, std::string version,
                       std::shared_ptr<ISentryEventTracker> tracker,
                       std::shared_ptr<const Norv::Base::ITimeProvider> clock,
                       std::shared_ptr<Norv::Base::ILoggerFactory> loggers)
    : SentryHost(sentrySection, std::move(version), std::move(tracker), std::move(clock), std::move(loggers), {}) {}

SentryHost::SentryHost(const Norv::Base::Configuration& sentrySection, std::string version,
                       std::shared_ptr<ISentryEventTracker> tracker,
                       std::shared_ptr<const Norv::Base::ITimeProvider> clock,
                       std::shared_ptr<Norv::Base::ILoggerFactory> loggers,
                       const std::function<void(SentryClientOptions&)>& adjust) {
    tracker = Norv::Base::Required(std::move(tracker), "tracker");
    clock = Norv::Base::Required(std::move(clock), "clock");
    auto logger = LoggerFor(loggers, LoggerCategory);
    m_options = SentryHostOptions::Read(sentrySection, logger.get());
    // Set before the early returns below, so the release is known even when reporting is off.
    m_release = ReleasePrefix + version;
    if (!m_options.Dsn) {
        return;
    }
    std::string refusal;
    auto dsn = SentryDsn::Parse(*m_options.Dsn, &refusal);
    if (!dsn) {
        logger->LogWarning(Norv::Base::EventId{2, "LogDsnRefused"},
                           "Crash reporting is off: {Reason}.", refusal);
        return;
    }

    SentryClientOptions client;
    client.Dsn = std::move(*dsn);
    client.Release = m_release;
    client.Environment = m_options.Environment;
    client.AttachStacktrace = m_options.AttachStacktrace;
    client.SendDefaultPii = m_options.SendDefaultPii;
    client.Debug = m_options.Debug;
    client.TracesSampleRate = m_options.TracesSampleRate;
    client.AutoSessionTracking = true;
    // Runs after the configured values are filled in and before the client takes them, so it has
    // the last word on each option.
    if (adjust) {
        adjust(client);
    }
    // The clock is copied, not moved, because the before-send callback below still needs it.
    m_client = std::make_shared<SentryEnvelopeClient>(std::move(client), clock,
                                                      LoggerFor(loggers, SentryEnvelopeClient::LoggerCategory));
    m_client->AddExceptionFilter(&SentryExpectedExceptionFilter::Filter);
    m_client->SetBeforeBreadcrumb(&SentryPiiScrubber::ScrubBreadcrumb);
    m_client->AddEventProcessor([](SentryEvent& event) { return SentryPiiScrubber::Process(&event) != nullptr; });
    // Captures the shared pointers by value: the callback outlives this constructor and must keep
    // tracker and clock alive.
    m_client->SetBeforeSend([tracker, clock](SentryEvent& event) { return RecordSentEvent(event, *tracker, *clock); });
    // Installed last, so code that gets the client from the hub finds the filter, scrubbers and
    // callback already in place.
    CrashReportHub::Install(m_client);
}

SentryHost::~SentryHost() {
    Dispose();
}

std::shared_ptr<ICrashReportClient> SentryHost::Client() const {
    if (m_client) {
        return m_client;
    }
    static const std::shared_ptr<ICrashReportClient> disabled = std::make_shared<DisabledCrashReportClient>();
    return disabled;
}

// m_client is kept, so Client() still returns the closed client, and the destructor repeats both
// calls after an explicit Dispose.
void SentryHost::Dispose() {
    if (!m_client) {
        return;
    }
    CrashReportHub::Clear(m_client.get());
    m_client->Close();
}

// Returns true on both paths, so it holds no event back; a message starting with "[diag]" merely
// goes unrecorded. An event without a message is recorded with an empty optional.
bool SentryHost::RecordSentEvent(SentryEvent& event, ISentryEventTracker& tracker,
                                 const Norv::Base::ITimeProvider& clock) {
    std::optional<std::string> raw = event.Message ? event.Message->Raw : std::nullopt;
    if (raw && raw->starts_with("[diag]")) {
        return true;
    }
    tracker.Record(event.EventId, clock.GetUtcNow(), std::move(raw));
    return true;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
