/*
 * Tests how the theme manager derives the shown variant from the requested one. A fixed request is
 * shown as it is, while Default follows the desktop's colour scheme, which a fake reader supplies
 * and changes at will. Recorder and signal spy tell a change of the request from a change of the
 * shown variant.
 */
#include "Norv/Testing/FakeSystemColorScheme.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace Norv::Vorerev::App {
namespace {

using Norv::Testing::FakeSystemColorScheme;
using Norv::Testing::NotifyRecorder;

TEST(ThemeManagerTests, StartsAskingForDark) {
    ThemeManager theme;
    EXPECT_EQ(theme.RequestedThemeVariant(), ThemeVariant::Dark);
    EXPECT_EQ(theme.ActualThemeVariant(), ThemeVariant::Dark);
    EXPECT_TRUE(theme.IsDark());
}

TEST(ThemeManagerTests, DefaultFollowsTheDesktopAndAnnouncesOnlyWhatChanged) {
    auto scheme = std::make_shared<FakeSystemColorScheme>(true);
    ThemeManager theme(scheme);
    NotifyRecorder recorder(&theme);
    QSignalSpy actual(&theme, &ThemeManager::ActualThemeVariantChanged);

    // Dark to Default on a dark desktop: the shown variant stays.
    theme.SetRequestedThemeVariant(ThemeVariant::Default);
    // Only the request is announced, because the desktop is dark and the result stays Dark.
    EXPECT_EQ(recorder.Names(), QStringList{"RequestedThemeVariant"});
    EXPECT_EQ(actual.count(), 0);

    scheme->SetDark(false);
    EXPECT_EQ(theme.ActualThemeVariant(), ThemeVariant::Light);
    EXPECT_EQ(actual.count(), 1);
    // Reporting the same scheme again must not raise a second signal.
    scheme->SetDark(false);
    EXPECT_EQ(actual.count(), 1);

    // A fixed choice ignores the desktop.
    theme.SetRequestedThemeVariant(ThemeVariant::Dark);
    // The second change comes from the request itself, Light to Dark; the two desktop changes
    // after it must leave the count at 2.
    EXPECT_EQ(actual.count(), 2);
    scheme->SetDark(true);
    scheme->SetDark(false);
    EXPECT_EQ(theme.ActualThemeVariant(), ThemeVariant::Dark);
    EXPECT_EQ(actual.count(), 2);
}

TEST(ThemeManagerTests, WithoutADesktopReaderDefaultShowsLight) {
    ThemeManager theme;
    theme.SetRequestedThemeVariant(ThemeVariant::Default);
    EXPECT_EQ(theme.ActualThemeVariant(), ThemeVariant::Light);
}

TEST(ThemeManagerTests, LetsGoOfTheDesktopReaderWhenDestroyed) {
    // The test keeps its own share of the reader, so the reader outlives the manager and can be
    // asked whether a handler is still registered.
    auto scheme = std::make_shared<FakeSystemColorScheme>();
    {
        ThemeManager theme(scheme);
        EXPECT_TRUE(scheme->HasHandler());
    }
    EXPECT_FALSE(scheme->HasHandler());
    scheme->SetDark(true); // must not reach the destroyed manager
}

} // namespace
} // namespace Norv::Vorerev::App
