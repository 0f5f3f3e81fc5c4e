// The developer windows over the program's real composition root, on the offscreen platform,
// driven by mouse and key events.
#include "DevToolsTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/DevTools/DevHost.h"
#include "Norv/Vorerev/App/DevTools/DevToolsViewModel.h"
#include "Norv/Vorerev/App/DevTools/SandboxViewModel.h"
#include "Norv/Vorerev/App/DevTools/StrategiesPreviewViewModel.h"
#include "Norv/Vorerev/App/Services/ToastService.h"

#include <QAbstractItemModel>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string_view>

namespace {

using namespace Norv::Testing::DevTools;
using Norv::Vorerev::App::DevTools::DevHost;
using Norv::Vorerev::App::DevTools::DevWindow;
using Norv::Vorerev::App::DevTools::StrategiesPreviewViewModel;

// Depth-first search down the visual tree (childItems, not QObject children), testing the item
// itself before its descendants. The first match wins, so a repeated objectName gives the earliest
// one. Null comes back for a null start or no match. Visibility is not looked at: a hidden item is
// found too, which is why some tests ask isVisible as well.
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

// Each test gets a fresh fixture. The host is a local of the test body, so it is destroyed before
// the members below, which its substitutes and its warnings handler use through the captured this.
class DevHostTest : public ::testing::Test {
protected:
    std::unique_ptr<DevHost> Start(DevWindow window) {
        DevHost::Options options;
        // The container receives the fixture's own instances, so what the window does to a service
        // can be read back from the members afterwards.
        options.Substitutes = [this](Norv::Base::ServiceCollection& services) {
            services.AddSingletonInstance<Norv::Vorerev::App::Services::Diagnostics::IDiagnosticBundleService>(m_bundles);
            services.AddSingletonInstance<Norv::Vorerev::App::Services::Updates::IAppUpdateService>(m_updates);
            services.AddSingletonInstance<Norv::Vorerev::App::IFileSavePicker>(m_picker);
        };
        auto host = std::make_unique<DevHost>(std::move(options));
        host->Start(window);
        QObject::connect(host->Engine(), &QQmlEngine::warnings, [this](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings) {
                m_warnings << warning.toString();
            }
        });
        // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
        // function that returns the host. The wait comes first so that later mouse and key events
        // meet an exposed window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host->Window()));
        return host;
    }

    // Looks the part up afresh on each call. Items come and go as views change, so tests call this
    // again inside their waits instead of keeping a pointer across a change of view.
    static QQuickItem* Part(DevHost& host, const char* name) {
        auto* window = qobject_cast<QQuickWindow*>(host.Window());
        return window ? FindItem(window->contentItem(), QString::fromLatin1(name)) : nullptr;
    }

    // Aims at the item's middle in scene coordinates: an unscaled 200 by 40 item at (10, 20) is
    // clicked at (110, 40). The ASSERT leaves only this helper on a null item; the calling test
    // goes on with a failure recorded.
    static void Click(DevHost& host, QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(host.Window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Declared before m_dataHome, whose initialiser takes its path from here. Members are
    // destroyed in reverse order, so the environment override ends before the folder object does.
    Norv::Testing::TempDir m_home{"norv-dev-host"};
    Norv::Testing::ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_home / "data").string()};
    std::shared_ptr<RecordingBundles> m_bundles = std::make_shared<RecordingBundles>();
    std::shared_ptr<FixedUpdateService> m_updates = std::make_shared<FixedUpdateService>();
    std::shared_ptr<ScriptedSavePicker> m_picker = std::make_shared<ScriptedSavePicker>();
    QStringList m_warnings;
};

TEST_F(DevHostTest, DevToolsWindowShowsAClickedSceneOnTheRight) {
    auto host = Start(DevWindow::DevTools);
    auto* window = host->Window();
    EXPECT_EQ(window->title(), QString::fromUtf8("NORV Vorerev — DevTools (state preview)"));
    EXPECT_EQ(window->minimumWidth(), 1100);
    EXPECT_EQ(window->minimumHeight(), 720);
    auto* vm = dynamic_cast<Norv::Vorerev::App::DevTools::DevToolsViewModel*>(host->Model().get());
    ASSERT_NE(vm, nullptr);
    // The first scene, built at once, shown by the start-up view.
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return Part(*host, "Heading") != nullptr; }));

    // The digit in the item's name is the zero-based row: clicking Scene6 must leave the list's
    // currentIndex at 6, checked below.
    Click(*host, Part(*host, "Scene6"));
    ASSERT_TRUE(vm->SelectedScene().has_value());
    EXPECT_EQ(vm->SelectedScene()->EnglishLabel, "Login · Waiting for approval");
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] {
        auto* code = Part(*host, "PairingCode");
        // Spaces are stripped from a copy of the text, so a code shown in groups, such as "QOL
        // MAZ", still compares equal.
        return code && code->property("text").toString().remove(' ') == "QOLMAZ";
    })) << (Part(*host, "PairingCode") ? Part(*host, "PairingCode")->property("text").toString().toStdString() : "none");
    EXPECT_EQ(Part(*host, "SceneList")->property("currentIndex").toInt(), 6);

    // Back to a start-up scene: the sign-in view goes, the status view comes.
    Click(*host, Part(*host, "Scene4"));
    // Both conditions must hold in the same poll: the old view is gone and the new one is there.
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return Part(*host, "PairingCode") == nullptr && Part(*host, "Heading"); }));
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(DevHostTest, SandboxButtonsAndBrokerSearchWorkFromRealInput) {
    auto host = Start(DevWindow::Sandbox);
    auto* vm = dynamic_cast<Norv::Vorerev::App::DevTools::SandboxViewModel*>(host->Model().get());
    ASSERT_NE(vm, nullptr);
    // Set up before the first click, so the counts below cover every toast of this test.
    RecordedToasts shown(*host->Services()->GetRequiredService<Norv::Vorerev::App::Services::IToastService>());

    Click(*host, Part(*host, "InfoToastButton"));
    ASSERT_EQ(shown.Messages().size(), 1u);
    EXPECT_EQ(shown.Messages()[0].Body, "Quote feed switched to backup.");
    // The window's own toast layer shows it.
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return Part(*host, "ToastBanner") != nullptr; }));

    // The bundle save asks the picker over this window; a cancel shows nothing.
    Click(*host, Part(*host, "SaveBundleButton"));
    // IsRunning is also false for a command that never started; the picker's single request below
    // is what proves it ran.
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return !vm->SaveDiagnosticBundleCommand()->IsRunning(); }));
    EXPECT_EQ(m_picker->Requests.size(), 1u);
    EXPECT_EQ(shown.Messages().size(), 1u);

    // Two typed characters find the two servers whose texts hold "ic"; Enter takes the first.
    auto* brokers = Part(*host, "BrokerSelect");
    // The search starts at the broker control, so a "Trigger" elsewhere in the window cannot be
    // picked.
    Click(*host, FindItem(brokers, QStringLiteral("Trigger")));
    // Keys typed before the list is open might not reach its search.
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return brokers->property("isOpen").toBool(); }));
    QTest::keyClick(host->Window(), 'i');
    QTest::keyClick(host->Window(), 'c');
    auto* options = qobject_cast<QAbstractItemModel*>(brokers->property("options").value<QObject*>());
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return options->rowCount() == 2; })) << options->rowCount();
    QTest::keyClick(host->Window(), Qt::Key_Return);
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return vm->SelectedDemoBroker().isValid(); }));
    EXPECT_EQ(vm->SelectedDemoBroker().value<Norv::Vorerev::App::DevTools::SandboxBrokerOption>().Name, "IC Markets SC");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(DevHostTest, StrategiesWindowShowsTheTabListWithItsPanelSwitchedOff) {
    auto host = Start(DevWindow::Strategies);
    auto* window = host->Window();
    EXPECT_EQ(window->title(), QString::fromUtf8("NORV Vorerev — Strategies preview"));
    // Kept past Stop, to see what Stop did to it.
    auto vm = std::dynamic_pointer_cast<StrategiesPreviewViewModel>(host->Model());
    ASSERT_NE(vm, nullptr);
    EXPECT_FALSE(vm->HasDevTools());
    ASSERT_NE(vm->IndexVm(), nullptr);
    // The tab model is the program's own, over the container's settings object.
    EXPECT_EQ(vm->IndexVm()->Settings(),
              host->Services()->GetRequiredService<Norv::Vorerev::App::AppSettingsViewModel>().get());

    // Nobody signed in: no instances, and the panel says why its actions are off.
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] {
        auto* empty = Part(*host, "NoInstances");
        return empty && empty->isVisible();
    }));
    ASSERT_NE(Part(*host, "NoDevTools"), nullptr);
    EXPECT_TRUE(Part(*host, "NoDevTools")->isVisible());
    EXPECT_EQ(vm->Rows()->Count(), 0);
    auto* create = Part(*host, "CreateFakeInstance");
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->isEnabled());

    // Typing still reaches the model through the window.
    Click(*host, Part(*host, "NewInstanceId"));
    // Ctrl+A selects what the field holds, so the next key replaces it: "abc" becomes "z", not
    // "abcz".
    QTest::keyClick(host->Window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(host->Window(), 'z');
    EXPECT_EQ(vm->NewInstanceId(), "z");
    // Even with an id typed, clicking the disabled button must leave the command unavailable.
    Click(*host, create);
    EXPECT_FALSE(vm->CreateFakeInstanceCommand()->CanExecute());

    // Each resolution is a new preview over a new tab model.
    auto other = host->Services()->GetRequiredService<StrategiesPreviewViewModel>();
    // Both previews are alive here, so differing addresses do mean separate objects.
    EXPECT_NE(other.get(), vm.get());
    EXPECT_NE(other->IndexVm(), vm->IndexVm());
    // Blocks the test on the coroutine while events keep running, so this extra preview is fully
    // disposed before the host stops.
    QCoro::waitFor(other->DisposeAsync());

    // Stopping disposes the preview and with it the tab model it shows.
    auto* index = vm->IndexVm();
    host->Stop();
    // Disposed is not destroyed: vm still holds the preview, and the exception is the evidence
    // that disposal reached the tab model.
    EXPECT_THROW((void)index->LifetimeToken(), Norv::Base::ObjectDisposedException);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// The refused inputs cover another letter case, a near miss, a leading space and empty text.
TEST(DevWindowArgument, OnlyTheThreeExactNamesOpenAWindow) {
    const struct {
        std::string_view Argument;
        std::optional<DevWindow> Window;
    } cases[] = {
        {"sandbox", DevWindow::Sandbox},
        {"devtools", DevWindow::DevTools},
        {"strategies", DevWindow::Strategies},
        {"Strategies", std::nullopt},
        {"strategy", std::nullopt},
        {" strategies", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The quotes in the message make an empty or space-led argument visible when a case fails.
        EXPECT_EQ(Norv::Vorerev::App::DevTools::ParseDevWindow(c.Argument), c.Window) << "'" << c.Argument << "'";
    }
}

TEST(DevToolsBuild, TheProgramItselfHoldsNoDeveloperWindow) {
    QFile program(QStringLiteral(NORV_PROGRAM_EXECUTABLE));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const auto size = static_cast<std::size_t>(program.size());
    // The mapping lasts only while program does, so the file object must outlive the searches.
    const uchar* bytes = program.map(0, program.size());
    ASSERT_NE(bytes, nullptr);
    for (std::string_view mark : {"SandboxViewModel", "DevToolsViewModel", "StrategiesPreviewViewModel", "Norv/Vorerev/DevTools"}) {
        // memmem takes explicit lengths, so zero bytes in the executable do not end the search as
        // they would with strstr. Class names can be found this way because compiled type names
        // keep them as plain text, for example "16SandboxViewModel" in the Itanium scheme.
        EXPECT_EQ(memmem(bytes, size, mark.data(), mark.size()), nullptr)
            << mark;
    }
}

} // namespace
