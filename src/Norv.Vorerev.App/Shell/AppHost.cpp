#include "Norv/Vorerev/App/Shell/AppHost.h"

#include "FoundationQmlHost.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/ScreenBeatTimer.h"
#include "Norv/Vorerev/App/Controls/TimeProviderHandle.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DispatcherHeartbeatMonitor.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SubscriptionLeakMonitor.h"
#include "Norv/Vorerev/App/IShutdownSequence.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Logging/IAuditLog.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Logging/FatalSignals.h"
#include "Norv/Vorerev/App/Services/SingleInstanceActivation.h"
#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"
#include "Norv/Vorerev/App/Services/Updates/AppUpdateService.h"
#include "Norv/Vorerev/App/Updater/InstallLayout.h"
#include "Norv/Vorerev/State/LocalAppData.h"
#include "Norv/Vorerev/App/Shell/AppServices.h"
#include "Norv/Vorerev/App/Shell/GuardedGuiApplication.h"
#include "Norv/Vorerev/App/Shell/MainWindowProvider.h"
#include "Norv/Vorerev/App/Shell/PreviousCrashNotice.h"
#include "Norv/Vorerev/App/Shell/ShutdownSignals.h"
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

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ShellPlugin)

namespace Norv::Vorerev::App::Shell {

namespace {

constexpr const char* MainWindowUrl = "qrc:/qt/qml/Norv/Vorerev/Shell/MainWindow.qml";
// How long Stop runs the event loop for a shut-down that has not ended (in-process hosts; the
// executable's bound is far shorter).
constexpr int StopWaitLimitMs = 60000;

template<class T>
void DisposeIfDisposable(const std::shared_ptr<T>& service) {
    if (auto* disposable = dynamic_cast<Norv::Base::IDisposable*>(service.get())) {
        disposable->Dispose();
    }
}

} // namespace

// Ends the process once the limit has passed since the shut-down began, whatever a worker (or
// the UI thread) still waits on: what was still running is logged and the log queues are
// written out first. The clock is held here, so it outlives the container's disposal.
class AppHost::ShutdownBound {
public:
    ShutdownBound(std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<Norv::Base::ILogger> logger,
                  std::chrono::milliseconds limit, std::function<void()> flush)
        : m_clock(std::move(clock)), m_logger(std::move(logger)), m_flush(std::move(flush)) {
        m_timer = m_clock->CreateTimer([this, limit] { Expire(limit); },
                                       Norv::Base::TimeSpan::FromMilliseconds(static_cast<std::int64_t>(limit.count())),
                                       Norv::Base::InfiniteTimeSpan);
    }
    ~ShutdownBound() {
        if (m_timer) m_timer->Dispose();
    }
    ShutdownBound(const ShutdownBound&) = delete;
    ShutdownBound& operator=(const ShutdownBound&) = delete;

    void SetStep(const char* step) {
        std::lock_guard lock(m_mutex);
        m_step = step;
    }

private:
    void Expire(std::chrono::milliseconds limit) {
        std::string step;
        {
            std::lock_guard lock(m_mutex);
            step = m_step;
        }
        try {
            if (m_logger) {
                m_logger->LogWarning(Norv::Base::EventId{},
                                     "Shut-down did not finish within {LimitMs} ms; still running: {Step}. The "
                                     "program exits now.",
                                     static_cast<std::int64_t>(limit.count()), step);
            }
            m_flush();
        } catch (...) {
        }
        std::fprintf(stderr, "Shut-down did not finish within %lld ms; still running: %s.\n",
                     static_cast<long long>(limit.count()), step.c_str());
        std::fflush(nullptr);
        std::_Exit(0);
    }

    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::function<void()> m_flush;
    std::unique_ptr<Norv::Base::ITimer> m_timer;
    std::mutex m_mutex;
    std::string m_step = "start";
};

namespace {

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

void AppHost::ShowConfigurationProblem(const AppSettingsViewModel& settings, const std::string& problem) {
    QString text = settings.Translate(QStringLiteral("ConfigFileInvalidToast"));
    text.replace(QStringLiteral("{0}"), QString::fromStdString(DefaultSettingsFile().string()));
    text.replace(QStringLiteral("{1}"), QString::fromStdString(problem));
    // Long enough to be read and acted on; the log and the crash line keep it too.
    m_services->GetRequiredService<Services::IToastService>()->Show(StatusKind::Warning, text,
                                                                   Norv::Base::TimeSpan::FromSeconds(20));
}

void AppHost::TellLastApply(const AppSettingsViewModel& settings) {
    // The update the last run closed for, when its apply kept the old copy.
    try {
        const auto updates = std::filesystem::path(State::LocalAppData::Root()) / Updater::InstallLayout::UpdatesFolderName;
        auto logger = m_logger ? m_logger : Norv::Base::NullLogger();
        Services::Updates::AppUpdateService::TellLastApply(
            updates, m_services->GetRequiredService<Services::IToastService>().get(), &settings, *logger);
    } catch (...) {
        // Without a data folder there is no result to read.
    }
}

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
    m_logger = logger;
    m_clock = m_services->GetRequiredService<Norv::Base::ITimeProvider>();
    // Both start when built; the heartbeat's timer belongs to this (the UI) thread.
    m_services->GetRequiredService<Services::Diagnostics::DispatcherHeartbeatMonitor>();
    m_services->GetRequiredService<Services::Diagnostics::SubscriptionLeakMonitor>();

    auto settings = m_services->GetRequiredService<AppSettingsViewModel>();
    auto themes = m_services->GetRequiredService<ThemeManager>();
    auto root = m_services->GetRequiredService<ViewModels::RootViewModel>();

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(*m_engine, settings.get(), themes.get());
    // The status pulses step on the program's clock, with the run times and figures.
    m_screenBeat = std::make_unique<Controls::ScreenBeatTimer>(m_clock);
    Controls::ScreenBeatTimer::Install(*m_engine, m_screenBeat.get());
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
    if (m_options.ConfigurationProblem) {
        ShowConfigurationProblem(*settings, *m_options.ConfigurationProblem);
    }
    if (m_options.CrashMarker) {
        NoticePreviousCrash(*m_services, *m_options.CrashMarker);
    }
    TellLastApply(*settings);
    ListenForOtherCopies();
    if (logger) {
        logger->LogInformation("Main window shown; boot starting (version {Version}).", ProgramVersion());
    }
    m_boot.emplace(RunDetached(root->BootAsync()));
}

void AppHost::ListenForOtherCopies() {
    auto* guard = Services::SingleInstanceGuard::Current();
    if (!guard || !guard->HoldsLock() || !guard->Folder()) {
        return;
    }
    m_activation = std::make_unique<Services::SingleInstanceActivation>(*guard->Folder(), [this] {
        if (m_shutdownBegun) return;
        if (QWindow* window = MainWindow()) {
            window->show();
            window->raise();
            window->requestActivate();
        }
        if (m_logger) {
            m_logger->LogInformation("Another copy started on this data folder; the main window was raised.");
        }
    });
}

void AppHost::BeginShutdown(std::function<void()> ended) {
    if (!m_started || m_shutdownBegun) {
        return;
    }
    m_shutdownBegun = true;
    m_activation.reset();
    if (m_logger) {
        try {
            m_logger->LogInformation("Shut-down requested; the window closes and the services end.");
        } catch (...) {
        }
    }
    ArmShutdownBound();
    if (QWindow* window = MainWindow(); window && window->isVisible()) {
        window->close();
    }
    if (m_logBridge) {
        m_logBridge->Dispose();
    }
    if (m_services) {
        if (auto provider = m_services->GetService<MainWindowProvider>()) {
            provider->SetMainWindow(nullptr);
        }
    }
    m_shutdown.emplace(ShutdownAsync(std::move(ended)));
}

void AppHost::ArmShutdownBound() {
    std::call_once(m_boundOnce, [this] {
        if (!m_options.ShutdownLimit || !m_services || !m_clock) return;
        auto services = m_services;
        m_bound = std::make_unique<ShutdownBound>(m_clock, m_logger, *m_options.ShutdownLimit, [services] {
            // Whatever the steps left unwritten goes out now: the audit line of a detach first.
            DisposeIfDisposable(services->GetService<Services::Logging::IAuditLog>());
            DisposeIfDisposable(services->GetService<Services::Logging::RollingFileWriter>());
        });
    });
}

void AppHost::OnShutdownSignal() {
    // The signal's own thread: the bound runs from now, whatever the UI thread still has to do
    // before it gets to the shut-down.
    if (m_logger) {
        try {
            m_logger->LogInformation("Shut-down signal received.");
        } catch (...) {
        }
    }
    ArmShutdownBound();
}

void AppHost::SetShutdownStep(const char* step) {
    if (m_bound) {
        m_bound->SetStep(step);
    }
}

QCoro::Task<void> AppHost::ShutdownAsync(std::function<void()> ended) {
    const auto services = m_services;
    const auto failed = [](const char* step) {
        Services::Logging::CrashLogger::Write(step, std::current_exception());
    };
    if (services) {
        SetShutdownStep("root-model (equity recorder, trading session)");
        if (auto root = services->GetService<ViewModels::RootViewModel>()) {
            try {
                // Its disposal cancels the boot's lifetime; its broker-bound steps run on workers.
                auto disposing = root->DisposeAsync();
                co_await std::move(disposing);
            } catch (...) {
                failed("RootViewModel.Dispose");
            }
        }
        SetShutdownStep("strategy-instance service");
        if (auto instances = services->GetService<Services::IStrategyInstancesService>()) {
            try {
                auto disposed = RunOffUiThread([instances] { DisposeIfDisposable(instances); });
                co_await std::move(disposed);
            } catch (...) {
                failed("StrategyInstancesService.Dispose");
            }
        }
        SetShutdownStep("live session");
        if (auto orchestrator = services->GetService<ViewModels::Startup::AppStartupOrchestrator>()) {
            orchestrator->DetachWsStateMachine();
        }
        if (auto ws = services->GetService<Norv::Vorerev::Auth::Ws::IDesktopWsClient>()) {
            try {
                auto stopped = ws->StopAsync({});
                co_await std::move(stopped);
                auto disposed = ws->DisposeAsync();
                co_await std::move(disposed);
            } catch (...) {
                failed("DesktopWsClient.Dispose");
            }
        }
        SetShutdownStep("stores and logs");
        if (auto sequence = services->GetService<IShutdownSequence>()) {
            try {
                auto closed = RunOffUiThread([sequence] { sequence->RunOrderlyShutdown({}); });
                co_await std::move(closed);
            } catch (...) {
                failed("AppShutdownSequence");
            }
        }
        SetShutdownStep("views and container");
    }
    m_shutdownEnded = true;
    if (ended) {
        ended();
    }
}

void AppHost::Stop() {
    if (!m_started || m_stopped) {
        return;
    }
    m_stopped = true;
    BeginShutdown();
    QElapsedTimer waited;
    waited.start();
    while (!m_shutdownEnded && waited.elapsed() < StopWaitLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The views go before the models they show.
    m_engine.reset();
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
    // The desktop entry this window belongs to (its Wayland app id); the entry's StartupWMClass
    // names the application name above, the class X11 gives the window.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
    QGuiApplication::setApplicationVersion(QString::fromStdString(ProgramVersion()));
    Options options;
    options.Configuration = LoadAppConfiguration(DefaultSettingsFile(), crashWriter, &options.ConfigurationProblem);
    options.ShutdownLimit = DefaultShutdownLimit;
    options.CrashMarker = Services::Logging::FatalSignals::DefaultMarkerPath();
    AppHost host(std::move(options));
    try {
        host.Start();
    } catch (...) {
        // Written before the container goes, whose disposal writes out the log's queue.
        crashWriter("AppHost.Start", std::current_exception());
        host.Stop();
        return 1;
    }
    return host.Exec();
}

int AppHost::Exec() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        throw Norv::Base::InvalidOperationException("The UI loop needs the application object.");
    }
    // Closing the window begins the shut-down; the loop runs on until it has ended.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const auto shutDown = [this] { BeginShutdown([] { QCoreApplication::exit(0); }); };
    const auto connection = QObject::connect(app, &QGuiApplication::lastWindowClosed, app, shutDown);
    // Closing the main window ends the program even while a dialog is up over it: the dialog is
    // still a window, so the last-window signal would never come and the process would run on
    // with nothing on screen.
    QMetaObject::Connection mainWindowClosed;
    if (QWindow* window = MainWindow()) {
        mainWindowClosed = QObject::connect(window, &QWindow::visibleChanged, app, [shutDown](bool visible) {
            if (!visible) shutDown();
        });
    }
    {
        // A signal begins the shut-down ahead of whatever the UI thread has queued.
        UrgentUiCall urgent(shutDown);
        ShutdownSignals shutdownSignals([this, &urgent] {
            OnShutdownSignal();
            urgent.Request();
        });
        (void)QGuiApplication::exec();
    }
    QObject::disconnect(connection);
    QObject::disconnect(mainWindowClosed);
    // An exit asked for elsewhere (the updater's restart) still takes the orderly way.
    Stop();
    return 0;
}

} // namespace Norv::Vorerev::App::Shell
