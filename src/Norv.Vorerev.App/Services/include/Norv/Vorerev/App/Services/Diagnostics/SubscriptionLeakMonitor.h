#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"

#include <memory>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Logs every 60 s how many subscriptions of the application's hubs are alive, so a number that
// keeps growing shows subscriptions never ended.
class SubscriptionLeakMonitor final : public Norv::Base::IDisposable {
public:
    static constexpr const char* LoggerCategory = "Norv.Vorerev.App.Services.Diagnostics.SubscriptionLeakMonitor";

    SubscriptionLeakMonitor(std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<Norv::Base::ILogger> logger);
    ~SubscriptionLeakMonitor() override;

    SubscriptionLeakMonitor(const SubscriptionLeakMonitor&) = delete;
    SubscriptionLeakMonitor& operator=(const SubscriptionLeakMonitor&) = delete;

    void Dispose() override;

private:
    std::unique_ptr<Norv::Base::ITimer> m_timer;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
