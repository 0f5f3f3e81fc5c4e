// The list of orders open at a bound account's broker that the ledger does not hold, as it sits
// under the shell's header: two orders on two accounts, at the narrowest window width. The real
// view model, over a list filled as the sweeps fill it.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Shell

Rectangle {
    id: page
    width: 960
    height: 150
    color: Theme.NorvAppBgBrush

    readonly property QtObject shell: ShellModels.shellWithUnrecordedOrders()
    readonly property bool settled: panel.visible

    Component.onCompleted: {
        ShellModels.clearUnrecorded()
        ShellModels.listUnrecorded("acc-gold-A", "880001", "Sell", "0.30")
        ShellModels.listUnrecorded("acc-gold-B", "990007", "Buy", "1.50")
        ShellModels.advanceLedgerClock(2)
    }

    UnrecordedOrdersPanel {
        id: panel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 8
        source: page.shell ? page.shell.UnrecordedOrders : null
    }
}
