/*
 * Formats dialog requests as one-line text that names each field, for reading rather than parsing,
 * since values are not escaped.
 */
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"

namespace Norv::Vorerev::App::ViewModels::Dialogs {

QString ModalAlertRequest::ToString() const {
    // One arg call fills all places together, so a "%1" inside Title stays as it is.
    return QStringLiteral("ModalAlertRequest { Title = %1, Body = %2, PrimaryLabel = %3, SecondaryLabel = %4, Kind = %5 }")
        .arg(Title, Body, PrimaryLabel, SecondaryLabel.value_or(QString()),
             QString::fromStdString(Core::EnumToString(Kind)));
}

QString SessionEndedRequest::ToString() const {
    return QStringLiteral("SessionEndedRequest { Title = %1, Body = %2, ContinueLabel = %3 }")
        .arg(Title, Body, ContinueLabel);
}

} // namespace Norv::Vorerev::App::ViewModels::Dialogs
