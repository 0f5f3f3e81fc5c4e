// The Strategy tab in a 960x640 window: the index with instance cards of mixed states over
// the real tab view model.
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
    // Drawn once the list's first load has answered.
    readonly property bool settled: strategies.model.HasInstances || strategies.model.HasNoInstances
    Component.onCompleted: {
        const states = [1, 0, 3, 2]
        for (let i = 0; i < states.length; ++i)
            strategies.addRow("SI-261216-000" + (i + 1), states[i], states[i] === 3)
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.strategies.model
    }
}
