// The History tab's orders table in a 1280x820 window over the sample log, the first order
// open: the P/L and status columns stay in view without scrolling sideways.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs
import "window"

WindowPage {
    id: page
    width: 1280
    height: 820
    tab: 2

    readonly property var history: TabModels.history(page, false)
    Component.onCompleted: {
        history.SelectOrdersTabCommand.Execute(undefined)
        history.ToggleOrderCommand.Execute(history.Orders.data(history.Orders.index(0, 0), 256))
    }

    ExecutionLogView {
        anchors.fill: parent
        viewModel: page.history
    }
}
