// The Strategy tab's instance layer over the real instance view model of one row (state 2,
// orphan legs false).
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
    Component.onCompleted: {
        tab.addRow("SI-260302-0001", 2, true)
        tab.openInstance("SI-260302-0001")
        tab.model.ActiveInstance.HasOrphanLegs = false
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
