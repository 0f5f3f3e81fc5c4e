/*
 * Makes a style class list match a status kind: the kind's class is appended if absent, the other
 * status classes are removed, and foreign classes stay.
 */
#include "Norv/Vorerev/App/Controls/StatusKindClasses.h"

namespace Norv::Vorerev::App::Controls {

const QStringList& StatusKindClasses::All() {
    static const QStringList all{QStringLiteral("norvInfo"), QStringLiteral("norvSuccess"),
                                 QStringLiteral("norvWarning"), QStringLiteral("norvDanger")};
    return all;
}

QString StatusKindClasses::ClassFor(StatusKind kind) {
    const auto value = static_cast<qint32>(kind);
    // Kinds 1 to 4 map to positions 0 to 3, so 2 gives norvSuccess. Others give an empty name, for
    // which Apply removes all four.
    return value >= 1 && value <= 4 ? All().at(value - 1) : QString();
}

void StatusKindClasses::Apply(QStringList& classes, StatusKind kind) {
    const QString target = ClassFor(kind);
    for (const QString& name : All()) {
        if (name == target) {
            if (!classes.contains(name)) {
                classes.append(name);
            }
        } else {
            classes.removeAll(name);
        }
    }
}

QStringList StatusKindClasses::apply(QStringList classes, int kind) const {
    Apply(classes, static_cast<StatusKind>(kind));
    return classes;
}

} // namespace Norv::Vorerev::App::Controls
