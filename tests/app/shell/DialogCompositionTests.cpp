// How the composition root and the main window wire toasts, dialogs, the support dialog and the
// diagnostics module.
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/IFileSavePicker.h"
#include "Norv/Vorerev/App/IFolderOpener.h"
#include "Norv/Vorerev/App/Services/DesktopFolderOpener.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DispatcherHeartbeatMonitor.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticUploadChannel.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SubscriptionLeakMonitor.h"
#include "Norv/Vorerev/App/Services/ToastService.h"
#include "Norv/Vorerev/App/Shell/AppHost.h"
#include "Norv/Vorerev/App/Shell/AppServices.h"
#include "Norv/Vorerev/App/Shell/ModalAlertService.h"
#include "Norv/Vorerev/App/Shell/QmlFileSavePicker.h"
#include "Norv/Vorerev/App/Shell/SessionEndedDialogService.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ISupportFeedbackOpener.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/SupportFeedbackViewModel.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"
#include "Norv/Vorerev/App/Updater/ApplyResult.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace Svc = Norv::Vorerev::App::Services;
namespace Shell = Norv::Vorerev::App::Shell;
namespace Dialogs = Norv::Vorerev::App::ViewModels::Dialogs;

using Norv::Testing::ScopedEnv;

// Runs a model's asynchronous disposal to its end from a plain test function. The coroutine sets a
// flag when it is done, and the loop keeps Qt events flowing so that steps waiting for the event
// loop can go on. After 10 seconds it gives up and fails the test.
template<class T>
void Dispose(const std::shared_ptr<T>& model) {
    bool done = false;
    // The model and the flag are passed as parameters, not captured: parameters are copied into
    // the coroutine's frame, while captures would live only as long as the lambda object, which is
    // a temporary here.
    auto run = [](std::shared_ptr<T> m, bool* flag) -> QCoro::Task<void> {
        co_await m->DisposeAsync();
        *flag = true;
    }(model, &done);
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(done);
}

// Lets the boot give up on the missing backend (the start-up screen locks) before the host goes.
void WaitForTheBootToGiveUp(Shell::AppHost& host) {
    auto root = host.Services()->GetRequiredService<Norv::Vorerev::App::ViewModels::RootViewModel>();
    QElapsedTimer waited;
    waited.start();
    // The current model is looked up again on each call, because the root may switch models during
    // the boot. Any model other than the start-up one gives a null cast and counts as not ended.
    const auto bootEnded = [&] {
        auto status = std::dynamic_pointer_cast<Norv::Vorerev::App::ViewModels::Startup::StartupStatusViewModel>(
            root->CurrentViewModel());
        return status && status->IsLocked();
    };
    // Each pass handles events for up to 20 ms, and the whole wait is limited to 30 seconds. The
    // check after the loop turns a timeout into a failure.
    while (!bootEnded() && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(bootEnded());
}

TEST(DialogCompositionTests, TheRootRegistersTheDialogServicesOnceAndAFreshSupportModelPerOpening) {
    Norv::Testing::TempDir home{"norv-dialog-composition"};
    ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    Norv::Base::ServiceCollection services;
    Shell::ConfigureServices(services, Norv::Base::Configuration());
    auto provider = services.BuildServiceProvider();

    auto toasts = provider->GetRequiredService<Svc::IToastService>();
    // The cast shows that the concrete service stands behind the interface, and the next line that
    // a second request gives the same object.
    EXPECT_NE(dynamic_cast<Svc::ToastService*>(toasts.get()), nullptr);
    EXPECT_EQ(toasts, provider->GetRequiredService<Svc::IToastService>());
    EXPECT_NE(std::dynamic_pointer_cast<Shell::ModalAlertService>(provider->GetRequiredService<Dialogs::IModalAlertService>()),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Shell::SessionEndedDialogService>(
                  provider->GetRequiredService<Dialogs::ISessionEndedDialogService>()),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Svc::DesktopFolderOpener>(provider->GetRequiredService<Norv::Vorerev::App::IFolderOpener>()),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Shell::QmlFileSavePicker>(provider->GetRequiredService<Norv::Vorerev::App::IFileSavePicker>()),
              nullptr);

    // The diagnostics module's services and monitors are one each.
    namespace Diag = Svc::Diagnostics;
    EXPECT_EQ(provider->GetRequiredService<Diag::IDiagnosticBundleService>(),
              provider->GetRequiredService<Diag::IDiagnosticBundleService>());
    // A count of one shows that the channel is registered, and that it is not registered twice.
    EXPECT_EQ(provider->GetServices<Diag::IDiagnosticUploadChannel>().size(), 1u);
    EXPECT_EQ(provider->GetRequiredService<Diag::DispatcherHeartbeatMonitor>(),
              provider->GetRequiredService<Diag::DispatcherHeartbeatMonitor>());
    EXPECT_EQ(provider->GetRequiredService<Diag::SubscriptionLeakMonitor>(),
              provider->GetRequiredService<Diag::SubscriptionLeakMonitor>());
    EXPECT_EQ(provider->GetRequiredService<Dialogs::ISupportFeedbackOpener>(),
              provider->GetRequiredService<Dialogs::ISupportFeedbackOpener>());

    auto first = provider->GetRequiredService<Dialogs::SupportFeedbackViewModel>();
    auto second = provider->GetRequiredService<Dialogs::SupportFeedbackViewModel>();
    EXPECT_NE(first, second);
    // No crash-reporting address is configured: saving only.
    EXPECT_FALSE(first->IsSendAvailable());
    // Both models are disposed while the provider still lives, so what they use from the container
    // is there until they have finished.
    Dispose(first);
    Dispose(second);

    // Before the main window exists the opening shows nothing and does not fail.
    bool opened = false;
    auto open = [](std::shared_ptr<Dialogs::ISupportFeedbackOpener> opener, bool* flag) -> QCoro::Task<void> {
        co_await opener->OpenAsync();
        *flag = true;
    }(provider->GetRequiredService<Dialogs::ISupportFeedbackOpener>(), &opened);
    // No events are processed between the call and this check, so OpenAsync has to finish without
    // ever waiting when there is no main window.
    EXPECT_TRUE(opened);
    provider->Dispose();
}

// Searches depth first through the visual children, starting with the item itself, and returns the
// first exact match. Items made by QML are found this way even where their QObject parent is a
// different one. Null goes in and comes out without harm, so a missing root reads as not found.
QQuickItem* FindItem(QQuickItem* item, const QString& name) {
    if (!item) {
        return nullptr;
    }
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (auto* found = FindItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

TEST(DialogCompositionTests, TheHostStartsBothMonitorsOnTheUiThreadAndTheMainWindowShowsTheProcessToasts) {
    Norv::Testing::TempDir home{"norv-toast-layer"};
    ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    Shell::AppHost::Options options;
    // Nothing listens there: the boot fails quietly behind the start-up screen.
    options.Configuration = Norv::Base::Configuration::FromValues(
        {{"Auth:PublicApiBaseUri", "http://127.0.0.1:9/"}, {"Auth:WsBaseUri", "ws://127.0.0.1:9/ws/desktop"}});
    // Which thread built each monitor, if anything did: the heartbeat's Qt timer lives there.
    auto heartbeatThread = std::make_shared<QThread*>(nullptr);
    auto leakMonitorThread = std::make_shared<QThread*>(nullptr);
    options.Substitutes = [heartbeatThread, leakMonitorThread](Norv::Base::ServiceCollection& services) {
        namespace Diag = Svc::Diagnostics;
        // Builds the real monitor with a null logger and only adds a note of the calling thread,
        // so the host still starts a working one.
        services.AddSingleton<Diag::DispatcherHeartbeatMonitor>([heartbeatThread](Norv::Base::ServiceProvider& provider) {
            *heartbeatThread = QThread::currentThread();
            return std::make_shared<Diag::DispatcherHeartbeatMonitor>(
                provider.GetRequiredService<Norv::Base::ITimeProvider>(), Norv::Base::NullLogger());
        });
        services.AddSingleton<Diag::SubscriptionLeakMonitor>([leakMonitorThread](Norv::Base::ServiceProvider& provider) {
            *leakMonitorThread = QThread::currentThread();
            return std::make_shared<Diag::SubscriptionLeakMonitor>(
                provider.GetRequiredService<Norv::Base::ITimeProvider>(), Norv::Base::NullLogger());
        });
    };
    Shell::AppHost host(std::move(options));
    // Constructing the host must not build the monitor yet; that is left to Start().
    EXPECT_EQ(*heartbeatThread, nullptr);
    host.Start();
    // The application object lives on the UI thread, so its thread is the one to compare with. A
    // timer made on another thread would depend on that thread's event loop.
    EXPECT_EQ(*heartbeatThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(*leakMonitorThread, QCoreApplication::instance()->thread());
    auto* window = qobject_cast<QQuickWindow*>(host.MainWindow());
    ASSERT_NE(window, nullptr);
    QQuickItem* layer = FindItem(window->contentItem(), QStringLiteral("ToastHostLayer"));
    ASSERT_NE(layer, nullptr);
    auto toasts = host.Services()->GetRequiredService<Svc::IToastService>();
    // The layer must be bound to the very object the container hands out; with a second instance,
    // toasts shown by other services would not reach the window. The dynamic cast crosses from the
    // interface to the QObject side of the same object.
    EXPECT_EQ(layer->property("service").value<QObject*>(), dynamic_cast<QObject*>(toasts.get()));

    toasts->Show(Norv::Vorerev::App::StatusKind::Warning, QStringLiteral("Quotes are late"));
    // Gives the QML side one round of events to create the banner before it is looked up.
    QCoreApplication::processEvents();
    QQuickItem* banner = FindItem(layer, QStringLiteral("ToastBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->property("body").toString(), QStringLiteral("Quotes are late"));

    // The boot is still trying to reach the backend at this point, so it is left to end before
    // Stop() takes the services away.
    WaitForTheBootToGiveUp(host);
    host.Stop();
}

TEST(DialogCompositionTests, TheMarkerOfARunAFatalSignalEndedIsToldInTheMainWindowAndRemoved) {
    Norv::Testing::TempDir home{"norv-crash-notice"};
    ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    const auto marker = home / "crash-marker";
    // The temporary stream closes at the end of this statement, so the whole marker is on disk
    // before the host looks for it.
    std::ofstream(marker, std::ios::binary) << "signal 11\ntime 1797564000\nreported 0\n";
    Shell::AppHost::Options options;
    options.Configuration = Norv::Base::Configuration::FromValues(
        {{"Auth:PublicApiBaseUri", "http://127.0.0.1:9/"}, {"Auth:WsBaseUri", "ws://127.0.0.1:9/ws/desktop"}});
    options.CrashMarker = marker.string();
    Shell::AppHost host(std::move(options));
    host.Start();
    // The marker is already gone when Start() returns, so a further start would not report the
    // same crash again.
    EXPECT_FALSE(std::filesystem::exists(marker));

    auto* window = qobject_cast<QQuickWindow*>(host.MainWindow());
    ASSERT_NE(window, nullptr);
    QQuickItem* layer = FindItem(window->contentItem(), QStringLiteral("ToastHostLayer"));
    ASSERT_NE(layer, nullptr);
    QCoreApplication::processEvents();
    QQuickItem* banner = FindItem(layer, QStringLiteral("ToastBanner"));
    ASSERT_NE(banner, nullptr);
    const auto settings = host.Services()->GetRequiredService<Norv::Vorerev::App::AppSettingsViewModel>();
    // Compared with the translated text instead of a fixed string, so the test holds in whichever
    // language the window starts.
    EXPECT_EQ(banner->property("body").toString(), settings->Translate(QStringLiteral("PreviousRunCrashedToast")));
    // Without this an empty translation would match an empty banner, and the check above would
    // pass with nothing shown.
    EXPECT_FALSE(settings->Translate(QStringLiteral("PreviousRunCrashedToast")).isEmpty());

    WaitForTheBootToGiveUp(host);
    host.Stop();
}

// The update the last run closed for was not installed (the apply helper kept the old copy):
// this start says so in its window with the helper's reason, once, and goes on as this version.
TEST(DialogCompositionTests, AnApplyThatFailedAfterTheCloseIsToldInTheMainWindowAtTheNextStart) {
    Norv::Testing::TempDir home{"norv-apply-notice"};
    ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    // The root is asked for after XDG_DATA_HOME has been redirected, so the result file is put
    // where this test's host will look.
    const auto updates = std::filesystem::path(Norv::Vorerev::State::LocalAppData::Root()) / "updates";
    std::filesystem::create_directories(updates);
    // A result with a version, a success flag of false and a reason. The write itself is asserted,
    // since without the file the host would have nothing to report.
    ASSERT_TRUE((Norv::Vorerev::App::Updater::ApplyResult{"0.9.1", false,
                                                          "The package holds an entry outside its folder: '../x'."}
                     .Write(updates / "update-result.json")));
    Shell::AppHost::Options options;
    options.Configuration = Norv::Base::Configuration::FromValues(
        {{"Auth:PublicApiBaseUri", "http://127.0.0.1:9/"}, {"Auth:WsBaseUri", "ws://127.0.0.1:9/ws/desktop"}});
    Shell::AppHost host(std::move(options));
    host.Start();
    // The result is used up by Start(), which is what keeps the notice to a single start.
    EXPECT_FALSE(std::filesystem::exists(updates / "update-result.json"));

    auto* window = qobject_cast<QQuickWindow*>(host.MainWindow());
    ASSERT_NE(window, nullptr);
    QQuickItem* layer = FindItem(window->contentItem(), QStringLiteral("ToastHostLayer"));
    ASSERT_NE(layer, nullptr);
    QCoreApplication::processEvents();
    QQuickItem* banner = FindItem(layer, QStringLiteral("ToastBanner"));
    ASSERT_NE(banner, nullptr);
    // In the window's language (Chinese at a first start), with the version and the reason.
    const auto settings = host.Services()->GetRequiredService<Norv::Vorerev::App::AppSettingsViewModel>();
    QString expected = settings->Translate(QStringLiteral("UpdateRefusedAfterClose"));
    // The version goes into {1} and the reason into {0}. The stored reason ends in "'../x'." but
    // the expected one in "'../x'", so the notice has to drop the final full stop before it puts
    // the reason into its own sentence. Each replace changes the string in place and returns it,
    // which is why the calls can be chained.
    expected.replace(QStringLiteral("{1}"), QStringLiteral("0.9.1"))
        .replace(QStringLiteral("{0}"), QStringLiteral("The package holds an entry outside its folder: '../x'"));
    // Shows that the translated template really has a {1} place. If it did not, both sides could
    // match while the version was left out.
    EXPECT_TRUE(expected.contains(QStringLiteral("0.9.1"))) << expected.toStdString();
    EXPECT_EQ(banner->property("body").toString().toStdString(), expected.toStdString());

    WaitForTheBootToGiveUp(host);
    host.Stop();
}

} // namespace
