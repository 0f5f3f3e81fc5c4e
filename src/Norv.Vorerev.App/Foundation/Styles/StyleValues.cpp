/*
 * Holds the name tables and type rules for style properties and their values. Property names and
 * enum values are converted through one array indexed by the enum, while pseudo-class names have
 * their own table. StyleValueFits decides which kind of value a property accepts, and the
 * remaining methods read gradients and transition lists.
 */
#include "Norv/Vorerev/App/Styles/StyleValues.h"

#include <QVariantMap>

namespace Norv::Vorerev::App {
namespace {

// The position of a name is the numeric value of its StyleProperty, so the order here must follow
// the enum exactly. A swapped pair would still compile but would set the wrong property. A missing
// name would leave an empty one at the end.
constexpr std::array<std::string_view, StylePropertyCount> PropertyNames{
    "Background", "BorderBrush", "Foreground", "PlaceholderForeground", "SelectionBrush",
    "BorderThickness", "Padding", "CornerRadius",
    "Width", "Height", "MinWidth", "MinHeight", "FontSize", "LineHeight", "LetterSpacing",
    "FontWeight", "FontFamily",
    "HorizontalAlignment", "VerticalAlignment", "HorizontalContentAlignment", "VerticalContentAlignment",
    "TextAlignment", "TextTrimming", "TextWrapping",
    "IsVisible", "IsHitTestVisible", "Opacity", "BoxShadow", "Cursor", "Transitions",
};

} // namespace

// The at call throws std::out_of_range for a number outside the table.
std::string_view StylePropertyName(StyleProperty property) {
    return PropertyNames.at(static_cast<std::size_t>(property));
}

// Compares exactly, including case: "Width" is found and "width" is not. On false, property keeps
// the value the caller gave it.
bool TryParseStyleProperty(std::string_view name, StyleProperty& property) {
    for (std::size_t i = 0; i < PropertyNames.size(); ++i) {
        if (PropertyNames[i] == name) {
            property = static_cast<StyleProperty>(i);
            return true;
        }
    }
    return false;
}

// Expects the name without its colon, as StyleSelector::Parse passes it. A new entry also needs
// one in the table of StyleSelector::ToString, or the state would be lost when written out. On
// false, pseudoClass is left untouched.
bool TryParsePseudoClass(std::string_view name, PseudoClass& pseudoClass) {
    static constexpr std::pair<std::string_view, PseudoClass> Names[] = {
        {"pointerover", PseudoClass::PointerOver}, {"pressed", PseudoClass::Pressed},
        {"disabled", PseudoClass::Disabled}, {"focus", PseudoClass::Focus},
        {"focus-visible", PseudoClass::FocusVisible}, {"error", PseudoClass::Error},
    };
    for (const auto& [text, value] : Names) {
        if (text == name) {
            pseudoClass = value;
            return true;
        }
    }
    return false;
}

// Gives one map per stop, in stored order, with the keys "position" and "color".
QVariantList LinearGradient::StopList() const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(Stops.size()));
    for (const auto& stop : Stops) {
        list.push_back(QVariantMap{{QStringLiteral("position"), stop.Offset}, {QStringLiteral("color"), stop.Color}});
    }
    return list;
}

// The first item for the property wins if there are several, and 0 means the list has none.
int StyleTransitionList::DurationMs(StyleProperty property) const {
    for (const auto& item : Items) {
        if (item.Property == property) {
            return item.DurationMs;
        }
    }
    return 0;
}

// Checks only which alternative the variant holds, not its range, and converts nothing: a Width
// given as a bool does not fit, while any double does. StyleResolver uses this to turn away theme
// values of the wrong kind. A new property needs a case here, or its theme values are refused.
bool StyleValueFits(StyleProperty property, const StyleValue& value) {
    using P = StyleProperty;
    switch (property) {
    case P::Background:
    case P::BorderBrush:
    case P::Foreground:
    case P::PlaceholderForeground:
    case P::SelectionBrush:
        // Brush properties are the only ones that accept two kinds, a plain colour or a gradient.
        return std::holds_alternative<QColor>(value) || std::holds_alternative<LinearGradient>(value);
    case P::BorderThickness:
    case P::Padding:
        return std::holds_alternative<Thickness>(value);
    case P::CornerRadius:
        return std::holds_alternative<CornerRadius>(value);
    case P::Width:
    case P::Height:
    case P::MinWidth:
    case P::MinHeight:
    case P::FontSize:
    case P::LineHeight:
    case P::LetterSpacing:
    case P::Opacity:
        return std::holds_alternative<double>(value);
    case P::FontWeight:
        return std::holds_alternative<FontWeightValue>(value);
    case P::FontFamily:
        return std::holds_alternative<FontFamilyList>(value);
    case P::HorizontalAlignment:
    case P::VerticalAlignment:
    case P::HorizontalContentAlignment:
    case P::VerticalContentAlignment:
    case P::TextAlignment:
        return std::holds_alternative<StyleAlignment>(value);
    case P::TextTrimming:
        return std::holds_alternative<StyleTextTrimming>(value);
    case P::TextWrapping:
        return std::holds_alternative<StyleTextWrapping>(value);
    case P::IsVisible:
    case P::IsHitTestVisible:
        return std::holds_alternative<bool>(value);
    case P::BoxShadow:
        return std::holds_alternative<BoxShadow>(value);
    case P::Cursor:
        return std::holds_alternative<StyleCursor>(value);
    case P::Transitions:
        return std::holds_alternative<StyleTransitionList>(value);
    }
    // Reached only when the number matches no case above.
    return false;
}

} // namespace Norv::Vorerev::App
