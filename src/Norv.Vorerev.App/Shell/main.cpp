/*
 * Fills the entry hooks and hands the whole run to ProgramEntry::Run, whose result becomes the
 * process's exit code. The start-up hook runs the updater's part and answers false, so the run
 * goes on to the UI loop in AppHost.
 */
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Updates/UpdaterStartupHook.h"
#include "Norv/Vorerev/App/Shell/AppHost.h"
#include "Norv/Vorerev/App/Shell/ProgramEntry.h"

int main(int argc, char** argv) {
    Norv::Vorerev::App::Shell::EntryHooks hooks;
    hooks.WriteCrashLine = [](std::string_view source, std::exception_ptr failure) {
        Norv::Vorerev::App::Services::Logging::CrashLogger::Write(source, failure);
    };
    hooks.CatchFatalSignals = true;
    hooks.StartupHook = [](const std::vector<std::string>&) {
        Norv::Vorerev::App::Services::Updates::UpdaterStartupHook::Run();
        return false;
    };
    hooks.RunUi = [](int& uiArgc, char** uiArgv) { return Norv::Vorerev::App::Shell::AppHost::Run(uiArgc, uiArgv); };
    return Norv::Vorerev::App::Shell::ProgramEntry::Run(argc, argv, hooks);
}
