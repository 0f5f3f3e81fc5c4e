/*
 * Writes a toast's fields out as one readable text.
 */
#include "Norv/Vorerev/App/Services/ToastMessage.h"

#include "Norv/Vorerev/Core/EnumNames.h"

namespace Norv::Vorerev::App::Services {

QString ToastMessage::ToString() const {
    // All the texts go in with one arg call, so a "%1" inside a title or body stays as it is. A
    // missing title prints as nothing.
    return QStringLiteral("ToastMessage { Severity = %1, Title = %2, Body = %3, Duration = %4 }")
        .arg(QString::fromStdString(Core::EnumToString(Severity)), Title.value_or(QString()), Body,
             QString::fromStdString(Duration.ToString()));
}

} // namespace Norv::Vorerev::App::Services
