/*
 * Checks the scene gallery's view model: which scenes it lists, what content each one builds, and
 * what happens to content when the selection moves. Tests pick a scene by its position in the
 * list, then read the built model through Status() or Login(). Content is built on selection from
 * the settings and clock of that moment, so several tests change one of these and then go to
 * another scene and back. The clock is moved by hand, which makes expiry times exact.
 */
#include "ViewModelTestSupport.h"

#include "Norv/Base/TimeSpan.h"
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/DevTools/DevToolsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

namespace Vm = Norv::Vorerev::App::ViewModels;
using Norv::Testing::ViewModels::FakeScreenSettings;
using Norv::Testing::ViewModels::RecordingClipboard;
using Norv::Testing::ViewModels::RecordingLauncher;
using Norv::Testing::ViewModels::ScriptedDeviceLogin;
using Norv::Vorerev::App::DevTools::DevToolsScene;
using Norv::Vorerev::App::DevTools::DevToolsSceneList;
using Norv::Vorerev::App::DevTools::DevToolsViewModel;
using Phase = Norv::Vorerev::Auth::Identity::DeviceLoginPhase;
using Vm::Login::DeviceLoginViewModel;
using Vm::Startup::StartupStatusViewModel;

// Builds the model under test over fake settings and a manual clock. The login factory captures
// this and uses the members above vm; since vm is declared last, it is destroyed first, while they
// are still there.
struct DevToolsFixture : ::testing::Test {
    std::shared_ptr<FakeScreenSettings> settings = std::make_shared<FakeScreenSettings>();
    std::shared_ptr<Norv::Base::ManualTimeProvider> clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 1, 9, 0, 0));
    std::shared_ptr<Norv::Vorerev::App::QtUiPost> ui = std::make_shared<Norv::Vorerev::App::QtUiPost>();
    // Every login model the factory has built, in order. The size tells how many builds took
    // place, and the shared ownership keeps replaced models alive so that tests can still query
    // them.
    std::vector<std::shared_ptr<DeviceLoginViewModel>> made;
    std::unique_ptr<DevToolsViewModel> vm;

    DevToolsFixture() {
        vm = std::make_unique<DevToolsViewModel>(
            [this] {
                auto login = std::make_shared<DeviceLoginViewModel>(
                    std::make_shared<ScriptedDeviceLogin>(), std::make_shared<RecordingLauncher>(),
                    std::make_shared<RecordingClipboard>(), clock, settings, nullptr, nullptr, nullptr, ui);
                made.push_back(login);
                return login;
            },
            settings, clock, ui);
    }

    // A bad index, including a negative one that the cast turns into a huge value, makes at()
    // throw instead of selecting something else.
    void Select(int index) { vm->SetSelectedScene(vm->Scenes().at(static_cast<std::size_t>(index))); }
    // Null when the content is empty or of the other kind, so tests assert on it before they read
    // from it.
    StartupStatusViewModel* Status() const { return dynamic_cast<StartupStatusViewModel*>(vm->Content()); }
    DeviceLoginViewModel* Login() const { return dynamic_cast<DeviceLoginViewModel*>(vm->Content()); }
};

// The order matters beyond this test: the others select scenes by index, so moving a row here
// means changing their numbers too.
TEST_F(DevToolsFixture, ListsTheTenScenesInOrder) {
    struct Row {
        const char* group;
        const char* english;
        const char* chinese;
    };
    const Row rows[] = {
        {"startup", "Startup · Starting", "启动 · 正在校验"},
        {"startup", "Startup · Loading account", "启动 · 加载账户"},
        {"startup", "Startup · Force update (fallback)", "启动 · 必须升级（兜底）"},
        {"startup", "Startup · Force update (server notes)", "启动 · 必须升级（服务端）"},
        {"startup", "Startup · Startup failed", "启动 · 启动失败"},
        {"login", "Login · Initializing", "登录 · 生成凭证"},
        {"login", "Login · Waiting for approval", "登录 · 等待签名"},
        {"login", "Login · Refreshing after expiry", "登录 · 凭证刷新中"},
        {"login", "Login · Cancelled", "登录 · 已取消"},
        {"login", "Login · Failed", "登录 · 授权失败"},
    };
    ASSERT_EQ(vm->Scenes().size(), std::size(rows));
    DevToolsSceneList* list = vm->SceneList();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const DevToolsScene& scene = vm->Scenes()[i];
        EXPECT_EQ(scene.Group, QString::fromUtf8(rows[i].group)) << i;
        EXPECT_EQ(scene.EnglishLabel, QString::fromUtf8(rows[i].english)) << i;
        EXPECT_EQ(scene.ChineseLabel, QString::fromUtf8(rows[i].chinese)) << i;
        // The list model the window binds gives the same rows.
        const QModelIndex index = list->index(static_cast<int>(i));
        EXPECT_EQ(list->data(index, DevToolsSceneList::EnglishLabelRole).toString(), scene.EnglishLabel);
        // Round trip: the value handed out under SceneRole must lead back to the row it came from.
        EXPECT_EQ(list->indexOf(list->data(index, DevToolsSceneList::SceneRole)), static_cast<int>(i));
    }
    EXPECT_EQ(list->roleNames().value(DevToolsSceneList::ChineseLabelRole), "ChineseLabel");
}

// Nothing is selected here by the test, so the constructor itself must pick the first scene and
// build its content.
TEST_F(DevToolsFixture, ANewModelShowsTheFirstSceneAlreadyBuilt) {
    ASSERT_TRUE(vm->SelectedScene().has_value());
    EXPECT_EQ(vm->SelectedScene()->EnglishLabel, "Startup · Starting");
    ASSERT_NE(Status(), nullptr);
    EXPECT_EQ(Status()->HeadingKey(), "StartupHeadingStarting");
    EXPECT_EQ(Status()->DetailKey(), "StartupDetailStarting");
    EXPECT_FALSE(Status()->IsLocked());
}

// A status carries its detail either as a text key or as raw text, and the other one stays empty.
// Scene 3 is left out because its raw text depends on the language;
// ReleaseNoteKeepsTheLanguageOfItsBuild covers it.
TEST_F(DevToolsFixture, StartupScenesSetTheirStatusOrFailure) {
    struct Case {
        int index;
        const char* heading;
        const char* detailKey;
        const char* detailRaw;
        bool locked;
    };
    const Case cases[] = {
        {1, "StartupHeadingLoadingAccount", "StartupDetailLoadingAccount", "", false},
        {2, "StartupHeadingUpdateRequired", "StartupDetailUpdateRequiredFallback", "", true},
        {4, "StartupHeadingStartupFailed", "",
         "Norv.Vorerev.Auth.Http.HttpRequestException: Connection refused (127.0.0.1:8081)", true},
    };
    for (const Case& c : cases) {
        Select(c.index);
        ASSERT_NE(Status(), nullptr) << c.index;
        EXPECT_EQ(Status()->HeadingKey(), c.heading) << c.index;
        EXPECT_EQ(Status()->DetailKey(), c.detailKey) << c.index;
        EXPECT_EQ(Status()->DetailRaw(), QString::fromUtf8(c.detailRaw)) << c.index;
        EXPECT_EQ(Status()->IsLocked(), c.locked) << c.index;
    }
}

// Selecting the current scene again must keep its content, while leaving and returning must build
// anew. The builds add up to three: scene 6, then 5, then 6 again.
TEST_F(DevToolsFixture, TheSameSceneTwiceIsBuiltOnceAndARevisitGetsAFreshExpiry) {
    Select(6);
    ASSERT_EQ(made.size(), 1u);
    // Stays valid after the scene is replaced because made still owns the model. That also keeps
    // its address from being reused, so the later pointer comparison is sound.
    auto* first = Login();
    const auto firstExpiry = first->ExpiresAt();
    Select(6);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(Login(), first);

    // The second build of scene 6 happens 30 seconds later, so its expiry must lie exactly 30
    // seconds after the first.
    clock->Advance(Norv::Base::TimeSpan::FromSeconds(30));
    Select(5);
    Select(6);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_NE(Login(), first);
    ASSERT_TRUE(Login()->ExpiresAt().has_value());
    EXPECT_EQ(*Login()->ExpiresAt(), *firstExpiry + Norv::Base::TimeSpan::FromSeconds(30));
    // The clock now stands 30 seconds past the first build; taking those off gives the build time,
    // and MockSecondsLeft added to that is the first expiry.
    EXPECT_EQ(*firstExpiry, clock->GetUtcNow() - Norv::Base::TimeSpan::FromSeconds(30) +
                                Norv::Base::TimeSpan::FromSeconds(DevToolsViewModel::MockSecondsLeft));
}

// The note's language is chosen when the scene is built, so a language switch leaves the shown
// note alone until the scene is built again.
TEST_F(DevToolsFixture, ReleaseNoteKeepsTheLanguageOfItsBuild) {
    const QString chinese = QString::fromUtf8("v0.2.0 增加了 PingFang/Inter 字体回退，修复了 macOS 启动崩溃；建议升级。");
    const QString english =
        "v0.2.0 ships a PingFang/Inter font fallback and fixes the macOS startup crash. Upgrade strongly recommended.";
    settings->SwitchTo(FakeScreenSettings::SimplifiedChinese, {});
    Select(3);
    ASSERT_NE(Status(), nullptr);
    EXPECT_EQ(Status()->DetailRaw(), chinese);
    EXPECT_EQ(Status()->HeadingKey(), "StartupHeadingUpdateRequired");
    EXPECT_TRUE(Status()->IsLocked());

    settings->SwitchTo(FakeScreenSettings::English, {});
    EXPECT_EQ(Status()->DetailRaw(), chinese);
    // A detour through another scene is needed, since selecting scene 3 while it is current would
    // not rebuild it.
    Select(0);
    Select(3);
    EXPECT_EQ(Status()->DetailRaw(), english);
}

// This scene combines an expired phase with a running refresh while the old code, link and QR
// image stay visible.
TEST_F(DevToolsFixture, RefreshingSceneShowsTheMockPairingWithoutCountingDown) {
    Select(7);
    auto* login = Login();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->PairingCode(), "QOLMAZ");
    EXPECT_EQ(login->ApproveUrl(), "http://127.0.0.1:3000/device/auth?code=QOLMAZ");
    EXPECT_EQ(login->RemainingSeconds(), 247);
    EXPECT_EQ(login->Phase(), Phase::Expired);
    EXPECT_TRUE(login->IsRefreshing());
    EXPECT_FALSE(login->QrCodeImage().isNull());

    // With a live countdown, 247 would drop to 237 after these ten seconds. The event loop is run
    // once so that an update waiting in the queue would show before the check.
    clock->Advance(Norv::Base::TimeSpan::FromSeconds(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(login->RemainingSeconds(), 247);
}

// Scene 7 has its own test above. In the paired column, false means that the mock pairing code is
// not shown.
TEST_F(DevToolsFixture, LoginScenesSetPhaseAndDetails) {
    struct Case {
        int index;
        Phase phase;
        const char* details;
        bool paired;
    };
    const Case cases[] = {
        {5, Phase::Initializing, "", false},
        {6, Phase::WaitingForApproval, "", true},
        {8, Phase::Cancelled, "User cancelled.", false},
        {9, Phase::Failed, "Norv.Vorerev.Auth.Http.AuthSessionException: pairing.refused (HTTP 409)", false},
    };
    for (const Case& c : cases) {
        Select(c.index);
        ASSERT_NE(Login(), nullptr) << c.index;
        EXPECT_EQ(Login()->Phase(), c.phase) << c.index;
        EXPECT_EQ(Login()->DetailsMessage(), QString::fromUtf8(c.details)) << c.index;
        // Compares two booleans, so one line checks both that the waiting scene has the code and
        // that the others lack it.
        EXPECT_EQ(Login()->PairingCode() == "QOLMAZ", c.paired) << c.index;
    }
}

// An invalid QVariant clears the selection. The content change is nested in the selection change:
// both are announced beforehand, then Content is reported, and SelectedScene comes last. Clearing
// an already empty selection must stay silent.
TEST_F(DevToolsFixture, ClearingTheSelectionEmptiesTheContent) {
    Norv::Testing::NotifyRecorder recorder(vm.get(), true);
    vm->SetSelectedSceneValue(QVariant());
    EXPECT_FALSE(vm->SelectedScene().has_value());
    EXPECT_EQ(vm->Content(), nullptr);
    EXPECT_EQ(recorder.Names(),
              (QStringList{"changing:SelectedScene", "changing:Content", "Content", "SelectedScene"}));
    recorder.Clear();
    vm->SetSelectedSceneValue(QVariant());
    EXPECT_TRUE(recorder.Names().isEmpty());
}

TEST_F(DevToolsFixture, AReplacedSceneModelIsDisposed) {
    Select(6);
    // Holding the model here separates disposal from destruction: it must be disposed by the view
    // model even though someone still owns it.
    std::shared_ptr<DeviceLoginViewModel> replaced = made.back();
    Select(7);
    // Disposal need not be finished when Select returns, so events are pumped until
    // LifetimeToken() throws, which is how a disposed model shows itself.
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] {
        try {
            (void)replaced->LifetimeToken();
            return false;
        } catch (const Norv::Base::ObjectDisposedException&) {
            return true;
        }
    }));
    // The shown one is not.
    EXPECT_NO_THROW((void)Login()->LifetimeToken());
}

// A copy shares its source's builder and so is equal. The second scene has the same labels and
// group but another builder, which is enough to make it differ.
TEST_F(DevToolsFixture, ScenesAreEqualByLabelsGroupAndBuilder) {
    const DevToolsScene& first = vm->Scenes()[0];
    DevToolsScene copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_NE(DevToolsScene(first.ChineseLabel, first.EnglishLabel, first.Group, [] { return nullptr; }), first);
    copy.EnglishLabel = "Renamed";
    EXPECT_NE(copy, first);
    EXPECT_EQ(first.ToString(), "DevToolsScene { ChineseLabel = 启动 · 正在校验, EnglishLabel = Startup · Starting, "
                                "Group = startup, Build = <builder> }");
}

// The write is stored and reported as successful, yet dataChanged is not emitted, so a bound view
// is not told to reread the label. The group cannot be written through the list, and setData
// answers false for it.
TEST_F(DevToolsFixture, LabelWrittenThroughTheListIsStoredWithoutAnnouncement) {
    DevToolsSceneList* list = vm->SceneList();
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(list->setData(list->index(2), QStringLiteral("Renamed"), DevToolsSceneList::EnglishLabelRole));
    EXPECT_EQ(list->data(list->index(2), DevToolsSceneList::EnglishLabelRole).toString(), "Renamed");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(list->setData(list->index(2), QStringLiteral("x"), DevToolsSceneList::GroupRole));
}

} // namespace
