#include "Norv/Vorerev/App/Shell/ProgramEntry.h"

#include "Norv/Base/ExceptionName.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Logging/AppLogging.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Logging/FatalSignals.h"
#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace Norv::Vorerev::App::Shell {

namespace {

using CrashWriter = std::function<void(std::string_view, std::exception_ptr)>;

void StandardErrorCrashLine(std::string_view source, std::exception_ptr failure) {
    std::string text = "unknown failure";
    if (failure) {
        text = Norv::Base::ExceptionName(failure) + ": " + Norv::Base::ExceptionMessage(failure);
    }
    std::fprintf(stderr, "[crash] %.*s: %s\n", static_cast<int>(source.size()), source.data(), text.c_str());
}

// The entry's own thread: a failure that ends the process from any other thread escaped a
// background thread's work, which nobody could observe.
std::atomic<std::thread::id>& EntryThread() {
    static std::atomic<std::thread::id> id;
    return id;
}

[[noreturn]] void OnTerminate() {
    // A failure inside the report itself would come back here; the first pass owns the exit.
    thread_local bool inside = false;
    if (!inside) {
        inside = true;
        try {
            const auto failure = std::current_exception();
            const char* source = std::this_thread::get_id() == EntryThread().load()
                                     ? Services::Logging::CrashLogger::ProcessFailure
                                     : Services::Logging::CrashLogger::BackgroundTaskFailure;
            // Straight to the file: a queued line would still wait in the writer at the abort.
            Services::Logging::CrashLogger::WriteDirect(source, failure);
            // The abort below leaves its marker either way; once this report is in, that marker
            // only asks the next start to tell the user.
            if (Services::Diagnostics::CrashReportHub::CaptureUnhandled(
                    failure, Services::Diagnostics::CrashReportHub::UnhandledFlushTimeout)) {
                Services::Logging::FatalSignals::MarkReported();
            }
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

void ProgramEntry::InstallCrashHooks() {
    EntryThread().store(std::this_thread::get_id());
    std::set_terminate(&OnTerminate);
}

int ProgramEntry::Run(int& argc, char** argv, const EntryHooks& hooks) {
    const CrashWriter crash = hooks.WriteCrashLine ? hooks.WriteCrashLine : CrashWriter(&StandardErrorCrashLine);
    InstallCrashHooks();
    if (hooks.CatchFatalSignals) {
        try {
            (void)Services::Logging::FatalSignals::Install(Services::Logging::ResolveLogDirectory(),
                                                           Services::Logging::FatalSignals::DefaultMarkerPath());
        } catch (...) {
            // Without a data folder to name there is no marker; the program runs on.
        }
    }

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    if (hooks.StartupHook && hooks.StartupHook(arguments)) {
        return 0;
    }
    for (const auto& argument : arguments) {
        if (argument == HeadlessArgument) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(HeadlessMessage.size()), HeadlessMessage.data());
            return 2;
        }
    }

    auto guard = hooks.LockFolder ? Services::SingleInstanceGuard::TryAcquireIn(*hooks.LockFolder, crash)
                                  : Services::SingleInstanceGuard::TryAcquire(crash);
    if (!guard->IsAcquired()) {
        return 0;
    }
    int code = 0;
    if (hooks.RunUi) {
        // Start-up takes the lock through it when this start could not (a broken data folder).
        Services::SingleInstanceGuard::SetCurrent(guard.get());
        code = hooks.RunUi(argc, argv);
        Services::SingleInstanceGuard::SetCurrent(nullptr);
    }
    guard->Dispose();
    return code;
}

} // namespace Norv::Vorerev::App::Shell
