/*
 * Helpers for hosting the main window: finding it among the engine's root objects, and disposing
 * the service container at the end.
 */
#include "Norv/Vorerev/App/Shell/WindowHosting.h"

#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"

#include <QQmlApplicationEngine>
#include <QWindow>

#include <exception>

namespace Norv::Vorerev::App::Shell {

// Root objects that are not windows are skipped; null means no engine or no window among them.
QWindow* FirstWindow(const QQmlApplicationEngine* engine) {
    if (!engine) {
        return nullptr;
    }
    for (QObject* object : engine->rootObjects()) {
        if (auto* window = qobject_cast<QWindow*>(object)) {
            return window;
        }
    }
    return nullptr;
}

void DisposeContainer(const std::shared_ptr<Norv::Base::ServiceProvider>& services) {
    if (!services) {
        return;
    }
    // A failing disposal goes to the crash log and not to the caller.
    try {
        services->Dispose();
    } catch (...) {
        Services::Logging::CrashLogger::Write("ServiceProvider.Dispose", std::current_exception());
    }
}

} // namespace Norv::Vorerev::App::Shell
