// The Strategy tab in a 960x640 window with one hedging instance open (its header, summaries,
// positions and its twelve past sets, read from the ledger).
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Strategies
import "window"

WindowPage {
    id: page
    width: 960
    height: 640
    tab: 1

    readonly property var strategies: StrategyTab.create(page)
    // The sets arrive from a worker.
    readonly property bool settled: strategies.model.ActiveInstance !== null
                                    && strategies.model.ActiveInstance.HasPastSets === true
    Component.onCompleted: {
        strategies.addRow("SI-261216-0001", 1, true)
        strategies.addSets("SI-261216-0001", 12)
        strategies.openInstance("SI-261216-0001")
        strategies.model.ActiveInstance.HasOrphanLegs = false
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.strategies.model
    }
}
