/*
 * Turns a theme resource, looked up by key and variant, into the value type that styles use.
 * ValueOf asks ThemeResources for the entry and hands what it finds to Convert, which picks the
 * form by kind. No converted value is kept, so each call looks the key up again.
 */
#include "Norv/Vorerev/App/Styles/ThemeStyleSource.h"

namespace Norv::Vorerev::App {

ThemeStyleSource::ThemeStyleSource(const ThemeResources& resources) : m_resources(resources) {}

std::optional<StyleValue> ThemeStyleSource::ValueOf(QStringView key, ThemeVariant variant) const {
    const auto value = m_resources.Lookup(key, variant);
    // An unknown key and a key whose kind has no style form both come back empty, so the caller
    // can't tell them apart.
    return value ? Convert(*value) : std::nullopt;
}

std::optional<StyleValue> ThemeStyleSource::Convert(const ThemeValue& value) {
    switch (value.Kind()) {
    case ThemeValueKind::Number:
        return value.AsNumber();
    case ThemeValueKind::CornerRadius: {
        const auto r = value.AsCornerRadius();
        return CornerRadius{r.TopLeft, r.TopRight, r.BottomRight, r.BottomLeft};
    }
    case ThemeValueKind::Thickness: {
        const auto t = value.AsThickness();
        return Thickness{t.Left, t.Top, t.Right, t.Bottom};
    }
    case ThemeValueKind::SolidBrush:
        return value.AsColor();
    case ThemeValueKind::GradientBrush: {
        const auto gradient = value.AsGradient();
        LinearGradient result{gradient.start(), gradient.finalStop(), {}};
        for (const auto& [offset, color] : gradient.stops()) {
            result.Stops.push_back(GradientStop{offset, color});
        }
        return result;
    }
    // Times and easing curves have no StyleValue form here.
    case ThemeValueKind::Duration:
    case ThemeValueKind::Easing:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace Norv::Vorerev::App
