/*
 * Keeps reported events and breadcrumbs in memory so that a test can read back what the code under
 * test handed over. The exception and message captures each build an event, let the caller's scope
 * callback change it, and pass it to CaptureEvent, which numbers and stores it under the lock.
 * Filters, processors and send hooks are accepted and dropped, so none of them ever runs.
 */
#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/ICrashReportClient.h"

#include <mutex>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics::Testing {

// Records what callers hand to the crash-report client; captures get ids "1", "2", ...
class FakeCrashReportClient final : public ICrashReportClient {
public:
    bool IsEnabled() const noexcept override { return Enabled; }
    std::string CaptureException(const std::exception_ptr& exception, const ScopeCallback& configure = {}) override {
        SentryEvent event;
        event.Exception = exception;
        event.Exceptions = ExceptionChain(exception);
        if (configure) {
            // The callback must run before the move below, since afterwards the local event no
            // longer holds the report.
            SentryScope scope(event);
            configure(scope);
        }
        return CaptureEvent(std::move(event));
    }
    std::string CaptureMessage(const std::string& message, SentryLevel level,
                               const ScopeCallback& configure = {}) override {
        SentryEvent event;
        event.Level = level;
        event.Message = SentryMessage{message, std::nullopt};
        if (configure) {
            SentryScope scope(event);
            configure(scope);
        }
        return CaptureEvent(std::move(event));
    }
    std::string CaptureEvent(SentryEvent event) override {
        std::lock_guard guard(m_mutex);
        // The id is the length after the push: with two events stored the next gets "3". Counting
        // and storing share one lock, so racing captures cannot take the same number.
        event.EventId = std::to_string(Events.size() + 1);
        Events.push_back(std::move(event));
        return Events.back().EventId;
    }
    void AddBreadcrumb(SentryBreadcrumb breadcrumb) override {
        std::lock_guard guard(m_mutex);
        Breadcrumbs.push_back(std::move(breadcrumb));
    }
    void AddExceptionFilter(ExceptionFilter) override {}
    void AddEventProcessor(EventProcessor) override {}
    void SetBeforeSend(BeforeSend) override {}
    void SetBeforeBreadcrumb(BreadcrumbProcessor) override {}
    bool Flush(Norv::Base::TimeSpan, std::stop_token) override { return true; }
    std::optional<SentryDelivery> Delivery(std::string_view) const override { return std::nullopt; }

    bool Enabled = true;
    std::vector<SentryEvent> Events;
    std::vector<SentryBreadcrumb> Breadcrumbs;

private:
    std::mutex m_mutex;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics::Testing
