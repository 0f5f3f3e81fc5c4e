#include "Norv/Vorerev/App/Services/Updates/UpdateNotifier.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Services::Updates {
namespace {

using Auth::Http::Dtos::VersionCheckResponse;

VersionCheckResponse Answer(bool mustUpgrade, bool upgradeAvailable) {
    VersionCheckResponse response;
    response.MinimumSupported = "1.0.0";
    response.Latest = "1.4.0";
    response.MustUpgrade = mustUpgrade;
    response.UpgradeAvailable = upgradeAvailable;
    response.DownloadUrl = "https://downloads.example.com/vorerev-1.4.0.zip";
    response.ReleaseNotes = "Faster start.";
    return response;
}

TEST(UpdateNotifier, StartsEmpty) {
    UpdateNotifier notifier;
    EXPECT_EQ(notifier.Current(), UpdateNotifierSnapshot::Empty());
    EXPECT_EQ(UpdateNotifierSnapshot::Empty().ToString(),
              "UpdateNotifierSnapshot { State = None, CurrentVersion = , LatestVersion = , DownloadUrl = , ReleaseNotes = , "
              "PackageSize = }");
}

TEST(UpdateNotifier, BackendAnswerSetsTheState) {
    struct Case {
        bool MustUpgrade;
        bool UpgradeAvailable;
        UpdateCheckState Expected;
    };
    for (const Case& c : {Case{true, false, UpdateCheckState::Required}, Case{true, true, UpdateCheckState::Required},
                          Case{false, true, UpdateCheckState::Recommended}, Case{false, false, UpdateCheckState::None}}) {
        UpdateNotifier notifier;
        notifier.Apply(Answer(c.MustUpgrade, c.UpgradeAvailable), std::string("1.3.0"));
        const UpdateNotifierSnapshot snapshot = notifier.Current();
        EXPECT_EQ(snapshot.State, c.Expected) << c.MustUpgrade << c.UpgradeAvailable;
        EXPECT_EQ(snapshot.CurrentVersion, "1.3.0");
        EXPECT_EQ(snapshot.LatestVersion, "1.4.0");
        EXPECT_EQ(snapshot.DownloadUrl, "https://downloads.example.com/vorerev-1.4.0.zip");
        EXPECT_EQ(snapshot.ReleaseNotes, "Faster start.");
    }
}

TEST(UpdateNotifier, AbsentVersionsBecomeEmptyText) {
    UpdateNotifier notifier;
    VersionCheckResponse response;
    response.UpgradeAvailable = true;
    notifier.Apply(response, std::nullopt);
    const UpdateNotifierSnapshot snapshot = notifier.Current();
    EXPECT_EQ(snapshot.CurrentVersion, "");
    EXPECT_EQ(snapshot.LatestVersion, "");
    EXPECT_EQ(snapshot.DownloadUrl, std::nullopt);
    EXPECT_EQ(snapshot.ReleaseNotes, std::nullopt);
}

// The sign-in screen opens the address in the browser, so only https (or http to this machine)
// is kept.
TEST(UpdateNotifier, KeepsOnlyAnAllowedDownloadAddress) {
    struct Case {
        const char* Url;
        bool Kept;
    };
    for (const Case& c : {Case{"https://downloads.example.com/setup.zip", true},
                          Case{"http://127.0.0.1:8082/setup.zip", true},
                          Case{"http://localhost/setup.zip", true},
                          Case{"http://downloads.example.com/setup.zip", false},
                          Case{"file:///tmp/setup.sh", false},
                          Case{"javascript:alert(1)", false},
                          Case{"downloads.example.com/setup.zip", false},
                          Case{"", false}}) {
        UpdateNotifier notifier;
        VersionCheckResponse response = Answer(false, true);
        response.DownloadUrl = c.Url;
        notifier.Apply(response, std::string("1.3.0"));
        const UpdateNotifierSnapshot snapshot = notifier.Current();
        if (c.Kept) {
            EXPECT_EQ(snapshot.DownloadUrl, c.Url);
        } else {
            EXPECT_EQ(snapshot.DownloadUrl, std::nullopt) << c.Url;
        }
        EXPECT_EQ(snapshot.State, UpdateCheckState::Recommended) << c.Url;
    }
}

TEST(UpdateNotifier, UpdaterFindKeepsRequiredAndTheBackendsAddress) {
    UpdateNotifier notifier;
    notifier.Apply(Answer(true, true), std::string("1.3.0"));
    notifier.ApplyRecommendedFromUpdater(AppUpdateInfo{"1.5.0", "- 1.5.0 (10 bytes)", 6606028});
    const UpdateNotifierSnapshot snapshot = notifier.Current();
    EXPECT_EQ(snapshot.PackageSize, 6606028u); // the feed's size goes to the prompt
    EXPECT_EQ(snapshot.State, UpdateCheckState::Required);
    EXPECT_EQ(snapshot.LatestVersion, "1.5.0");
    EXPECT_EQ(snapshot.ReleaseNotes, "- 1.5.0 (10 bytes)");
    EXPECT_EQ(snapshot.CurrentVersion, "1.3.0");
    EXPECT_EQ(snapshot.DownloadUrl, "https://downloads.example.com/vorerev-1.4.0.zip");
}

TEST(UpdateNotifier, UpdaterFindWithoutNotesKeepsTheNotes) {
    UpdateNotifier notifier;
    notifier.Apply(Answer(false, false), std::string("1.3.0"));
    notifier.ApplyRecommendedFromUpdater(AppUpdateInfo{"1.4.0", ""});
    const UpdateNotifierSnapshot snapshot = notifier.Current();
    EXPECT_EQ(snapshot.State, UpdateCheckState::Recommended);
    EXPECT_EQ(snapshot.ReleaseNotes, "Faster start.");
}

TEST(UpdateNotifier, DismissThenUpdaterFindIsRecommendedWithNothingElse) {
    UpdateNotifier notifier;
    notifier.Apply(Answer(true, true), std::string("1.3.0"));
    notifier.Dismiss();
    EXPECT_EQ(notifier.Current(), UpdateNotifierSnapshot::Empty());
    notifier.ApplyRecommendedFromUpdater(AppUpdateInfo{"1.4.0", ""});
    const UpdateNotifierSnapshot snapshot = notifier.Current();
    EXPECT_EQ(snapshot.State, UpdateCheckState::Recommended);
    EXPECT_EQ(snapshot.CurrentVersion, "");
    EXPECT_EQ(snapshot.LatestVersion, "1.4.0");
    EXPECT_EQ(snapshot.DownloadUrl, std::nullopt);
    EXPECT_EQ(snapshot.ReleaseNotes, std::nullopt);
}

} // namespace
} // namespace Norv::Vorerev::App::Services::Updates
