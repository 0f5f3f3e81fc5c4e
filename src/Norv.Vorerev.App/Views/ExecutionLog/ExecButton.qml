import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views

// A button of the History page: its classes resolve against the page's own styles as well.
NorvButton {
    style.scope: ExecutionLogStyles
    presenterStyle.scope: ExecutionLogStyles
}
