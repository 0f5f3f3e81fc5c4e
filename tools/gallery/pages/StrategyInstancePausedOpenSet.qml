// The instance layer over the real instance view model of a hosted instance paused with its set
// open (as while an account is lost): it needs attention with Resume and Stop kept, the open
// legs stay listed, their profit "—" until read, and the checks count the set.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Strategies

Rectangle {
    id: page
    width: 1480
    height: 1100
    color: Theme.NorvAppBgBrush

    readonly property var tab: StrategyTab.createWithOrders(page)
    readonly property bool settled: tab.model.ActiveInstance !== null
                                    && tab.model.ActiveInstance.OpenLegsText.indexOf("2") === 0
    Component.onCompleted: {
        tab.addRow("SI-260302-0001", 0, true)
        tab.addSets("SI-260302-0001", 2)
        tab.addOpenSet("SI-260302-0001")
        tab.host("SI-260302-0001", 8)
        tab.pauseWithOpenLegs("SI-260302-0001")
        tab.openInstance("SI-260302-0001")
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
