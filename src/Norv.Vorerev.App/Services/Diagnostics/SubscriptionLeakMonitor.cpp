/*
 * Logs how many subscriptions are alive in the process once a minute, from a timer that lives as
 * long as the monitor.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SubscriptionLeakMonitor.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/App/Services/Hubs/AppObservableHub.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

const Norv::Base::EventId LogAliveSubscriptions{9102, "LogAliveSubscriptions"};

} // namespace

SubscriptionLeakMonitor::SubscriptionLeakMonitor(std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                                 std::shared_ptr<Norv::Base::ILogger> logger) {
    // A missing logger is replaced here, so the callback can use it unchecked. It captures the
    // logger and not the monitor, so a tick touches no member.
    auto log = logger ? std::move(logger) : Norv::Base::NullLogger();
    const auto minute = Norv::Base::TimeSpan::FromSeconds(60);
    m_timer = Norv::Base::Required(std::move(clock), "clock")->CreateTimer(
        [log] {
            log->LogInformation(LogAliveSubscriptions, "alive subscriptions: {Count}",
                                static_cast<std::int64_t>(Services::LiveSubscriptionCount()));
        },
        minute, minute);
}

SubscriptionLeakMonitor::~SubscriptionLeakMonitor() {
    Dispose();
}

void SubscriptionLeakMonitor::Dispose() {
    // The pointer is kept, so the timer has to accept a second Dispose from the destructor.
    if (m_timer) m_timer->Dispose();
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
