// The instance layer over the real instance view model of a run whose set the engine left to the
// user after the closed market refused A's close and B had closed: the header says "Needs
// attention" once, and un-hedged because one leg is open; A is listed with its own Close.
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
    Component.onCompleted: {
        tab.addRow("SI-260302-0001", 2, true)
        tab.leaveToUser("SI-260302-0001")
        tab.addOpenSet("SI-260302-0001", "CloseFailed", "Market is closed", 1)
        tab.connectBrokers()
        tab.openInstance("SI-260302-0001")
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
