// The History tab with an empty log: the key figures at zero and the sets table's empty text.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs

Rectangle {
    id: page
    width: 1540
    height: 520
    color: Theme.NorvAppBgBrush

    ExecutionLogView {
        anchors.fill: parent
        anchors.margins: 8
        viewModel: TabModels.history(page, true)
    }
}
