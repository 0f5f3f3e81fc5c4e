/*
 * Detects a UI thread that has stopped processing events. A Qt timer on the UI thread keeps
 * storing the current timestamp, and a second timer from the time provider compares that timestamp
 * with the clock and logs when it is too old. Both timers and the monitor share one Beats object,
 * whose timestamps are atomics because the two sides may run on different threads. Dispose stops
 * both timers.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/DispatcherHeartbeatMonitor.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <limits>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

using Norv::Base::EventId;
using Norv::Base::TimeSpan;

const EventId LogUiThreadStalledWarning{9101, "LogUiThreadStalledWarning"};
const EventId LogUiThreadStalledInfo{9103, "LogUiThreadStalledInfo"};

// Marks that no stall has been logged yet, so the first one is not held back by the one-second gap
// between reports.
constexpr std::int64_t NeverReported = std::numeric_limits<std::int64_t>::min();
constexpr int IntervalMs = 250;

} // namespace

// Shared with both timers, so a tick that races disposal touches nothing freed.
struct DispatcherHeartbeatMonitor::Beats {
    std::shared_ptr<Norv::Base::ITimeProvider> Clock;
    std::shared_ptr<Norv::Base::ILogger> Logger;
    std::atomic<std::int64_t> LastBeat{0};
    std::atomic<std::int64_t> LastReport{NeverReported};

    // Logs at most once a second during a stall. With the last beat at 0 ms and checks every 250
    // ms, the check at 1000 ms logs information, those at 1250 to 1750 ms stay silent, and the one
    // at 2000 ms logs a warning.
    void Check() {
        const std::int64_t now = Clock->GetTimestamp();
        const TimeSpan elapsed = Clock->GetElapsedTime(LastBeat.load(), now);
        if (elapsed < TimeSpan::FromSeconds(1)) return;
        const std::int64_t reported = LastReport.load();
        if (reported != NeverReported && Clock->GetElapsedTime(reported, now) < TimeSpan::FromSeconds(1)) return;
        LastReport.store(now);
        const double elapsedMs = elapsed.TotalMilliseconds();
        if (elapsed >= TimeSpan::FromSeconds(2)) {
            Logger->LogWarning(LogUiThreadStalledWarning,
                               "UI dispatcher stalled for {ElapsedMs:F0} ms; check the log lines just before this "
                               "warning to see what was running on the UI thread.",
                               elapsedMs);
        } else {
            Logger->LogInformation(LogUiThreadStalledInfo, "UI dispatcher was briefly busy for {ElapsedMs:F0} ms.",
                                   elapsedMs);
        }
    }
};

DispatcherHeartbeatMonitor::DispatcherHeartbeatMonitor(std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                                       std::shared_ptr<Norv::Base::ILogger> logger)
    : m_beats(std::make_shared<Beats>()) {
    m_beats->Clock = Norv::Base::Required(std::move(clock), "clock");
    m_beats->Logger = logger ? std::move(logger) : Norv::Base::NullLogger();
    // Set before either timer starts; otherwise the first check would measure from timestamp 0 and
    // could report a stall that never happened.
    m_beats->LastBeat.store(m_beats->Clock->GetTimestamp());

    // A coarse timer below input handling: it runs only when the UI thread is free.
    m_uiTimer = new QTimer();
    m_uiTimer->setInterval(IntervalMs);
    m_uiTimer->setTimerType(Qt::CoarseTimer);
    // The timer is its own context object, so the handler runs on the timer's thread and the
    // connection ends with the timer.
    QObject::connect(m_uiTimer, &QTimer::timeout, m_uiTimer, [beats = m_beats] {
        beats->LastBeat.store(beats->Clock->GetTimestamp());
    });
    m_uiTimer->start();

    m_checkTimer = m_beats->Clock->CreateTimer([beats = m_beats] { beats->Check(); },
                                               TimeSpan::FromMilliseconds(IntervalMs),
                                               TimeSpan::FromMilliseconds(IntervalMs));
}

DispatcherHeartbeatMonitor::~DispatcherHeartbeatMonitor() {
    Dispose();
}

void DispatcherHeartbeatMonitor::Beat() noexcept {
    m_beats->LastBeat.store(m_beats->Clock->GetTimestamp());
}

void DispatcherHeartbeatMonitor::Dispose() {
    // The destructor calls this again after an explicit Dispose; the exchange lets just the first
    // call through.
    if (m_disposed.exchange(true)) return;
    if (QTimer* timer = m_uiTimer) {
        m_uiTimer = nullptr;
        if (timer->thread() == QThread::currentThread()) {
            timer->stop();
            delete timer;
        } else {
            // A timer is stopped and deleted only on its own thread.
            QMetaObject::invokeMethod(
                timer,
                [timer] {
                    // Runs later from that thread's event loop, perhaps after the monitor is gone,
                    // so it captures the timer pointer and not the monitor.
                    timer->stop();
                    delete timer;
                },
                Qt::QueuedConnection);
        }
    }
    if (m_checkTimer) m_checkTimer->Dispose();
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
