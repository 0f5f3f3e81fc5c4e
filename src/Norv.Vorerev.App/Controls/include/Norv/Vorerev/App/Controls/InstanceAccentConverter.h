#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The accent stripe of a running-instance card from the row's hedging, waiting and ended
// flags, in that order: blue while hedging, amber while waiting, else the second muted tone.
// Only a boolean true counts; a missing value, another type and any third value change
// nothing. The theme's three tones are passed in (QML passes Theme's, so the binding follows
// a theme switch); a tone the theme lacks or that is no colour gives transparent.
class InstanceAccentConverter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    struct Tones {
        QVariant Blue;
        QVariant Amber;
        QVariant Muted2;
    };

    static QColor Convert(const QVariantList& values, const Tones& tones);

    Q_INVOKABLE QColor convert(const QVariantList& values, const QVariant& blue, const QVariant& amber,
                               const QVariant& muted2) const {
        return Convert(values, {blue, amber, muted2});
    }
};

} // namespace Norv::Vorerev::App::Controls
