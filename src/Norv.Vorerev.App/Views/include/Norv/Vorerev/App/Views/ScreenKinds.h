#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Views {

// Which view shows a screen model: "status", "signin", "shell", or "" for none.
class ScreenKinds : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString kindOf(QObject* model);
};

} // namespace Norv::Vorerev::App::Views
