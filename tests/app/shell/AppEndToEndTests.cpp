// The program end to end: the real container, main window and screens on the offscreen
// platform against the local backend in this process, and the executable itself as a child.
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/Services/IExternalUriLauncher.h"
#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"
#include "Norv/Vorerev/App/Shell/AppHost.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"

#include "AppE2eSupport.h"
#include "Norv/Testing/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <algorithm>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using Norv::Vorerev::App::Shell::AppHost;
namespace Vm = Norv::Vorerev::App::ViewModels;
namespace Backend = Norv::Vorerev::Tools::Backend;

using Norv::Testing::AppE2e::PumpUntil;
using Norv::Testing::AppE2e::PostApproval;
using Norv::Testing::AppE2e::RecordingLauncher;

using Norv::Testing::ScopedEnv;

class AppEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_backend.Listen()); }

    std::unique_ptr<AppHost> StartHost() {
        auto options = m_backend.HostOptions(m_launcher);
        auto host = std::make_unique<AppHost>(std::move(options));
        host->Start();
        return host;
    }

    // Searches the visual tree, where a loaded view hangs below its loader.
    static QQuickItem* FindItem(QQuickItem* item, const QString& name) {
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

    static QQuickItem* Part(AppHost& host, const char* name) {
        auto* window = qobject_cast<QQuickWindow*>(host.MainWindow());
        return window ? FindItem(window->contentItem(), QString::fromLatin1(name)) : nullptr;
    }

    static std::shared_ptr<Vm::ScreenModelBase> Current(AppHost& host) {
        return host.Services()->GetRequiredService<Vm::RootViewModel>()->CurrentViewModel();
    }

    // Clicks the item where it stands once the window's layout has settled: a press aimed at
    // where a row is about to move from lands on whatever is there.
    static void ClickIn(QQuickWindow* window, QQuickItem* item) {
        ASSERT_NE(window, nullptr);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !QQuickTest::qIsPolishScheduled(window); }, 60000))
            << "the layout did not settle";
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    static void Click(AppHost& host, QQuickItem* item) {
        ClickIn(qobject_cast<QQuickWindow*>(host.MainWindow()), item);
    }

    // Pairs through the approval page and waits for the shell, in English.
    void SignIn(AppHost& host) {
        host.Services()->GetRequiredService<Norv::Vorerev::App::AppSettingsViewModel>()->SetLanguage(
            Norv::Vorerev::App::AppLanguage::English);
        // The backend lists a code before the screen has it, and until then Open in browser has no address.
        ASSERT_TRUE(PumpUntil([&] { return !PairingCodeOnScreen(host).empty(); })) << "no pairing code on screen";
        const std::string code = PairingCodeOnScreen(host);
        auto* open = Part(host, "OpenInBrowserButton");
        ASSERT_TRUE(PumpUntil([&] { return open->isEnabled() && open->isVisible(); }));
        m_launcher->Opened.clear();
        ASSERT_NO_FATAL_FAILURE(Click(host, open));
        ASSERT_TRUE(PumpUntil([&] { return !m_launcher->Opened.empty(); }, 60000));
        EXPECT_EQ(PostApproval(m_launcher->Opened.front(), QString::fromStdString(code)), 200);
        ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current(host)) != nullptr; }))
            << "the shell did not appear";
        // On screen, not only made: a view is built while the last one still shows.
        ASSERT_TRUE(PumpUntil([&] {
            auto* pill = Part(host, "WalletPill");
            return pill && pill->isVisible();
        }, 60000));
    }

    // The pairing code on screen when the backend issued it, else empty. The backend lists its
    // codes in no order of issue, and the screen's text is empty while it is being built.
    std::string PairingCodeOnScreen(AppHost& host) {
        auto* item = Part(host, "PairingCode");
        if (!item) return {};
        const std::string shown = item->property("text").toString().toStdString();
        const auto codes = m_server.PairingCodes();
        return std::find(codes.begin(), codes.end(), shown) != codes.end() ? shown : std::string();
    }

    static bool OnSignIn(AppHost& host) {
        return std::dynamic_pointer_cast<Vm::Login::DeviceLoginViewModel>(Current(host)) != nullptr;
    }

    static bool TokensStored(AppHost& host) {
        auto store = host.Services()->GetRequiredService<Norv::Vorerev::Auth::State::ITokenStore>();
        return QCoro::waitFor(store->LoadAsync({})).has_value();
    }

    // The session-ended notice over the main window, once it is on screen.
    static QQuickWindow* SessionEndedDialog(AppHost& host) {
        QQuickWindow* found = nullptr;
        PumpUntil([&] {
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                auto* quick = qobject_cast<QQuickWindow*>(window);
                if (quick && quick != host.MainWindow() && quick->isVisible() &&
                    FindItem(quick->contentItem(), QStringLiteral("ContinueButton"))) {
                    found = quick;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The live session is ended by the backend; the notice names why and leads back to sign-in.
    void ExpectSessionEndedNotice(AppHost& host, const QString& title) {
        QQuickWindow* dialog = SessionEndedDialog(host);
        ASSERT_NE(dialog, nullptr) << "no session-ended notice";
        EXPECT_EQ(dialog->title(), title);
        EXPECT_EQ(dialog->transientParent(), host.MainWindow());
        auto* button = FindItem(dialog->contentItem(), QStringLiteral("ContinueButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->property("text").toString(), QStringLiteral("Sign in again"));
        EXPECT_TRUE(PumpUntil([&] { return !TokensStored(host); }, 60000)) << "the tokens outlived the session";
        ASSERT_NO_FATAL_FAILURE(ClickIn(dialog, button));
        ASSERT_TRUE(PumpUntil([&] { return OnSignIn(host); })) << "no sign-in screen after the notice";
        EXPECT_FALSE(TokensStored(host));
        EXPECT_FALSE(host.Services()->GetRequiredService<Vm::RootViewModel>()->ActiveSession());
    }

    Norv::Testing::TempDir m_home{"norv-app-e2e"};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_home / "data").string()};
    // No session bus: the data-protection key stays in the test's own folder, never in a
    // keyring of the desktop the tests run on.
    ScopedEnv m_noKeyring{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_home / "no-bus").string()};
    Norv::Testing::AppE2e::LocalBackend m_backend;
    Backend::LocalBackendServer& m_server = m_backend.Server;
    Backend::LocalWsBackend& m_live = m_backend.Live;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
};

TEST_F(AppEndToEndTest, PairsThroughTheBrowserShowsTheShellAndARestartSkipsPairing) {
    auto host = StartHost();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->MainWindow()));

    // The sign-in screen shows the backend's pairing code. The screen is built over several
    // frames, so its text is empty for a moment before the code's binding holds.
    ASSERT_TRUE(PumpUntil([&] { return !PairingCodeOnScreen(*host).empty(); })) << "no pairing code on screen";
    const std::string pairingCode = PairingCodeOnScreen(*host);
    auto* qr = Part(*host, "QrCode");
    ASSERT_NE(qr, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return qr->property("hasImage").toBool(); }));

    // Open in browser reaches the launcher with the approval page's address.
    auto* open = Part(*host, "OpenInBrowserButton");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return open->isEnabled() && open->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(Click(*host, open));
    ASSERT_TRUE(PumpUntil([&] { return !m_launcher->Opened.empty(); }, 60000));
    const QString approveUrl = m_launcher->Opened.front();
    EXPECT_TRUE(approveUrl.startsWith(QString::fromStdString(m_server.ApprovalPageUrl()))) << approveUrl.toStdString();

    // The user approves in the browser; the shell follows with who signed in.
    EXPECT_EQ(PostApproval(approveUrl, QString::fromStdString(pairingCode)), 200);
    ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current(*host)) != nullptr; }))
        << "the shell did not appear";
    ASSERT_TRUE(PumpUntil([&] {
        auto* header = Part(*host, "AppHeader");
        return header && header->isVisible();
    }, 60000));
    EXPECT_FALSE(std::dynamic_pointer_cast<Vm::ShellViewModel>(Current(*host))->UserSubjectIdLabel().isEmpty());
    // The sign-in view goes once the shell shows.
    EXPECT_TRUE(PumpUntil([&] { return Part(*host, "PairingCode") == nullptr; }, 60000));
    const int pairingsBefore = m_server.CountOf("POST", "/v1/device-login/create");
    host->Stop();
    host.reset();

    // A restart signs in with the stored tokens: straight to the shell, no new pairing.
    auto again = StartHost();
    ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current(*again)) != nullptr; }))
        << "the restart did not reach the shell";
    EXPECT_EQ(m_server.CountOf("POST", "/v1/device-login/create"), pairingsBefore);
    EXPECT_TRUE(std::dynamic_pointer_cast<Vm::ShellViewModel>(Current(*again)));
    again->Stop();
}

TEST_F(AppEndToEndTest, SignOutThroughTheUserMenuReturnsToSignInWithTheTokensGone) {
    auto host = StartHost();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->MainWindow()));
    ASSERT_NO_FATAL_FAILURE(SignIn(*host));
    ASSERT_TRUE(TokensStored(*host));

    ASSERT_NO_FATAL_FAILURE(Click(*host, Part(*host, "WalletPill")));
    auto* userMenu = Part(*host, "UserMenu");
    ASSERT_NE(userMenu, nullptr);
    auto* menu = userMenu->property("menu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    QQuickItem* signOut = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        signOut = Part(*host, "SignOutItem");
        return menu->property("opened").toBool() && signOut && signOut->isVisible() && signOut->height() > 0;
    }, 60000)) << "the user menu did not open";
    ASSERT_NO_FATAL_FAILURE(Click(*host, signOut));
    ASSERT_TRUE(PumpUntil([&] { return OnSignIn(*host); })) << "no sign-in screen after signing out";
    EXPECT_FALSE(TokensStored(*host));
    EXPECT_EQ(m_server.CountOf("POST", "/v1/auth/logout"), 1);
    ASSERT_TRUE(PumpUntil([&] { return Part(*host, "PairingCode") != nullptr; }));
    host->Stop();
}

TEST_F(AppEndToEndTest, TheBackendClosingTheLiveSessionWith4014SignsThisDeviceOut) {
    auto host = StartHost();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->MainWindow()));
    ASSERT_NO_FATAL_FAILURE(SignIn(*host));
    ASSERT_TRUE(PumpUntil([&] { return m_live.OpenSessionCount() > 0; }));
    ASSERT_TRUE(m_live.CloseSession(4014, "signed in elsewhere"));
    ExpectSessionEndedNotice(*host, QStringLiteral("Signed out on this device"));
    host->Stop();
}

TEST_F(AppEndToEndTest, ASessionRevokedMessageEndsTheSession) {
    auto host = StartHost();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host->MainWindow()));
    ASSERT_NO_FATAL_FAILURE(SignIn(*host));
    ASSERT_TRUE(PumpUntil([&] { return m_live.OpenSessionCount() > 0; }));
    ASSERT_TRUE(m_live.SendEnvelope("SESSION_REVOKED", "{}"));
    ExpectSessionEndedNotice(*host, QStringLiteral("Session ended"));
    host->Stop();
}

TEST(AppProgramTests, HeadlessExitsTwoAndASecondCopyExitsThree) {
    Norv::Testing::TempDir runtime("norv-app-runtime");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.Path().string()));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((runtime / "data").string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const auto run = [&](const QStringList& arguments) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(NORV_VORERER_EXECUTABLE), arguments);
        EXPECT_TRUE(child.waitForFinished(120000));
        return std::make_pair(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
                              QString::fromUtf8(child.readAllStandardError()));
    };

    const auto [headlessCode, headlessError] = run({QStringLiteral("--headless")});
    EXPECT_EQ(headlessCode, 2);
    EXPECT_TRUE(headlessError.contains(QStringLiteral("headless"))) << headlessError.toStdString();

    // This test holds the lock in the data folder, as a running copy would; the second copy is
    // started both with and without a runtime folder (as from ssh or cron).
    const auto dataFolder = runtime / "data" / "Norv" / "vorerev";
    std::filesystem::create_directories(dataFolder);
    auto guard = Norv::Vorerev::App::Services::SingleInstanceGuard::TryAcquireIn(dataFolder);
    ASSERT_TRUE(guard->HoldsLock());
    // Each says the folder is in use and ends with a code that is not success.
    const auto [secondCode, secondError] = run({});
    EXPECT_EQ(secondCode, 3) << secondError.toStdString();
    EXPECT_TRUE(secondError.contains(QStringLiteral("already running on the data folder"))) << secondError.toStdString();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const auto [bareCode, bareError] = run({});
    EXPECT_EQ(bareCode, 3) << bareError.toStdString();
    // Neither reached a ledger or a store.
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "norv-vorerev.lock" || name == "logs") << name;
    }
    guard->Dispose();
}

} // namespace
