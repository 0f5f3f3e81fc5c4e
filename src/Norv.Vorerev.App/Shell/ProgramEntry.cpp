#include "Norv/Vorerev/App/Shell/ProgramEntry.h"

#include "Norv/Base/ExceptionName.h"
#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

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

std::mutex& HookGate() {
    static std::mutex gate;
    return gate;
}

CrashWriter& InstalledWriter() {
    static CrashWriter writer;
    return writer;
}

[[noreturn]] void OnTerminate() {
    CrashWriter writer;
    {
        std::lock_guard lock(HookGate());
        writer = InstalledWriter();
    }
    try {
        const auto failure = std::current_exception();
        if (writer) {
            writer("Unhandled", failure);
        } else {
            StandardErrorCrashLine("Unhandled", failure);
        }
    } catch (...) {
    }
    std::abort();
}

} // namespace

void ProgramEntry::InstallCrashHooks(CrashWriter writer) {
    {
        std::lock_guard lock(HookGate());
        InstalledWriter() = std::move(writer);
    }
    std::set_terminate(&OnTerminate);
}

int ProgramEntry::Run(int& argc, char** argv, const EntryHooks& hooks) {
    const CrashWriter crash = hooks.WriteCrashLine ? hooks.WriteCrashLine : CrashWriter(&StandardErrorCrashLine);
    InstallCrashHooks(crash);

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
        code = hooks.RunUi(argc, argv);
    }
    guard->Dispose();
    return code;
}

} // namespace Norv::Vorerev::App::Shell
