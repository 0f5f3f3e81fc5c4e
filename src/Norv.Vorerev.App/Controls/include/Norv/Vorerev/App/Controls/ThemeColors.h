#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// A theme colour by key with a fixed fallback: the theme's value is used only when it is a
// colour; a missing key, a number, a gradient or a text gives the fallback. QML looks keys up
// through the ThemeKeys singleton, which reads Theme[key] (so bindings follow a theme switch)
// and hands the value to ColorOr here.
class ThemeColors final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static QColor ColorOr(const QVariant& value, const QColor& fallback);
    // The property named `key` of a theme object; a null theme gives the fallback.
    static QColor ColorOr(const QObject* theme, const QString& key, const QColor& fallback);

    Q_INVOKABLE QColor colorOrValue(const QVariant& value, const QColor& fallback) const {
        return ColorOr(value, fallback);
    }
};

} // namespace Norv::Vorerev::App::Controls
