#pragma once

#include "Norv/Vorerev/App/AppEnums.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The style classes of the four status kinds. Apply makes a class list carry exactly the class
// of one kind among the four and leaves every other class alone; a kind outside Info to Danger
// removes all four. In QML the singleton StatusKindClasses answers with a new list.
class StatusKindClasses final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList all READ AllList CONSTANT)
public:
    using QObject::QObject;

    // "norvInfo", "norvSuccess", "norvWarning", "norvDanger", in that order.
    static const QStringList& All();
    // The empty string for Neutral and for any value outside Info to Danger.
    static QString ClassFor(StatusKind kind);
    static void Apply(QStringList& classes, StatusKind kind);

    Q_INVOKABLE QString classFor(int kind) const { return ClassFor(static_cast<StatusKind>(kind)); }
    Q_INVOKABLE QStringList apply(QStringList classes, int kind) const;

private:
    QStringList AllList() const { return All(); }
};

} // namespace Norv::Vorerev::App::Controls
