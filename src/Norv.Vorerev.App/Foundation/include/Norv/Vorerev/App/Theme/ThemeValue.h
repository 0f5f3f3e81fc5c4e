/*
 * Holds one theme value as a kind tag beside a variant with the data. The constructor is private,
 * so values start in the named factories, each of which pairs a kind with the type that kind
 * stores. A reader checks the kind first and then calls the accessor for it. Accessors return by
 * value, so changing a result leaves the theme as it was.
 */
#pragma once

#include "Norv/Base/TimeSpan.h"

#include <QColor>
#include <QEasingCurve>
#include <QLinearGradient>

#include <variant>

namespace Norv::Vorerev::App {

// Listed in the same order as the alternatives of ThemeValue::Storage: SolidBrush is sixth here
// and QColor is sixth there.
enum class ThemeValueKind { Number, CornerRadius, Thickness, Duration, Easing, SolidBrush, GradientBrush };

// Four corner radii: top-left, top-right, bottom-right, bottom-left.
struct ThemeCornerRadius {
    double TopLeft = 0;
    double TopRight = 0;
    double BottomRight = 0;
    double BottomLeft = 0;

    // One radius for all four corners: Uniform(4) gives {4, 4, 4, 4}.
    static constexpr ThemeCornerRadius Uniform(double value) { return {value, value, value, value}; }
    bool operator==(const ThemeCornerRadius&) const = default;
};

// Four edge widths: left, top, right, bottom.
struct ThemeThickness {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    static constexpr ThemeThickness Uniform(double value) { return {value, value, value, value}; }
    bool operator==(const ThemeThickness&) const = default;
};

// One theme value. Brushes are a solid colour or a linear gradient whose points are relative
// to the painted element's bounds (QGradient::ObjectMode): 0,0 top-left, 1,1 bottom-right.
class ThemeValue {
public:
    static ThemeValue Number(double value) { return ThemeValue(ThemeValueKind::Number, value); }
    static ThemeValue CornerRadius(ThemeCornerRadius value) { return ThemeValue(ThemeValueKind::CornerRadius, value); }
    static ThemeValue Thickness(ThemeThickness value) { return ThemeValue(ThemeValueKind::Thickness, value); }
    static ThemeValue Duration(Norv::Base::TimeSpan value) { return ThemeValue(ThemeValueKind::Duration, value); }
    static ThemeValue Easing(QEasingCurve value) { return ThemeValue(ThemeValueKind::Easing, std::move(value)); }
    static ThemeValue Solid(QColor value) { return ThemeValue(ThemeValueKind::SolidBrush, value); }
    static ThemeValue Gradient(QLinearGradient value) { return ThemeValue(ThemeValueKind::GradientBrush, std::move(value)); }

    ThemeValueKind Kind() const noexcept { return m_kind; }
    // True for both brush kinds, so it does not tell which accessor fits; Kind() decides between
    // AsColor and AsGradient.
    bool IsBrush() const noexcept {
        return m_kind == ThemeValueKind::SolidBrush || m_kind == ThemeValueKind::GradientBrush;
    }

    // Each throws InvalidOperationException when the value is of another kind.
    double AsNumber() const;
    ThemeCornerRadius AsCornerRadius() const;
    ThemeThickness AsThickness() const;
    Norv::Base::TimeSpan AsDuration() const;
    QEasingCurve AsEasing() const;
    QColor AsColor() const;
    QLinearGradient AsGradient() const;

    bool operator==(const ThemeValue& other) const;

private:
    using Storage = std::variant<double, ThemeCornerRadius, ThemeThickness, Norv::Base::TimeSpan, QEasingCurve,
                                 QColor, QLinearGradient>;
    // Does not compare the kind with the alternative held, so each factory must pass a matching
    // pair.
    ThemeValue(ThemeValueKind kind, Storage value) : m_kind(kind), m_value(std::move(value)) {}

    // Storage holds no type twice, so T alone identifies an alternative.
    template<class T>
    const T& Get() const;

    ThemeValueKind m_kind;
    Storage m_value;
};

} // namespace Norv::Vorerev::App
