/*
 * Checks how the style resolver picks a value for each property when rows from several sheets
 * match the same element. Small builders describe an element, its part and its ancestors, and a
 * table of cases pairs such a request with a theme variant and a list of expectations. The fixture
 * resolves each case and hands the result to one function that compares values, winning rows and
 * animation times. The later tests change the theme or build their own sheets, so a rule can be
 * seen apart from the stock rows. The last test covers the kept answers, which is why theme
 * changes are made before the first resolve.
 */
#include "StyleTestTheme.h"

#include "Norv/Vorerev/App/Styles/StyleResolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace Norv::Vorerev::App;
using Norv::Testing::StyleTestTheme;
using P = StyleProperty;
using PC = PseudoClass;
constexpr auto Light = ThemeVariant::Light;
constexpr auto Dark = ThemeVariant::Dark;

// These numbers are compared with the sheet number that the resolver reports for a winning row, so
// they must follow the order of the stock sheets. The enum is unscoped so that a value converts to
// the number inside a StyleOrigin without a cast.
enum Sheet { Surfaces = 0, Buttons = 1, Cards = 2, Inputs = 3, Typography = 4 };

// A single state is passed as Bits(PC::PointerOver), while two joined with | already form a mask
// and are passed as they are. The default 0 means an enabled element at rest, with no pointer,
// focus or error.
StyleElementState El(QString type, QStringList classes = {}, PseudoClasses states = 0) {
    return StyleElementState{std::move(type), std::move(classes), states};
}
// Without a part the request asks about the element itself. A part is written as a type with an
// optional name, such as "ContentPresenter" or "Border#PART_BorderElement", and then the classes
// and states still describe the control that owns the part.
StyleRequest Req(StyleElementState element, QString part = {}, std::vector<StyleElementState> ancestors = {}) {
    return StyleRequest{std::move(element), std::move(part), std::move(ancestors)};
}
// Gives the element exactly one ancestor and no part. States usually sit on the ancestor: for text
// in a hovered button the button carries PointerOver and the text has no state of its own.
StyleRequest Inside(StyleElementState element, StyleElementState ancestor) {
    return StyleRequest{std::move(element), {}, {std::move(ancestor)}};
}

// One expectation on a resolved style: a value (a theme key's value in the case's variant or a
// literal), no value at all, the row that gave it, or an animation time.
struct Check {
    // Selects which of the fields below Verify reads. Property is used for every kind and the rest
    // stay at their defaults, so a check made with the wrong kind would ignore the value it was
    // given.
    enum class Kind { Key, Literal, Absent, Origin, Duration } What;
    P Property;
    QString Key;
    // Optional like the result of ResolvedStyle::Value, so the two compare directly and a property
    // that resolved to nothing fails against a literal instead of being dereferenced.
    std::optional<StyleValue> Literal;
    StyleOrigin Origin;
    int DurationMs = 0;
};
// A string literal picks this overload over the StyleValue one, so text in a case is a theme key.
// Numbers are written as 32.0 because a bare 0 would convert to a null const char* and land here
// too. The braces fill Check by position and must follow its member order.
Check Is(P property, const char* key) { return {Check::Kind::Key, property, QString::fromLatin1(key), {}, {}, 0}; }
Check Is(P property, StyleValue value) { return {Check::Kind::Literal, property, {}, std::move(value), {}, 0}; }
Check Absent(P property) { return {Check::Kind::Absent, property, {}, {}, {}, 0}; }
// Pins the winner and not just its value. This matters where two rows could give the same value,
// but it also ties the case to the row's number in the stock sheet.
Check From(P property, Sheet sheet, int row) { return {Check::Kind::Origin, property, {}, {}, {sheet, row}, 0}; }
// A time of 0 is how a property without a transition reads. Use it to show that a fade is missing,
// as for the border of formInput, whose fill fades over 120 ms.
Check Lasts(P property, int ms) { return {Check::Kind::Duration, property, {}, {}, {}, ms}; }

// fromRgba keeps the alpha byte, whereas the QColor constructor that takes a QRgb ignores it and
// makes the colour opaque. Shadow colours such as 0x36000000 need that alpha.
StyleValue Color(QRgb argb) { return QColor::fromRgba(argb); }
StyleValue Uniform(double v) { return Thickness{v, v, v, v}; }
StyleValue Radius(double v) { return CornerRadius{v, v, v, v}; }

// Variant is used twice: it is passed to Resolve, and it selects the theme value that a key
// expectation is compared with. Name only shows up in failure output.
struct Case {
    std::string Name;
    StyleRequest Request;
    ThemeVariant Variant;
    std::vector<Check> Checks;
};

// Used for failure messages only. Doubles print with six decimals, so 32.0 reads "32.000000", and
// colours print with alpha first, as in "#00ffffff". Other kinds print as "a value", so a mismatch
// in a thickness or font list has to be looked up by case and property name.
std::string Describe(const std::optional<StyleValue>& value) {
    if (!value) {
        return "nothing";
    }
    // The explicit return type is required: std::visit needs one result type for all alternatives,
    // and the last branch would otherwise return a const char* while the others return
    // std::string.
    return std::visit([](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double>) {
            return std::to_string(v);
        } else if constexpr (std::is_same_v<T, QColor>) {
            return v.name(QColor::HexArgb).toStdString();
        } else {
            return "a value";
        }
    }, *value);
}

// Failures are reported from inside this shared function, so their line numbers don't tell which
// case failed. The trace set for each check supplies the case name and the property.
void Verify(const Case& c, const ResolvedStyle& style) {
    for (const auto& check : c.Checks) {
        const std::string property(StylePropertyName(check.Property));
        SCOPED_TRACE(c.Name + " / " + property);
        switch (check.What) {
        case Check::Kind::Key:
            // The key is looked up in the variant of the case, so the same key stands for
            // different expected values in a Light and a Dark case.
            EXPECT_EQ(style.Value(check.Property), StyleTestTheme::Expected(check.Key, c.Variant))
                << "expected " << check.Key.toStdString() << ", got " << Describe(style.Value(check.Property));
            break;
        case Check::Kind::Literal:
            EXPECT_EQ(style.Value(check.Property), check.Literal) << "got " << Describe(style.Value(check.Property));
            break;
        case Check::Kind::Absent:
            EXPECT_FALSE(style.Value(check.Property).has_value()) << "got " << Describe(style.Value(check.Property));
            break;
        case Check::Kind::Origin:
            // Must be an ASSERT, since the next two lines dereference the optional. On failure it
            // returns from Verify and skips the remaining checks of this case; Run still goes on
            // to the next case. ASSERT macros also require this function to return void.
            ASSERT_TRUE(style.Origin(check.Property).has_value());
            EXPECT_EQ(style.Origin(check.Property)->Sheet, check.Origin.Sheet);
            EXPECT_EQ(style.Origin(check.Property)->Row, check.Origin.Row);
            break;
        case Check::Kind::Duration:
            EXPECT_EQ(style.DurationMs(check.Property), check.DurationMs);
            break;
        }
    }
}

class StyleResolverTest : public ::testing::Test {
protected:
    // Declared before the resolver because members are initialised in this order and the resolver
    // is built from it. The concrete type is kept so that a test can change Undefined or
    // Overrides. GoogleTest builds a new fixture for each test, so such changes don't leak into
    // the next one.
    std::shared_ptr<StyleTestTheme> m_theme = std::make_shared<StyleTestTheme>();
    StyleResolver m_resolver{m_theme};

    // Changes to the theme belong before this call, because the resolver keeps its answers per
    // request and variant. One resolver serves all the cases of a test, so cases also run against
    // a cache filled by those before them.
    void Run(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            Verify(c, *m_resolver.Resolve(c.Request, c.Variant));
        }
    }
};

// Winners are chosen per property, not per row. With formInput the fill comes from row 13, while
// SelectionBrush still comes from type row 12. States combine in the same way: an error under the
// pointer takes the danger border from row 7 and keeps the hover fill.
TEST_F(StyleResolverTest, SurfacesCardsInputsAndTypographyResolveByPrecedence) {
    // Alpha 0 with white colour channels. QColor equality compares the channels as well as alpha,
    // so Qt::transparent, which is black with alpha 0, would not match.
    const auto transparent = Color(0x00FFFFFFU);
    // Control and part are separate requests. An error turns the border of the formInput frame to
    // danger, yet the same state asked of the text box itself still gives the normal border from
    // row 13. Absent means that no row spoke, which leaves the property to the control's template,
    // as with IsVisible on the focus frame of an unfocused formSelect.
    Run({
        {"a text box without classes takes the type row", Req(El("TextBox")), Light,
            {Is(P::Background, "NorvPanelAltBgBrush"), Is(P::CornerRadius, Radius(6)),
                Is(P::SelectionBrush, "NorvAccentBrush"), Absent(P::Height), From(P::Background, Inputs, 12)}},
        {"formInput replaces fill, border and height but keeps the selection fill of the type row",
            Req(El("TextBox", {"formInput"})), Light,
            {Is(P::Background, "NorvControlBgBrush"), From(P::Background, Inputs, 13),
                Is(P::BorderBrush, "NorvBorderBrush"), Is(P::Height, 32.0), Is(P::MinHeight, 32.0),
                Is(P::SelectionBrush, "NorvAccentBrush"), From(P::SelectionBrush, Inputs, 12),
                Is(P::FontFamily, FontFamilyList{"Menlo,Consolas,monospace"}), Is(P::FontSize, "NorvFontSizeBody"),
                Is(P::FontWeight, FontWeightValue{600}), Lasts(P::Background, 120), Lasts(P::BorderBrush, 0)}},
        {"formInput frame under the pointer", Req(El("TextBox", {"formInput"}, Bits(PC::PointerOver)), "Border#PART_BorderElement"),
            Light, {Is(P::Background, "NorvControlHoverBrush"), Is(P::BorderThickness, Uniform(1))}},
        {"formInput frame with focus takes the accent border", Req(El("TextBox", {"formInput"}, PC::PointerOver | PC::Focus),
            "Border#PART_BorderElement"), Light,
            {Is(P::Background, "NorvControlBgBrush"), Is(P::BorderBrush, "NorvAccentBrush"), From(P::BorderBrush, Inputs, 16)}},
        {"formInput frame with an error: danger border over focus", Req(El("TextBox", {"formInput"}, PC::Focus | PC::Error),
            "Border#PART_BorderElement"), Light,
            {Is(P::BorderBrush, "NorvDangerBrush"), Is(P::Background, "NorvControlBgBrush")}},
        {"formInput placeholder is proportional at full opacity", Req(El("TextBox", {"formInput"}), "TextBlock#PART_Placeholder"),
            Light, {Is(P::FontFamily, FontFamilyList{"Inter,Segoe UI,Helvetica Neue,Arial,sans-serif"}),
                Is(P::FontWeight, FontWeightValue{500}), Is(P::Opacity, 1.0), Is(P::Foreground, "NorvMutedBrush")}},
        {"a part row never styles the control itself", Req(El("TextBox", {"formInput"}, Bits(PC::Error))), Light,
            {Is(P::BorderBrush, "NorvBorderBrush"), From(P::BorderBrush, Inputs, 13)}},
        {"formSelect with keyboard focus shows the focus frame", Req(El("ComboBox", {"formSelect"}, PC::Focus | PC::FocusVisible),
            "Border#HighlightBackground"), Light,
            {Is(P::IsVisible, true), Is(P::Background, transparent), Is(P::BorderBrush, "NorvAccentBrush")}},
        {"formSelect without focus leaves the focus frame to the template", Req(El("ComboBox", {"formSelect"}),
            "Border#HighlightBackground"), Light, {Absent(P::IsVisible), Absent(P::BorderBrush)}},
        {"formSelect frame with an error under the pointer", Req(El("ComboBox", {"formSelect"}, PC::PointerOver | PC::Error),
            "Border#Background"), Light,
            {Is(P::BorderBrush, "NorvDangerBrush"), From(P::BorderBrush, Inputs, 7), Is(P::Background, "NorvControlHoverBrush")}},
        {"formSelect placeholder", Req(El("ComboBox", {"formSelect"}), "TextBlock#PlaceholderTextBlock"), Light,
            {Is(P::Foreground, "NorvMutedBrush"), Is(P::FontWeight, FontWeightValue{500})}},
        {"compactSelect is 100 wide, centred, stock border thickness", Req(El("ComboBox", {"compactSelect"})), Light,
            {Is(P::Width, 100.0), Is(P::HorizontalContentAlignment, StyleAlignment::Center), Absent(P::BorderThickness),
                Lasts(P::Background, 120), Lasts(P::BorderBrush, 120)}},
        {"every progress bar", Req(El("ProgressBar")), Dark,
            {Is(P::Background, "NorvControlBgBrush"), Is(P::Foreground, "NorvAccentBrush")}},
        {"statusBadge warning", Req(El("Border", {"statusBadge", "warning"})), Light,
            {Is(P::Background, "NorvWarningSoftBrush"), Is(P::BorderBrush, "NorvWarningBrush"),
                Is(P::CornerRadius, "NorvRadiusPill"), Is(P::MinHeight, 24.0), Lasts(P::Background, 180),
                Lasts(P::BorderBrush, 180)}},
        {"statusBadge danger keeps the base fade", Req(El("Border", {"statusBadge", "danger"})), Light,
            {Is(P::Background, "NorvDangerSoftBrush"), Is(P::BorderBrush, "NorvDangerBrush"), Lasts(P::Background, 180)}},
        {"statusBadge without a modifier is muted", Req(El("Border", {"statusBadge"})), Light,
            {Is(P::Background, "NorvMutedSoftBrush"), Is(P::BorderBrush, "NorvStrongBorderBrush")}},
        {"historyStatusBadge without a modifier is blue", Req(El("Border", {"historyStatusBadge"})), Light,
            {Is(P::Background, "NorvBlueSoftBrush"), Is(P::BorderBrush, "NorvBlueBrush")}},
        {"quoteCard paused fades over 120 ms", Req(El("Border", {"quoteCard", "paused"})), Light,
            {Is(P::Background, "NorvWarningSoftBrush"), Lasts(P::Background, 120), Lasts(P::BorderBrush, 120)}},
        {"historyTableRow takes the panel fill only under the pointer", Req(El("Border", {"historyTableRow"})), Light,
            {Absent(P::Background), Is(P::BorderThickness, Thickness{0, 1, 0, 0})}},
        {"historyTableRow under the pointer", Req(El("Border", {"historyTableRow"}, Bits(PC::PointerOver))), Light,
            {Is(P::Background, "NorvPanelBgBrush")}},
        {"hedgeTableNumber profitDown", Req(El("TextBlock", {"hedgeTableNumber", "profitDown"})), Light,
            {Is(P::TextAlignment, StyleAlignment::Right), Is(P::FontFamily, FontFamilyList{"Menlo,Consolas,monospace"}),
                Is(P::FontSize, 13.0), Is(P::Foreground, "NorvDangerBrush"),
                Is(P::TextTrimming, StyleTextTrimming::CharacterEllipsis), Is(P::VerticalAlignment, StyleAlignment::Center)}},
        {"glass-panel in the light theme", Req(El("Border", {"glass-panel"})), Light,
            {Is(P::Background, "NorvGlassPanelBgBrush"), Is(P::CornerRadius, "NorvRadiusXL"), Lasts(P::Background, 180),
                Is(P::BoxShadow, BoxShadow{0, 12, 32, 0, QColor::fromRgba(0x36000000U)})}},
        {"glass-panel in the dark theme", Req(El("Border", {"glass-panel"})), Dark,
            {Is(P::Background, "NorvGlassPanelBgBrush"), Lasts(P::Background, 180)}},
        {"glass-panel under the pointer", Req(El("Border", {"glass-panel"}, Bits(PC::PointerOver))), Dark,
            {Is(P::Background, "NorvGlassPanelHoverBgBrush"), Is(P::BorderBrush, "NorvGlassBorderStrongBrush")}},
        {"glass-highlight lets input through", Req(El("Border", {"glass-highlight"})), Light,
            {Is(P::IsHitTestVisible, false), Is(P::Background, "NorvGlassHighlightBrush")}},
        {"surface has the literal radius 10", Req(El("Border", {"surface"})), Light,
            {Is(P::CornerRadius, Radius(10)), Is(P::BoxShadow, BoxShadow{0, 1, 2, 0, QColor::fromRgba(0x0A111512U)})}},
        {"historyTableHeaderRow has per-corner radii", Req(El("Border", {"historyTableHeaderRow"})), Light,
            {Is(P::CornerRadius, CornerRadius{6, 6, 0, 0}), Is(P::Padding, Thickness{10, 9, 10, 9})}},
        {"mono.large keeps the colour and font list of mono", Req(El("TextBlock", {"mono", "large"})), Light,
            {Is(P::Foreground, "NorvTextBrush"), From(P::Foreground, Typography, 33),
                Is(P::FontFamily, FontFamilyList{"Menlo,Consolas,monospace"}), Is(P::FontSize, "NorvFontSizeHeadingLarge"),
                Is(P::LetterSpacing, "NorvLetterSpacingWide"), Is(P::FontWeight, FontWeightValue{600})}},
        {"tlLine13 pairs 13 with 19", Req(El("TextBlock", {"tlLine13"})), Light,
            {Is(P::FontSize, 13.0), Is(P::LineHeight, 19.0)}},
        {"lead wraps", Req(El("TextBlock", {"lead"})), Light,
            {Is(P::TextWrapping, StyleTextWrapping::Wrap), Is(P::LineHeight, 22.0)}},
        {"classes of another element type do not apply", Req(El("TextBlock", {"surface"})), Light,
            {Absent(P::Background), Absent(P::CornerRadius)}},
    });
}

// A class and a pseudo-class on a type have equal standing, so row order decides. A hovered
// primary button matches row 2 for any hovered button and its own later row 6, and row 6 wins. A
// disabled primary takes its colours from row 5 but its opacity from the earlier row 4, since that
// property is not replaced.
TEST_F(StyleResolverTest, ButtonStatesResolveByPrecedence) {
    const auto transparent = Color(0x00FFFFFFU);
    // A hovered btnPrimarySm keeps its own fill from row 71 and shows the hover fill on its
    // ContentPresenter, so both requests are needed to cover the look. Text and icons inside a
    // button get their colour from descendant rows such as 75 and 83. A class row on the text
    // itself in a later sheet beats those, as metricValue shows.
    Run({
        {"a button without a class", Req(El("Button")), Light,
            {Is(P::MinHeight, 38.0), Is(P::Padding, Thickness{14, 8, 14, 8}), Is(P::CornerRadius, Radius(6)),
                Is(P::BorderThickness, Uniform(1)), Is(P::Background, "NorvControlBgBrush"),
                Is(P::Foreground, "NorvTextBrush"), Lasts(P::Background, 120), Lasts(P::BorderBrush, 120),
                Lasts(P::Opacity, 120), Lasts(P::Foreground, 0)}},
        {"plain under the pointer", Req(El("Button", {}, Bits(PC::PointerOver))), Light,
            {Is(P::Background, "NorvControlHoverBrush"), Is(P::BorderBrush, "NorvBorderBrush")}},
        {"plain pressed, pointer still over it", Req(El("Button", {}, PC::PointerOver | PC::Pressed)), Light,
            {Is(P::Background, "NorvControlPressedBrush"), Is(P::BorderBrush, "NorvAccentStrongBrush")}},
        {"plain disabled", Req(El("Button", {}, Bits(PC::Disabled))), Light,
            {Is(P::Opacity, 1.0), Is(P::Foreground, "NorvMutedBrush"), Is(P::Background, "NorvControlBgBrush")}},
        {"btnSm disabled looks disabled", Req(El("Button", {"btnSm"}, Bits(PC::Disabled))), Light,
            {Is(P::Background, "NorvControlBgBrush"), Is(P::BorderBrush, "NorvBorderBrush"),
                Is(P::Foreground, "NorvMutedBrush"), Is(P::Height, 32.0)}},
        {"btnSm disabled under the pointer stays disabled", Req(El("Button", {"btnSm"}, PC::Disabled | PC::PointerOver)),
            Light, {Is(P::Background, "NorvControlBgBrush"), Is(P::Foreground, "NorvMutedBrush")}},
        {"btnSm enabled keeps its own fill", Req(El("Button", {"btnSm"})), Light,
            {Is(P::Background, "NorvWorkspaceBgBrush"), Is(P::Foreground, "NorvTextBrush")}},
        {"plain under the pointer in the dark theme", Req(El("Button", {}, Bits(PC::PointerOver))), Dark,
            {Is(P::Background, "NorvControlHoverBrush")}},
        {"primary under the pointer: row 6 after row 2", Req(El("Button", {"primary"}, Bits(PC::PointerOver))), Light,
            {Is(P::Background, "NorvPrimaryHoverBrush"), From(P::Background, Buttons, 6),
                Is(P::Foreground, "NorvPrimaryFgBrush")}},
        {"primary disabled keeps its look: row 5 after row 4", Req(El("Button", {"primary"}, Bits(PC::Disabled))), Light,
            {Is(P::Background, "NorvPrimaryActionBrush"), Is(P::BorderBrush, "NorvAccentStrongBrush"),
                Is(P::Foreground, "NorvPrimaryFgBrush"), Is(P::Opacity, 1.0), From(P::Opacity, Buttons, 4)}},
        {"historyAction under the pointer: row 15 after row 9",
            Req(El("Button", {"actionButton", "historyAction"}, Bits(PC::PointerOver))), Light,
            {Is(P::Background, "NorvBlueSoftBrush"), Is(P::BorderBrush, "NorvBlueBrush"), Is(P::Foreground, "NorvBlueBrush"),
                From(P::Background, Buttons, 15), Is(P::Height, 36.0)}},
        {"btnPrimarySm under the pointer keeps its own fill", Req(El("Button", {"btnPrimarySm"}, Bits(PC::PointerOver))), Light,
            {Is(P::Background, "NorvPrimaryActionBrush"), From(P::Background, Buttons, 71)}},
        {"btnPrimarySm presenter under the pointer", Req(El("Button", {"btnPrimarySm"}, Bits(PC::PointerOver)), "ContentPresenter"),
            Light, {Is(P::Background, "NorvPrimaryHoverBrush"), Is(P::BorderBrush, "NorvAccentBrush")}},
        {"btnPrimarySm presenter pressed", Req(El("Button", {"btnPrimarySm"}, PC::PointerOver | PC::Pressed), "ContentPresenter"),
            Light, {Is(P::Background, "NorvPrimaryPressedBrush"), Is(P::BorderBrush, "NorvPrimaryPressedBrush")}},
        {"btnPrimarySm presenter at rest has nothing of its own", Req(El("Button", {"btnPrimarySm"}), "ContentPresenter"), Light,
            {Absent(P::Background), Absent(P::BorderBrush)}},
        {"text inside btnPrimarySm under the pointer",
            Inside(El("TextBlock"), El("Button", {"btnPrimarySm"}, Bits(PC::PointerOver))), Light,
            {Is(P::Foreground, "NorvPrimaryFgBrush"), From(P::Foreground, Buttons, 75)}},
        {"icon inside a disabled btnPrimarySm", Inside(El("MaterialIcon"), El("Button", {"btnPrimarySm"}, Bits(PC::Disabled))),
            Light, {Is(P::Foreground, "NorvMutedBrush"), From(P::Foreground, Buttons, 83)}},
        {"text inside a plain button has no row", Inside(El("TextBlock"), El("Button", {}, Bits(PC::PointerOver))), Light,
            {Absent(P::Foreground)}},
        {"segPillButton on under the pointer: row 86 after row 85",
            Req(El("Button", {"segPillButton", "on"}, Bits(PC::PointerOver))), Light,
            {Is(P::Background, "NorvPrimaryActionBrush"), Is(P::Foreground, "NorvPrimaryFgBrush"),
                Is(P::FontSize, "NorvFontSizeMicro")}},
        {"text inside btnSmDanger under the pointer",
            Inside(El("TextBlock"), El("Button", {"btnSmDanger"}, Bits(PC::PointerOver))), Light,
            {Is(P::Foreground, "NorvDangerSoftBrush"), From(P::Foreground, Buttons, 94)}},
        {"a text's own class row in a later sheet wins over a descendant row",
            Inside(El("TextBlock", {"metricValue"}), El("Button", {"btnSmDanger"}, Bits(PC::PointerOver))), Light,
            {Is(P::Foreground, "NorvTextBrush"), From(P::Foreground, Typography, 12)}},
        {"glassGhost replaces the base transition list", Req(El("Button", {"glassGhost"})), Light,
            {Lasts(P::Background, 180), Lasts(P::BorderBrush, 180), Lasts(P::Foreground, 180), Lasts(P::Opacity, 0),
                Is(P::MinHeight, "NorvControlHeightL"), Is(P::CornerRadius, "NorvRadiusL")}},
        {"icon keeps the base radius", Req(El("Button", {"icon"})), Light,
            {Is(P::CornerRadius, Radius(6)), From(P::CornerRadius, Buttons, 1), Is(P::Background, transparent),
                Is(P::Width, 36.0)}},
        {"headerIcon is a circle", Req(El("Button", {"headerIcon"})), Light, {Is(P::CornerRadius, Radius(999))}},
        {"menuItem pressed: row 50 after accountButton's row 48",
            Req(El("Button", {"menuItem", "accountButton"}, Bits(PC::Pressed))), Light,
            {Is(P::Background, "NorvControlPressedBrush"), Is(P::CornerRadius, Radius(20)), From(P::CornerRadius, Buttons, 48),
                Is(P::BorderBrush, transparent)}},
        {"loginCtrl shows the hand cursor", Req(El("Button", {"loginCtrl", "loginCtrlIcon"})), Light,
            {Is(P::Cursor, StyleCursor::Hand), Is(P::Width, 34.0), Is(P::Padding, Uniform(0)),
                Is(P::HorizontalContentAlignment, StyleAlignment::Center)}},
        {"loginCtrl presenter under the pointer", Req(El("Button", {"loginCtrl"}, Bits(PC::PointerOver)), "ContentPresenter"),
            Light, {Is(P::Background, "NorvPanelBgBrush")}},
        {"accountMenu flyout frame", Req(El("FlyoutPresenter", {"accountMenu"})), Light,
            {Is(P::Background, transparent), Is(P::Padding, Uniform(0)), Is(P::CornerRadius, Radius(0))}},
        {"buildPill border", Req(El("Border", {"buildPill"})), Light,
            {Is(P::CornerRadius, Radius(11)), Is(P::Height, 22.0), Is(P::Padding, Thickness{10, 0, 10, 0})}},
        {"nav active", Req(El("Button", {"nav", "active"})), Light,
            {Is(P::Background, "NorvAccentSoftBrush"), Is(P::Foreground, "NorvTextBrush")}},
    });
}

// An undefined key drops only the setter that uses it, not the whole row: the presenter below
// loses its fill but keeps the accent border of the same state.
TEST_F(StyleResolverTest, AnUndefinedKeyLeavesThePropertyToTheNextRow) {
    // Set before Run so that no answer from the full theme is kept. The presenter case ends with
    // no fill because a part does not fall back to the fill of its button, which row 71 would
    // supply.
    m_theme->Undefined = {QStringLiteral("NorvPrimaryHoverBrush"), QStringLiteral("NorvRadiusL")};
    Run({
        // Row 6 gives nothing; row 5 (later than row 2, both class rows) applies.
        {"primary under the pointer", Req(El("Button", {"primary"}, Bits(PC::PointerOver))), Light,
            {Is(P::Background, "NorvPrimaryActionBrush"), From(P::Background, Buttons, 5)}},
        // No class row sets a radius for glassGhost but row 57; the type row's 6 applies.
        {"glassGhost radius", Req(El("Button", {"glassGhost"})), Light,
            {Is(P::CornerRadius, Radius(6)), From(P::CornerRadius, Buttons, 1)}},
        // A key defined by nothing at all leaves the property unset.
        {"btnPrimarySm presenter", Req(El("Button", {"btnPrimarySm"}, Bits(PC::PointerOver)), "ContentPresenter"), Light,
            {Absent(P::Background), Is(P::BorderBrush, "NorvAccentBrush")}},
    });
}

TEST_F(StyleResolverTest, AThemeValueOfTheWrongKindGivesNoValue) {
    // A number is a valid theme value, but not for a fill. The hover row therefore counts as
    // giving nothing, exactly as with an undefined key, and row 1 supplies the background although
    // the pointer is over the button.
    m_theme->Overrides.insert(QStringLiteral("NorvControlHoverBrush"), StyleValue{12.0});
    Run({{"plain under the pointer falls back to the type row", Req(El("Button", {}, Bits(PC::PointerOver))), Light,
        {Is(P::Background, "NorvControlBgBrush"), From(P::Background, Buttons, 1)}}});
}

// Being later helps only between rows of equal standing. A selector that names an ancestor
// outranks one that names just a type, whatever sheet the latter is in.
TEST(StyleResolverPrecedence, ATypeOnlyRowOfALaterSheetLosesToADescendantRow) {
    // auto makes a copy, so adding a sheet here does not alter the stock list that other tests
    // use.
    auto sheets = StyleSheets::All();
    // Pushed last, so it has the highest sheet position. Foreground is contested by the descendant
    // row for btnSmDanger; FontSize is not, which shows whether the row matched at all.
    sheets.push_back(StyleSheet{QStringLiteral("Late"),
        {StyleRow{StyleSelector::Parse("TextBlock"), {StyleSetter{P::Foreground, StyleValue{QColor(Qt::red)}},
                                                       StyleSetter{P::FontSize, StyleValue{11.0}}}}}});
    StyleResolver resolver(std::make_shared<StyleTestTheme>(), sheets);

    const auto inside = resolver.Resolve(
        Inside(El("TextBlock"), El("Button", {"btnSmDanger"}, Bits(PC::PointerOver))), Light);
    EXPECT_EQ(inside->Value(P::Foreground), StyleTestTheme::Expected("NorvDangerSoftBrush", Light));
    // The late row did match and supplies the size, so it lost the foreground above on precedence
    // and not because its selector failed.
    EXPECT_EQ(inside->Value(P::FontSize), StyleValue{11.0});

    // Without the button around it the descendant row no longer matches, and the same type row now
    // gives the foreground.
    const auto alone = resolver.Resolve(Req(El("TextBlock")), Light);
    EXPECT_EQ(alone->Value(P::Foreground), StyleValue{QColor(Qt::red)});
}

// Four small rows replace the stock sheets, so each result can be traced by hand. The three
// Background rows carry one class or one pseudo-class each and are therefore of equal standing.
TEST(StyleResolverPrecedence, AtEqualStandingTheLaterSheetAndTheLaterRowWin) {
    const auto red = StyleValue{QColor(Qt::red)};
    const auto blue = StyleValue{QColor(Qt::blue)};
    const auto green = StyleValue{QColor(Qt::green)};
    std::vector<StyleSheet> sheets{
        {QStringLiteral("First"), {StyleRow{StyleSelector::Parse("Border.a"), {StyleSetter{P::Background, red}}},
                                      StyleRow{StyleSelector::Parse("Border:pointerover"), {StyleSetter{P::Background, green}}}}},
        {QStringLiteral("Second"), {StyleRow{StyleSelector::Parse("Border.b"), {StyleSetter{P::Background, blue}}},
                                       StyleRow{StyleSelector::Parse("Border"), {StyleSetter{P::Opacity, StyleValue{0.5}}}}}},
    };
    StyleResolver resolver(std::make_shared<StyleTestTheme>(), sheets);

    // Both class rows match; blue is in the second sheet and beats red in the first.
    EXPECT_EQ(resolver.Resolve(Req(El("Border", {"a", "b"})), Light)->Value(P::Background), blue);
    // Red and green are in the same sheet, so the later row, green, wins.
    EXPECT_EQ(resolver.Resolve(Req(El("Border", {"a"}, Bits(PC::PointerOver))), Light)->Value(P::Background), green);
    // The sheet is compared before the row: green is the second row of the first sheet and blue
    // the first row of the second, and blue still wins.
    EXPECT_EQ(resolver.Resolve(Req(El("Border", {"b"}, Bits(PC::PointerOver))), Light)->Value(P::Background), blue);
    // The type-only row has low standing, but nothing else sets Opacity, so it applies.
    EXPECT_EQ(resolver.Resolve(Req(El("Border", {"a"})), Light)->Value(P::Opacity), StyleValue{0.5});
}

TEST(StyleResolverMemo, AnAnswerIsKeptPerRequestAndVariant) {
    auto theme = std::make_shared<StyleTestTheme>();
    StyleResolver resolver(theme);
    const auto request = Req(El("Button", {"primary"}, Bits(PC::PointerOver)));

    const auto first = resolver.Resolve(request, Light);
    // Compares the returned handles, not the styles, so equal values in a freshly built result
    // would not be enough.
    EXPECT_EQ(resolver.Resolve(request, Light), first);
    const auto dark = resolver.Resolve(request, Dark);
    EXPECT_NE(dark, first);
    EXPECT_EQ(dark->Value(P::Background), StyleTestTheme::Expected("NorvPrimaryHoverBrush", Dark));
    // This and the next two requests each differ from the first in one respect: no state, a part,
    // an ancestor. Each must get its own entry, or one element would be given the style of
    // another.
    EXPECT_NE(resolver.Resolve(Req(El("Button", {"primary"})), Light), first);
    EXPECT_NE(resolver.Resolve(Req(El("Button", {"primary"}, Bits(PC::PointerOver)), "ContentPresenter"), Light), first);
    EXPECT_NE(resolver.Resolve(Inside(El("Button", {"primary"}, Bits(PC::PointerOver)), El("Button")), Light), first);
    // Six different lookups would be one too many: the repeated Light request shares an entry. The
    // five are that request in Light and in Dark, plus the three variations above.
    EXPECT_EQ(resolver.CachedCount(), 5U);

    resolver.ClearCache();
    EXPECT_EQ(resolver.CachedCount(), 0U);
    // The first result is read after the cache was cleared, so a result must stay valid for its
    // holder beyond the life of its entry. Only the value is compared, as the style may have been
    // built anew.
    EXPECT_EQ(resolver.Resolve(request, Light)->Value(P::Background), first->Value(P::Background));
}

} // namespace
