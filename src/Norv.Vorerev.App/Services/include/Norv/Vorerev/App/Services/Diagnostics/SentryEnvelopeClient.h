#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/Diagnostics/ICrashReportClient.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryClientOptions.h"

#include <memory>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Our client of the crash-report service's envelope protocol: each event becomes one envelope
// (the event, its attachments and the run's session when it changed) POSTed to the DSN's
// envelope address with the auth header. A bounded queue is drained by one worker thread that
// owns its QNetworkAccessManager; redirects are not followed and TLS peers are verified. No
// offline cache, tracing or stack frames.
class SentryEnvelopeClient final : public ICrashReportClient {
public:
    static constexpr const char* LoggerCategory = "Norv.Vorerev.App.Services.Diagnostics.SentryEnvelopeClient";
    static constexpr const char* SdkName = "norv.vorerev.envelope";
    static constexpr const char* SdkVersion = "1.0.0";

    SentryEnvelopeClient(SentryClientOptions options, std::shared_ptr<const Norv::Base::ITimeProvider> clock,
                         std::shared_ptr<Norv::Base::ILogger> logger);
    ~SentryEnvelopeClient() override;

    SentryEnvelopeClient(const SentryEnvelopeClient&) = delete;
    SentryEnvelopeClient& operator=(const SentryEnvelopeClient&) = delete;

    bool IsEnabled() const noexcept override;
    std::string CaptureException(const std::exception_ptr& exception, const ScopeCallback& configure = {}) override;
    std::string CaptureMessage(const std::string& message, SentryLevel level,
                               const ScopeCallback& configure = {}) override;
    std::string CaptureEvent(SentryEvent event) override;
    void AddBreadcrumb(SentryBreadcrumb breadcrumb) override;
    void AddExceptionFilter(ExceptionFilter filter) override;
    void AddEventProcessor(EventProcessor processor) override;
    void SetBeforeSend(BeforeSend hook) override;
    void SetBeforeBreadcrumb(BreadcrumbProcessor hook) override;
    bool Flush(Norv::Base::TimeSpan timeout, std::stop_token token) override;
    std::optional<SentryDelivery> Delivery(std::string_view eventId) const override;

    // Ends the run's session, waits up to ShutdownTimeout for the queue, then stops the worker
    // (an unanswered request is abandoned). Later captures are dropped. Idempotent.
    void Close();

    const SentryClientOptions& Options() const noexcept;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// 32 lower-case hexadecimal digits from the system's random source, version-4 bits set.
std::string NewSentryId();

} // namespace Norv::Vorerev::App::Services::Diagnostics
