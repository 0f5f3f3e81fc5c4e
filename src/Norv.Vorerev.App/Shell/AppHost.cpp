#include "Norv/Vorerev/App/Shell/AppHost.h"

#include "FoundationQmlHost.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/TimeProviderHandle.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DispatcherHeartbeatMonitor.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SubscriptionLeakMonitor.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Shell/AppServices.h"
#include "Norv/Vorerev/App/Shell/GuardedGuiApplication.h"
#include "Norv/Vorerev/App/Shell/MainWindowProvider.h"
#include "Norv/Vorerev/App/Shell/WindowHosting.h"
#include "Norv/Vorerev/App/ThemeManager.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ShellPlugin)

namespace Norv::Vorerev::App::Shell {

namespace {

constexpr const char* MainWindowUrl = "qrc:/qt/qml/Norv/Vorerev/Shell/MainWindow.qml";
constexpr int LiveSessionStopLimitMs = 5000;

// Runs the live session's disposal to its end on this thread's event loop, at most the limit:
// its loops must be over before the container frees what they use.
void DisposeLiveSession(const std::shared_ptr<Norv::Vorerev::Auth::Ws::IDesktopWsClient>& client) {
    auto done = std::make_shared<bool>(false);
    auto run = [](std::shared_ptr<Norv::Vorerev::Auth::Ws::IDesktopWsClient> ws,
                  std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        try {
            co_await ws->StopAsync({});
            co_await ws->DisposeAsync();
        } catch (...) {
            Services::Logging::CrashLogger::Write("DesktopWsClient.Dispose", std::current_exception());
        }
        *finished = true;
    };
    auto task = run(client, done);
    QElapsedTimer waited;
    waited.start();
    while (!*done && waited.elapsed() < LiveSessionStopLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Runs the task to its end; every failure is handled inside the boot already.
QCoro::Task<void> RunDetached(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        Services::Logging::CrashLogger::Write("RootViewModel.BootAsync", std::current_exception());
    }
}

} // namespace

AppHost::AppHost(Options options) : m_options(std::move(options)) {}

AppHost::~AppHost() {
    Stop();
}

void AppHost::Start() {
    if (m_started) {
        return;
    }
    m_started = true;
    Norv::Base::ServiceCollection services;
    if (m_options.Substitutes) {
        m_options.Substitutes(services);
    }
    ConfigureServices(services, m_options.Configuration);
    m_services = services.BuildServiceProvider();

    // Logging and crash reporting first, so every later failure has somewhere to go.
    m_services->GetRequiredService<Services::Logging::CrashLogSink>();
    m_services->GetRequiredService<Services::Diagnostics::SentryHost>();
    auto loggers = m_services->GetRequiredService<Norv::Base::ILoggerFactory>();
    m_logBridge.emplace(Services::Logging::UiLogBridge::Attach(loggers));
    auto logger = loggers->CreateLogger("Norv.Vorerev.App.Shell.AppHost");
    // Both start when built; the heartbeat's timer belongs to this (the UI) thread.
    m_services->GetRequiredService<Services::Diagnostics::DispatcherHeartbeatMonitor>();
    m_services->GetRequiredService<Services::Diagnostics::SubscriptionLeakMonitor>();

    auto settings = m_services->GetRequiredService<AppSettingsViewModel>();
    auto themes = m_services->GetRequiredService<ThemeManager>();
    auto root = m_services->GetRequiredService<ViewModels::RootViewModel>();

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(*m_engine, settings.get(), themes.get());
    QQmlEngine::setObjectOwnership(root.get(), QQmlEngine::CppOwnership);
    m_engine->setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(root.get())}});
    QStringList loadErrors;
    auto collect = QObject::connect(m_engine.get(), &QQmlEngine::warnings, [&loadErrors](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            loadErrors << error.toString();
        }
    });
    m_engine->load(QUrl(QString::fromLatin1(MainWindowUrl)));
    QObject::disconnect(collect);
    auto* window = MainWindow();
    if (!window) {
        throw Norv::Base::InvalidOperationException("The main window could not be loaded: " +
                                                    loadErrors.join(QStringLiteral("; ")).toStdString());
    }
    m_services->GetRequiredService<MainWindowProvider>()->SetMainWindow(window);
    if (auto* toastLayer = window->findChild<QObject*>(QStringLiteral("ToastHostLayer"))) {
        auto toasts = m_services->GetRequiredService<Services::IToastService>();
        toastLayer->setProperty("service", QVariant::fromValue(dynamic_cast<QObject*>(toasts.get())));
        // The toasts' waits run on the program's clock.
        auto* clock = new Controls::TimeProviderHandle(m_services->GetRequiredService<Norv::Base::ITimeProvider>(), toastLayer);
        toastLayer->setProperty("clock", QVariant::fromValue(clock));
    }
    if (logger) {
        logger->LogInformation("Main window shown; boot starting (version {Version}).", ProgramVersion());
    }
    m_boot.emplace(RunDetached(root->BootAsync()));
}

void AppHost::Stop() {
    if (!m_started || m_stopped) {
        return;
    }
    m_stopped = true;
    if (m_logBridge) {
        m_logBridge->Dispose();
    }
    if (m_services) {
        if (auto provider = m_services->GetService<MainWindowProvider>()) {
            provider->SetMainWindow(nullptr);
        }
        if (auto root = m_services->GetService<ViewModels::RootViewModel>()) {
            // Its disposal cancels the boot's lifetime; what it awaits completes at once.
            auto disposing = root->DisposeAsync();
            (void)disposing;
        }
    }
    // The views go before the models they show.
    m_engine.reset();
    if (m_services) {
        if (auto orchestrator = m_services->GetService<ViewModels::Startup::AppStartupOrchestrator>()) {
            orchestrator->DetachWsStateMachine();
        }
        if (auto ws = m_services->GetService<Norv::Vorerev::Auth::Ws::IDesktopWsClient>()) {
            DisposeLiveSession(ws);
        }
    }
    m_boot.reset();
    DisposeContainer(m_services);
}

QWindow* AppHost::MainWindow() const {
    return FirstWindow(m_engine.get());
}

int AppHost::Run(int& argc, char** argv) {
    const auto crashWriter = [](std::string_view source, std::exception_ptr failure) {
        Services::Logging::CrashLogger::Write(source, failure);
    };
    GuardedGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vorerev"));
    QGuiApplication::setApplicationVersion(QString::fromStdString(ProgramVersion()));

    Options options;
    options.Configuration = LoadAppConfiguration(DefaultSettingsFile(), crashWriter);
    AppHost host(std::move(options));
    try {
        host.Start();
    } catch (...) {
        // Written before the container goes, whose disposal writes out the log's queue.
        crashWriter("AppHost.Start", std::current_exception());
        host.Stop();
        return 1;
    }
    const int code = QGuiApplication::exec();
    host.Stop();
    return code;
}

} // namespace Norv::Vorerev::App::Shell
