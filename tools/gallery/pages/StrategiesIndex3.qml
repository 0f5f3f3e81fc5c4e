// The Strategy tab's index with 3 instance rows of mixed states over the real tab view model.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Strategies

Rectangle {
    id: page
    width: 1480
    height: 1100
    color: Theme.NorvAppBgBrush

    readonly property var tab: StrategyTab.create(page)
    // Drawn once the list's first load has answered.
    readonly property bool settled: tab.model.HasInstances || tab.model.HasNoInstances
    Component.onCompleted: {
        const states = [1, 0, 3, 3, 2, 3, 0, 3]
        for (let i = 0; i < 3; ++i)
            tab.addRow("SI-26030" + i, states[i], states[i] === 3)
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
