/*
 * Checks that the fallback settings are one shared object, start in Simplified Chinese with the
 * light theme, and stay apart from the application's own settings. The object outlives a single
 * case, so cases that depend on its initial state delete it first and let the next Instance() call
 * build another. The other two cases set application settings with a ThemeManager beside it and
 * switch theme or language.
 */
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/Controls/ControlFallbackSettings.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

// Makes the next Instance() build a fresh object, so its construction is what a test sees.
void ForgetFallback() {
    // Pointers fetched earlier dangle after this, so call it before taking the object.
    delete ControlFallbackSettings::Instance();
}

TEST(FallbackSettingsTests, OneSharedObjectInTheInitialLanguageAndTheme) {
    ForgetFallback();  // the other cases leave theirs switched, whichever ran before
    AppSettingsViewModel* first = ControlFallbackSettings::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ControlFallbackSettings::Instance(), first);
    EXPECT_EQ(first->Language(), AppLanguage::SimplifiedChinese);
    EXPECT_EQ(first->ThemeMode(), AppThemeMode::Light);
    EXPECT_EQ(first->NavAccounts(), first->Translate("NavAccounts"));
}

TEST(FallbackSettingsTests, MakingOrUsingItLeavesTheApplicationThemeAlone) {
    ThemeManager themeManager;
    AppSettingsViewModel appSettings(&themeManager);
    // Dark is chosen because the fallback starts in light: a theme leaking from it would show as a
    // change.
    appSettings.UseDarkThemeCommand()->Execute({});
    ASSERT_EQ(themeManager.ActualThemeVariant(), ThemeVariant::Dark);

    ForgetFallback();
    AppSettingsViewModel* fallback = ControlFallbackSettings::Instance();
    EXPECT_EQ(fallback->ThemeMode(), AppThemeMode::Light);
    EXPECT_EQ(themeManager.RequestedThemeVariant(), ThemeVariant::Dark);
    EXPECT_EQ(themeManager.ActualThemeVariant(), ThemeVariant::Dark);

    // Even its own theme commands reach no application theme.
    fallback->UseLightThemeCommand()->Execute({});
    fallback->UseSystemThemeCommand()->Execute({});
    EXPECT_EQ(themeManager.ActualThemeVariant(), ThemeVariant::Dark);
    EXPECT_TRUE(appSettings.IsDarkThemeSelected());
}

TEST(FallbackSettingsTests, TheApplicationsLanguageSwitchDoesNotReachIt) {
    ThemeManager themeManager;
    AppSettingsViewModel appSettings(&themeManager);
    AppSettingsViewModel* fallback = ControlFallbackSettings::Instance();
    const QString before = fallback->NavAccounts();

    appSettings.UseEnglishCommand()->Execute({});
    EXPECT_EQ(appSettings.Language(), AppLanguage::English);
    EXPECT_EQ(fallback->Language(), AppLanguage::SimplifiedChinese);
    EXPECT_EQ(fallback->NavAccounts(), before);
    // Without this, the equality above could hold merely because the text reads the same in both
    // languages.
    EXPECT_NE(appSettings.NavAccounts(), before);
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
