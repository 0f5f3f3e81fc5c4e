// The program in this process against the local backend, signed in through the approval page:
// the few steps the shell's program-level tests share.
#pragma once

#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Shell/AppHost.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"

#include "AppE2eSupport.h"
#include "Norv/Testing/TempDir.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Norv::Testing::AppE2e {

// A test calls StartHost first, then SignIn and, if needed, SignOut. The helpers that look at the
// window or the services use m_host without a null check, so they work only after StartHost.
class SignedInAppTest : public ::testing::Test {
protected:
    // A fatal failure in Listen ends up as a fatal failure of SetUp, and GoogleTest then skips the
    // test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_backend.Listen()); }
    void TearDown() override {
        // The host is null when a test ends before StartHost. Otherwise it is stopped and
        // destroyed here, while the backend and the changed environment still exist.
        if (m_host) {
            m_host->Stop();
            m_host.reset();
        }
    }

    // Starts the program, in English.
    void StartHost() {
        m_host = std::make_unique<Norv::Vorerev::App::Shell::AppHost>(m_backend.HostOptions(m_launcher));
        m_host->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host->MainWindow()));
        m_host->Services()->GetRequiredService<Norv::Vorerev::App::AppSettingsViewModel>()->SetLanguage(
            Norv::Vorerev::App::AppLanguage::English);
    }

    // Searches depth first and returns the first match, hidden items included, so callers that
    // need something on screen must check isVisible themselves.
    static QQuickItem* FindItem(QQuickItem* item, const QString& name) {
        if (!item) return nullptr;
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems()) {
            if (auto* found = FindItem(child, name)) return found;
        }
        return nullptr;
    }
    static void CollectShown(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
        // An item's visibility in Qt Quick includes that of its parents, so a hidden item's whole
        // subtree can be left out.
        if (!item || !item->isVisible()) return;
        if (item->objectName() == name) found.push_back(item);
        for (QQuickItem* child : item->childItems()) CollectShown(child, name, found);
    }
    QQuickWindow* Window() const { return qobject_cast<QQuickWindow*>(m_host->MainWindow()); }
    QQuickItem* Part(const char* name) const {
        return Window() ? FindItem(Window()->contentItem(), QString::fromLatin1(name)) : nullptr;
    }
    // The toasts on screen with this title.
    int ToastsShown(const QString& title) const {
        // With two banners on screen and one of them bearing the title, the result is 1; with no
        // window it is 0.
        std::vector<QQuickItem*> banners;
        CollectShown(Window() ? Window()->contentItem() : nullptr, QStringLiteral("ToastBanner"), banners);
        return static_cast<int>(std::count_if(banners.begin(), banners.end(), [&](QQuickItem* banner) {
            return banner->property("title").toString() == title;
        }));
    }
    void Click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        // A scheduled polish can still move items, so the click waits until the layout has settled
        // before working out the position.
        ASSERT_TRUE(PumpUntil([&] { return !QQuickTest::qIsPolishScheduled(Window()); }, 60000));
        // Clicks the middle of the item: for one of 120 by 40 that is (60, 20) in its own
        // coordinates, which is then mapped to the scene.
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    std::shared_ptr<Norv::Vorerev::App::ViewModels::ScreenModelBase> Current() const {
        return m_host->Services()->GetRequiredService<Norv::Vorerev::App::ViewModels::RootViewModel>()->CurrentViewModel();
    }
    // Both conditions are needed, because the current view model may change before its screen is
    // visible.
    bool OnShell() const {
        auto* pill = Part("WalletPill");
        return std::dynamic_pointer_cast<Norv::Vorerev::App::ViewModels::ShellViewModel>(Current()) != nullptr && pill &&
               pill->isVisible();
    }

    // Pairs through the approval page and waits for the shell.
    void SignIn() {
        QQuickItem* code = nullptr;
        // The code item may be there before it has its text. The wait ends only when the text is
        // one of the codes the local server knows.
        ASSERT_TRUE(PumpUntil([&] {
            code = Part("PairingCode");
            const auto codes = m_backend.Server.PairingCodes();
            return code && std::find(codes.begin(), codes.end(), code->property("text").toString().toStdString()) !=
                               codes.end();
        })) << "no pairing code on screen";
        const QString shown = code->property("text").toString();
        QQuickItem* open = Part("OpenInBrowserButton");
        ASSERT_TRUE(PumpUntil([&] { return open->isEnabled() && open->isVisible(); }));
        // Emptied before the click, so that front() below is the address this click opened and not
        // an earlier one.
        m_launcher->Opened.clear();
        ASSERT_NO_FATAL_FAILURE(Click(open));
        ASSERT_TRUE(PumpUntil([&] { return !m_launcher->Opened.empty(); }, 60000));
        // Plays the user approving the code in the browser; the shell can appear only after this.
        EXPECT_EQ(PostApproval(m_launcher->Opened.front(), shown), 200);
        ASSERT_TRUE(PumpUntil([&] { return OnShell(); }, 60000)) << "the shell did not appear";
    }
    void SignOut() {
        ASSERT_NO_FATAL_FAILURE(Click(Part("WalletPill")));
        QObject* menu = Part("UserMenu")->property("menu").value<QObject*>();
        ASSERT_NE(menu, nullptr);
        QQuickItem* signOut = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            signOut = Part("SignOutItem");
            // The menu counts as opened once its opening has finished, and the height check makes
            // sure the entry has been laid out, so the click has something to hit.
            return menu->property("opened").toBool() && signOut && signOut->isVisible() && signOut->height() > 0;
        }, 60000)) << "the user menu did not open";
        ASSERT_NO_FATAL_FAILURE(Click(signOut));
        ASSERT_TRUE(PumpUntil([&] {
            return std::dynamic_pointer_cast<Norv::Vorerev::App::ViewModels::Login::DeviceLoginViewModel>(Current()) != nullptr;
        })) << "no sign-in screen after signing out";
    }

    // The order of these fields matters. They are built from top to bottom, so the folder exists
    // before the variables that point into it, and destroyed in reverse, so the host goes first
    // and the folder last.
    Norv::Testing::TempDir m_home{"norv-app-signed-in"};
    Norv::Testing::ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_home / "data").string()};
    // No session bus: no keyring, so the key is the file beside the vault.
    Norv::Testing::ScopedEnv m_noKeyring{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_home / "no-bus").string()};
    LocalBackend m_backend;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    std::unique_ptr<Norv::Vorerev::App::Shell::AppHost> m_host;
};

} // namespace Norv::Testing::AppE2e
