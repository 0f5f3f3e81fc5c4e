/*
 * Checks the lookup of glyph path data by name. Full names and the short names of the base
 * components must resolve, unknown names give an empty path, and the list of names is sorted
 * without repeats.
 */
#include "Norv/Vorerev/App/Glyphs/GlyphPaths.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Norv::Vorerev::App {
namespace {

TEST(GlyphPathsTests, EveryGlyphTheControlsNameHasPathData) {
    const QStringList names{"ChevronDown", "ChevronUp", "Magnify", "Check", "InformationOutline",
                            "CheckCircleOutline", "AlertOutline", "AlertCircleOutline", "Close", "LinkOff",
                            "LinkPlus", "TrashCanOutline", "Plus", "HelpCircleOutline", "WeatherNight",
                            "WeatherSunny", "MonitorScreenshot", "EyeCircleOutline", "EyeClosed", "LanConnect",
                            "ProgressClock", "Web", "ExitToApp", "Logout"};
    for (const QString& name : names) {
        EXPECT_TRUE(GlyphPaths::Contains(name)) << name.toStdString();
        // Path data has to begin with a move command; an empty path fails here too.
        EXPECT_TRUE(GlyphPaths::PathOf(name).startsWith(QLatin1Char('M'))) << name.toStdString();
    }
}

TEST(GlyphPathsTests, NamesAreExactAndOrdered) {
    // The plain `close` would resolve as a short name, so this spelling is needed to show that
    // letter case is not ignored.
    EXPECT_TRUE(GlyphPaths::PathOf(u"closE").isEmpty());
    EXPECT_TRUE(GlyphPaths::PathOf(u"").isEmpty());
    EXPECT_FALSE(GlyphPaths::Contains(u"NoSuchGlyph"));
    const QStringList names = GlyphPaths::Names();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Finds only repeats that are neighbours, so it relies on the order checked just before.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(GlyphPathsTests, ShortNamesOfTheBaseComponentsNameGlyphsOfTheSet) {
    const struct {
        const char16_t* Short;
        const char16_t* Glyph;
    } cases[] = {{u"close", u"Close"}, {u"check", u"Check"}, {u"chevron-down", u"ChevronDown"},
                 {u"info", u"InformationOutline"}, {u"warning", u"AlertOutline"}, {u"moon", u"WeatherNight"},
                 {u"sun", u"WeatherSunny"}, {u"globe", u"Web"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GlyphPaths::PathOf(c.Short), GlyphPaths::PathOf(c.Glyph));
        // Two unknown names would both give an empty path and pass the comparison above.
        EXPECT_FALSE(GlyphPaths::PathOf(c.Short).isEmpty());
    }
}

} // namespace
} // namespace Norv::Vorerev::App
