#pragma once

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryBreadcrumb.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryDelivery.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEvent.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryScope.h"

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services::Diagnostics {

// The crash-reporting client. Captures return at once, from any thread, with the new event's id
// (EmptyEventId when reporting is off or the event was dropped) and never wait on disk or
// network: sending happens in the background.
class ICrashReportClient {
public:
    // Runs on each event after the filters; false drops the event.
    using EventProcessor = std::function<bool(SentryEvent&)>;
    // True means: do not send an event for this failure.
    using ExceptionFilter = std::function<bool(const std::exception_ptr&)>;
    // Runs last, after every processor; false drops the event.
    using BeforeSend = std::function<bool(SentryEvent&)>;
    using ScopeCallback = std::function<void(SentryScope&)>;
    // Runs once on each breadcrumb as it is recorded, on the recording thread.
    using BreadcrumbProcessor = std::function<void(SentryBreadcrumb&)>;

    static constexpr std::string_view EmptyEventId = "00000000000000000000000000000000";

    virtual ~ICrashReportClient() = default;

    virtual bool IsEnabled() const noexcept = 0;

    virtual std::string CaptureException(const std::exception_ptr& exception, const ScopeCallback& configure = {}) = 0;
    virtual std::string CaptureMessage(const std::string& message, SentryLevel level,
                                       const ScopeCallback& configure = {}) = 0;
    // Logger, message and exception chain as the caller set them; id, time, release,
    // environment and breadcrumbs are the client's.
    virtual std::string CaptureEvent(SentryEvent event) = 0;

    // Keeps the last 100.
    virtual void AddBreadcrumb(SentryBreadcrumb breadcrumb) = 0;

    // Hooks, in the order they run: exception filters, event processors, then before-send.
    virtual void AddExceptionFilter(ExceptionFilter filter) = 0;
    virtual void AddEventProcessor(EventProcessor processor) = 0;
    virtual void SetBeforeSend(BeforeSend hook) = 0;
    virtual void SetBeforeBreadcrumb(BreadcrumbProcessor hook) = 0;

    // Waits, on the client's clock, until every event captured so far has had its answer or the
    // time-out passed (false). OperationCanceledException when the token stops the wait.
    virtual bool Flush(Norv::Base::TimeSpan timeout, std::stop_token token) = 0;

    // What became of an event; none for an id the client does not know (any more).
    virtual std::optional<SentryDelivery> Delivery(std::string_view eventId) const = 0;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
