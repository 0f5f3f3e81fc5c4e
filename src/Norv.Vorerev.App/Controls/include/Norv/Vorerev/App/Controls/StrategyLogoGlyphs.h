#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The glyph a strategy logo draws for a strategy's icon key. Keys compare exactly and with
// case ("pulse" is no key); anything else, a missing key and a value that is not text
// included, draws the layers outline.
class StrategyLogoGlyphs final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static QString GlyphFor(const QVariant& iconKey);

    Q_INVOKABLE QString glyphFor(const QVariant& iconKey) const { return GlyphFor(iconKey); }
};

} // namespace Norv::Vorerev::App::Controls
