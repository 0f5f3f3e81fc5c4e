#pragma once

#include <QGuiApplication>

#include <exception>

namespace Norv::Vorerev::App::Shell {

// The application object: a failure that escapes an event handler on the UI thread is written
// as a crash line and reported, and the event counts as not handled, instead of ending the
// process.
class GuardedGuiApplication final : public QGuiApplication {
    Q_OBJECT
public:
    GuardedGuiApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The crash line straight to standard error and the day's log file, then the crash report,
    // waiting for it at most CrashReportHub::UnhandledFlushTimeout.
    static void ReportFailure(const std::exception_ptr& failure) noexcept;
};

} // namespace Norv::Vorerev::App::Shell
