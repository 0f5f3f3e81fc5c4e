/*
 * Pins the theme's resources to known values. ThemeResources merges four dictionaries into one
 * ordered list, and looking up a key with a variant gives a ThemeValue whose As... accessor
 * returns the colour, number, radius, duration, easing or gradient. The tests check order and
 * counts, single values that are easily confused, the shape of the easing curves, the gradients'
 * geometry, and how unknown keys and faulty dictionaries are handled.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Theme/ThemeResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Norv::Vorerev::App {
namespace {

const ThemeResources& Theme() { return ThemeResources::Standard(); }

// Throws for a missing key, which GoogleTest reports as a failure of the running test with the
// key's name in the message. Tests that expect a missing key therefore call Lookup or Find
// themselves.
ThemeValue Value(const char* key, ThemeVariant variant = ThemeVariant::Light) {
    auto value = Theme().Lookup(QString::fromLatin1(key), variant);
    if (!value) {
        throw std::runtime_error(std::string("missing key ") + key);
    }
    return *value;
}

// Compares colours as one number with the alpha in the top byte, so a wrong opacity fails as well
// as a wrong hue.
QRgb Argb(const char* key, ThemeVariant variant) { return Value(key, variant).AsColor().rgba(); }

TEST(ThemeResourcesTests, MergesTheFourDictionariesInOrderWithTheirCounts) {
    const auto& resources = Theme().Resources();
    // 44 + 13 + 43 + 9 keys make 109. The check must stop the test, because the loop below indexes
    // the list by these counts.
    ASSERT_EQ(resources.size(), 109u);
    struct Group {
        const char* Dictionary;
        int Count;
        const char* First;
        const char* Last;
    };
    const std::vector<Group> groups = {
        {"Styles/Tokens", 44, "NorvSpacingXXS", "NorvBorderMedium"},
        {"Styles/Motion", 13, "NorvDurationInstant", "NorvEasingLinear"},
        {"Styles/Colors", 43, "NorvAppBgBrush", "NorvPrimaryPressedBrush"},
        {"Styles/Materials", 9, "NorvGlassBodyBrush", "NorvGlassAccentGlowBrush"},
    };
    // Runs on through all groups without being reset, so each group must begin right where the one
    // before it ended: Tokens at 0, Motion at 44, Colors at 57 and Materials at 100.
    std::size_t at = 0;
    for (const Group& group : groups) {
        SCOPED_TRACE(group.Dictionary);
        EXPECT_EQ(resources[at].Key, QLatin1String(group.First));
        for (int i = 0; i < group.Count; ++i, ++at) {
            EXPECT_EQ(resources[at].Dictionary, QLatin1String(group.Dictionary)) << resources[at].Key.toStdString();
            // One side is made a std::string so that the text is compared; two plain char pointers
            // would compare addresses.
            EXPECT_EQ(resources[at].Themed, group.Dictionary == std::string("Styles/Colors") ||
                                                group.Dictionary == std::string("Styles/Materials"));
        }
        // The index already stands one past the group, so its last key is at the position before.
        EXPECT_EQ(resources[at - 1].Key, QLatin1String(group.Last));
    }
    for (const ThemeResource& resource : resources) {
        EXPECT_TRUE(resource.Key.startsWith(QLatin1String("Norv"))) << resource.Key.toStdString();
        // A key must hold the same kind in both variants, or an accessor that works in Light would
        // not suit the value in Dark.
        EXPECT_EQ(resource.Light.Kind(), resource.Dark.Kind()) << resource.Key.toStdString();
        if (!resource.Themed) {
            EXPECT_EQ(resource.Light, resource.Dark) << resource.Key.toStdString();
        }
    }
}

TEST(ThemeResourcesTests, TokenValuesThatAreEasyToGetWrong) {
    EXPECT_EQ(Value("NorvFontSizeCaption").AsNumber(), 11);
    EXPECT_EQ(Value("NorvFontSizeMicro").AsNumber(), 12); // one step above Caption
    EXPECT_EQ(Value("NorvRadiusPill").AsCornerRadius(), ThemeCornerRadius::Uniform(12));
    // Two names share one value here, as Hairline and Thin do below; changing one of them alone
    // fails the test.
    EXPECT_EQ(Value("NorvRadiusPill").AsCornerRadius(), Value("NorvRadiusXL").AsCornerRadius());
    EXPECT_EQ(Value("NorvRadiusFullPill").AsCornerRadius(), ThemeCornerRadius::Uniform(20));
    EXPECT_EQ(Value("NorvBorderHairline").AsThickness(), ThemeThickness::Uniform(1));
    EXPECT_EQ(Value("NorvBorderHairline").AsThickness(), Value("NorvBorderThin").AsThickness());
    EXPECT_EQ(Value("NorvLetterSpacingTight").AsNumber(), 0);
    EXPECT_EQ(Value("NorvLetterSpacingNormal").AsNumber(), 0);
    EXPECT_EQ(Value("NorvLetterSpacingWide").AsNumber(), 0.6);
    EXPECT_EQ(Value("NorvLineHeightTight").AsNumber(), 1.15);
    EXPECT_EQ(Value("NorvDurationInstant").AsDuration(), Norv::Base::TimeSpan::FromMilliseconds(60));
    EXPECT_EQ(Value("NorvDurationStandard").AsDuration(), Norv::Base::TimeSpan::FromMilliseconds(180));
    EXPECT_EQ(Value("NorvDurationNormal").AsDuration(), Norv::Base::TimeSpan::FromMilliseconds(200));
    EXPECT_EQ(Value("NorvDurationSlow").AsDuration(), Norv::Base::TimeSpan::FromMilliseconds(1800));
}

// The y of a cubic from (0, 0) to (1, 1) at the x equal to progress, found by bisection on
// the curve parameter: an independent reference for the easing curves.
double BezierAt(double x1, double y1, double x2, double y2, double progress) {
    auto coordinate = [](double a, double b, double t) {
        const double u = 1 - t;
        // The cubic Bernstein sum for one coordinate. The start point is 0, so its term drops out,
        // and the end point is 1, which leaves t cubed.
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double low = 0;
    double high = 1;
    // Sixty halvings shrink the interval to about 1e-18, finer than a double can tell apart near
    // these values. The search needs x to grow with the parameter, which holds while x1 and x2 lie
    // between 0 and 1.
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (coordinate(x1, x2, mid) < progress ? low : high) = mid;
    }
    // The parameter was found from the x values; the same parameter put into the y values gives
    // the result.
    return coordinate(y1, y2, (low + high) / 2);
}

TEST(ThemeResourcesTests, BezierEasingsMapTheEndsExactlyAndFollowTheirControlPoints) {
    struct Case {
        const char* Key;
        double X1, Y1, X2, Y2;
    };
    const std::vector<Case> cases = {
        {"NorvEasingSpring", 0.16, 1, 0.3, 1},
        {"NorvEasingStandard", 0.4, 0, 0.2, 1},
        {"NorvEasingEmphasisedDecel", 0.05, 0.7, 0.1, 1},
        {"NorvEasingEmphasisedAccel", 0.3, 0, 0.8, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        const QEasingCurve curve = Value(c.Key).AsEasing();
        // The type is checked too, since a built-in curve of similar shape could come within the
        // tolerance below.
        EXPECT_EQ(curve.type(), QEasingCurve::BezierSpline);
        EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
        EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1);
        for (const double progress : {0.25, 0.5, 0.75}) {
            // The tolerance leaves room for Qt's own numerical solution of the curve, while the
            // ends above are held to exact values.
            EXPECT_NEAR(curve.valueForProgress(progress), BezierAt(c.X1, c.Y1, c.X2, c.Y2, progress), 2e-3)
                << "at " << progress;
        }
    }
    EXPECT_EQ(Value("NorvEasingLinear").AsEasing().type(), QEasingCurve::Linear);
    EXPECT_DOUBLE_EQ(Value("NorvEasingLinear").AsEasing().valueForProgress(0.3), 0.3);
}

TEST(ThemeResourcesTests, PaletteValuesHoldExactlyAlphaFirst) {
    using enum ThemeVariant;
    struct Case {
        const char* Key;
        ThemeVariant Variant;
        QRgb Expected;
    };
    // The top byte is the alpha: 0xD9FFFFFF is white at 217 of 255, and 0x14FFFFFF is the same
    // white at only 20 of 255.
    const std::vector<Case> cases = {
        {"NorvAccentBrush", Light, 0xFF18A866},
        {"NorvAccentBrush", Dark, 0xFF43D08A},
        {"NorvTextBrush", Light, 0xFF111512},
        {"NorvTextBrush", Dark, 0xFFF7F8F2},
        // Near-duplicates: the red channel alone tells these two apart.
        {"NorvPrimaryActionBrush", Light, 0xFF0A8F57},
        {"NorvAccentStrongBrush", Light, 0xFF0C8F57},
        {"NorvDangerBrush", Light, 0xFFD8534A},
        {"NorvDangerStrongBrush", Light, 0xFFF06F65}, // lighter than Danger in Light
        {"NorvInsetHighlightBrush", Light, 0xD9FFFFFF},
        {"NorvInsetHighlightBrush", Dark, 0x14FFFFFF},
        {"NorvGlassBorderBrush", Light, 0x1F111512},
        {"NorvGlassAccentGlowBrush", Dark, 0x2943D08A},
        {"NorvPrimaryPressedBrush", Dark, 0xFF2BBE77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Argb(c.Key, c.Variant), c.Expected) << c.Key << (c.Variant == Dark ? " dark" : " light");
    }
    // These keys sit in a themed dictionary, yet hold the same colour in both variants.
    for (const char* key : {"NorvAmberBrush", "NorvGreenSoftBrush", "NorvDangerStrongBrush", "NorvQrBackgroundBrush"}) {
        EXPECT_EQ(Argb(key, Light), Argb(key, Dark)) << key;
    }
    EXPECT_EQ(Argb("NorvGreenSoftBrush", Dark), 0xFF43D08A);
    EXPECT_EQ(Argb("NorvPrimaryActionBrush", Dark), 0xFF43D08A);
    EXPECT_EQ(Argb("NorvDangerBrush", Dark), Argb("NorvDangerStrongBrush", Dark));
    // Lightness is the mean of the largest and smallest channel: about 170 for 0xF06F65 against
    // 145 for 0xD8534A.
    EXPECT_GT(QColor::fromRgba(Argb("NorvDangerStrongBrush", Light)).lightness(),
              QColor::fromRgba(Argb("NorvDangerBrush", Light)).lightness());
}

TEST(ThemeResourcesTests, GradientsRunRelativeToTheElement) {
    using enum ThemeVariant;
    struct Case {
        const char* Key;
        ThemeVariant Variant;
        QPointF End;
        QGradientStops Stops;
    };
    // Stop positions are fractions of the line from start to end, not of the element. With the end
    // at 0.72, the stop at 1 lies 72 % of the way down.
    const std::vector<Case> cases = {
        // Highlights run straight down and are fully transparent from 72 % (62 %) down.
        {"NorvGlassHighlightBrush", Light, {0, 0.72}, {{0, QColor::fromRgba(0x38FFFFFF)}, {1, QColor::fromRgba(0x00FFFFFF)}}},
        {"NorvGlassHighlightBrush", Dark, {0, 0.62}, {{0, QColor::fromRgba(0x13FFFFFF)}, {1, QColor::fromRgba(0x00FFFFFF)}}},
        // Bodies run diagonally, top-left to bottom-right.
        {"NorvGlassBodyBrush", Light, {1, 1},
         {{0, QColor::fromRgba(0xFFF8FAF4)}, {0.46, QColor::fromRgba(0xFFEEF5ED)}, {1, QColor::fromRgba(0xFFFFF6DF)}}},
        {"NorvGlassBodyBrush", Dark, {1, 1},
         {{0, QColor::fromRgba(0xFF050606)}, {0.42, QColor::fromRgba(0xFF0C1210)}, {1, QColor::fromRgba(0xFF11100B)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + (c.Variant == Dark ? " dark" : " light"));
        const ThemeValue value = Value(c.Key, c.Variant);
        // The kind has to be right before the value is read as a gradient.
        ASSERT_EQ(value.Kind(), ThemeValueKind::GradientBrush);
        const QLinearGradient gradient = value.AsGradient();
        // Object mode makes the points fractions of the painted shape's box, so (1, 1) is its
        // bottom-right corner at any size.
        EXPECT_EQ(gradient.coordinateMode(), QGradient::ObjectMode);
        // Pad spread carries the last stop's colour on past the end point, which keeps a highlight
        // transparent below its end.
        EXPECT_EQ(gradient.spread(), QGradient::PadSpread);
        EXPECT_EQ(gradient.start(), QPointF(0, 0));
        EXPECT_EQ(gradient.finalStop(), c.End);
        EXPECT_EQ(gradient.stops(), c.Stops);
    }
    EXPECT_EQ(Value("NorvGlassPanelBgBrush", Dark).Kind(), ThemeValueKind::SolidBrush);
}

TEST(ThemeResourcesTests, KeysNoDictionaryDefinesGiveNothingWithoutAnError) {
    // Referenced elsewhere by these names but defined nowhere; they stay undefined.
    for (const char* key : {"NorvGlassPanelBrush", "NorvMonoFontFamily", "", "norvtextbrush"}) {
        EXPECT_EQ(Theme().Find(QString::fromLatin1(key)), nullptr) << key;
        EXPECT_FALSE(Theme().Lookup(QString::fromLatin1(key), ThemeVariant::Dark).has_value()) << key;
    }
    EXPECT_EQ(Value("NorvEasingStandard"), Value("NorvEasingStandard"));
}

TEST(ThemeResourcesTests, ADuplicateOrMismatchedKeyFailsLoading) {
    auto entry = [](const char* key) { return ThemeDictionary::Entry{QString::fromLatin1(key), ThemeValue::Number(1)}; };
    struct Case {
        const char* Name;
        std::vector<ThemeDictionary> Merged;
        const char* Key;
    };
    // A dictionary lists its name, whether it is themed, its Light entries and its Dark entries.
    // Key is the text the error must mention: the repeated key, the Light key whose place in Dark
    // holds another, or the dictionary's name when the two lists differ in length.
    const std::vector<Case> cases = {
        {"within one dictionary", {{"Styles/Tokens", false, {entry("NorvA"), entry("NorvA")}, {}}}, "NorvA"},
        {"across dictionaries",
         {{"Styles/Tokens", false, {entry("NorvA")}, {}}, {"Styles/Colors", true, {entry("NorvA")}, {entry("NorvA")}}},
         "NorvA"},
        {"dark lacks a light key", {{"Styles/Colors", true, {entry("NorvA"), entry("NorvB")}, {entry("NorvA"), entry("NorvC")}}},
         "NorvB"},
        {"dark shorter", {{"Styles/Colors", true, {entry("NorvA"), entry("NorvB")}, {entry("NorvA")}}}, "Styles/Colors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A try block is used because the message is checked as well; an exception of another type
        // escapes it and fails the test.
        try {
            ThemeResources resources(c.Merged);
            // Reached only when the constructor accepted the faulty dictionaries.
            ADD_FAILURE() << "loaded";
        } catch (const Norv::Base::InvalidOperationException& error) {
            EXPECT_NE(error.Message().find(c.Key), std::string::npos) << error.Message();
        }
    }
    // The counterpart to the cases above: the real dictionaries pass the same checks.
    EXPECT_NO_THROW(ThemeResources{ThemeResources::StandardDictionaries()});
}

} // namespace
} // namespace Norv::Vorerev::App
