// The History tab when the ledger could not be read: nothing counted, the notice and Retry.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs

Rectangle {
    id: page
    width: 1540
    height: 520
    color: Theme.NorvAppBgBrush

    readonly property var model: TabModels.historyFailing(page, 1000)
    readonly property bool settled: model.LedgerReadFailed

    ExecutionLogView {
        anchors.fill: parent
        anchors.margins: 8
        viewModel: page.model
    }
}
