#pragma once

#include "Norv/Vorerev/App/Styles/StyleSelector.h"
#include "Norv/Vorerev/App/Styles/StyleValues.h"

#include <QString>

#include <variant>
#include <vector>

namespace Norv::Vorerev::App {

// A reference to a theme key, resolved in the element's current theme variant.
struct ThemeKeyRef {
    QString Key;
    bool operator==(const ThemeKeyRef&) const = default;
};

struct StyleSetter {
    StyleProperty Property = StyleProperty::Background;
    // A literal (transition lists included) or a theme key.
    std::variant<StyleValue, ThemeKeyRef> Value;
};

struct StyleRow {
    StyleSelector Selector;
    std::vector<StyleSetter> Setters;
};

struct StyleSheet {
    QString Name;   // "Surfaces"
    std::vector<StyleRow> Rows;
};

// The application's style sheets, in the order they are added: Surfaces, Buttons, Cards,
// Inputs, Typography. A later sheet wins over an earlier one at equal standing. What the sheets
// leave unset is each component's own default.
class StyleSheets {
public:
    // Built on first use and never changed afterwards.
    static const std::vector<StyleSheet>& All();
};

} // namespace Norv::Vorerev::App
