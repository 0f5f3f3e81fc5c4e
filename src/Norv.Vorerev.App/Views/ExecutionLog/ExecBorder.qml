import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views

// A frame of the History page: its classes resolve against the page's own styles as well.
NorvBorder {
    style.scope: ExecutionLogStyles
}
