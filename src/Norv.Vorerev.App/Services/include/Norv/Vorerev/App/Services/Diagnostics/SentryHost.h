#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/Diagnostics/ICrashReportClient.h"
#include "Norv/Vorerev/App/Services/Diagnostics/ISentryEventTracker.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryClientOptions.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHostOptions.h"

#include <functional>
#include <memory>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

class SentryEnvelopeClient;

// Starts crash reporting from the "Sentry" section: with a usable DSN it builds the client
// (release "norv-trading@" + version, session tracking on), installs the scrubber (on each
// breadcrumb as it is recorded and on each event's own texts), the expected-exception filter
// and the before-send hook that records sent events, and makes it
// the process-wide client (CrashReportHub). A blank DSN leaves reporting off; one that is not
// https (http only to a loopback host) or does not parse leaves it off with a warning.
class SentryHost : public Norv::Base::IDisposable {
public:
    static constexpr const char* ReleasePrefix = "norv-trading@";
    static constexpr const char* LoggerCategory = "Norv.Vorerev.App.Services.Diagnostics.SentryHost";

    SentryHost(const Norv::Base::Configuration& sentrySection, std::string version,
               std::shared_ptr<ISentryEventTracker> tracker, std::shared_ptr<const Norv::Base::ITimeProvider> clock,
               std::shared_ptr<Norv::Base::ILoggerFactory> loggers = nullptr);
    // Same, with the client options adjusted before the client starts (queue size, shut-down wait).
    SentryHost(const Norv::Base::Configuration& sentrySection, std::string version,
               std::shared_ptr<ISentryEventTracker> tracker, std::shared_ptr<const Norv::Base::ITimeProvider> clock,
               std::shared_ptr<Norv::Base::ILoggerFactory> loggers,
               const std::function<void(SentryClientOptions&)>& adjust);
    ~SentryHost() override;

    SentryHost(const SentryHost&) = delete;
    SentryHost& operator=(const SentryHost&) = delete;

    bool IsEnabled() const noexcept { return m_client != nullptr; }
    const SentryHostOptions& Options() const noexcept { return m_options; }
    const std::string& Release() const noexcept { return m_release; }
    // The client; the disabled one while reporting is off.
    std::shared_ptr<ICrashReportClient> Client() const;

    // Flushes and closes the client and takes it out of CrashReportHub. Idempotent.
    void Dispose() override;

    // The before-send hook: records the event unless its raw message starts with "[diag]";
    // never drops it.
    static bool RecordSentEvent(SentryEvent& event, ISentryEventTracker& tracker,
                                const Norv::Base::ITimeProvider& clock);

private:
    SentryHostOptions m_options;
    std::string m_release;
    std::shared_ptr<SentryEnvelopeClient> m_client;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
