// The list of orders open at a bound account's broker that the ledger does not hold, as it sits
// under the shell's header: two orders on two accounts, at the narrowest window width. The real
// view model, over a list filled as the sweeps fill it. Below it, the same list on an instance's
// screen, narrowed to that instance's accounts (one of the two) under its own title.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Shell

Rectangle {
    id: page
    width: 960
    height: 230
    color: Theme.NorvAppBgBrush

    readonly property QtObject shell: ShellModels.shellWithUnrecordedOrders()
    readonly property bool settled: panel.visible && onInstance.visible

    // The instance's accounts as its view model lists them.
    readonly property var instance: ({ Accounts: [{ AccountId: "acc-gold-A" }, { AccountId: "acc-silver-B" }] })

    Component.onCompleted: {
        ShellModels.clearUnrecorded()
        ShellModels.listUnrecorded("acc-gold-A", "880001", "Sell", "0.30")
        ShellModels.listUnrecorded("acc-gold-B", "990007", "Buy", "1.50")
        ShellModels.advanceLedgerClock(2)
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 8
        spacing: 16

        UnrecordedOrdersPanel {
            id: panel
            width: parent.width
            source: page.shell ? page.shell.UnrecordedOrders : null
        }
        Rectangle { width: parent.width; height: 1; color: Theme.NorvBorderBrush }
        UnrecordedOrdersPanel {
            id: onInstance
            objectName: "InstanceUnrecordedOrders"
            width: parent.width
            source: page.shell ? page.shell.UnrecordedOrders : null
            instance: page.instance
        }
    }
}
