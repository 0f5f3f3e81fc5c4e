#pragma once

#include "Norv/Vorerev/App/Glyphs/GlyphPaths.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App {

// The glyph table for QML (NorvIcon and the controls' Glyph): the path data of a glyph name,
// empty for an unknown name.
class Glyphs final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString pathOf(const QString& name) const { return GlyphPaths::PathOf(name); }
    Q_INVOKABLE bool has(const QString& name) const { return GlyphPaths::Contains(name); }
};

} // namespace Norv::Vorerev::App
