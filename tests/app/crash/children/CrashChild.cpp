// A test-only program for the crash tests: the program's own entry and hooks over its own
// logging and crash reporting, then one failure nobody handles.
//
//   norv-crash-child <settings file> terminate   an exception escapes the entry (std::terminate)
//   norv-crash-child <settings file> ui-thread   an event handler on the UI thread throws; the
//                                                loop goes on, says "HANDLED" and ends when a
//                                                line arrives on standard input
//   norv-crash-child <settings file> wait        says "READY" and waits for a line on standard
//                                                input (the test sends it a fatal signal)
//   norv-crash-child <settings file> overflow    the UI thread's stack overflows (SIGSEGV)
//   norv-crash-child <settings file> worker-overflow  a worker thread's stack overflows (SIGSEGV)
//   norv-crash-child <settings file> qt-fatal    a Qt fatal message through the program's bridge
//   norv-crash-child <settings file> start       the program's start-up step for a crash marker
//                                                of the run before: each toast as "TOAST <text>",
//                                                then "NOTICED <0|1>", and an orderly end
//
// The log folder and the crash-report address come from the environment and the settings file
// the test gives. Exit code 3: the set-up did not come up as the program's does.
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ThreadSignalStack.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Logging/FatalSignals.h"
#include "Norv/Vorerev/App/Services/Logging/UiLogBridge.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Shell/AppServices.h"
#include "Norv/Vorerev/App/Shell/GuardedGuiApplication.h"
#include "Norv/Vorerev/App/Shell/PreviousCrashNotice.h"
#include "Norv/Vorerev/App/Shell/ProgramEntry.h"
#include "Norv/Vorerev/App/Shell/WindowHosting.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace App = Norv::Vorerev::App;

// Recursion that no optimiser can fold away, until the stack runs out long before the limit.
volatile int RecursionLimit = 1 << 30;

int Deeper(int depth) {
    if (depth >= RecursionLimit) return 0;
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    return Deeper(depth + 1) + frame[(depth + 1) % 512];
}
using App::Services::Logging::CrashLogger;

void WriteCrashLine(std::string_view source, std::exception_ptr failure) {
    CrashLogger::Write(source, failure);
}

// What the program's host resolves first: the log writer as the crash sink, then reporting.
std::shared_ptr<Norv::Base::ServiceProvider> StartLoggingAndReporting(const std::string& settingsFile) {
    Norv::Base::ServiceCollection services;
    App::Shell::ConfigureServices(services, App::Shell::LoadAppConfiguration(settingsFile, &WriteCrashLine));
    auto provider = services.BuildServiceProvider();
    provider->GetRequiredService<App::Services::Logging::CrashLogSink>();
    auto host = provider->GetRequiredService<App::Services::Diagnostics::SentryHost>();
    if (!CrashLogger::Sink() || !host->IsEnabled() ||
        !App::Services::Diagnostics::CrashReportHub::Current()->IsEnabled()) {
        std::fprintf(stderr, "crash child: the log writer or crash reporting is not running\n");
        std::fflush(stderr);
        std::_Exit(3);
    }
    provider->GetRequiredService<Norv::Base::ILoggerFactory>()
        ->CreateLogger("Norv.Vorerev.App.Tests.CrashChild")
        ->LogInformation("Crash child running.");
    return provider;
}

int RunUi(int& argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: norv-crash-child <settings file> terminate|ui-thread|wait|qt-fatal|start\n");
        return 2;
    }
    const std::string settingsFile = argv[1];
    const std::string mode = argv[2];
    App::Shell::GuardedGuiApplication app(argc, argv);
    auto services = StartLoggingAndReporting(settingsFile);
    if (mode == "terminate") {
        // Out through the entry and main, with no handler on the way.
        throw std::runtime_error("crash child: nobody catches this");
    }
    if (mode == "wait") {
        std::cout << "READY" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        App::Shell::DisposeContainer(services);
        return 0;
    }
    if (mode == "overflow") {
        return Deeper(0);
    }
    if (mode == "worker-overflow") {
        // A worker as the program starts its own: the shared start of a thread's body first.
        int result = 0;
        std::thread worker([&result] {
            Norv::Base::SetThreadSignalStack();
            result = Deeper(0);
        });
        worker.join();
        return result;
    }
    if (mode == "qt-fatal") {
        auto bridge = App::Services::Logging::UiLogBridge::Attach(
            services->GetRequiredService<Norv::Base::ILoggerFactory>());
        qFatal("crash child: a fatal Qt message");
    }
    if (mode == "start") {
        auto toasts = services->GetRequiredService<App::Services::IToastService>();
        auto shown = toasts->Messages().Subscribe([](const App::Services::ToastMessage& toast) {
            std::cout << "TOAST " << toast.Body.toStdString() << std::endl;
        });
        const bool noticed =
            App::Shell::NoticePreviousCrash(*services, App::Services::Logging::FatalSignals::DefaultMarkerPath());
        std::cout << "NOTICED " << (noticed ? 1 : 0) << std::endl;
        (void)App::Services::Diagnostics::CrashReportHub::Current()->Flush(Norv::Base::TimeSpan::FromSeconds(30), {});
        shown.Dispose();
        App::Shell::DisposeContainer(services);
        return 0;
    }
    if (mode != "ui-thread") {
        std::fprintf(stderr, "crash child: unknown mode '%s'\n", mode.c_str());
        return 2;
    }
    QMetaObject::invokeMethod(
        &app, [] { throw Norv::Base::InvalidOperationException("crash child: a handler on the UI thread failed"); },
        Qt::QueuedConnection);
    // Runs once the failing event has been dealt with: the loop is still alive.
    QMetaObject::invokeMethod(
        &app,
        [] {
            std::cout << "HANDLED" << std::endl;
            std::string line;
            std::getline(std::cin, line);
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    App::Shell::DisposeContainer(services);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    App::Shell::EntryHooks hooks;
    hooks.WriteCrashLine = &WriteCrashLine;
    hooks.RunUi = &RunUi;
    hooks.CatchFatalSignals = true;
    return App::Shell::ProgramEntry::Run(argc, argv, hooks);
}
