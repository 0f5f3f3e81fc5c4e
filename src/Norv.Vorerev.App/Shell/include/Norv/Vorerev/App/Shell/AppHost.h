#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/Services/Logging/UiLogBridge.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QQmlApplicationEngine;
class QWindow;

namespace Norv::Vorerev::App {
class AppSettingsViewModel;
namespace Controls {
class ScreenBeatTimer;
}
namespace Services {
class SingleInstanceActivation;
}
}

namespace Norv::Vorerev::App::Shell {

// The program's UI once the application object exists: the container, the main window with
// the root model, the boot. Everything here runs on the UI thread.
class AppHost {
public:
    struct Options {
        Norv::Base::Configuration Configuration;
        // Registrations put in before the program's own, which then give way to them (tests).
        std::function<void(Norv::Base::ServiceCollection&)> Substitutes;
        // The executable's: from the start of the shut-down on, the process ends with code 0 once
        // this has passed, whatever still waits (it is logged). Unset, nothing ends the process.
        std::optional<std::chrono::milliseconds> ShutdownLimit;
        // Why the configuration file was not used (the program runs on its defaults); shown in
        // the window once it is up.
        std::optional<std::string> ConfigurationProblem;
        // Where a fatal signal of the run before left its crash marker; Start turns it into a
        // crash report and a notice. None (in-process hosts): not looked for.
        std::optional<std::string> CrashMarker;
    };

    static constexpr std::chrono::milliseconds DefaultShutdownLimit{10000};
    // The name of the package's desktop entry, without ".desktop".
    static constexpr const char* DesktopFileName = "vorerev";

    explicit AppHost(Options options);
    // Stop() if it has not run.
    ~AppHost();
    AppHost(const AppHost&) = delete;
    AppHost& operator=(const AppHost&) = delete;

    // Builds the container, resolves logging and crash reporting first, bridges Qt's messages
    // into the log, shows the main window and starts the boot without waiting for it.
    // InvalidOperationException when the main window cannot be loaded.
    void Start();
    // Starts the orderly shut-down and returns at once; idempotent. The window closes, the log
    // bridge is detached, then the root model (equity recorder, trading session: a running
    // strategy is detached), the instance service, the live session and the stores end, each
    // blocking step on a worker while this thread's event loop goes on. `ended` runs on this
    // thread once all of them are over.
    void BeginShutdown(std::function<void()> ended = {});
    bool ShutdownEnded() const { return m_shutdownEnded; }
    // Begins the shut-down if it has not begun and runs the event loop until it has ended, then
    // drops the views and disposes the container, latest services first. Idempotent.
    void Stop();

    QWindow* MainWindow() const;
    const std::shared_ptr<Norv::Base::ServiceProvider>& Services() const { return m_services; }
    QQmlApplicationEngine* Engine() const { return m_engine.get(); }

    // The event loop of a started host: closing the last window, SIGTERM and SIGINT begin the
    // shut-down (a signal ahead of the work queued on the UI thread, its bound running from the
    // signal), the loop runs until it has ended, then Stop. Returns 0.
    int Exec();

    // The whole UI run of the executable: configuration beside it, Start, Exec with the shut-down
    // bounded by DefaultShutdownLimit.
    static int Run(int& argc, char** argv);

private:
    class ShutdownBound;

    QCoro::Task<void> ShutdownAsync(std::function<void()> ended);
    void SetShutdownStep(const char* step);
    // Any thread, once: the process ends when the limit has passed from here.
    void ArmShutdownBound();
    void ListenForOtherCopies();
    // The signal reader's thread.
    void OnShutdownSignal();
    void ShowConfigurationProblem(const AppSettingsViewModel& settings, const std::string& problem);
    void TellLastApply(const AppSettingsViewModel& settings);

    Options m_options;
    std::shared_ptr<Norv::Base::ServiceProvider> m_services;
    std::optional<Services::Logging::UiLogBridge::RestoreSink> m_logBridge;
    // Outlives the engine, whose pulses follow it.
    std::unique_ptr<Controls::ScreenBeatTimer> m_screenBeat;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::optional<QCoro::Task<void>> m_boot;
    std::optional<QCoro::Task<void>> m_shutdown;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::once_flag m_boundOnce;
    std::unique_ptr<ShutdownBound> m_bound;
    // Raises the main window when a second copy starts on this data folder.
    std::unique_ptr<Services::SingleInstanceActivation> m_activation;
    bool m_started = false;
    bool m_stopped = false;
    bool m_shutdownBegun = false;
    bool m_shutdownEnded = false;
};

} // namespace Norv::Vorerev::App::Shell
