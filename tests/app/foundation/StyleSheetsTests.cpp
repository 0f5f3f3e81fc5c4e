/*
 * Pins the content of the application's style sheets and the grammar of their selectors. The sheet
 * tests count rows, setters, states and theme keys, so that a lost, doubled or misspelt row shows
 * up as a changed number, and check that literal values suit their properties. The selector tests
 * parse each form, compare the parts, write them back as text, and make sure that malformed text
 * throws. A deliberate change to a sheet needs the matching counts here changed too.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Styles/StyleSheets.h"

#include <gtest/gtest.h>

#include <QSet>

#include <numeric>

namespace {

using namespace Norv::Vorerev::App;
using PC = PseudoClass;

// The start value is a size_t because accumulate keeps its sum in the type of that argument; a
// plain 0 would sum in int.
std::size_t SetterCount(const StyleSheet& sheet) {
    return std::accumulate(sheet.Rows.cbegin(), sheet.Rows.cend(), std::size_t{0},
        [](std::size_t sum, const StyleRow& row) { return sum + row.Setters.size(); });
}

// Collects into a set, so a key named by many setters counts once. Setters with literal values are
// passed over.
QSet<QString> ThemeKeys(const StyleSheet& sheet) {
    QSet<QString> keys;
    for (const auto& row : sheet.Rows) {
        for (const auto& setter : row.Setters) {
            if (const auto* key = std::get_if<ThemeKeyRef>(&setter.Value)) {
                keys.insert(key->Key);
            }
        }
    }
    return keys;
}

TEST(StyleSheets, HoldTheFiveSheetsInOrderWithEveryRowAndSetter) {
    struct Expected {
        const char* Name;
        std::size_t Rows;
        std::size_t Setters;
    };
    const Expected expected[] = {
        {"Surfaces", 7, 26}, {"Buttons", 132, 527}, {"Cards", 23, 79}, {"Inputs", 22, 96}, {"Typography", 34, 105}};
    const auto& sheets = StyleSheets::All();
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(sheets.size(), std::size(expected));
    std::size_t rows = 0;
    std::size_t setters = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(sheets[i].Name, QLatin1String(expected[i].Name));
        EXPECT_EQ(sheets[i].Rows.size(), expected[i].Rows);
        EXPECT_EQ(SetterCount(sheets[i]), expected[i].Setters);
        rows += sheets[i].Rows.size();
        setters += SetterCount(sheets[i]);
    }
    // The totals are the sums of the table: 7 + 132 + 23 + 22 + 34 rows make 218, and 26 + 527 +
    // 79 + 96 + 105 setters make 833.
    EXPECT_EQ(rows, 218U);
    EXPECT_EQ(setters, 833U);
}

TEST(StyleSheets, ButtonSheetShapeMatchesItsVocabulary) {
    // Relies on Buttons being the second sheet, the order the test above fixes.
    const auto& buttons = StyleSheets::All()[1];
    std::map<QString, int> types;
    int pointerOver = 0, pressed = 0, disabled = 0, descendants = 0, presenters = 0, transitionRows = 0;
    for (const auto& row : buttons.Rows) {
        const auto& s = row.Selector;
        // Every row counts under the type its selector starts with, even when it styles a
        // descendant or a template part, so the three types expected below add up to the sheet's
        // 132 rows.
        ++types[s.ElementType];
        // Each comparison adds 0 or 1. States are bits, so a row that asks for two of them is
        // counted under both.
        pointerOver += (s.States & Bits(PC::PointerOver)) != 0;
        pressed += (s.States & Bits(PC::Pressed)) != 0;
        disabled += (s.States & Bits(PC::Disabled)) != 0;
        descendants += !s.DescendantType.isEmpty();
        presenters += s.TemplatePart == QLatin1String("ContentPresenter");
        for (const auto& setter : row.Setters) {
            // Adds one for each Transitions setter, so a row holding two of them would count
            // twice.
            transitionRows += setter.Property == StyleProperty::Transitions;
        }
    }
    EXPECT_EQ(types[QStringLiteral("Button")], 130);
    EXPECT_EQ(types[QStringLiteral("FlyoutPresenter")], 1);
    EXPECT_EQ(types[QStringLiteral("Border")], 1);
    EXPECT_EQ(pointerOver, 40);
    EXPECT_EQ(pressed, 21);
    EXPECT_EQ(disabled, 16);
    EXPECT_EQ(descendants, 28);
    EXPECT_EQ(presenters, 3);
    EXPECT_EQ(transitionRows, 4);
    EXPECT_EQ(ThemeKeys(buttons).size(), 35U);
    // Only the first row matches by type alone; its list is the base one.
    EXPECT_FALSE(buttons.Rows[0].Selector.HasClassStanding());
    const StyleValue baseList{StyleTransitionList{{{StyleProperty::Background, StyleTransitionKind::Brush, 120},
        {StyleProperty::BorderBrush, StyleTransitionKind::Brush, 120},
        {StyleProperty::Opacity, StyleTransitionKind::Number, 120}}}};
    // Expects the transition list as the last setter of the row and as a literal; std::get throws
    // if a theme key stands there.
    EXPECT_EQ(std::get<StyleValue>(buttons.Rows[0].Setters.back().Value), baseList);
}

TEST(StyleSheets, EverySetterValueFitsItsProperty) {
    for (const auto& sheet : StyleSheets::All()) {
        for (const auto& row : sheet.Rows) {
            for (const auto& setter : row.Setters) {
                // Theme keys are skipped because their values depend on the variant;
                // StyleThemeSourceTests.cpp checks those against the theme.
                if (const auto* literal = std::get_if<StyleValue>(&setter.Value)) {
                    EXPECT_TRUE(StyleValueFits(setter.Property, *literal))
                        << sheet.Name.toStdString() << " " << row.Selector.ToString().toStdString() << " "
                        << StylePropertyName(setter.Property);
                }
            }
        }
    }
}

TEST(StyleSelector, ParsesEveryFormTheSheetsUse) {
    struct Case {
        const char* Text;
        StyleSelector Expected;
    };
    // The expected parts are, in order, the element type, its classes, the state bits, the
    // template part and the descendant type. A part such as "Border#HighlightBackground" is kept
    // as one string.
    const Case cases[] = {
        {"TextBox", {"TextBox", {}, 0, {}, {}}},
        {"TextBlock.metricValue.profitUp", {"TextBlock", {"metricValue", "profitUp"}, 0, {}, {}}},
        {"Border.glass-panel:pointerover", {"Border", {"glass-panel"}, Bits(PC::PointerOver), {}, {}}},
        {"ComboBox.formSelect:focus-visible /template/ Border#HighlightBackground",
            {"ComboBox", {"formSelect"}, Bits(PC::FocusVisible), "Border#HighlightBackground", {}}},
        {"Button.btnPrimarySm:pressed /template/ ContentPresenter",
            {"Button", {"btnPrimarySm"}, Bits(PC::Pressed), "ContentPresenter", {}}},
        {"Button.btnSmDanger:pointerover TextBlock", {"Button", {"btnSmDanger"}, Bits(PC::PointerOver), {}, "TextBlock"}},
        {"Button:disabled", {"Button", {}, Bits(PC::Disabled), {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto parsed = StyleSelector::Parse(c.Text);
        EXPECT_EQ(parsed, c.Expected);
        // Writing the selector back must give the same characters, so class order and spacing in
        // these texts have to be the form ToString writes.
        EXPECT_EQ(parsed.ToString(), QLatin1String(c.Text));
    }
}

TEST(StyleSelector, RefusesWhatItDoesNotUnderstand) {
    // Each text breaks one rule: a type must come first, states must be known names
    // ("pointerover", not "hover"), a dot needs a class after it, "/template/" needs a part, child
    // combinators are not supported, and a descendant is a bare type without classes.
    for (const char* text : {"", ".orphan", "Button:hover", "Button.", "Button > TextBlock", "Button /template/ ",
             "Button TextBlock.extra"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StyleSelector::Parse(text), Norv::Base::ArgumentException);
    }
}

} // namespace
