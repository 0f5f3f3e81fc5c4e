#pragma once

#include "Norv/Vorerev/Auth/Identity/IDeviceLoginProgress.h"

#include <functional>
#include <memory>

namespace Norv::Vorerev::Auth::Identity {

// A progress sink that queues every report to the event loop of the thread that made it (the
// UI thread, when the sign-in screen makes it there) and calls the handler there, in order.
// Reports still queued when the sink is destroyed are dropped.
class DeviceLoginProgress final : public IDeviceLoginProgress {
public:
    // ArgumentNullException("handler") for an empty handler.
    explicit DeviceLoginProgress(std::function<void(DeviceLoginPhase)> handler);
    ~DeviceLoginProgress() override;
    DeviceLoginProgress(const DeviceLoginProgress&) = delete;
    DeviceLoginProgress& operator=(const DeviceLoginProgress&) = delete;

    // Safe from any thread.
    void Report(DeviceLoginPhase phase) override;

private:
    struct Target;
    std::shared_ptr<Target> m_target;
};

} // namespace Norv::Vorerev::Auth::Identity
