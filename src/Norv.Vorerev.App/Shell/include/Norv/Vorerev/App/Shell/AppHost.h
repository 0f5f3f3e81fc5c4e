#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/Services/Logging/UiLogBridge.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QWindow;

namespace Norv::Vorerev::App::Shell {

// The program's UI once the application object exists: the container, the main window with
// the root model, the boot. Everything here runs on the UI thread.
class AppHost {
public:
    struct Options {
        Norv::Base::Configuration Configuration;
        // Registrations put in before the program's own, which then give way to them (tests).
        std::function<void(Norv::Base::ServiceCollection&)> Substitutes;
    };

    explicit AppHost(Options options);
    // Stop() if it has not run.
    ~AppHost();
    AppHost(const AppHost&) = delete;
    AppHost& operator=(const AppHost&) = delete;

    // Builds the container, resolves logging and crash reporting first, bridges Qt's messages
    // into the log, shows the main window and starts the boot without waiting for it.
    // InvalidOperationException when the main window cannot be loaded.
    void Start();
    // Detaches the log bridge, disposes the root model, closes the window and disposes the
    // container, latest services first. Idempotent.
    void Stop();

    QWindow* MainWindow() const;
    const std::shared_ptr<Norv::Base::ServiceProvider>& Services() const { return m_services; }
    QQmlApplicationEngine* Engine() const { return m_engine.get(); }

    // The whole UI run of the executable: configuration beside it, Start, the event loop, Stop.
    static int Run(int& argc, char** argv);

private:
    Options m_options;
    std::shared_ptr<Norv::Base::ServiceProvider> m_services;
    std::optional<Services::Logging::UiLogBridge::RestoreSink> m_logBridge;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::optional<QCoro::Task<void>> m_boot;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace Norv::Vorerev::App::Shell
