// The History tab's orders table with one order open (lifecycle, order, account and routing,
// economics), and a rejected order below it.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs

Rectangle {
    id: page
    width: 1540
    height: 1000
    color: Theme.NorvAppBgBrush

    readonly property var history: TabModels.history(page, false)
    Component.onCompleted: {
        history.SelectOrdersTabCommand.Execute(undefined)
        history.ToggleOrderCommand.Execute(history.Orders.data(history.Orders.index(0, 0), 256))
    }

    ExecutionLogView {
        anchors.fill: parent
        anchors.margins: 8
        viewModel: page.history
    }
}
