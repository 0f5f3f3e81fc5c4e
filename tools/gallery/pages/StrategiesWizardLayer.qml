// The Strategy tab with the wizard layer open for the hedging entry.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Strategies

Rectangle {
    id: page
    width: 1480
    height: 920
    color: Theme.NorvAppBgBrush

    readonly property var tab: StrategyTab.create(page)
    Component.onCompleted: tab.model.OpenWizardCommand.Execute("hedging")

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
