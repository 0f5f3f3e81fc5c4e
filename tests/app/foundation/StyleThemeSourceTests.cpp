/*
 * Checks the style sheets against the real theme rather than a made-up one. ThemeStyleSource turns
 * a key and a variant into a style value, and StyleResolver uses it to fill in the rows that name
 * keys. The first test walks every key in every sheet, the second resolves a few elements to known
 * colours, a radius and a gradient, and the last shows which keys give no value.
 */
#include "Norv/Vorerev/App/Styles/StyleResolver.h"
#include "Norv/Vorerev/App/Styles/ThemeStyleSource.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::App;
using P = StyleProperty;

// Returns a StyleValue rather than a QColor, so it compares directly with what Value() returns.
StyleValue Argb(QRgb argb) { return QColor::fromRgba(argb); }

TEST(StyleThemeSource, EveryKeyTheSheetsNameIsDefinedWithAFittingValue) {
    const ThemeStyleSource source;
    for (const auto& sheet : StyleSheets::All()) {
        for (const auto& row : sheet.Rows) {
            for (const auto& setter : row.Setters) {
                const auto* key = std::get_if<ThemeKeyRef>(&setter.Value);
                if (!key) {
                    continue;
                }
                // Both variants are asked because a key may hold a different value in each, and
                // either must fit the property.
                for (const auto variant : {ThemeVariant::Light, ThemeVariant::Dark}) {
                    const auto value = source.ValueOf(key->Key, variant);
                    // Ends the test at the first undefined key and names it, before the optional
                    // is dereferenced.
                    ASSERT_TRUE(value.has_value()) << key->Key.toStdString();
                    EXPECT_TRUE(StyleValueFits(setter.Property, *value))
                        << key->Key.toStdString() << " for " << StylePropertyName(setter.Property);
                }
            }
        }
    }
}

TEST(StyleThemeSource, ResolvesTheRealThemeInEachVariant) {
    StyleResolver resolver(std::make_shared<ThemeStyleSource>());
    // A request lists the element with its states, then the template part, then the ancestors; the
    // last two are empty here.
    const StyleRequest hovered{{QStringLiteral("Button"), {}, Bits(PseudoClass::PointerOver)}, {}, {}};
    EXPECT_EQ(resolver.Resolve(hovered, ThemeVariant::Light)->Value(P::Background), Argb(0xFFEEF4F0U));
    // The same resolver answers for both variants in turn, so a style kept from the Light request
    // must not be returned for Dark.
    EXPECT_EQ(resolver.Resolve(hovered, ThemeVariant::Dark)->Value(P::Background), Argb(0xFF1B2520U));

    const StyleRequest badge{{QStringLiteral("Border"), {QStringLiteral("statusBadge"), QStringLiteral("warning")}, 0}, {}, {}};
    const auto light = resolver.Resolve(badge, ThemeVariant::Light);
    EXPECT_EQ(light->Value(P::Background), Argb(0xFFFFF4DBU));
    const StyleValue pill{CornerRadius{12, 12, 12, 12}};
    EXPECT_EQ(light->Value(P::CornerRadius), pill);

    const StyleRequest body{{QStringLiteral("Border"), {QStringLiteral("glass-body")}, 0}, {}, {}};
    const auto gradient = resolver.Resolve(body, ThemeVariant::Dark)->Get<LinearGradient>(P::Background);
    // Get is empty when the background is missing or is not a gradient, so this has to hold before
    // the members are read.
    ASSERT_TRUE(gradient.has_value());
    EXPECT_EQ(gradient->Start, QPointF(0, 0));
    EXPECT_EQ(gradient->End, QPointF(1, 1));
    ASSERT_EQ(gradient->Stops.size(), 3U);
    EXPECT_EQ(gradient->Stops[1], (GradientStop{0.42, QColor::fromRgba(0xFF0C1210U)}));
}

TEST(StyleThemeSource, GivesNothingForUndefinedKeysAndMotionValues) {
    const ThemeStyleSource source;
    EXPECT_FALSE(source.ValueOf(u"NorvGlassPanelBrush", ThemeVariant::Light).has_value());
    // This key does exist in the theme, where it is a duration; the source gives nothing because a
    // duration is no style value.
    EXPECT_FALSE(source.ValueOf(u"NorvDurationStandard", ThemeVariant::Light).has_value());
    EXPECT_EQ(source.ValueOf(u"NorvFontSizeMicro", ThemeVariant::Dark), StyleValue{12.0});
}

} // namespace
