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
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/AppStartupOrchestrator.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"
#include "Norv/Vorerev/Auth/AuthServiceCollectionExtensions.h"
#include "Norv/Vorerev/Core/Configuration/VorerevClientOptions.h"
#include "Norv/Vorerev/Credentials/CredentialsModule.h"
#include "Norv/Vorerev/Engine/Host/EngineModule.h"
#include "Norv/Vorerev/Engine/Host/IStrategyHost.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformRegistry.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Module.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include <QCoreApplication>

#include <memory>

#ifndef NORV_APP_VERSION
#define NORV_APP_VERSION "0.0.0"
#endif

namespace Norv::Vorerev::App::Shell {

using Norv::Base::ServiceProvider;
namespace Svc = Norv::Vorerev::App::Services;
namespace Updates = Norv::Vorerev::App::Services::Updates;
namespace Vm = Norv::Vorerev::App::ViewModels;

namespace {

std::shared_ptr<Norv::Base::ILogger> LoggerOf(ServiceProvider& provider, std::string_view category) {
    if (auto factory = provider.GetService<Norv::Base::ILoggerFactory>()) {
        if (auto logger = factory->CreateLogger(category)) {
            return logger;
        }
    }
    return Norv::Base::NullLogger();
}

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
    services.TryAddAlias<Svc::IToastService, Svc::ToastService>();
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
    services.TryAddSingleton<Diag::DispatcherHeartbeatMonitor>([](ServiceProvider& provider) {
        return std::make_shared<Diag::DispatcherHeartbeatMonitor>(provider.GetRequiredService<Norv::Base::ITimeProvider>(),
                                                                  LoggerOf(provider, Diag::DispatcherHeartbeatMonitor::LoggerCategory));
    });
    services.TryAddSingleton<Diag::SubscriptionLeakMonitor>([](ServiceProvider& provider) {
        return std::make_shared<Diag::SubscriptionLeakMonitor>(provider.GetRequiredService<Norv::Base::ITimeProvider>(),
                                                               LoggerOf(provider, Diag::SubscriptionLeakMonitor::LoggerCategory));
    });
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
        return std::make_shared<SupportFeedbackDialogOpener>(
            provider.GetRequiredService<IMainWindowProvider>(),
            [container] { return container->GetRequiredService<Vm::Dialogs::SupportFeedbackViewModel>(); });
    });
}

void AddSettings(Norv::Base::ServiceCollection& services) {
    services.TryAddSingleton<ThemeManager>([](ServiceProvider&) {
        return std::make_shared<ThemeManager>(std::make_shared<FreedesktopColorScheme>());
    });
    services.TryAddSingleton<AppSettingsViewModel>([](ServiceProvider& provider) {
        return std::make_shared<AppSettingsViewModel>(provider.GetRequiredService<ThemeManager>().get(),
                                                      provider.GetRequiredService<IUiPost>());
    });
    services.TryAddAlias<ITranslator, AppSettingsViewModel>();
    services.TryAddSingleton<Vm::IScreenSettings>([](ServiceProvider& provider) {
        return std::make_shared<Vm::AppSettingsScreenSettings>(provider.GetRequiredService<AppSettingsViewModel>());
    });
}

void AddUpdates(Norv::Base::ServiceCollection& services, const Norv::Base::Configuration& configuration) {
    services.TryAddSingleton<Updates::IUpdateNotifier>(
        [](ServiceProvider&) { return std::make_shared<Updates::UpdateNotifier>(); });
    services.TryAddSingleton<Updates::IAppUpdateService>([configuration](ServiceProvider& provider) {
        auto clock = provider.GetRequiredService<Norv::Base::ITimeProvider>();
        return std::make_shared<Updates::AppUpdateService>(
            configuration,
            [clock](const std::string& feedUrl) -> std::shared_ptr<Updates::IInstallerUpdater> {
                return std::make_shared<Updates::FeedUpdater>(
                    feedUrl, Updates::FeedUpdaterOptions::ForThisProcess(ProgramVersion()), clock);
            },
            provider.GetRequiredService<IShutdownSequence>(), &Updates::AppUpdateService::ExitProcess,
            LoggerOf(provider, "Norv.Vorerev.App.Services.Updates.AppUpdateService"));
    });
    services.TryAddSingleton<Updates::IUpdateBackgroundChecker>([](ServiceProvider& provider) {
        // The host is looked up at each check, from the checker's thread.
        ServiceProvider* container = &provider;
        return std::make_shared<Updates::UpdateBackgroundChecker>(
            provider.GetRequiredService<Updates::IAppUpdateService>(),
            provider.GetRequiredService<Updates::IUpdateNotifier>(), provider.GetRequiredService<Svc::IToastService>(),
            [container] {
                auto host = container->GetService<Norv::Vorerev::Engine::IStrategyHost>();
                return host && host->IsRunning();
            },
            provider.GetRequiredService<ITranslator>(), provider.GetRequiredService<Norv::Base::ITimeProvider>(),
            LoggerOf(provider, "Norv.Vorerev.App.Services.Updates.UpdateBackgroundChecker"));
    });
}

void AddScreenModels(Norv::Base::ServiceCollection& services) {
    namespace Auth = Norv::Vorerev::Auth;
    services.TryAddSingleton<Vm::Startup::StartupStatusViewModel>([](ServiceProvider& provider) {
        return std::make_shared<Vm::Startup::StartupStatusViewModel>(provider.GetRequiredService<Vm::IScreenSettings>(),
                                                                     provider.GetRequiredService<IUiPost>(),
                                                                     provider.GetRequiredService<Norv::Base::ITimeProvider>());
    });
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
    services.TryAddSingleton<Vm::RootViewModel>([](ServiceProvider& provider) {
        return std::make_shared<Vm::RootViewModel>(
            provider.GetRequiredService<Vm::IScreenSettings>(),
            provider.GetRequiredService<Vm::Startup::AppStartupOrchestrator>(),
            provider.GetRequiredService<Vm::Startup::StartupStatusViewModel>(), provider.GetRequiredService<IUiPost>(),
            LoggerOf(provider, "Norv.Vorerev.App.ViewModels.RootViewModel"),
            provider.GetRequiredService<Updates::IUpdateBackgroundChecker>());
    });
}

} // namespace

std::string ProgramVersion() {
    return NORV_APP_VERSION;
}

std::filesystem::path DefaultSettingsFile() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "appsettings.json";
}

Norv::Base::Configuration LoadAppConfiguration(
    const std::filesystem::path& file, const std::function<void(std::string_view, std::exception_ptr)>& crashWriter) {
    auto loaded = Norv::Base::LoadJsonConfigurationFile(file);
    if (loaded.Error && crashWriter) {
        crashWriter("LoadConfiguration",
                    std::make_exception_ptr(Norv::Base::InvalidOperationException(*loaded.Error)));
    }
    return loaded.Config;
}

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
    authOptions->AppVersion = ProgramVersion();
    Norv::Vorerev::Auth::AddAuthModule(services, std::move(authOptions));

    Svc::AddSessionServicesModule(services, configuration);
    AddDiagnostics(services, configuration);
    AddScreenModels(services);
    return services;
}

} // namespace Norv::Vorerev::App::Shell
