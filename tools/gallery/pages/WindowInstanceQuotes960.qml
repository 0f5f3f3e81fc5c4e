// The instance view in a 960x640 window with both legs quoting: the quote panel's bid, ask and
// spread of each leg are read in full at the minimum window.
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
    readonly property bool settled: strategies.model.ActiveInstance !== null
                                    && strategies.model.ActiveInstance.HasPastSets === true
    Component.onCompleted: {
        strategies.addRow("SI-261216-0001", 1, true)
        strategies.addSets("SI-261216-0001", 3)
        strategies.openInstance("SI-261216-0001")
        strategies.model.ActiveInstance.HasOrphanLegs = false
        strategies.tick(0, "104523.45", "104531.80")
        strategies.tick(1, "104519.05", "104527.95")
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.strategies.model
    }
}
