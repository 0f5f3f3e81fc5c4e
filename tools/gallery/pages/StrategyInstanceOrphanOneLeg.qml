// The instance layer over the real instance view model of a parked instance whose close of A the
// closed market refused after B had closed: the orphan-legs banner names the broker's words and
// says the one leg left is un-hedged; only A is listed open, with its own Close.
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
                                    && tab.model.ActiveInstance.OpenLegsText.indexOf("1") === 0
                                    && tab.model.ActiveInstance.HasOrphanLegs
    Component.onCompleted: {
        tab.addRow("SI-260302-0001", 2, true)
        tab.setParked("SI-260302-0001", true)
        tab.addOpenSet("SI-260302-0001", "CloseFailed", "Market is closed", 1)
        tab.connectBrokers()
        tab.openInstance("SI-260302-0001")
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
