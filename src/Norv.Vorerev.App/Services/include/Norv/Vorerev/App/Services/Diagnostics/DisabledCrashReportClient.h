#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/ICrashReportClient.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

// The client while crash reporting is off: every call does nothing and captures return
// EmptyEventId.
class DisabledCrashReportClient final : public ICrashReportClient {
public:
    bool IsEnabled() const noexcept override { return false; }
    std::string CaptureException(const std::exception_ptr&, const ScopeCallback& = {}) override {
        return std::string(EmptyEventId);
    }
    std::string CaptureMessage(const std::string&, SentryLevel, const ScopeCallback& = {}) override {
        return std::string(EmptyEventId);
    }
    std::string CaptureEvent(SentryEvent) override { return std::string(EmptyEventId); }
    void AddBreadcrumb(SentryBreadcrumb) override {}
    void AddExceptionFilter(ExceptionFilter) override {}
    void AddEventProcessor(EventProcessor) override {}
    void SetBeforeSend(BeforeSend) override {}
    void SetBeforeBreadcrumb(BreadcrumbProcessor) override {}
    bool Flush(Norv::Base::TimeSpan, std::stop_token) override { return true; }
    std::optional<SentryDelivery> Delivery(std::string_view) const override { return std::nullopt; }
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
