// The instance layer over the real instance view model of an instance read back after a
// restart while it waited for its entry: live in the ledger, no engine driving it, nothing open.
// It is parked, never ended: the header offers Resume and End, and no entry is promised.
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
                                    && tab.model.ActiveInstance.OpenLegsText.indexOf("0") === 0
                                    && tab.model.ActiveInstance.OffersEnd
    Component.onCompleted: {
        tab.addRow("SI-260302-0001", 0, true)
        tab.readBackWaiting("SI-260302-0001", true)
        tab.addSets("SI-260302-0001", 1)
        tab.openInstance("SI-260302-0001")
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
