/*
 * Holds the program's theme values, such as sizes, timings and brushes, and finds them by key for
 * a light or dark variant. StandardDictionaries writes the tables out with the small builders in
 * the unnamed namespace. The constructor checks them and flattens them into m_resources, with
 * m_index mapping each key to its row there. Lookup goes through Find to that row and lets it pick
 * the value for the variant. The two containers must stay in step, so a row must not move once it
 * is indexed.
 */
#include "Norv/Vorerev/App/Theme/ThemeResources.h"

#include "Norv/Base/Exceptions.h"

#include <QSet>

#include <initializer_list>
#include <utility>

namespace Norv::Vorerev::App {

namespace {

using Entry = ThemeDictionary::Entry;

Entry Number(const char* key, double value) { return {QString::fromLatin1(key), ThemeValue::Number(value)}; }
Entry CornerRadius(const char* key, double value) {
    return {QString::fromLatin1(key), ThemeValue::CornerRadius(ThemeCornerRadius::Uniform(value))};
}
Entry Thickness(const char* key, double value) {
    return {QString::fromLatin1(key), ThemeValue::Thickness(ThemeThickness::Uniform(value))};
}
Entry Duration(const char* key, int milliseconds) {
    return {QString::fromLatin1(key), ThemeValue::Duration(Norv::Base::TimeSpan::FromMilliseconds(milliseconds))};
}
Entry BezierEasing(const char* key, double x1, double y1, double x2, double y2) {
    // A cubic from (0, 0) to (1, 1) through the two inner control points.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment has to end at (1, 1), so that full progress gives the final value.
    // NorvEasingStandard, with inner points (0.4, 0) and (0.2, 1), leaves 0 flat and reaches 1
    // flat: a slow start and a slow end.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return {QString::fromLatin1(key), ThemeValue::Easing(curve)};
}
Entry LinearEasing(const char* key) { return {QString::fromLatin1(key), ThemeValue::Easing(QEasingCurve(QEasingCurve::Linear))}; }

struct Stop {
    double Offset;
    QRgb Argb;
};

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
// 0x14FFFFFF is white with alpha 20 of 255, about 8 percent, and not solid white.
ThemeValue Solid(QRgb argb) { return ThemeValue::Solid(QColor::fromRgba(argb)); }
// Stops are handed on in the order given, so the caller lists them by rising offset within 0 to 1,
// as Qt expects.
ThemeValue Gradient(QPointF start, QPointF end, std::initializer_list<Stop> stops) {
    QLinearGradient gradient(start, end);
    // ObjectMode measures the points against the box being painted, with 0 to 1 across it. A
    // gradient from (0, 0) to (0, 0.72) on a box 100 pixels high ends 72 pixels down; below that
    // the last colour goes on.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    QGradientStops list;
    for (const Stop& stop : stops) {
        list.append({stop.Offset, QColor::fromRgba(stop.Argb)});
    }
    gradient.setStops(list);
    return ThemeValue::Gradient(gradient);
}

// A brush key with both of its values in one row, so neither theme can be given a key the other
// lacks.
struct BrushRow {
    const char* Key;
    ThemeValue Light;
    ThemeValue Dark;
};
BrushRow Brush(const char* key, ThemeValue light, ThemeValue dark) { return {key, std::move(light), std::move(dark)}; }

// Leaves the dark list empty, which the constructor accepts because Themed is false: each entry
// then serves both variants.
ThemeDictionary Plain(const char* name, std::vector<Entry> entries) {
    return {QString::fromLatin1(name), false, std::move(entries), {}};
}

// Splits each row into two lists of the same length, with the same keys at the same positions. The
// constructor insists on exactly that for a themed dictionary.
ThemeDictionary Themed(const char* name, const std::vector<BrushRow>& rows) {
    ThemeDictionary dictionary{QString::fromLatin1(name), true, {}, {}};
    dictionary.Entries.reserve(rows.size());
    dictionary.Dark.reserve(rows.size());
    for (const BrushRow& row : rows) {
        dictionary.Entries.emplace_back(QString::fromLatin1(row.Key), row.Light);
        dictionary.Dark.emplace_back(QString::fromLatin1(row.Key), row.Dark);
    }
    return dictionary;
}

} // namespace

// Keys must be unique over all the dictionaries together, since they end in one index. Values may
// repeat: NorvRadiusXL and NorvRadiusPill are both 12, and each can be changed alone. A repeated
// key still compiles and only throws when the constructor goes through the tables.
std::vector<ThemeDictionary> ThemeResources::StandardDictionaries() {
    std::vector<ThemeDictionary> merged;
    merged.push_back(Plain("Styles/Tokens", {
        Number("NorvSpacingXXS", 2),
        Number("NorvSpacingXS", 4),
        Number("NorvSpacingS", 8),
        Number("NorvSpacingM", 12),
        Number("NorvSpacingL", 16),
        Number("NorvSpacingXL", 24),
        Number("NorvSpacingXXL", 32),
        Number("NorvSpacing3XL", 48),
        Number("NorvFontSizeCaption", 11),
        Number("NorvFontSizeMicro", 12),
        Number("NorvFontSizeBody", 13),
        Number("NorvFontSizeBodyLarge", 14),
        Number("NorvFontSizeTitle", 15),
        Number("NorvFontSizeHeading", 18),
        Number("NorvFontSizeHeadingLarge", 20),
        Number("NorvFontSizeDisplay", 28),
        Number("NorvFontSizeDisplayLarge", 36),
        Number("NorvLetterSpacingTight", 0),
        Number("NorvLetterSpacingNormal", 0),
        Number("NorvLetterSpacingWide", 0.6),
        Number("NorvLetterSpacingEyebrow", 2),
        Number("NorvLineHeightTight", 1.15),
        Number("NorvLineHeightHeading", 1.25),
        Number("NorvLineHeightBody", 1.5),
        CornerRadius("NorvRadiusXS", 2),
        CornerRadius("NorvRadiusS", 4),
        CornerRadius("NorvRadiusM", 6),
        CornerRadius("NorvRadiusL", 8),
        CornerRadius("NorvRadiusXL", 12),
        CornerRadius("NorvRadiusPill", 12),
        CornerRadius("NorvRadius2XL", 16),
        CornerRadius("NorvRadiusFullPill", 20),
        Number("NorvIconSizeXS", 12),
        Number("NorvIconSizeS", 16),
        Number("NorvIconSizeM", 20),
        Number("NorvIconSizeL", 24),
        Number("NorvIconSizeXL", 32),
        Number("NorvControlHeightS", 32),
        Number("NorvControlHeightM", 36),
        Number("NorvControlHeightL", 40),
        Number("NorvControlHeightXL", 48),
        Thickness("NorvBorderHairline", 1),
        Thickness("NorvBorderThin", 1),
        Thickness("NorvBorderMedium", 2),
    }));
    // The inner points of the easing curves all have heights between 0 and 1, so no curve
    // overshoots its end, NorvEasingSpring included.
    merged.push_back(Plain("Styles/Motion", {
        Duration("NorvDurationInstant", 60),
        Duration("NorvDurationFast", 160),
        Duration("NorvDurationStandard", 180),
        Duration("NorvDurationNormal", 200),
        Duration("NorvDurationRelaxed", 320),
        Duration("NorvDurationReveal", 520),
        Duration("NorvDurationSpring", 1050),
        Duration("NorvDurationSlow", 1800),
        BezierEasing("NorvEasingSpring", 0.16, 1, 0.3, 1),
        BezierEasing("NorvEasingStandard", 0.4, 0, 0.2, 1),
        BezierEasing("NorvEasingEmphasisedDecel", 0.05, 0.7, 0.1, 1),
        BezierEasing("NorvEasingEmphasisedAccel", 0.3, 0, 0.8, 0.15),
        LinearEasing("NorvEasingLinear"),
    }));
    // Each row gives the light colour first and the dark one second; swapping them compiles and
    // passes every check in the constructor. A brush that looks the same in both themes, such as
    // NorvQrBackgroundBrush, still needs both values.
    merged.push_back(Themed("Styles/Colors", {
        Brush("NorvAppBgBrush", Solid(0xFFF6F8F2), Solid(0xFF050606)),
        Brush("NorvBgDeepBrush", Solid(0xFFEEF0E9), Solid(0xFF0A0C0A)),
        Brush("NorvTitlebarBrush", Solid(0xFFECEDE5), Solid(0xFF0D0F0D)),
        Brush("NorvLoginBackdropBrush", Solid(0xFFF7FAF7), Solid(0xFF07110C)),
        Brush("NorvHeaderBgBrush", Solid(0xFFFFFFFF), Solid(0xFF0A0D0B)),
        Brush("NorvPanelBgBrush", Solid(0xFFFFFFFF), Solid(0xFF101312)),
        Brush("NorvPanelAltBgBrush", Solid(0xFFF2F6F2), Solid(0xFF101A15)),
        Brush("NorvPopoverBgBrush", Solid(0xFFFFFFFF), Solid(0xFF101312)),
        Brush("NorvWorkspaceBgBrush", Solid(0xFFFAFBF9), Solid(0xFF070907)),
        Brush("NorvFooterBgBrush", Solid(0xFFFFFFFF), Solid(0xFF0A0D0B)),
        Brush("NorvControlBgBrush", Solid(0xFFF6F8F6), Solid(0xFF151B18)),
        Brush("NorvControlHoverBrush", Solid(0xFFEEF4F0), Solid(0xFF1B2520)),
        Brush("NorvControlPressedBrush", Solid(0xFFE3EDE7), Solid(0xFF22352A)),
        Brush("NorvBorderBrush", Solid(0xFFE2EAE4), Solid(0xFF253229)),
        Brush("NorvStrongBorderBrush", Solid(0xFFD1DED5), Solid(0xFF365342)),
        Brush("NorvInsetHighlightBrush", Solid(0xD9FFFFFF), Solid(0x14FFFFFF)),
        Brush("NorvTextBrush", Solid(0xFF111512), Solid(0xFFF7F8F2)),
        Brush("NorvInk2Brush", Solid(0xFF2C332E), Solid(0xFFD8DDD5)),
        Brush("NorvMutedBrush", Solid(0xFF627067), Solid(0xFFAEB8B0)),
        Brush("NorvMuted2Brush", Solid(0xFF8A958E), Solid(0xFF7E8A82)),
        Brush("NorvMutedSoftBrush", Solid(0xFFF1F5F2), Solid(0xFF171D19)),
        Brush("NorvSubtleBrush", Solid(0xFF425047), Solid(0xFFD6DED6)),
        Brush("NorvAccentBrush", Solid(0xFF18A866), Solid(0xFF43D08A)),
        Brush("NorvAccentStrongBrush", Solid(0xFF0C8F57), Solid(0xFF63F77A)),
        Brush("NorvAccentSoftBrush", Solid(0xFFE9F7F0), Solid(0xFF143626)),
        Brush("NorvGreenSoftBrush", Solid(0xFF43D08A), Solid(0xFF43D08A)),
        Brush("NorvGoldBrush", Solid(0xFFB88A2E), Solid(0xFFE9BE65)),
        Brush("NorvWarningBrush", Solid(0xFF9C6A13), Solid(0xFFF2C15D)),
        Brush("NorvWarningSoftBrush", Solid(0xFFFFF4DB), Solid(0xFF2E2616)),
        Brush("NorvAmberBrush", Solid(0xFFD28E2D), Solid(0xFFD28E2D)),
        Brush("NorvBlueBrush", Solid(0xFF3A6DD6), Solid(0xFF7AA7FF)),
        Brush("NorvBlueSoftBrush", Solid(0xFFEEF4FF), Solid(0xFF172338)),
        Brush("NorvDangerBrush", Solid(0xFFD8534A), Solid(0xFFF06F65)),
        Brush("NorvDangerStrongBrush", Solid(0xFFF06F65), Solid(0xFFF06F65)),
        Brush("NorvDangerSoftBrush", Solid(0xFFFDE8E5), Solid(0xFF351C1A)),
        Brush("NorvDangerHoverSoftBrush", Solid(0xFFFAD8D4), Solid(0xFF42211E)),
        Brush("NorvDangerPressedSoftBrush", Solid(0xFFF6C8C1), Solid(0xFF4A2521)),
        Brush("NorvPrimaryFgBrush", Solid(0xFFFFFFFF), Solid(0xFF0A0D0B)),
        Brush("NorvLogoTextBrush", Solid(0xFF191919), Solid(0xFFFFFFFF)),
        Brush("NorvQrBackgroundBrush", Solid(0xFFFFFFFF), Solid(0xFFFFFFFF)),
        Brush("NorvPrimaryActionBrush", Solid(0xFF0A8F57), Solid(0xFF43D08A)),
        Brush("NorvPrimaryHoverBrush", Solid(0xFF0FB36D), Solid(0xFF5BDB9C)),
        Brush("NorvPrimaryPressedBrush", Solid(0xFF087E4D), Solid(0xFF2BBE77)),
    }));
    // The themes may differ in shape as well as colour: NorvGlassHighlightBrush fades out at 0.72
    // of the height in light and at 0.62 in dark. Its last stop, 0x00FFFFFF, is white with no
    // alpha, so the fade ends fully clear.
    merged.push_back(Themed("Styles/Materials", {
        Brush("NorvGlassBodyBrush", Gradient({0, 0}, {1, 1}, {{0, 0xFFF8FAF4}, {0.46, 0xFFEEF5ED}, {1, 0xFFFFF6DF}}), Gradient({0, 0}, {1, 1}, {{0, 0xFF050606}, {0.42, 0xFF0C1210}, {1, 0xFF11100B}})),
        Brush("NorvGlassHeaderBgBrush", Solid(0xFFF8FAF4), Solid(0xFF15191A)),
        Brush("NorvGlassPanelBgBrush", Solid(0xFFFFFFFF), Solid(0xFF101312)),
        Brush("NorvGlassPanelHoverBgBrush", Solid(0xFFFAFCF7), Solid(0xFF161A19)),
        Brush("NorvGlassControlBgBrush", Solid(0xFFFCFEF7), Solid(0xFF151B18)),
        Brush("NorvGlassHighlightBrush", Gradient({0, 0}, {0, 0.72}, {{0, 0x38FFFFFF}, {1, 0x00FFFFFF}}), Gradient({0, 0}, {0, 0.62}, {{0, 0x13FFFFFF}, {1, 0x00FFFFFF}})),
        Brush("NorvGlassBorderBrush", Solid(0x1F111512), Solid(0x1FFFFFFF)),
        Brush("NorvGlassBorderStrongBrush", Solid(0x38111512), Solid(0x2EFFFFFF)),
        Brush("NorvGlassAccentGlowBrush", Solid(0x2E18A866), Solid(0x2943D08A)),
    }));
    return merged;
}

ThemeResources::ThemeResources(const std::vector<ThemeDictionary>& merged) {
    // Adds one row under the light entry's key. The dark entry's key is not stored, so the two
    // must have been matched before the call.
    auto add = [this](const QString& dictionary, bool themed, const Entry& light, const Entry& dark) {
        // The test covers keys of earlier dictionaries too. A NorvBorderBrush in Styles/Materials
        // would throw here, because Styles/Colors has already added that key.
        if (m_index.contains(light.first)) {
            throw Norv::Base::InvalidOperationException("An item with the same key has already been added. Key: " +
                                                        light.first.toStdString());
        }
        // The size before the push is the index the new row will get: NorvSpacingXXS, the first
        // standard key, gets 0 and the next gets 1. Pushing first would make every index one too
        // high.
        m_index.insert(light.first, static_cast<int>(m_resources.size()));
        m_resources.push_back({light.first, dictionary, themed, light.second, dark.second});
    };
    for (const ThemeDictionary& dictionary : merged) {
        if (!dictionary.Themed) {
            for (const Entry& entry : dictionary.Entries) {
                add(dictionary.Name, false, entry, entry);
            }
            continue;
        }
        // Equal sizes are needed before the loop, which uses one index for both lists.
        if (dictionary.Dark.size() != dictionary.Entries.size()) {
            throw Norv::Base::InvalidOperationException("The Light and Dark dictionaries of '" +
                                                        dictionary.Name.toStdString() + "' differ in size.");
        }
        for (std::size_t i = 0; i < dictionary.Entries.size(); ++i) {
            // Keys are compared by position, so the same keys in another order fail too: light A,
            // B against dark B, A throws at i = 0 and names A.
            if (dictionary.Dark[i].first != dictionary.Entries[i].first) {
                throw Norv::Base::InvalidOperationException("The Dark dictionary of '" + dictionary.Name.toStdString() +
                                                            "' lacks the key " +
                                                            dictionary.Entries[i].first.toStdString() + " in place.");
            }
            add(dictionary.Name, true, dictionary.Entries[i], dictionary.Dark[i]);
        }
    }
}

// Built on the first call and shared from then on. C++ lets one thread build it while others wait,
// and if the build throws, the next call tries again.
const ThemeResources& ThemeResources::Standard() {
    static const ThemeResources standard(StandardDictionaries());
    return standard;
}

// The match is exact, case included. The pointer leads into m_resources, so it must not be used
// after this object is gone; null means the key is unknown.
const ThemeResource* ThemeResources::Find(QStringView key) const {
    const auto found = m_index.constFind(key.toString());
    return found == m_index.constEnd() ? nullptr : &m_resources[static_cast<std::size_t>(*found)];
}

std::optional<ThemeValue> ThemeResources::Lookup(QStringView key, ThemeVariant variant) const {
    if (const ThemeResource* resource = Find(key)) {
        return resource->Value(variant);
    }
    return std::nullopt;
}

} // namespace Norv::Vorerev::App
