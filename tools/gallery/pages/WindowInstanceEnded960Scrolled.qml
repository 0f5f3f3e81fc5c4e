// The Strategy tab in a 960x640 window with one ended instance open, its left column scrolled to
// its end: the whole set log in view, its sideways bar at the foot.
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
    Component.onCompleted: {
        strategies.addRow("SI-261216-0001", 3, true)
        strategies.addSets("SI-261216-0001", 12)
        strategies.openInstance("SI-261216-0001")
        strategies.model.ActiveInstance.HasOrphanLegs = false
    }

    StrategiesIndexView {
        id: view
        anchors.fill: parent
        viewModel: page.strategies.model
    }
    function findChild(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name)
                return child
            const found = findChild(child, name)
            if (found)
                return found
        }
        return null
    }
    readonly property var instance: strategies.model.ActiveInstance
    // The sets arrive from a worker; the column scrolls once they are in.
    readonly property bool setsIn: instance !== null && instance.HasPastSets === true
                                   && instance.HasInstanceExecutionSets === true
    readonly property var column: setsIn ? findChild(view, "LeftColumn") : null
    readonly property var flick: column ? column.contentItem : null
    readonly property bool settled: flick !== null && flick.contentHeight > flick.height && flick.atYEnd
    Binding {
        when: page.flick !== null
        target: page.flick
        property: "contentY"
        value: page.flick ? Math.max(0, page.flick.contentHeight - page.flick.height) : 0
    }
}
