#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"

#include <atomic>
#include <cstdint>
#include <memory>

class QTimer;

namespace Norv::Vorerev::App::Services::Diagnostics {

// Logs stalls of the UI thread: a 250 ms Qt timer on the thread that builds the monitor (the UI
// thread) stamps a beat, and a 250 ms timer of the clock checks its age off that thread. An age
// of a second or more is logged, as information below two seconds and as a warning from two
// seconds on, at most once a second.
class DispatcherHeartbeatMonitor final : public Norv::Base::IDisposable {
public:
    static constexpr const char* LoggerCategory = "Norv.Vorerev.App.Services.Diagnostics.DispatcherHeartbeatMonitor";

    // Starts both timers; build it on the UI thread.
    DispatcherHeartbeatMonitor(std::shared_ptr<Norv::Base::ITimeProvider> clock,
                               std::shared_ptr<Norv::Base::ILogger> logger);
    ~DispatcherHeartbeatMonitor() override;

    DispatcherHeartbeatMonitor(const DispatcherHeartbeatMonitor&) = delete;
    DispatcherHeartbeatMonitor& operator=(const DispatcherHeartbeatMonitor&) = delete;

    // What the UI timer does on each tick: the UI thread is alive now.
    void Beat() noexcept;
    // Stops the UI timer (by a queued call when called off its thread) and the check timer.
    // Idempotent.
    void Dispose() override;

private:
    struct Beats;

    std::shared_ptr<Beats> m_beats;
    QTimer* m_uiTimer = nullptr;
    std::unique_ptr<Norv::Base::ITimer> m_checkTimer;
    std::atomic<bool> m_disposed{false};
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
