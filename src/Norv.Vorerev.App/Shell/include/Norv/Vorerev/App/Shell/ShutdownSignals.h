#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

#include <csignal>

namespace Norv::Vorerev::App::Shell {

// Runs one action on the UI thread ahead of the work already queued there: at the next event
// the UI thread delivers, whatever else is queued, or at once when it is idle. Made and
// destroyed on the UI thread; Request may be called from any thread.
class UrgentUiCall final : public QObject {
public:
    explicit UrgentUiCall(std::function<void()> action);
    ~UrgentUiCall() override;
    UrgentUiCall(const UrgentUiCall&) = delete;
    UrgentUiCall& operator=(const UrgentUiCall&) = delete;

    // Any thread. Requests made before the action has run give one run.
    void Request();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunIfRequested();

    std::function<void()> m_action;
    std::atomic<bool> m_requested{false};
};

// SIGTERM and SIGINT while it lives: the handler only writes a byte to a socket pair, and a
// thread of its own reads it and calls onSignal there, so a signal is seen whatever the UI
// thread is busy with. The previous handlers are put back when it ends.
class ShutdownSignals {
public:
    explicit ShutdownSignals(std::function<void()> onSignal);
    ~ShutdownSignals();
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void Read();

    std::function<void()> m_onSignal;
    int m_fds[2] = {-1, -1};
    std::thread m_reader;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
};

} // namespace Norv::Vorerev::App::Shell
