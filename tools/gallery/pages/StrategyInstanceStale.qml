// The Strategy tab's instance layer over the real instance view model of a waiting row whose
// leg A feed went quiet 52 s ago while leg B still quotes: the feed dot is not the live one,
// the header and A's card say how old A's quote is, A's prices and the basis are muted.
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
        tab.addRow("SI-260302-0001", 0, true)
        tab.openInstance("SI-260302-0001")
        tab.tick(0, "2315.40", "2315.52")
        tab.tick(1, "2315.65", "2315.78")
        tab.advance(52000)
        // B quotes within the configuration's quote age limit (1 s) and stays fresh.
        tab.tick(1, "2315.71", "2315.83")
    }

    StrategiesIndexView {
        anchors.fill: parent
        viewModel: page.tab.model
    }
}
