// The instance layer over the real instance view model of a parked instance whose set's closes
// the closed market refused: both legs listed open with the broker's words, each with its own
// Close, and "Close hedge set" offered as the retry.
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
        tab.addRow("SI-260302-0001", 2, true)
        tab.setParked("SI-260302-0001", true)
        tab.addOpenSet("SI-260302-0001", "CloseFailed", "Market is closed")
        tab.connectBrokers()
        tab.openInstance("SI-260302-0001")
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
