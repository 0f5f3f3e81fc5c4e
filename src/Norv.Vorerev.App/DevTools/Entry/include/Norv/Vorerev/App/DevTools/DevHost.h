#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QQmlApplicationEngine;
class QWindow;

namespace Norv::Vorerev::App::DevTools {

// The developer windows `vorerev-dev` opens.
enum class DevWindow { Sandbox, DevTools, Strategies };

// "sandbox", "devtools" or "strategies" (exact case); none for anything else.
std::optional<DevWindow> ParseDevWindow(std::string_view argument);

// The developer windows' models, each a new one per resolution, on top of the program's own
// registrations (the shell's ConfigureServices).
void AddDevToolsModule(Norv::Base::ServiceCollection& services);

// One developer window over the program's real composition root. UI thread only.
class DevHost {
public:
    struct Options {
        Norv::Base::Configuration Configuration;
        // Registrations put in before the program's own, which then give way to them (tests).
        std::function<void(Norv::Base::ServiceCollection&)> Substitutes;
    };

    explicit DevHost(Options options);
    ~DevHost();
    DevHost(const DevHost&) = delete;
    DevHost& operator=(const DevHost&) = delete;

    // Builds the container, resolves the window's model and shows the window, which then
    // stands as the main window (owner of the save dialog). InvalidOperationException when the
    // window cannot be loaded.
    void Start(DevWindow window);
    // Disposes the model, closes the window and disposes the container. Idempotent.
    void Stop();

    QWindow* Window() const;
    const std::shared_ptr<ViewModelBase>& Model() const { return m_model; }
    const std::shared_ptr<Norv::Base::ServiceProvider>& Services() const { return m_services; }
    QQmlApplicationEngine* Engine() const { return m_engine.get(); }

    // `vorerev-dev sandbox|devtools|strategies`: exit 2 with a usage line for anything else.
    static int Run(int& argc, char** argv);

private:
    Options m_options;
    std::shared_ptr<Norv::Base::ServiceProvider> m_services;
    std::shared_ptr<ViewModelBase> m_model;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace Norv::Vorerev::App::DevTools
