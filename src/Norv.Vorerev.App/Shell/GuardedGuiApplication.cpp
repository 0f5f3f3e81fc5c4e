#include "Norv/Vorerev/App/Shell/GuardedGuiApplication.h"

#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"

namespace Norv::Vorerev::App::Shell {

GuardedGuiApplication::GuardedGuiApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

bool GuardedGuiApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QGuiApplication::notify(receiver, event);
    } catch (...) {
        ReportFailure(std::current_exception());
        return false;
    }
}

void GuardedGuiApplication::ReportFailure(const std::exception_ptr& failure) noexcept {
    // Past the writer's queue, like the process's own hook: the line must not depend on what
    // the failure left of the program.
    Services::Logging::CrashLogger::WriteDirect(Services::Logging::CrashLogger::UiThreadFailure, failure);
    Services::Diagnostics::CrashReportHub::CaptureUnhandled(failure,
                                                            Services::Diagnostics::CrashReportHub::UnhandledFlushTimeout);
}

} // namespace Norv::Vorerev::App::Shell
