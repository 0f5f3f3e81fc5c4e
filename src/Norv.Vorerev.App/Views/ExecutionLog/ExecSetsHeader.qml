import QtQuick
import Norv.Vorerev.Foundation

// The sets table's header on the set rows' thirteen columns; three columns sort the sets.
Rectangle {
    id: root

    property Item page: null
    property var widths: []
    readonly property var s: page ? page.settings : null
    readonly property var vm: page ? page.vm : null

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: cells.height + 18 + 1
    color: Theme.NorvAppBgBrush

    ExecRule { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }

    Row {
        id: cells
        objectName: "HeaderCells"
        x: 14
        y: 9
        spacing: root.page ? root.page.setGap : 10
        height: Math.max(sortOrders.implicitHeight, 14)

        Item { width: root.widths[0]; height: 1 }
        ExecHeaderCell { width: root.widths[1]; text: root.s ? root.s.ExecLogColSetId : "" }
        ExecHeaderCell { width: root.widths[2]; text: root.s ? root.s.ExecLogColStrategy : "" }
        ExecHeaderCell { width: root.widths[3]; text: root.s ? root.s.ExecLogColCreated : "" }
        ExecHeaderCell { width: root.widths[4]; text: root.s ? root.s.ExecLogColSymbol : "" }
        ExecHeaderCell { width: root.widths[5]; text: root.s ? root.s.ExecLogColAccounts : "" }
        ExecSortHeader {
            id: sortOrders
            objectName: "SortOrders"
            width: root.widths[6]
            caption: root.s ? root.s.ExecLogColOrders : ""
            glyph: root.vm ? root.vm.OrderCountSortGlyph : ""
            command: root.vm ? root.vm.SortSetsCommand : null
            commandParameter: "orders"
        }
        ExecSortHeader {
            objectName: "SortCandidateBasis"
            width: root.widths[7]
            caption: root.s ? root.s.ExecLogColEntrySpread : ""
            glyph: root.vm ? root.vm.CandidateBasisSortGlyph : ""
            command: root.vm ? root.vm.SortSetsCommand : null
            commandParameter: "candidateBasis"
        }
        ExecSortHeader {
            objectName: "SortEntryBasis"
            width: root.widths[8]
            caption: root.s ? root.s.ExecLogColPostSlipSpread : ""
            glyph: root.vm ? root.vm.EntryBasisSortGlyph : ""
            command: root.vm ? root.vm.SortSetsCommand : null
            commandParameter: "entryBasis"
        }
        ExecHeaderCell { width: root.widths[9]; alignRight: true; text: root.s ? root.s.ExecLogColCloseSpread : "" }
        ExecHeaderCell { width: root.widths[10]; alignRight: true; text: root.s ? root.s.ExecLogColLatency : "" }
        ExecHeaderCell { width: root.widths[11]; alignRight: true; text: root.s ? root.s.ExecLogColRealizedPnl : "" }
        ExecHeaderCell { width: root.widths[12]; text: root.s ? root.s.ExecLogColStatus : "" }
    }
}
