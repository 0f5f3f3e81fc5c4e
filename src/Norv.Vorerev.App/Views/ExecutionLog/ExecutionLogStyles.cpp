/*
 * Builds the look of an execution log screen (tab bar, search field, range switch, sortable table,
 * detail cards) as a table of selectors, each with the property values it sets. Small helpers turn
 * plain numbers, enum values and theme key names into style values, and one function lists every
 * row with them. The first request for the sheet builds the whole table; later requests get the
 * same object, which the constructor hands to its StyleScope base. Colours are held as theme keys,
 * and the one literal colour is transparent.
 */
#include "Norv/Vorerev/App/Views/ExecutionLogStyles.h"

#include <initializer_list>

namespace Norv::Vorerev::App::Views {
namespace {

using P = StyleProperty;

StyleRow Row(const char* selector, std::initializer_list<StyleSetter> setters) {
    return StyleRow{StyleSelector::Parse(selector), std::vector<StyleSetter>(setters)};
}
// Takes a value that is fixed once the sheet is built, such as a size, a weight or the transparent
// colour.
StyleSetter Set(StyleProperty property, StyleValue value) { return StyleSetter{property, std::move(value)}; }
// Chosen when the second argument comes from Key: the setter stores the key's name, not a brush.
// Nothing here checks that the theme holds that name, so take care when typing a new one.
StyleSetter Set(StyleProperty property, ThemeKeyRef key) { return StyleSetter{property, std::move(key)}; }
// Latin-1 reads one byte as one character, so key names must stay plain ASCII.
ThemeKeyRef Key(const char* key) { return ThemeKeyRef{QString::fromLatin1(key)}; }
// The table writes most sizes as integer literals; the double parameter converts them first, so 12
// and 1.2 both reach StyleValue as a double.
StyleValue Num(double value) { return value; }
// The top byte is alpha, so 0x00FFFFFF is white at zero opacity. fromRgba is needed to keep that
// byte; fromRgb would ignore it and give opaque white.
StyleValue Transparent() { return QColor::fromRgba(0x00FFFFFFU); }
// The order is left, top, right, bottom: Thick(0, 0, 0, 2) draws only a bottom edge of 2, and
// Thick(14, 9, 14, 9) pads 14 at the sides and 9 above and below.
StyleValue Thick(double left, double top, double right, double bottom) { return Thickness{left, top, right, bottom}; }
StyleValue Thick(double all) { return Thickness{all, all, all, all}; }
// The same radius goes to all four corners. The tab count badge asks for 999 at a height of 18,
// far more than the 9 that already rounds its ends fully.
StyleValue Radius(double all) { return CornerRadius{all, all, all, all}; }
StyleValue Align(StyleAlignment value) { return value; }
StyleValue Hand() { return StyleCursor::Hand; }
// Wrapped in its own type so that a weight such as 600 stays distinct from a plain number made by
// Num.
StyleValue Weight(int weight) { return FontWeightValue{weight}; }
// The three families travel as one comma-separated string; Menlo comes with macOS and Consolas
// with Windows, and monospace is the generic name.
StyleValue Mono() { return FontFamilyList{QStringLiteral("Menlo,Consolas,monospace")}; }

// A state row holds only what differs from its base row: a hovered tab sets just Foreground, an
// active one Foreground and BorderBrush. A property removed from a base row is therefore lost in
// its states too. Base rows stand before their states and variants, as execKvV does before
// execKvVLeft, which turns its right alignment to the left; keep that order when adding rows.
std::vector<StyleRow> Rows() {
    // The plain tab already has a bottom border of 2 in transparent, so making it active only
    // recolours the line and the caption does not move. Rows with /template/ style a part inside
    // the control's template rather than the control itself. For execRow the visible separator and
    // the hover, pressed and expanded backgrounds are set there, while the button's own brushes
    // stay transparent.
    std::vector<StyleRow> rows = {
        // Tab bar.
        Row("Button.execTab",
            {Set(P::Background, Transparent()), Set(P::BorderBrush, Transparent()),
             Set(P::BorderThickness, Thick(0, 0, 0, 2)), Set(P::CornerRadius, Radius(0)),
             Set(P::Padding, Thick(16, 12, 16, 12)), Set(P::MinHeight, Num(0)), Set(P::FontWeight, Weight(600)),
             Set(P::FontSize, Num(12)), Set(P::Foreground, Key("NorvMutedBrush")), Set(P::Cursor, Hand())}),
        Row("Button.execTab:pointerover", {Set(P::Foreground, Key("NorvTextBrush"))}),
        Row("Button.execTab.active",
            {Set(P::Foreground, Key("NorvTextBrush")), Set(P::BorderBrush, Key("NorvTextBrush"))}),
        Row("Border.execTabCount",
            {Set(P::Background, Key("NorvAppBgBrush")), Set(P::BorderBrush, Key("NorvBorderBrush")),
             Set(P::BorderThickness, Thick(1)), Set(P::CornerRadius, Radius(999)), Set(P::Height, Num(18)),
             Set(P::Padding, Thick(7, 0, 7, 0)), Set(P::MinHeight, Num(0)),
             Set(P::VerticalAlignment, Align(StyleAlignment::Center))}),
        Row("Border.execTabCount TextBlock",
            {Set(P::FontFamily, Mono()), Set(P::FontSize, Num(10)), Set(P::FontWeight, Weight(600)),
             Set(P::Foreground, Key("NorvMutedBrush")), Set(P::LineHeight, Num(10)),
             Set(P::HorizontalAlignment, Align(StyleAlignment::Center)),
             Set(P::VerticalAlignment, Align(StyleAlignment::Center)),
             Set(P::TextAlignment, Align(StyleAlignment::Center))}),
        Row("Border.execTabCount.active TextBlock", {Set(P::Foreground, Key("NorvTextBrush"))}),
        // Search field: its own Border is its only frame in every state.
        Row("TextBox.execSearch /template/ Border#PART_BorderElement",
            {Set(P::BorderThickness, Thick(0)), Set(P::Background, Transparent())}),
        Row("TextBox.execSearch:focus /template/ Border#PART_BorderElement",
            {Set(P::BorderThickness, Thick(0)), Set(P::Background, Transparent())}),
        Row("TextBox.execSearch:pointerover /template/ Border#PART_BorderElement",
            {Set(P::BorderThickness, Thick(0)), Set(P::Background, Transparent())}),
        Row("ComboBox.execSelect",
            {Set(P::Background, Key("NorvControlBgBrush")), Set(P::BorderBrush, Key("NorvBorderBrush")),
             Set(P::BorderThickness, Thick(1)), Set(P::CornerRadius, Radius(6)), Set(P::Padding, Thick(10, 0, 8, 0)),
             Set(P::FontSize, Num(12)), Set(P::FontWeight, Weight(500)), Set(P::MinHeight, Num(30)),
             Set(P::VerticalContentAlignment, Align(StyleAlignment::Center))}),
        // Range switch and refresh.
        Row("Button.execSegBtn",
            {Set(P::Background, Transparent()), Set(P::BorderBrush, Transparent()), Set(P::BorderThickness, Thick(0)),
             Set(P::CornerRadius, Radius(4)), Set(P::Padding, Thick(10, 4, 10, 4)), Set(P::MinHeight, Num(0)),
             Set(P::MinWidth, Num(38)), Set(P::FontWeight, Weight(600)), Set(P::FontSize, Num(11)),
             Set(P::Foreground, Key("NorvMutedBrush")),
             Set(P::HorizontalContentAlignment, Align(StyleAlignment::Center)),
             Set(P::VerticalContentAlignment, Align(StyleAlignment::Center)), Set(P::Cursor, Hand())}),
        Row("Button.execSegBtn:pointerover", {Set(P::Foreground, Key("NorvTextBrush"))}),
        Row("Button.execSegBtn.active",
            {Set(P::Background, Key("NorvAppBgBrush")), Set(P::Foreground, Key("NorvTextBrush"))}),
        Row("Button.execIconBtn",
            {Set(P::Background, Transparent()), Set(P::BorderBrush, Key("NorvBorderBrush")),
             Set(P::BorderThickness, Thick(1)), Set(P::CornerRadius, Radius(6)), Set(P::Width, Num(32)),
             Set(P::Height, Num(30)), Set(P::Padding, Thick(0)), Set(P::MinHeight, Num(0)),
             Set(P::HorizontalContentAlignment, Align(StyleAlignment::Center)),
             Set(P::VerticalContentAlignment, Align(StyleAlignment::Center)),
             Set(P::Foreground, Key("NorvMutedBrush")), Set(P::Cursor, Hand())}),
        Row("Button.execIconBtn:pointerover",
            {Set(P::Background, Key("NorvControlBgBrush")), Set(P::Foreground, Key("NorvTextBrush"))}),
        // Table headers.
        Row("TextBlock.execTh",
            {Set(P::FontSize, Num(10)), Set(P::FontWeight, Weight(600)), Set(P::LetterSpacing, Num(1)),
             Set(P::Foreground, Key("NorvMutedBrush")), Set(P::VerticalAlignment, Align(StyleAlignment::Center))}),
        Row("TextBlock.execThR",
            {Set(P::HorizontalAlignment, Align(StyleAlignment::Right)),
             Set(P::TextAlignment, Align(StyleAlignment::Right))}),
        Row("Button.execSortTh",
            {Set(P::Background, Transparent()), Set(P::BorderThickness, Thick(0)), Set(P::Padding, Thick(0)),
             Set(P::MinHeight, Num(0)), Set(P::HorizontalContentAlignment, Align(StyleAlignment::Stretch)),
             Set(P::VerticalContentAlignment, Align(StyleAlignment::Center)), Set(P::Cursor, Hand())}),
        Row("Button.execSortTh /template/ ContentPresenter",
            {Set(P::Background, Transparent()), Set(P::Padding, Thick(0))}),
        Row("Button.execSortTh:pointerover /template/ ContentPresenter", {Set(P::Background, Transparent())}),
        // Caption and indicator light up on hover (both texts of a sort button are header texts).
        Row("Button.execSortTh:pointerover TextBlock", {Set(P::Foreground, Key("NorvTextBrush"))}),
        Row("Button.execSortThR", {Set(P::HorizontalAlignment, Align(StyleAlignment::Stretch))}),
        // Rows.
        Row("Button.execRow",
            {Set(P::Background, Transparent()), Set(P::BorderBrush, Transparent()),
             Set(P::BorderThickness, Thick(0, 0, 0, 1)), Set(P::CornerRadius, Radius(0)),
             Set(P::Padding, Thick(14, 9, 14, 9)), Set(P::MinHeight, Num(0)),
             Set(P::HorizontalContentAlignment, Align(StyleAlignment::Stretch)), Set(P::Cursor, Hand())}),
        Row("Button.execRow /template/ ContentPresenter",
            {Set(P::BorderBrush, Key("NorvBorderBrush")), Set(P::BorderThickness, Thick(0, 0, 0, 1))}),
        Row("Button.execRow:pointerover /template/ ContentPresenter", {Set(P::Background, Key("NorvControlBgBrush"))}),
        Row("Button.execRow:pressed /template/ ContentPresenter", {Set(P::Background, Key("NorvControlBgBrush"))}),
        Row("Button.execRow.expanded /template/ ContentPresenter", {Set(P::Background, Key("NorvControlBgBrush"))}),
        // The quarter turn of an open chevron has no style property; the row template turns it
        // while the class is set.
        Row("TextBlock.chevOpen", {}),
        Row("TextBlock.pnlPos", {Set(P::Foreground, Key("NorvAccentBrush"))}),
        Row("TextBlock.pnlNeg", {Set(P::Foreground, Key("NorvDangerBrush"))}),
        // Detail cards.
        Row("TextBlock.execDetailH",
            {Set(P::FontSize, Num(10)), Set(P::FontWeight, Weight(700)), Set(P::LetterSpacing, Num(1.2)),
             Set(P::Foreground, Key("NorvMutedBrush"))}),
        Row("TextBlock.execKvK", {Set(P::FontSize, Num(11)), Set(P::Foreground, Key("NorvMutedBrush"))}),
        Row("TextBlock.execKvV",
            {Set(P::FontFamily, Mono()), Set(P::FontSize, Num(11)), Set(P::FontWeight, Weight(500)),
             Set(P::Foreground, Key("NorvTextBrush")), Set(P::HorizontalAlignment, Align(StyleAlignment::Right)),
             Set(P::TextAlignment, Align(StyleAlignment::Right))}),
        Row("TextBlock.execKvVLeft",
            {Set(P::HorizontalAlignment, Align(StyleAlignment::Left)),
             Set(P::TextAlignment, Align(StyleAlignment::Left))}),
    };
    return rows;
}

} // namespace

// Sheet is static, so it can be called here before the object itself is constructed.
ExecutionLogStyles::ExecutionLogStyles(QObject* parent) : StyleScope({Sheet()}, parent) {}

// The returned reference stays valid until static objects are destroyed at program exit, and all
// callers share the one sheet.
const StyleSheet& ExecutionLogStyles::Sheet() {
    // Initialisation of a local static runs once even if several threads arrive together. If
    // building the rows throws, the sheet counts as not built and the next call tries again.
    static const StyleSheet sheet{QStringLiteral("ExecutionLog"), Rows()};
    return sheet;
}

} // namespace Norv::Vorerev::App::Views
