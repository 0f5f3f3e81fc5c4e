// The History tab over the sample log whose newest set, open, holds one leg open and one whose
// close the broker refused: the long status stays in its column and the leg rows line up.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs

Rectangle {
    id: page
    width: 1540
    height: 1100
    color: Theme.NorvAppBgBrush

    ExecutionLogView {
        anchors.fill: parent
        anchors.margins: 8
        viewModel: TabModels.historyCloseRefused(page)
    }
}
