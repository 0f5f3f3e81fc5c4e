#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Shell {

// The process entry, in its fixed order: install the unhandled-failure hooks (and, when asked,
// the fatal-signal handlers), run the
// updater's start-up hook, refuse "--headless" (exit 2), take the single-instance guard (a
// second copy says the folder is in use on standard error and in the folder's log, asks the
// running copy to raise its window, and exits FolderInUseExitCode), run the UI loop, release
// the guard as soon as the loop has ended.
struct EntryHooks {
    // Writes one crash line (source, failure). Default: standard error.
    std::function<void(std::string_view source, std::exception_ptr failure)> WriteCrashLine;
    // The updater's start-up hook; true when it handled the run (the process then exits 0).
    std::function<bool(const std::vector<std::string>& arguments)> StartupHook;
    // The folder of the guard's lock; default the per-user data folder.
    std::optional<std::filesystem::path> LockFolder;
    // Runs the UI until it ends and gives its exit code.
    std::function<int(int& argc, char** argv)> RunUi;
    // Fatal signals leave a crash line and a crash marker (Services::Logging::FatalSignals).
    // For the program's own process only: handlers are process-wide, and an in-process host (a
    // test) keeps its own.
    bool CatchFatalSignals = false;
};

class ProgramEntry {
public:
    static constexpr std::string_view HeadlessArgument = "--headless";
    static constexpr std::string_view HeadlessMessage =
        "Vorerev Desktop has no headless mode; start it from a desktop session.";

    // A second copy on a data folder that another copy holds.
    static constexpr int FolderInUseExitCode = 3;

    static int Run(int& argc, char** argv, const EntryHooks& hooks);
    // Installs std::terminate's hook: a crash line straight to standard error and the day's log
    // file, then a crash report given at most CrashReportHub::UnhandledFlushTimeout, then abort.
    // The calling thread counts as the process's own; a failure ending any other thread is
    // labelled as a background task's.
    static void InstallCrashHooks();
};

} // namespace Norv::Vorerev::App::Shell
