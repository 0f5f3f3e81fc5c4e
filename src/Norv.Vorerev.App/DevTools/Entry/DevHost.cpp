/*
 * Puts together a service container, one view model and a QML engine for a single developer
 * window, and takes them apart again. Run turns the command line into a DevWindow, loads the
 * configuration, calls Start, runs the event loop and then calls Stop. Start works in a fixed
 * order: container, model, engine, window, then the links that need the window. Stop undoes this
 * roughly backwards, and the two flags m_started and m_stopped let each of them do its work only
 * once per host.
 */
#include "Norv/Vorerev/App/DevTools/DevHost.h"

#include "FoundationQmlHost.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/TimeProviderHandle.h"
#include "Norv/Vorerev/App/DevTools/DevToolsViewModel.h"
#include "Norv/Vorerev/App/DevTools/SandboxViewModel.h"
#include "Norv/Vorerev/App/DevTools/StrategiesPreviewViewModel.h"
#include "Norv/Vorerev/App/IFileSavePicker.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Updates/IAppUpdateService.h"
#include "Norv/Vorerev/App/Shell/AppServices.h"
#include "Norv/Vorerev/App/Shell/GuardedGuiApplication.h"
#include "Norv/Vorerev/App/Shell/MainWindowProvider.h"
#include "Norv/Vorerev/App/Shell/WindowHosting.h"
#include "Norv/Vorerev/App/ThemeManager.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Static QML plugins have to be named in code, or the linker may drop them and the engine then
// fails to find their modules.
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_DevToolsPlugin)

namespace Norv::Vorerev::App::DevTools {

namespace {

using Norv::Base::ServiceProvider;

// The paths must match the resource paths of the QML module. The switch has no default, so a
// compiler can warn when a new DevWindow value has no path here.
const char* WindowUrl(DevWindow window) {
    switch (window) {
    case DevWindow::Sandbox: return "qrc:/qt/qml/Norv/Vorerev/DevTools/SandboxWindow.qml";
    case DevWindow::DevTools: return "qrc:/qt/qml/Norv/Vorerev/DevTools/DevToolsWindow.qml";
    case DevWindow::Strategies: return "qrc:/qt/qml/Norv/Vorerev/DevTools/StrategiesPreviewWindow.qml";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

constexpr const char* Usage = "usage: vorerev-dev sandbox|devtools|strategies";

} // namespace

std::optional<DevWindow> ParseDevWindow(std::string_view argument) {
    if (argument == "sandbox") {
        return DevWindow::Sandbox;
    }
    if (argument == "devtools") {
        return DevWindow::DevTools;
    }
    if (argument == "strategies") {
        return DevWindow::Strategies;
    }
    return std::nullopt;
}

// TryAdd keeps an earlier registration of the same type, so a model put in by Options::Substitutes
// wins over the one here.
void AddDevToolsModule(Norv::Base::ServiceCollection& services) {
    services.TryAddTransient<SandboxViewModel>([](ServiceProvider& provider) {
        return std::make_shared<SandboxViewModel>(
            provider.GetRequiredService<Services::IToastService>(),
            provider.GetRequiredService<Services::Diagnostics::IDiagnosticBundleService>(),
            provider.GetRequiredService<Services::Updates::IAppUpdateService>(),
            provider.GetRequiredService<IFileSavePicker>(), provider.GetRequiredService<IMainWindowProvider>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>());
    });
    services.TryAddTransient<DevToolsViewModel>([](ServiceProvider& provider) {
        // The container outlives every model it makes.
        ServiceProvider* container = &provider;
        // The login model is passed as a function, so it is resolved when a login scene is built
        // and not when this model is made.
        return std::make_shared<DevToolsViewModel>(
            [container] { return container->GetRequiredService<ViewModels::Login::DeviceLoginViewModel>(); },
            provider.GetRequiredService<ViewModels::IScreenSettings>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(), provider.GetRequiredService<IUiPost>());
    });
    services.TryAddTransient<StrategiesPreviewViewModel>([](ServiceProvider& provider) {
        // No developer-tools service exists to hand it, so the panel's commands stay off.
        return std::make_shared<StrategiesPreviewViewModel>(Shell::NewStrategiesIndexModel(provider), nullptr);
    });
}

DevHost::DevHost(Options options) : m_options(std::move(options)) {}

// Covers a host that goes out of scope without a Stop; after an explicit Stop this does nothing.
DevHost::~DevHost() {
    Stop();
}

// One host serves one Start: m_started is not reset, so a later call returns at once, even after
// Stop or a failed start.
void DevHost::Start(DevWindow window) {
    if (m_started) {
        return;
    }
    // Set before any work, so that Stop still cleans up when a later step throws.
    m_started = true;
    Norv::Base::ServiceCollection services;
    // Substitutes go in first because the registrations that follow give way to what is already
    // there.
    if (m_options.Substitutes) {
        m_options.Substitutes(services);
    }
    AddDevToolsModule(services);
    Shell::ConfigureServices(services, m_options.Configuration);
    m_services = services.BuildServiceProvider();

    auto settings = m_services->GetRequiredService<AppSettingsViewModel>();
    auto themes = m_services->GetRequiredService<ThemeManager>();
    // The model has to exist before the engine loads, since the window receives it as an initial
    // property.
    switch (window) {
    case DevWindow::Sandbox: m_model = m_services->GetRequiredService<SandboxViewModel>(); break;
    case DevWindow::DevTools: m_model = m_services->GetRequiredService<DevToolsViewModel>(); break;
    case DevWindow::Strategies: m_model = m_services->GetRequiredService<StrategiesPreviewViewModel>(); break;
    }

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(*m_engine, settings.get(), themes.get());
    // The shared_ptr owns the model. Without this mark the QML engine could take ownership and
    // delete it a second time.
    QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
    // Initial properties are set while the root object is being created, so bindings to viewModel
    // see the model from their first evaluation.
    m_engine->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_model.get())}});
    QStringList loadErrors;
    // Gathers the engine's messages during the load, to give the exception below a reason. The
    // lambda refers to a local list, so the connection must be cut before Start returns.
    auto collect = QObject::connect(m_engine.get(), &QQmlEngine::warnings, [&loadErrors](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            loadErrors << error.toString();
        }
    });
    m_engine->load(QUrl(QString::fromLatin1(WindowUrl(window))));
    QObject::disconnect(collect);
    auto* shown = Window();
    // A failed load does not throw by itself; it shows as a missing window.
    if (!shown) {
        throw Norv::Base::InvalidOperationException("The developer window could not be loaded: " +
                                                    loadErrors.join(QStringLiteral("; ")).toStdString());
    }
    m_services->GetRequiredService<Shell::MainWindowProvider>()->SetMainWindow(shown);
    // The layer is looked up by object name through the whole object tree; a window without one
    // simply gets no toast service or clock.
    if (auto* toastLayer = shown->findChild<QObject*>(QStringLiteral("ToastHostLayer"))) {
        auto toasts = m_services->GetRequiredService<Services::IToastService>();
        toastLayer->setProperty("service", QVariant::fromValue(dynamic_cast<QObject*>(toasts.get())));
        auto* clock =
            new Controls::TimeProviderHandle(m_services->GetRequiredService<Norv::Base::ITimeProvider>(), toastLayer);
        toastLayer->setProperty("clock", QVariant::fromValue(clock));
    }
}

// Does nothing before Start or on a second call. After a Start that threw halfway it releases
// whatever had been built, hence the null checks.
void DevHost::Stop() {
    if (!m_started || m_stopped) {
        return;
    }
    m_stopped = true;
    if (m_services) {
        // The window is destroyed with the engine below, so the provider must let go of it first.
        if (auto provider = m_services->GetService<Shell::MainWindowProvider>()) {
            provider->SetMainWindow(nullptr);
        }
    }
    // The window goes before the model it shows.
    m_engine.reset();
    if (m_model) {
        auto disposing = m_model->DisposeAsync();
        (void)disposing;
        m_model.reset();
    }
    // Comes last, because the model and the window use services from this container.
    Shell::DisposeContainer(m_services);
}

QWindow* DevHost::Window() const {
    return Shell::FirstWindow(m_engine.get());
}

int DevHost::Run(int& argc, char** argv) {
    // The count is checked first, so argv[1] is read only when exactly one argument was given.
    const std::optional<DevWindow> window = argc == 2 ? ParseDevWindow(argv[1]) : std::nullopt;
    // Handled before the application object exists, so the usage line needs no display.
    if (!window) {
        std::fprintf(stderr, "%s\n", Usage);
        return 2;
    }
    const auto crashWriter = [](std::string_view source, std::exception_ptr failure) {
        Services::Logging::CrashLogger::Write(source, failure);
    };
    Shell::GuardedGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vorerev"));

    Options options;
    options.Configuration = Shell::LoadAppConfiguration(Shell::DefaultSettingsFile(), crashWriter);
    DevHost host(std::move(options));
    try {
        host.Start(*window);
    } catch (...) {
        // Exit code 1 stands for a failed start, 2 for wrong usage; otherwise the event loop's own
        // code is returned.
        crashWriter("DevHost.Start", std::current_exception());
        host.Stop();
        return 1;
    }
    const int code = QGuiApplication::exec();
    // Stopped while the application object is still alive, as the window and engine need it.
    host.Stop();
    return code;
}

} // namespace Norv::Vorerev::App::DevTools
