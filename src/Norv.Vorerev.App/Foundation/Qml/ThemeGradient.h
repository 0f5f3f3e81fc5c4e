#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPointF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App {

// One stop of a theme gradient: its offset along the gradient and its colour.
class ThemeGradientStop {
    Q_GADGET
    QML_VALUE_TYPE(themeGradientStop)
    QML_UNCREATABLE("Theme gradient stops come from the theme.")
    Q_PROPERTY(qreal Offset MEMBER Offset CONSTANT)
    Q_PROPERTY(QColor Color MEMBER Color CONSTANT)
public:
    qreal Offset = 0;
    QColor Color;

    bool operator==(const ThemeGradientStop&) const = default;
};

// A linear theme gradient for QML. Start and End are relative to the painted element's
// bounds (0, 0 top-left, 1, 1 bottom-right); Stops holds ThemeGradientStop values in order.
class ThemeGradient {
    Q_GADGET
    QML_VALUE_TYPE(themeGradient)
    QML_UNCREATABLE("Theme gradients come from the theme.")
    Q_PROPERTY(QPointF Start MEMBER Start CONSTANT)
    Q_PROPERTY(QPointF End MEMBER End CONSTANT)
    Q_PROPERTY(QVariantList Stops READ Stops CONSTANT)
public:
    ThemeGradient() = default;
    explicit ThemeGradient(const QLinearGradient& gradient);

    QPointF Start;
    QPointF End;
    QList<ThemeGradientStop> StopList;

    QVariantList Stops() const;
    bool operator==(const ThemeGradient&) const = default;
};

} // namespace Norv::Vorerev::App
