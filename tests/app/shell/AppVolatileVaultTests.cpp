// The program over a password store it cannot open or rebuild: the real vault falls back to
// memory, and the window warns once per sign-in that passwords will not be kept.
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Shell/AppHost.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"

#include "AppE2eSupport.h"
#include "Norv/Testing/TempDir.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Norv::Testing::ScopedEnv;
using Norv::Testing::AppE2e::PostApproval;
using Norv::Testing::AppE2e::PumpUntil;
using Norv::Testing::AppE2e::RecordingLauncher;
using Norv::Vorerev::App::Shell::AppHost;
namespace Vm = Norv::Vorerev::App::ViewModels;

// Sets or clears a file's immutable flag; false where the file system or the process may not.
bool SetImmutable(const std::filesystem::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

class AppVolatileVaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_backend.Listen());
        // A password store that is no database, and that can be neither moved aside nor replaced:
        // what a damaged file on a read-only or foreign-owned folder leaves. The flag holds for
        // root too, where a folder's mode would not.
        std::filesystem::create_directories(DataFolder());
        std::ofstream(Vault(), std::ios::binary) << std::string(4096, '\x5a');
        if (!SetImmutable(Vault(), true)) {
            GTEST_SKIP() << "the file system or this process cannot make a file immutable";
        }
        m_immutable = true;
    }
    void TearDown() override {
        if (m_host) {
            m_host->Stop();
            m_host.reset();
        }
        if (m_immutable) SetImmutable(Vault(), false);
    }

    std::filesystem::path DataFolder() const { return m_home / "data" / "Norv" / "vorerev"; }
    std::filesystem::path Vault() const { return DataFolder() / "vault.db"; }

    static QQuickItem* FindItem(QQuickItem* item, const QString& name) {
        if (!item) return nullptr;
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems()) {
            if (auto* found = FindItem(child, name)) return found;
        }
        return nullptr;
    }
    static void CollectShown(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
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
        std::vector<QQuickItem*> banners;
        CollectShown(Window() ? Window()->contentItem() : nullptr, QStringLiteral("ToastBanner"), banners);
        return static_cast<int>(std::count_if(banners.begin(), banners.end(), [&](QQuickItem* banner) {
            return banner->property("title").toString() == title;
        }));
    }
    void Click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !QQuickTest::qIsPolishScheduled(Window()); }, 60000));
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    std::shared_ptr<Vm::ScreenModelBase> Current() const {
        return m_host->Services()->GetRequiredService<Vm::RootViewModel>()->CurrentViewModel();
    }
    bool OnShell() const {
        auto* pill = Part("WalletPill");
        return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current()) != nullptr && pill && pill->isVisible();
    }

    // Pairs through the approval page and waits for the shell.
    void SignIn() {
        QQuickItem* code = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            code = Part("PairingCode");
            const auto codes = m_backend.Server.PairingCodes();
            return code && std::find(codes.begin(), codes.end(), code->property("text").toString().toStdString()) !=
                               codes.end();
        })) << "no pairing code on screen";
        const QString shown = code->property("text").toString();
        QQuickItem* open = Part("OpenInBrowserButton");
        ASSERT_TRUE(PumpUntil([&] { return open->isEnabled() && open->isVisible(); }));
        m_launcher->Opened.clear();
        ASSERT_NO_FATAL_FAILURE(Click(open));
        ASSERT_TRUE(PumpUntil([&] { return !m_launcher->Opened.empty(); }, 60000));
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
            return menu->property("opened").toBool() && signOut && signOut->isVisible() && signOut->height() > 0;
        }, 60000)) << "the user menu did not open";
        ASSERT_NO_FATAL_FAILURE(Click(signOut));
        ASSERT_TRUE(PumpUntil([&] {
            return std::dynamic_pointer_cast<Vm::Login::DeviceLoginViewModel>(Current()) != nullptr;
        })) << "no sign-in screen after signing out";
    }

    Norv::Testing::TempDir m_home{"norv-app-vault"};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_home / "data").string()};
    // No session bus: no keyring, so the key is the file beside the vault.
    ScopedEnv m_noKeyring{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_home / "no-bus").string()};
    Norv::Testing::AppE2e::LocalBackend m_backend;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    std::unique_ptr<AppHost> m_host;
    bool m_immutable = false;
};

TEST_F(AppVolatileVaultTest, AStoreThatCannotBeRebuiltRunsInMemoryAndEachSignInIsWarnedOnce) {
    m_host = std::make_unique<AppHost>(m_backend.HostOptions(m_launcher));
    m_host->Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host->MainWindow()));
    m_host->Services()->GetRequiredService<Norv::Vorerev::App::AppSettingsViewModel>()->SetLanguage(
        Norv::Vorerev::App::AppLanguage::English);
    const QString title = QStringLiteral("Passwords will not be kept");
    int warnings = 0;
    auto subscription = m_host->Services()->GetRequiredService<Norv::Vorerev::App::Services::IToastService>()
                            ->Messages()
                            .Subscribe([&](const Norv::Vorerev::App::Services::ToastMessage& message) {
                                if (message.Title == title) ++warnings;
                            });

    ASSERT_NO_FATAL_FAILURE(SignIn());
    const auto vault = m_host->Services()->GetRequiredService<Norv::Vorerev::Credentials::ICredentialVault>();
    EXPECT_TRUE(vault->IsInMemory()) << "the vault opened a file";
    ASSERT_TRUE(PumpUntil([&] { return ToastsShown(title) == 1; }, 60000)) << "no warning on screen";
    EXPECT_EQ(warnings, 1);
    // The damaged file is left as it was: nothing is deleted because it could not be read.
    std::ifstream kept(Vault(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), std::string(4096, '\x5a'));

    // The next sign-in of the same run hears it again, once.
    ASSERT_NO_FATAL_FAILURE(SignOut());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_TRUE(PumpUntil([&] { return warnings == 2; }, 60000)) << "the second sign-in was not warned";
    EXPECT_EQ(warnings, 2);
    subscription.Dispose();
}

} // namespace
