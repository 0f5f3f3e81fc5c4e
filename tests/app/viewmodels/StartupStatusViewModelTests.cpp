#include "ViewModelTestSupport.h"

#include "Norv/Vorerev/App/ViewModels/AppVersion.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"
#include "Norv/Testing/NotifyRecorder.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::ViewModels::FakeScreenSettings;
using Norv::Vorerev::App::ViewModels::AppVersionString;
using Norv::Vorerev::App::ViewModels::Startup::StartupStatusViewModel;

struct StatusFixture : testing::Test {
    std::shared_ptr<ManualUiQueue> Ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<ManualTimeProvider> Clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 3, 4));
    std::shared_ptr<FakeScreenSettings> Settings = std::make_shared<FakeScreenSettings>();

    StatusFixture() {
        Settings->Texts = {{"StartupEyebrow", "STARTING"},
                           {"StartupHeadingStartupFailed", "Startup failed"},
                           {"StartupDetailStarting", "Validating session and version."},
                           {"StartupHeadingLoadingAccount", "Loading account"},
                           {"StartupDetailLoadingAccount", "Retrieving profile and desktop configuration."},
                           {"LoginAppVersion", "v{0}"},
                           {"LoginCopyrightLine", "© {0} NORV"},
                           {"LoginThemeMenuTooltip", "Theme"},
                           {"LoginLanguageMenuTooltip", "Language"}};
    }
};

TEST_F(StatusFixture, FailureAndStatusReplaceEachOthersDetail) {
    StartupStatusViewModel vm(Settings, Ui, Clock);
    EXPECT_EQ(vm.LocalizedDetail(), "Validating session and version.");

    vm.SetFailure("StartupHeadingStartupFailed", "", true);
    EXPECT_EQ(vm.LocalizedHeading(), "Startup failed");
    EXPECT_EQ(vm.LocalizedDetail(), ""); // the key was cleared with the raw detail empty
    EXPECT_TRUE(vm.IsLocked());

    vm.SetFailure("StartupHeadingStartupFailed", "Connection refused", true);
    EXPECT_EQ(vm.LocalizedDetail(), "Connection refused");

    // A status has to wipe the raw detail of the failure before it; otherwise "Connection refused"
    // would stay beside a screen that has moved on to loading the account.
    vm.SetStatus("StartupHeadingLoadingAccount", "StartupDetailLoadingAccount", false);
    EXPECT_EQ(vm.DetailRaw(), "");
    EXPECT_EQ(vm.LocalizedDetail(), "Retrieving profile and desktop configuration.");
    EXPECT_FALSE(vm.IsLocked());

    // A key with no text is shown as it stands, while an empty key gives an empty heading rather
    // than a lookup result.
    vm.SetStatus("NoSuchHeadingKey", "", false);
    EXPECT_EQ(vm.LocalizedHeading(), "NoSuchHeadingKey");
    vm.SetHeadingKey("");
    EXPECT_EQ(vm.LocalizedHeading(), "");
}

TEST_F(StatusFixture, SettersAnnounceDependentTextFirstAndOnlyOnChange) {
    StartupStatusViewModel vm(Settings, Ui, Clock);
    // The second argument makes the recorder keep the "changing:" notices too, which the expected
    // list below needs.
    NotifyRecorder recorder(&vm, true);
    // This is the heading key the view model starts with, so setting it again must announce
    // nothing.
    vm.SetHeadingKey("StartupHeadingStarting");
    EXPECT_TRUE(recorder.Names().isEmpty());

    vm.SetFailure("StartupHeadingStartupFailed", "boom", true);
    // Each changed property gives its "changing:" notice, then the text that depends on it, then
    // its own name. LocalizedDetail appears twice because two sources feed it: the key goes from
    // StartupDetailStarting to empty, and the raw detail from empty to "boom".
    EXPECT_EQ(recorder.Names(),
              (QStringList{"changing:HeadingKey", "LocalizedHeading", "HeadingKey", "changing:DetailKey",
                           "LocalizedDetail", "DetailKey", "changing:DetailRaw", "LocalizedDetail", "DetailRaw",
                           "changing:IsLocked", "IsLocked"}));
}

TEST_F(StatusFixture, CallsFromAnotherThreadArePostedToTheUiThreadInOrder) {
    StartupStatusViewModel vm(Settings, Ui, Clock);
    NotifyRecorder recorder(&vm);
    std::thread worker([&] {
        vm.SetStatus("StartupHeadingLoadingAccount", "StartupDetailLoadingAccount", false);
        vm.SetFailure("StartupHeadingStartupFailed", "late failure", true);
    });
    // Joining first means both calls have returned before anything is checked, so an untouched
    // view model proves they were queued and not merely late.
    worker.join();
    EXPECT_TRUE(recorder.Names().isEmpty()); // nothing touched off the UI thread
    EXPECT_EQ(vm.HeadingKey(), "StartupHeadingStarting");
    // Each call is posted as one unit, so two calls make two queue entries however many properties
    // they set. Run in order, the failure lands last and its heading, detail and lock are what
    // remain.
    EXPECT_EQ(Ui->Drain(), 2);
    EXPECT_EQ(vm.HeadingKey(), "StartupHeadingStartupFailed");
    EXPECT_EQ(vm.LocalizedDetail(), "late failure");
    EXPECT_TRUE(vm.IsLocked());
}

TEST_F(StatusFixture, LanguageSwitchReannouncesTheNineTextsOnceOnTheUiThread) {
    StartupStatusViewModel vm(Settings, Ui, Clock);
    NotifyRecorder recorder(&vm);
    // The switch is made on the test's own thread and is still posted, so nothing is announced
    // before the drain. The keys stay the same, hence only the texts derived from them are in the
    // list.
    Settings->SwitchTo(FakeScreenSettings::SimplifiedChinese, {{"StartupEyebrow", "启动中"}});
    EXPECT_TRUE(recorder.Names().isEmpty());
    Ui->Drain();
    EXPECT_EQ(recorder.Names(),
              (QStringList{"LocalizedEyebrow", "LocalizedHeading", "LocalizedDetail", "LocalizedCopyrightLine",
                           "LocalizedVersionLabel", "LocalizedThemeTooltip", "LocalizedLanguageTooltip",
                           "LocalizedLanguageName", "LocalizedRetry"}));
    EXPECT_EQ(vm.LocalizedLanguageName(), "简体中文");
    EXPECT_EQ(vm.LocalizedEyebrow(), "启动中");

    auto task = vm.DisposeAsync();
    // The count is read without awaiting the task, so the unsubscribe must already have happened
    // when DisposeAsync returns.
    EXPECT_EQ(Settings->Subscribers(), 0u);
}

TEST_F(StatusFixture, TextsWithAndWithoutSettings) {
    StartupStatusViewModel with(Settings, Ui, Clock);
    EXPECT_EQ(with.LocalizedCopyrightLine(), "© 2026 NORV");
    EXPECT_EQ(with.LocalizedVersionLabel(), "v" + AppVersionString());
    EXPECT_EQ(with.LocalizedLanguageName(), "English");

    StartupStatusViewModel without(nullptr, Ui, Clock);
    EXPECT_EQ(without.LocalizedEyebrow(), "STARTING");
    EXPECT_EQ(without.LocalizedHeading(), "StartupHeadingStarting");
    EXPECT_EQ(without.LocalizedDetail(), "StartupDetailStarting");
    EXPECT_EQ(without.LocalizedThemeTooltip(), "Theme");
    EXPECT_EQ(without.LocalizedLanguageTooltip(), "Language");
    EXPECT_EQ(without.LocalizedLanguageName(), "English");
    EXPECT_EQ(without.LocalizedCopyrightLine(), "© 2026 NORV");
    EXPECT_EQ(without.LocalizedVersionLabel(), "v" + AppVersionString());
    EXPECT_EQ(without.Settings(), nullptr);
}

TEST(AppVersionTest, KeepsThreeNumericComponentsOrGivesZeros) {
    using Norv::Vorerev::App::ViewModels::NormalizeVersion;
    EXPECT_EQ(NormalizeVersion("1.2.3"), "1.2.3");
    EXPECT_EQ(NormalizeVersion("1.2.3.4"), "1.2.3");
    EXPECT_EQ(NormalizeVersion("1.2"), "0.0.0");
    EXPECT_EQ(NormalizeVersion("1.x.3"), "0.0.0");
    EXPECT_EQ(NormalizeVersion(""), "0.0.0");
    EXPECT_EQ(NormalizeVersion(AppVersionString()), AppVersionString());
    // 0.0.0 is the result for an unusable version, so this catches a build whose version string
    // was not set properly.
    EXPECT_NE(AppVersionString(), "0.0.0");
}

} // namespace

#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"

namespace {

// Joins the view model to the real settings through the adapter, so language changes and
// translations come from the application's own texts instead of the fake table.
TEST(AppSettingsScreenSettingsTest, StatusScreenFollowsTheRealSettingsObject) {
    auto settings = std::make_shared<Norv::Vorerev::App::AppSettingsViewModel>();
    auto screen = std::make_shared<Norv::Vorerev::App::ViewModels::AppSettingsScreenSettings>(settings);
    auto ui = std::make_shared<ManualUiQueue>();
    auto clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 1, 2));
    StartupStatusViewModel vm(screen, ui, clock);
    EXPECT_EQ(vm.Settings(), settings.get());
    EXPECT_EQ(vm.LocalizedLanguageName(), "简体中文"); // every start is in Simplified Chinese
    NotifyRecorder recorder(&vm);
    settings->SetLanguage(Norv::Vorerev::App::AppLanguage::English);
    ui->Drain();
    EXPECT_EQ(recorder.Count("LocalizedHeading"), 1);
    EXPECT_EQ(vm.LocalizedLanguageName(), "English");
    EXPECT_EQ(vm.LocalizedHeading(), settings->Translate("StartupHeadingStarting"));
    // A missing text would show as the key, so differing from the key proves that the real
    // settings hold a text for it.
    EXPECT_NE(vm.LocalizedHeading(), "StartupHeadingStarting");
}

} // namespace
