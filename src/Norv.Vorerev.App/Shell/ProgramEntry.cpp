#include "Norv/Vorerev/App/Shell/ProgramEntry.h"

#include "Norv/Base/ExceptionName.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Logging/AppLogging.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Logging/FatalSignals.h"
#include "Norv/Vorerev/App/Services/SingleInstanceActivation.h"
#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/LanguageTable.h"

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

// The terminal's own language: the program's setting lives in the folder the other copy holds.
bool TerminalIsChinese() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return std::string_view(value).starts_with("zh");
        }
    }
    return false;
}

// A second copy on a data folder in use: says so on the terminal and in the folder's log, asks
// the running copy to bring its window up, and ends without touching anything else.
int RefuseFolderInUse(const Services::SingleInstanceGuard& guard) {
    const std::string folder = guard.Folder() ? guard.Folder()->string() : std::string();
    const bool asked = guard.Folder() && Services::SingleInstanceActivation::AskRunningCopyToRaise(*guard.Folder());
    const auto& table = LanguageTable::Instance();
    QString text = table.Text(table.IndexOf(QStringLiteral("SecondCopyFolderInUse")), TerminalIsChinese());
    text.replace(QStringLiteral("{0}"), QString::fromStdString(folder));
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    if (guard.Folder()) {
        try {
            Services::Logging::RollingFileLoggerOptions options;
            options.Directory = (*guard.Folder() / "logs").string();
            Services::Logging::RollingFileWriter writer(std::move(options));
            Services::Logging::RollingFileLogEntry entry;
            entry.Timestamp = Norv::Base::SystemTimeProvider().GetUtcNow();
            entry.Level = Norv::Base::LogLevel::Warning;
            entry.Category = "Norv.Vorerev.App.Shell.ProgramEntry";
            entry.Message = std::string("A second copy started on the data folder in use; ") +
                            (asked ? "the running copy was asked to raise its window" : "the running copy could not be reached") +
                            ". This copy exits with code " + std::to_string(ProgramEntry::FolderInUseExitCode) + ".";
            writer.WriteDirect(entry);
        } catch (...) {
            // The terminal has been told; a log that cannot be written changes nothing here.
        }
    }
    return ProgramEntry::FolderInUseExitCode;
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
        return RefuseFolderInUse(*guard);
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
