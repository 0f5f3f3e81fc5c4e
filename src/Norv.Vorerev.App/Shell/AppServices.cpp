/*
 * Registers everything the program resolves at run time and supplies the start-up facts that go
 * with it: the version, the settings file and whether the data folder can be used.
 * ConfigureServices runs the Add functions once, but they only store factories. Objects appear
 * when AppHost::Start first asks for them, and asking for RootViewModel pulls in most of the
 * graph. Singletons carry the state that models share, such as the update notifier and the main
 * window provider, while tab and offer models are built anew through closures holding a plain
 * pointer to the container. Those closures work only as long as the container lives.
 */
#include "Norv/Vorerev/App/Shell/AppServices.h"

#include "Norv/Base/ConfigurationLoadResult.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/DesktopClipboardService.h"
#include "Norv/Vorerev/App/Services/DesktopFolderOpener.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportRegistration.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticsModule.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DispatcherHeartbeatMonitor.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticUploadChannel.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SubscriptionLeakMonitor.h"
#include "Norv/Vorerev/App/Services/Logging/AppLogging.h"
#include "Norv/Vorerev/App/Services/Session/SessionServicesModule.h"
#include "Norv/Vorerev/App/Services/SystemExternalUriLauncher.h"
#include "Norv/Vorerev/App/Services/ToastService.h"
#include "Norv/Vorerev/App/Services/Updates/AppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/FeedUpdater.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateBackgroundChecker.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateNotifier.h"
#include "Norv/Vorerev/App/Shell/AppShutdownSequence.h"
#include "Norv/Vorerev/App/Shell/MainWindowProvider.h"
#include "Norv/Vorerev/App/Shell/ModalAlertService.h"
#include "Norv/Vorerev/App/Shell/QmlFileSavePicker.h"
#include "Norv/Vorerev/App/Shell/SessionEndedDialogService.h"
#include "Norv/Vorerev/App/Shell/SupportFeedbackDialogOpener.h"
#include "Norv/Vorerev/App/Theme/FreedesktopColorScheme.h"
#include "Norv/Vorerev/App/ThemeManager.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ISupportFeedbackOpener.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/SupportFeedbackViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/SettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceResumeCoordinator.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountAggregateService.h"
#include "Norv/Vorerev/App/Services/Equity/EquitySnapshotRecorder.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/SignOutCheck.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/Platforms/Abstractions/IBrokerDirectory.h"
#include "Norv/Vorerev/State/IStateDataScope.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"
#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/LocalAppData.h"
#include "Norv/Vorerev/State/Repositories/IEquityHistoryRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/App/ViewModels/Startup/AppStartupOrchestrator.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"
#include "Norv/Vorerev/Auth/AuthServiceCollectionExtensions.h"
#include "Norv/Vorerev/Auth/Http/IPublicApiClient.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"
#include "Norv/Vorerev/Auth/Ws/IConnectionStateMachine.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"
#include "Norv/Vorerev/Core/Configuration/VorerevClientOptions.h"
#include "Norv/Vorerev/Credentials/CredentialsModule.h"
#include "Norv/Vorerev/Engine/Host/EngineModule.h"
#include "Norv/Vorerev/Engine/Host/IStrategyHost.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformRegistry.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Module.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include <QCoreApplication>

#include <memory>

#ifndef NORV_APP_VERSION
// The build may pass the version in; without it ProgramVersion answers "0.0.0". That one text
// reaches the client options, the backend's AuthOptions, the feed updater and the start-up log
// line, so a build that leaves it out compares every release in the feed against 0.0.0.
#define NORV_APP_VERSION "0.0.0"
#endif

namespace Norv::Vorerev::App::Shell {

using Norv::Base::ServiceProvider;
namespace Svc = Norv::Vorerev::App::Services;
namespace Updates = Norv::Vorerev::App::Services::Updates;
namespace Vm = Norv::Vorerev::App::ViewModels;

namespace {

// Falls back to the null logger both when no logger factory is registered and when the factory
// returns nothing for the category. Callers can therefore hand the result straight to a
// constructor without testing it.
std::shared_ptr<Norv::Base::ILogger> LoggerOf(ServiceProvider& provider, std::string_view category) {
    if (auto factory = provider.GetService<Norv::Base::ILoggerFactory>()) {
        if (auto logger = factory->CreateLogger(category)) {
            return logger;
        }
    }
    return Norv::Base::NullLogger();
}

// The recorder as the root model drives it.
class EquityRecorderControl final : public Vm::IEquityRecorderControl {
public:
    // Shares ownership of the recorder, so the root model can still call Stop and Dispose on it
    // for as long as it holds this adapter, whatever else has let the recorder go.
    explicit EquityRecorderControl(std::shared_ptr<Svc::EquitySnapshotRecorder> recorder) : m_recorder(std::move(recorder)) {}
    void Start(std::stop_token token) override { m_recorder->Start(token); }
    void Stop() override { m_recorder->Stop(); }
    void Dispose() override { m_recorder->Dispose(); }

private:
    std::shared_ptr<Svc::EquitySnapshotRecorder> m_recorder;
};

// A new Strategy tab model for a new shell, with its first load and its way to one instance.
Vm::StrategyTabModel NewStrategyTab(ServiceProvider& provider) {
    // The tab and both of its closures hold this same model by shared pointer. A load still under
    // way keeps its model alive, and OpenInstance reaches the model the tab shows and not a second
    // one.
    auto model = NewStrategiesIndexModel(provider);
    Vm::StrategyTabModel tab;
    tab.Model = model;
    // The load ends by itself once the instance service has answered; the shell waits for it.
    tab.Initialize = [model](std::stop_token) { return model->InitializeAsync(); };
    tab.OpenInstance = [model](const QString& instanceId) { model->OpenInstanceCommand()->Execute(instanceId); };
    return tab;
}

// Uses the TryAdd forms throughout because AppHost::Start lets its caller register substitutes
// first. A clock or clipboard already in the collection stays, and the desktop choice below it is
// passed over. A plain add here would defeat the substitutes.
void AddShellChoices(Norv::Base::ServiceCollection& services) {
    services.TryAddSingleton<Norv::Base::ITimeProvider>(
        [](ServiceProvider&) { return std::make_shared<Norv::Base::SystemTimeProvider>(); });
    services.TryAddSingleton<IUiPost>([](ServiceProvider&) { return std::make_shared<QtUiPost>(); });
    services.TryAddSingleton<Norv::Vorerev::Core::Configuration::VorerevClientOptions>([](ServiceProvider&) {
        auto options = std::make_shared<Norv::Vorerev::Core::Configuration::VorerevClientOptions>();
        options->CurrentVersion = ProgramVersion();
        return options;
    });
    services.TryAddSingleton<MainWindowProvider>([](ServiceProvider&) { return std::make_shared<MainWindowProvider>(); });
    // Both types must lead to one object. AppHost sets the window on MainWindowProvider, and the
    // services below read it through IMainWindowProvider; with two separate registrations they
    // would hold a provider on which no window is ever set.
    services.TryAddAlias<IMainWindowProvider, MainWindowProvider>();
    services.TryAddSingleton<Svc::IClipboardService>([](ServiceProvider& provider) {
        return std::make_shared<Svc::DesktopClipboardService>(provider.GetRequiredService<IMainWindowProvider>());
    });
    services.TryAddSingleton<Svc::IExternalUriLauncher>(
        [](ServiceProvider&) { return std::make_shared<Svc::SystemExternalUriLauncher>(); });
    services.TryAddSingleton<IShutdownSequence>([](ServiceProvider& provider) {
        // The container owns the sequence, so it outlives every call made through it.
        return std::make_shared<AppShutdownSequence>(provider);
    });
    services.TryAddSingleton<Norv::Vorerev::Platforms::Abstractions::IPlatformRegistry>(
        [](ServiceProvider&) { return std::make_shared<Norv::Vorerev::Platforms::Abstractions::PlatformRegistry>(); });
    services.TryAddSingleton<Svc::ToastService>([](ServiceProvider&) { return std::make_shared<Svc::ToastService>(); });
    // The same single-object rule as for the window provider: AppHost gives the object behind
    // IToastService to the QML toast layer, so a message shown through another instance would not
    // reach the screen.
    services.TryAddAlias<Svc::IToastService, Svc::ToastService>();
    // Takes the window provider and not a window, because this service is built along with the
    // root model, before AppHost::Start has loaded the main window. The provider is filled after
    // the load and set back to null when the shut-down begins, so a window must be fetched at the
    // time of use.
    services.TryAddSingleton<Vm::Dialogs::IModalAlertService>([](ServiceProvider& provider) {
        return std::make_shared<ModalAlertService>(provider.GetRequiredService<IMainWindowProvider>(),
                                                   provider.GetRequiredService<IUiPost>());
    });
    services.TryAddSingleton<Vm::Dialogs::ISessionEndedDialogService>([](ServiceProvider& provider) {
        return std::make_shared<SessionEndedDialogService>(provider.GetRequiredService<IMainWindowProvider>(),
                                                           provider.GetRequiredService<IUiPost>());
    });
    services.TryAddSingleton<IFolderOpener>([](ServiceProvider&) { return std::make_shared<Svc::DesktopFolderOpener>(); });
    services.TryAddSingleton<IFileSavePicker>([](ServiceProvider& provider) {
        return std::make_shared<QmlFileSavePicker>(provider.GetRequiredService<IMainWindowProvider>());
    });
}

// The diagnostics module's services, the two monitors that the host starts, and the UI half of
// the module: the support dialog's model (a new one per opening) and the operation that opens it.
void AddDiagnostics(Norv::Base::ServiceCollection& services, const Norv::Base::Configuration& configuration) {
    namespace Diag = Svc::Diagnostics;
    Diag::AddDiagnosticsModule(services, configuration);
    // Registering a monitor does not start it. It starts when built, which is when AppHost::Start
    // resolves it on the UI thread. The heartbeat's timer belongs to the thread that resolves it
    // first, so an earlier request from a worker would put the timer on the wrong thread.
    services.TryAddSingleton<Diag::DispatcherHeartbeatMonitor>([](ServiceProvider& provider) {
        return std::make_shared<Diag::DispatcherHeartbeatMonitor>(provider.GetRequiredService<Norv::Base::ITimeProvider>(),
                                                                  LoggerOf(provider, Diag::DispatcherHeartbeatMonitor::LoggerCategory));
    });
    services.TryAddSingleton<Diag::SubscriptionLeakMonitor>([](ServiceProvider& provider) {
        return std::make_shared<Diag::SubscriptionLeakMonitor>(provider.GetRequiredService<Norv::Base::ITimeProvider>(),
                                                               LoggerOf(provider, Diag::SubscriptionLeakMonitor::LoggerCategory));
    });
    // Transient, so text and progress from one opening do not carry over to the next. Whether
    // crash reporting is enabled is read once here and passed as a plain value; a model that is
    // already open keeps the answer it was built with.
    services.TryAddTransient<Vm::Dialogs::SupportFeedbackViewModel>([](ServiceProvider& provider) {
        return std::make_shared<Vm::Dialogs::SupportFeedbackViewModel>(
            provider.GetRequiredService<Diag::IDiagnosticBundleService>(),
            provider.GetServices<Diag::IDiagnosticUploadChannel>(),
            provider.GetRequiredService<Diag::SentryHost>()->IsEnabled(), provider.GetRequiredService<AppSettingsViewModel>(),
            provider.GetRequiredService<Svc::IClipboardService>(), provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, Vm::Dialogs::SupportFeedbackViewModel::LoggerCategory),
            provider.GetRequiredService<IFileSavePicker>(), provider.GetRequiredService<IFolderOpener>(),
            provider.GetRequiredService<IUiPost>());
    });
    services.TryAddSingleton<Vm::Dialogs::ISupportFeedbackOpener>([](ServiceProvider& provider) {
        // The container outlives the operation; each opening resolves a fresh model.
        ServiceProvider* container = &provider;
        // The opener holds the container by plain pointer because the container owns the opener.
        // An owning pointer would form a cycle in which neither is released. The same holds for
        // the other closures here that capture the container.
        return std::make_shared<SupportFeedbackDialogOpener>(
            provider.GetRequiredService<IMainWindowProvider>(),
            [container] { return container->GetRequiredService<Vm::Dialogs::SupportFeedbackViewModel>(); });
    });
}

void AddSettings(Norv::Base::ServiceCollection& services) {
    services.TryAddSingleton<ThemeManager>([](ServiceProvider&) {
        return std::make_shared<ThemeManager>(std::make_shared<FreedesktopColorScheme>());
    });
    // The settings model gets a bare pointer to the theme manager, so ownership stays with the
    // container's singleton. Replacing that registration with a transient one would leave the
    // pointer dangling as soon as the temporary shared pointer is gone.
    services.TryAddSingleton<AppSettingsViewModel>([](ServiceProvider& provider) {
        return std::make_shared<AppSettingsViewModel>(provider.GetRequiredService<ThemeManager>().get(),
                                                      provider.GetRequiredService<IUiPost>());
    });
    // Translations for services come from the same object that AppHost installs in the QML engine,
    // so toasts and screens take their texts from one settings state.
    services.TryAddAlias<ITranslator, AppSettingsViewModel>();
    services.TryAddSingleton<Vm::IScreenSettings>([](ServiceProvider& provider) {
        return std::make_shared<Vm::AppSettingsScreenSettings>(provider.GetRequiredService<AppSettingsViewModel>());
    });
}

void AddUpdates(Norv::Base::ServiceCollection& services, const Norv::Base::Configuration& configuration) {
    // Has to be a singleton, because the merged update state lives inside the notifier. The
    // orchestrator, the background checker, the sign-in model and the update offer all resolve it;
    // separate instances would each start from the empty snapshot and not see what another one
    // applied.
    services.TryAddSingleton<Updates::IUpdateNotifier>(
        [](ServiceProvider&) { return std::make_shared<Updates::UpdateNotifier>(); });
    // The configuration is captured by value because this factory runs at the first resolve, after
    // ConfigureServices has returned. A captured reference would depend on the caller keeping its
    // object until then.
    services.TryAddSingleton<Updates::IAppUpdateService>([configuration](ServiceProvider& provider) {
        // Resolved once, outside the inner factory, so that factory needs only a feed address to
        // build an updater and never goes back to the container. Each updater it makes runs on the
        // program's clock and compares against the running program's version.
        auto clock = provider.GetRequiredService<Norv::Base::ITimeProvider>();
        return std::make_shared<Updates::AppUpdateService>(
            configuration,
            [clock](const std::string& feedUrl) -> std::shared_ptr<Updates::IInstallerUpdater> {
                return std::make_shared<Updates::FeedUpdater>(
                    feedUrl, Updates::FeedUpdaterOptions::ForThisProcess(ProgramVersion()), clock);
            },
            provider.GetRequiredService<IShutdownSequence>(), &Updates::AppUpdateService::ExitProcess,
            LoggerOf(provider, "Norv.Vorerev.App.Services.Updates.AppUpdateService"),
            provider.GetRequiredService<Svc::IToastService>(), provider.GetRequiredService<ITranslator>());
    });
    services.TryAddSingleton<Updates::IUpdateBackgroundChecker>([](ServiceProvider& provider) {
        // The host is looked up at each check, from the checker's thread.
        ServiceProvider* container = &provider;
        return std::make_shared<Updates::UpdateBackgroundChecker>(
            provider.GetRequiredService<Updates::IAppUpdateService>(),
            provider.GetRequiredService<Updates::IUpdateNotifier>(), provider.GetRequiredService<Svc::IToastService>(),
            [container] {
                // Asks with GetService, so a container without a strategy host answers false, the
                // same as a host that is not running. Nothing is cached: a strategy started
                // between two checks is seen by the second one.
                auto host = container->GetService<Norv::Vorerev::Engine::IStrategyHost>();
                return host && host->IsRunning();
            },
            provider.GetRequiredService<ITranslator>(), provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, "Norv.Vorerev.App.Services.Updates.UpdateBackgroundChecker"));
    });
}

void AddScreenModels(Norv::Base::ServiceCollection& services) {
    namespace Auth = Norv::Vorerev::Auth;
    // One instance for the whole run: the orchestrator and the root model are both given it, so
    // progress written by the one is what the other shows.
    services.TryAddSingleton<Vm::Startup::StartupStatusViewModel>([](ServiceProvider& provider) {
        return std::make_shared<Vm::Startup::StartupStatusViewModel>(provider.GetRequiredService<Vm::IScreenSettings>(),
                                                                     provider.GetRequiredService<IUiPost>(),
                                                                     provider.GetRequiredService<Norv::Base::ITimeProvider>());
    });
    // Transient because the orchestrator asks for a new model at every sign-in. The services
    // passed in are looked up again each time, but those registered as singletons, such as the
    // update notifier, stay the same objects.
    services.TryAddTransient<Vm::Login::DeviceLoginViewModel>([](ServiceProvider& provider) {
        return std::make_shared<Vm::Login::DeviceLoginViewModel>(
            provider.GetRequiredService<Auth::Identity::IDeviceLoginService>(),
            provider.GetRequiredService<Svc::IExternalUriLauncher>(), provider.GetRequiredService<Svc::IClipboardService>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(), provider.GetRequiredService<Vm::IScreenSettings>(),
            LoggerOf(provider, "Norv.Vorerev.App.ViewModels.Login.DeviceLoginViewModel"),
            provider.GetRequiredService<Updates::IAppUpdateService>(),
            provider.GetRequiredService<Updates::IUpdateNotifier>(), provider.GetRequiredService<IUiPost>());
    });
    services.TryAddSingleton<Vm::Startup::AppStartupOrchestrator>([](ServiceProvider& provider) {
        // A new sign-in model from the container on every call; the container outlives the orchestrator.
        ServiceProvider* container = &provider;
        return std::make_shared<Vm::Startup::AppStartupOrchestrator>(
            provider.GetRequiredService<Auth::Http::IPublicApiClient>(),
            provider.GetRequiredService<Auth::State::ITokenStore>(),
            provider.GetRequiredService<Auth::Identity::IDeviceLoginService>(),
            provider.GetRequiredService<Auth::State::IConnectionStateMachine>(),
            provider.GetRequiredService<Auth::Ws::IDesktopWsClient>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(), provider.GetRequiredService<Auth::AuthOptions>(),
            [container] { return container->GetRequiredService<Vm::Login::DeviceLoginViewModel>(); },
            provider.GetRequiredService<Vm::Startup::StartupStatusViewModel>(),
            LoggerOf(provider, "Norv.Vorerev.App.ViewModels.Startup.AppStartupOrchestrator"),
            provider.GetRequiredService<Auth::Ws::IDesktopWsRuntimeConfig>(),
            provider.GetRequiredService<Updates::IUpdateNotifier>(), provider.GetRequiredService<IUiPost>());
    });
    services.TryAddSingleton<Vm::SettingsViewModel>([](ServiceProvider& provider) {
        return std::make_shared<Vm::SettingsViewModel>(provider.GetRequiredService<Vm::IScreenSettings>(),
                                                       provider.GetRequiredService<Vm::Dialogs::ISupportFeedbackOpener>());
    });
    services.TryAddSingleton<Vm::RootViewModel>([](ServiceProvider& provider) {
        // The container outlives the root model; the tab factories resolve from it on each shell.
        ServiceProvider* container = &provider;
        // Two kinds of dependency are filled in below. Plain services are resolved now, and a
        // failure there surfaces in AppHost::Start, where Run logs it and returns 1. The closures
        // resolve only when called, so what they need is not built with the root model, and an
        // error in them appears later, when a shell is made.
        Vm::RootViewModel::Dependencies deps;
        deps.Settings = provider.GetRequiredService<Vm::IScreenSettings>();
        deps.Orchestrator = provider.GetRequiredService<Vm::Startup::AppStartupOrchestrator>();
        deps.StatusVm = provider.GetRequiredService<Vm::Startup::StartupStatusViewModel>();
        deps.StateMachine = provider.GetRequiredService<Auth::State::IConnectionStateMachine>();
        deps.Api = provider.GetRequiredService<Auth::Http::IPublicApiClient>();
        deps.TokenStore = provider.GetRequiredService<Auth::State::ITokenStore>();
        deps.WsClient = provider.GetRequiredService<Auth::Ws::IDesktopWsClient>();
        deps.ToastService = provider.GetRequiredService<Svc::IToastService>();
        deps.AuthOptions = provider.GetRequiredService<Auth::AuthOptions>();
        deps.BrokerSession = provider.GetRequiredService<Svc::IGlobalSession>();
        deps.BrokerDirectory = provider.GetRequiredService<Norv::Vorerev::Platforms::Abstractions::IBrokerDirectory>();
        deps.TimeProvider = provider.GetRequiredService<Norv::Base::ITimeProvider>();
        deps.StrategiesIndexFactory = [container] { return NewStrategyTab(*container); };
        deps.ExecutionLogFactory = [container] {
            return std::make_shared<Vm::ExecutionLogViewModel>(
                container->GetRequiredService<Svc::IExecutionLogReader>(),
                container->GetRequiredService<Norv::Base::ITimeProvider>(),
                LoggerOf(*container, "Norv.Vorerev.App.ViewModels.History.ExecutionLogViewModel"),
                container->GetRequiredService<Vm::IScreenSettings>());
        };
        deps.InstancesService = provider.GetRequiredService<Svc::IStrategyInstancesService>();
        deps.DiagnosticsSettings = provider.GetRequiredService<Vm::SettingsViewModel>();
        deps.Logger = LoggerOf(provider, "Norv.Vorerev.App.ViewModels.RootViewModel");
        deps.UpdateBackgroundChecker = provider.GetRequiredService<Updates::IUpdateBackgroundChecker>();
        deps.UpdateOfferFactory = [container] {
            Vm::UpdateOfferViewModel::Dependencies offer;
            offer.Checker = container->GetRequiredService<Updates::IUpdateBackgroundChecker>();
            offer.Notifier = container->GetRequiredService<Updates::IUpdateNotifier>();
            offer.Updates = container->GetRequiredService<Updates::IAppUpdateService>();
            offer.Translator = container->GetRequiredService<AppSettingsViewModel>();
            offer.Ui = container->GetRequiredService<IUiPost>();
            offer.Settings = container->GetRequiredService<Vm::IScreenSettings>();
            return std::make_shared<Vm::UpdateOfferViewModel>(std::move(offer));
        };
        deps.LedgerHealthFactory = [container] {
            Vm::LedgerHealthViewModel::Dependencies health;
            health.Clock = container->GetRequiredService<Norv::Base::ITimeProvider>();
            // Both closures share the keeper and ask it at every call, so the health model sees
            // the present state and not a copy from when it was built. Holding it by shared
            // pointer also keeps the keeper valid for as long as the model may ask.
            const auto kept = container->GetRequiredService<Norv::Vorerev::Engine::LedgerWriteKeeper>();
            health.Sources.Unstored = [kept] { return kept->All(); };
            health.Sources.Damage = [kept] { return kept->Damage(); };
            health.Sources.Shortfall = Svc::LedgerHealthMonitor::ShortfallOf(
                container->GetService<Norv::Vorerev::State::IStateDb>());
            health.Translator = container->GetRequiredService<AppSettingsViewModel>();
            health.Ui = container->GetRequiredService<IUiPost>();
            return std::make_shared<Vm::LedgerHealthViewModel>(std::move(health));
        };
        deps.UnrecordedOrdersFactory = [container] {
            Vm::UnrecordedOrdersViewModel::Dependencies unrecorded;
            unrecorded.Sweep = container->GetRequiredService<Svc::UnrecordedOrderSweep>();
            // The sweep is started before the model that shows its findings exists. Each call of
            // this factory calls Start again, so Start has to accept being repeated when the
            // container hands out the same sweep for a second shell.
            unrecorded.Sweep->Start();
            unrecorded.Session = container->GetRequiredService<Svc::IGlobalSession>();
            unrecorded.Clock = container->GetRequiredService<Norv::Base::ITimeProvider>();
            unrecorded.Translator = container->GetRequiredService<AppSettingsViewModel>();
            unrecorded.Ui = container->GetRequiredService<IUiPost>();
            return std::make_shared<Vm::UnrecordedOrdersViewModel>(std::move(unrecorded));
        };
        // The recorder is optional. Without one registered, EquityRecorder keeps its default value
        // and no adapter is made, so an empty adapter that would fail on its first Start cannot
        // arise.
        if (auto recorder = provider.GetService<Svc::EquitySnapshotRecorder>()) {
            deps.EquityRecorder = std::make_shared<EquityRecorderControl>(std::move(recorder));
        }
        deps.EquityHistoryRepository = provider.GetRequiredService<Norv::Vorerev::State::Repositories::IEquityHistoryRepository>();
        deps.ExecutionLogReader = provider.GetRequiredService<Svc::IExecutionLogReader>();
        // This and the other dependencies fetched with GetService may be null when nothing is
        // registered for them. Code in the root model that uses one has to test it first, unlike
        // those fetched as required.
        deps.AccountAggregates = provider.GetService<Svc::IAccountAggregateService>();
        deps.StateDataScope = provider.GetService<Norv::Vorerev::State::IStateDataScope>();
        deps.SessionEndedDialogService = provider.GetService<Vm::Dialogs::ISessionEndedDialogService>();
        deps.StateDb = provider.GetService<Norv::Vorerev::State::IStateDb>();
        deps.Alerts = provider.GetService<Vm::Dialogs::IModalAlertService>();
        deps.CredentialVault = provider.GetService<Norv::Vorerev::Credentials::ICredentialVault>();
        // Only stores the check; the disk is touched when the root model calls it. An empty result
        // means the start may go on, and a text is the reason it may not. The call can also take
        // the single-instance lock, so it is more than a query.
        deps.StartupCheck = []() -> std::optional<QString> {
            if (auto problem = DataFolderProblem()) {
                return QString::fromStdString(*problem);
            }
            return std::nullopt;
        };
        // Open legs are not managed while signed out: the user is told which and decides.
        deps.MaySignOut = [check = provider.GetRequiredService<Svc::SignOutCheck>()](std::stop_token token) {
            return check->MaySignOut(token);
        };
        deps.Ui = provider.GetRequiredService<IUiPost>();
        return std::make_shared<Vm::RootViewModel>(std::move(deps));
    });
}

} // namespace

// Builds a new model on each call and does not register it, so the caller owns the result. The
// services inside it come from the container, which means two models built one after the other can
// work on the same session, instances and ledger.
std::shared_ptr<Vm::Strategies::StrategiesIndexViewModel> NewStrategiesIndexModel(ServiceProvider& provider) {
    Vm::Strategies::StrategiesIndexViewModel::Dependencies deps;
    deps.Session = provider.GetRequiredService<Svc::IGlobalSession>();
    deps.Instances = provider.GetRequiredService<Svc::IStrategyInstancesService>();
    deps.ResumeCoordinator = provider.GetRequiredService<Svc::IInstanceResumeCoordinator>();
    deps.EndGuard = provider.GetRequiredService<Svc::IInstanceEndGuard>();
    deps.Time = provider.GetRequiredService<Norv::Base::ITimeProvider>();
    deps.UiPost = provider.GetRequiredService<IUiPost>();
    deps.Toasts = provider.GetRequiredService<Svc::IToastService>();
    deps.Logger = LoggerOf(provider, "Norv.Vorerev.App.ViewModels.Strategies.StrategiesIndexViewModel");
    deps.Ledger = provider.GetRequiredService<Svc::IExecutionLogReader>();
    deps.Orders = provider.GetRequiredService<Norv::Vorerev::State::Repositories::IOrdersRepository>();
    deps.Events = provider.GetRequiredService<Norv::Vorerev::State::Repositories::IStrategyEventsRepository>();
    deps.Alerts = provider.GetRequiredService<Vm::Dialogs::IModalAlertService>();
    deps.LegCloser = provider.GetRequiredService<Svc::IInstanceLegCloser>();
    // The settings object is passed as a bare pointer and is kept alive by the container's
    // singleton alone, so a model made here must not be used after the container is disposed of.
    return std::make_shared<Vm::Strategies::StrategiesIndexViewModel>(
        provider.GetRequiredService<AppSettingsViewModel>().get(), std::move(deps));
}

std::string ProgramVersion() {
    return NORV_APP_VERSION;
}

// Needs the Qt application object, which Run creates before it calls this. Without one Qt returns
// an empty folder, and the result would be the relative "appsettings.json", looked up in the
// working directory. With the program in /opt/app/bin the result is /opt/app/bin/appsettings.json.
std::filesystem::path DefaultSettingsFile() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "appsettings.json";
}

Norv::Base::Configuration LoadAppConfiguration(
    const std::filesystem::path& file, const std::function<void(std::string_view, std::exception_ptr)>& crashWriter,
    std::optional<std::string>* problem) {
    // A bad file does not stop the start: the configuration that came with the error is still
    // returned. The problem goes out two ways, to the crash writer at once, since no container or
    // log exists yet, and through the out parameter, which AppHost later shows as a toast.
    auto loaded = Norv::Base::LoadJsonConfigurationFile(file);
    if (loaded.Error && crashWriter) {
        crashWriter("LoadConfiguration",
                    std::make_exception_ptr(Norv::Base::InvalidOperationException(*loaded.Error)));
    }
    // Assigned on success too, so a text left from an earlier call is cleared and an empty value
    // reliably means that the load reported no error.
    if (problem) {
        *problem = loaded.Error;
    }
    return loaded.Config;
}

std::optional<std::string> DataFolderProblem() {
    try {
        const std::string root = Norv::Vorerev::State::LocalAppData::Root();
        // The steps build on one another: the folder is prepared before it is tested for writing,
        // and the lock below is tried only once both have passed. The first problem ends the check
        // and its text is returned; standard exceptions from these calls become such a text as
        // well.
        Norv::Vorerev::State::LocalAppData::EnsurePrivateDirectory(root);
        if (auto problem = Norv::Vorerev::State::LocalAppData::CannotWrite(root)) return problem;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    // A start on a folder that could not be used ran without the single-instance lock; it is
    // taken now, or this copy goes no further.
    if (auto* guard = Svc::SingleInstanceGuard::Current()) return guard->LockNow();
    // Without a guard object in this process there is no lock to take, so a folder that passed the
    // write test is enough.
    return std::nullopt;
}

// Since only factories are stored, a module may depend on one added after it: the update checker
// looks up the strategy host, although AddUpdates runs before AddEngineModule. Order does matter
// where two modules offer the same service through TryAdd, because the earlier one is kept. Moving
// a call can therefore change which implementation the program runs with, without any error.
Norv::Base::ServiceCollection& ConfigureServices(Norv::Base::ServiceCollection& services,
                                                 const Norv::Base::Configuration& configuration) {
    AddShellChoices(services);
    AddSettings(services);
    Svc::Logging::ConfigureAppLogging(services, configuration);
    // Before the backend module, whose stand-by reporter only joins when none is there.
    Svc::Diagnostics::AddSentryDiagnosticReporter(services);
    AddUpdates(services, configuration);

    Norv::Vorerev::State::AddStateModule(services, configuration);
    Norv::Vorerev::Credentials::AddCredentialsModule(services, configuration);
    Norv::Vorerev::Platforms::Mt4::AddMt4PlatformModule(services, configuration);
    Norv::Vorerev::Engine::AddEngineModule(services);
    auto authOptions = std::make_shared<Norv::Vorerev::Auth::AuthOptions>();
    authOptions->Bind(configuration.GetSection("Auth"));
    // Set after Bind so that the program's own version stands, whatever the "Auth" section of the
    // settings file contains.
    authOptions->AppVersion = ProgramVersion();
    // The options are handed over by move, so authOptions is empty after this call; any further
    // setting has to be made above it.
    Norv::Vorerev::Auth::AddAuthModule(services, std::move(authOptions));

    Svc::AddSessionServicesModule(services, configuration);
    AddDiagnostics(services, configuration);
    AddScreenModels(services);
    return services;
}

} // namespace Norv::Vorerev::App::Shell
