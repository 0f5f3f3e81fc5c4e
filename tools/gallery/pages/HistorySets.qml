// The History tab over the sample log: the sets table with the first set open (its timeline,
// legs, routing and economics).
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
        viewModel: TabModels.history(page, false)
    }
}
