// The Strategy tab when its instances could not be loaded: the counts read "—" and the list
// says so, with Retry; the catalogue stays.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Strategies

Rectangle {
    id: page
    width: 1480
    height: 900
    color: Theme.NorvAppBgBrush

    readonly property var tab: StrategyTab.create(page)
    readonly property bool settled: tab.model.LedgerReadFailed
    Component.onCompleted: {
        tab.addRow("SI-260302-0001", 1, true)
        tab.failLoads(1000)
        tab.load()
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
