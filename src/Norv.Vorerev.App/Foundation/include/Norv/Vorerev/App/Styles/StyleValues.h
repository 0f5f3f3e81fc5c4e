#pragma once

#include <QColor>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

// The vocabulary of the style sheets: the properties a setter can set, the kinds of values it
// can hold, and the element states a selector can ask for.
namespace Norv::Vorerev::App {

enum class StyleProperty : std::uint8_t {
    Background, BorderBrush, Foreground, PlaceholderForeground, SelectionBrush,
    BorderThickness, Padding, CornerRadius,
    Width, Height, MinWidth, MinHeight, FontSize, LineHeight, LetterSpacing,
    FontWeight, FontFamily,
    HorizontalAlignment, VerticalAlignment, HorizontalContentAlignment, VerticalContentAlignment,
    TextAlignment, TextTrimming, TextWrapping,
    IsVisible, IsHitTestVisible, Opacity, BoxShadow, Cursor, Transitions,
};
inline constexpr std::size_t StylePropertyCount = static_cast<std::size_t>(StyleProperty::Transitions) + 1;

// The property's name as the sheets and the QML components spell it ("Background").
std::string_view StylePropertyName(StyleProperty property);
// The property of a name; false for an unknown name.
bool TryParseStyleProperty(std::string_view name, StyleProperty& property);

// States an element keeps by itself; a selector's pseudo-classes must all be present.
enum class PseudoClass : std::uint8_t {
    None = 0,
    PointerOver = 1 << 0,
    Pressed = 1 << 1,
    Disabled = 1 << 2,
    Focus = 1 << 3,
    FocusVisible = 1 << 4,
    Error = 1 << 5,
};
using PseudoClasses = std::uint8_t;
constexpr PseudoClasses operator|(PseudoClass a, PseudoClass b) {
    return static_cast<PseudoClasses>(static_cast<PseudoClasses>(a) | static_cast<PseudoClasses>(b));
}
constexpr PseudoClasses operator|(PseudoClasses a, PseudoClass b) {
    return static_cast<PseudoClasses>(a | static_cast<PseudoClasses>(b));
}
constexpr PseudoClasses Bits(PseudoClass p) { return static_cast<PseudoClasses>(p); }

// ":pointerover" and the rest, without the colon; false for a name outside the set.
bool TryParsePseudoClass(std::string_view name, PseudoClass& pseudoClass);

// Width per side, left, top, right, bottom.
struct Thickness {
    Q_GADGET
    Q_PROPERTY(double left MEMBER Left)
    Q_PROPERTY(double top MEMBER Top)
    Q_PROPERTY(double right MEMBER Right)
    Q_PROPERTY(double bottom MEMBER Bottom)
public:
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    bool operator==(const Thickness&) const = default;
};

// Radius per corner, top-left, top-right, bottom-right, bottom-left.
struct CornerRadius {
    Q_GADGET
    Q_PROPERTY(double topLeft MEMBER TopLeft)
    Q_PROPERTY(double topRight MEMBER TopRight)
    Q_PROPERTY(double bottomRight MEMBER BottomRight)
    Q_PROPERTY(double bottomLeft MEMBER BottomLeft)
    Q_PROPERTY(bool uniform READ IsUniform)
public:
    double TopLeft = 0;
    double TopRight = 0;
    double BottomRight = 0;
    double BottomLeft = 0;
    bool IsUniform() const { return TopLeft == TopRight && TopLeft == BottomRight && TopLeft == BottomLeft; }
    bool operator==(const CornerRadius&) const = default;
};

// Offset right and down, blur radius, spread and colour of a drop shadow.
struct BoxShadow {
    Q_GADGET
    Q_PROPERTY(double offsetX MEMBER OffsetX)
    Q_PROPERTY(double offsetY MEMBER OffsetY)
    Q_PROPERTY(double blur MEMBER Blur)
    Q_PROPERTY(double spread MEMBER Spread)
    Q_PROPERTY(QColor color MEMBER Color)
public:
    double OffsetX = 0;
    double OffsetY = 0;
    double Blur = 0;
    double Spread = 0;
    QColor Color;
    bool operator==(const BoxShadow&) const = default;
};

struct GradientStop {
    double Offset = 0;
    QColor Color;
    bool operator==(const GradientStop&) const = default;
};

// A linear gradient; points are relative to the painted bounds (0,0 top-left, 1,1 bottom-right).
struct LinearGradient {
    Q_GADGET
    Q_PROPERTY(QPointF start MEMBER Start)
    Q_PROPERTY(QPointF end MEMBER End)
    Q_PROPERTY(QVariantList stops READ StopList)
public:
    QPointF Start;
    QPointF End;
    std::vector<GradientStop> Stops;
    // [{position, color}, ...] for QML.
    QVariantList StopList() const;
    bool operator==(const LinearGradient&) const = default;
};

enum class StyleAlignment : std::uint8_t { Stretch, Left, Center, Right, Top, Bottom };
enum class StyleTextTrimming : std::uint8_t { None, CharacterEllipsis };
enum class StyleTextWrapping : std::uint8_t { NoWrap, Wrap };
enum class StyleCursor : std::uint8_t { Arrow, Hand };

struct FontWeightValue {
    int Weight = 400;
    bool operator==(const FontWeightValue&) const = default;
};

// Comma-separated family names as the sheet holds them; the first installed one is used.
struct FontFamilyList {
    QString Families;
    bool operator==(const FontFamilyList&) const = default;
};

enum class StyleTransitionKind : std::uint8_t { Brush, Number };

struct StyleTransition {
    StyleProperty Property = StyleProperty::Background;
    StyleTransitionKind Kind = StyleTransitionKind::Brush;
    int DurationMs = 0;
    bool operator==(const StyleTransition&) const = default;
};

// Properties animated on change, linear and without delay. The winning list replaces every other.
struct StyleTransitionList {
    std::vector<StyleTransition> Items;
    // The listed duration of the property; 0 when it is not animated.
    int DurationMs(StyleProperty property) const;
    bool operator==(const StyleTransitionList&) const = default;
};

// A resolved value: what a literal holds or what a theme key gives.
using StyleValue = std::variant<double, bool, QColor, LinearGradient, Thickness, CornerRadius, BoxShadow,
    StyleAlignment, StyleTextTrimming, StyleTextWrapping, StyleCursor, FontWeightValue, FontFamilyList,
    StyleTransitionList>;

// Whether a value of this kind can be the property's value; theme values of another kind give
// the property no value from their row.
bool StyleValueFits(StyleProperty property, const StyleValue& value);

} // namespace Norv::Vorerev::App

Q_DECLARE_METATYPE(Norv::Vorerev::App::Thickness)
Q_DECLARE_METATYPE(Norv::Vorerev::App::CornerRadius)
Q_DECLARE_METATYPE(Norv::Vorerev::App::BoxShadow)
Q_DECLARE_METATYPE(Norv::Vorerev::App::LinearGradient)
