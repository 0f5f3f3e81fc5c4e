#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Updates/UpdaterStartupHook.h"
#include "Norv/Vorerev/App/Shell/ProgramEntry.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    Norv::Vorerev::App::Shell::EntryHooks hooks;
    hooks.WriteCrashLine = [](std::string_view source, std::exception_ptr failure) {
        Norv::Vorerev::App::Services::Logging::CrashLogger::Write(source, failure);
    };
    hooks.StartupHook = [](const std::vector<std::string>&) {
        Norv::Vorerev::App::Services::Updates::UpdaterStartupHook::Run();
        return false;
    };
    hooks.RunUi = [](int& uiArgc, char** uiArgv) {
        QGuiApplication app(uiArgc, uiArgv);
        QGuiApplication::setApplicationName(QStringLiteral("Vorerev"));
        QGuiApplication::setApplicationVersion(QStringLiteral(NORV_APP_VERSION));
        // The composition root and the main window come next; until then the program says so
        // instead of running an event loop without a window.
        std::fprintf(stderr, "vorerev: the main window is not part of this build yet.\n");
        return 0;
    };
    return Norv::Vorerev::App::Shell::ProgramEntry::Run(argc, argv, hooks);
}
