// The signed-in screen with the shell's ledger banner over the Home tab: writes the ledger could
// not store yet (a full disk) and a damaged ledger, in one banner above the tabs.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Shell

Rectangle {
    id: page
    width: 1480
    height: 600
    color: Theme.NorvAppBgBrush

    readonly property var shell: ShellModels.shellWithLedgerBanner()
    readonly property bool settled: shell.LedgerHealth !== null && shell.LedgerHealth.IsShown
    Component.onCompleted: {
        ShellModels.setLedger(3, true, false)
        ShellModels.advanceLedgerClock(2)
    }

    ShellView {
        anchors.fill: parent
        viewModel: page.shell
    }
}
