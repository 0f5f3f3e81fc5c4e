#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The font family lists the controls name, resolved once to the first family installed here:
// "monospace" and "sans-serif" stand for the system's fixed and general fonts.
class ControlFonts final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString monoFamily READ MonoFamily CONSTANT)
    Q_PROPERTY(QString uiFamily READ UiFamily CONSTANT)
public:
    using QObject::QObject;

    static QString Resolve(const QString& familyList);
    // "Menlo,Consolas,monospace": figures, account numbers, addresses and badge captions.
    static QString MonoFamily();
    // "Inter,Segoe UI,Helvetica Neue,Arial,sans-serif".
    static QString UiFamily();
};

} // namespace Norv::Vorerev::App::Controls
